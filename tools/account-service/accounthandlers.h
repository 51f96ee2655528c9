#pragma once

#include "tools/account-service/accountstore.h"
#include "tools/account-service/passwordhash.h"
#include "tools/account-service/ratelimit.h"
#include "tools/account-service/serviceoptions.h"

#include <QJsonObject>
#include <functional>
#include <mutex>

// The seven actions of the account protocol over a store: register, login, mpwd, fpwd,
// feedback, verify and msg. Holds no state of its own beyond the per-instance request limits,
// so any number of instances may answer over one store.
class TAccountHandlers {
public:
    // baseUrl gives the service's own address for the link in reset mails.
    TAccountHandlers(const TAccountServiceOptions& opt, TAccountStore& store,
                     TPasswordHasher& hasher, QString outbox, std::function<QString()> baseUrl);

    // The answer body to one request; logs one line.
    QString Handle(const QString& act, const QString& p, const QString& remote);
    void SetMinVersion(const QString& version);
    int64_t Now() const;
    void Log(const QString& line) const;

private:
    struct TReq {
        QJsonObject o;
        QString remote;
        QString Get(const char* key) const { return o.value(QLatin1String(key)).toString(); }
    };

    int CheckRequest(const TReq& req, const std::vector<const char*>& fields,
                     const std::vector<QString>& signedValues);
    bool VersionAccepted(const QString& version) const;
    // The account of a request signed with its session key: kOk, kServerError when the
    // store failed, kCode3 for no such account or another key, kCode2 when it is disabled.
    int KeyedUser(const TReq& q, TUserRow& u);
    bool Limited(TRateLimiter& limiter, const QString& key, const TReq& q, const char* what);
    QString Register(const TReq& q, int& r);
    QString Login(const TReq& q, int& r);
    QString ModifyPassword(const TReq& q, int& r);
    QString FindPassword(const TReq& q, int& r);
    QString Feedback(const TReq& q, int& r);
    QString Verify(const TReq& q, int& r);
    QString Message(const TReq& q, int& r);
    bool WriteResetMail(int64_t id, const QString& user, const QString& token);

    const TAccountServiceOptions& FOpt;
    TAccountStore& FStore;
    TPasswordHasher& FHasher;
    QString FOutbox;
    std::function<QString()> FBaseUrl;
    mutable std::mutex FVersionLock;
    QString FMinVersion;
    mutable std::mutex FLogLock;
    TRateLimiter FRegisterPerAddress, FResetPerAddress, FResetPerAccount;
    TRateLimiter FFailedPerAddress, FFailedPerAccount;
};
