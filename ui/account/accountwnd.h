#pragma once

#include "account/datasync.h"
#include "core/swglobal.h"
#include "ui/basewin.h"

#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;

// A skinned account dialog that sends one service request at a time off the UI thread. While
// a request runs the dialog stays painted and can be dragged by its title, shows its progress
// text, and ignores every other click and key (Esc and the close button included).
class TAccountWnd : public TWnd {
    Q_OBJECT
public:
    TAccountWnd(TSWGlobal& session, QWidget* parent, const QString& caption);
    ~TAccountWnd() override;

    bool Busy() const { return FBusy; }
    QLabel* lblTips = nullptr;

    // The network settings of the account service: the session's time-outs, no proxy (the
    // proxy setting is for the marketplace).
    static TWebSettings ServiceWeb(const TSWGlobal& session);

Q_SIGNALS:
    // A request ended and its answer has been handled (tests wait for it).
    void ServiceAnswered();

protected:
    // Sets the progress text and lets the dialog repaint before going on.
    void ShowTips(const QString& text);
    // Runs `work` off the UI thread (see RunOffUiThread); `done` runs on the UI thread once it
    // has ended, unless the dialog has gone.
    void RunService(std::function<void()> work, std::function<void()> done);
    // One account-service request: `request` runs on the worker with a TDataSync of the
    // session's servlet and time-outs and fills its T; `done` gets the result, the error
    // text and that T on the UI thread.
    template <typename T>
    void RunSync(std::function<bool(TDataSync&, T&)> request,
                 std::function<void(bool ok, const QString& error, const T& out)> done) {
        struct TAnswer {
            bool ok = false;
            QString error;
            T out{};
        };
        auto answer = std::make_shared<TAnswer>();
        const QString servlet = FSession.Servlet();
        const TWebSettings web = ServiceWeb(FSession);
        RunService(
            [answer, servlet, web, request = std::move(request)] {
                TDataSync sync(nullptr, servlet, web);
                answer->ok = request(sync, answer->out);
                answer->error = sync.GetLastError();
            },
            [answer, done = std::move(done)] { done(answer->ok, answer->error, answer->out); });
    }

    void reject() override;
    void closeEvent(QCloseEvent* event) override;

    TSWGlobal& FSession;

private:
    class TInputGuard;
    bool Ignored(QObject* watched, QEvent* event) const;

    bool FBusy = false;
    std::unique_ptr<TInputGuard> FGuard;
};

// Discards a typed space in a password entry (a pasted text is taken as it is).
void DiscardTypedSpaces(QLineEdit* edit);

// A password must survive the GBK form its digest is taken over, or two different passwords
// would log in alike. When it would not, says so, focuses the entry and returns false.
bool CheckPasswordText(const QString& password, QLineEdit* edit);

// Login trims the password, so a new one with a space at either end could never log in. When
// it has one, says so, focuses the entry and returns false.
bool CheckPasswordEdges(const QString& password, QLineEdit* edit);
