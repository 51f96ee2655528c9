#pragma once

#include "account/serviceprotocol.h"
#include "core/records.h"
#include "core/swglobal.h"
#include "core/swobject.h"
#include "web/httpclient.h"

#include <QString>
#include <memory>

// Client of the five account actions the account screens run. Each call blocks until the
// service answers (or the client's time-outs end it); the message to show is then read with
// GetLastError(), success messages included.
class TDataSync : public TSWObject {
    Q_OBJECT
public:
    explicit TDataSync(TSWObject* AOwner, const QString& AWebSite, const TWebSettings& web = {});
    ~TDataSync() override;

    // Fill user's id, pass and email; on success its sessionKey is the service's key.
    bool UserRegister(const QString& account, const QString& password, TUser& user,
                      const QString& version);
    bool UserLogin(const QString& account, const QString& password, TUser& user,
                   const QString& version);
    bool AltPassword(const QString& account, const QString& sessionKey, const QString& oldPassword,
                     const QString& newPassword, QString& newKey);
    bool FindPassword(const QString& account);
    bool FeedBack(const QString& sessionKey, const QString& text, QString& messageId);

    QString WebSite() const { return FWebSite; }
    // Why the last request got no answer (the network's own words); empty when one came.
    QString TransportError() const { return FTransportError; }

private:
    enum Action { Register, Login, ModifyPassword, FindPass, Feedback, ActionCount };

    ServiceProtocol::TAnswer Send(const QString& act, const ServiceProtocol::TParams& params);
    // Sets the last error by the action's table and tells whether the code is success.
    bool Conclude(Action action, const ServiceProtocol::TAnswer& answer);
    bool Enter(const QString& act, const QString& account, const QString& password, TUser& user,
               const QString& version);

    QString FWebSite;
    QString FTransportError;
    std::unique_ptr<THttpClient> FIdHttp;
};

// The text of a result code for an action ("register", "login", "mpwd", "fpwd",
// "feedback"); empty when the action's table has none.
QString DataSyncResultText(const QString& act, int code);
