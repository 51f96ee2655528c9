/*
 * Runs the account handlers behind an HTTP server and offers the same service to callers in the
 * process. Handle() and the calls on stored data open the database on first use, so they work
 * without Start(). Start() opens, sets up the route, binds, and only then starts the serving
 * thread; Stop() ends that thread and waits for it. Failures leave their reason in one shared text
 * under its own lock.
 */
#include "tools/account-service/accountservice.h"

#include "tools/account-service/accounthandlers.h"
#include "tools/account-service/boundedserver.h"
#include "tools/exclusiveport.h"

#include <QDateTime>
#include <chrono>
#include <httplib.h>
#include <mutex>
#include <thread>

// The order of the members matters. The store, hasher, handlers and server are built from opt, and
// the handlers keep references to opt, the store and the hasher, so those must be declared first
// and destroyed last. The lambda for the base address only runs later, when port has its value.
struct TAccountService::Impl {
    explicit Impl(TAccountServiceOptions o)
        : opt(std::move(o)),
          store(MakeAccountStore(opt.database.isEmpty() ? QStringLiteral("sqlite:") + opt.dbPath
                                                        : opt.database)),
          hasher(opt.pwhash), handlers(opt, *store, hasher, Outbox(), [this] { return Base(); }),
          server(opt.limits) {}

    TAccountServiceOptions opt;
    std::unique_ptr<TAccountStore> store;
    TPasswordHasher hasher;
    TAccountHandlers handlers;
    std::mutex openLock;
    bool opened = false;
    mutable std::mutex errLock;
    QString lastError;
    TBoundedServer server;
    std::thread thread;
    // The configured port until Start() binds. A configured 0 is then replaced by the port the
    // system chose, so links built from Base() are right only after that.
    int port = 0;

    QString Outbox() const { return opt.outbox.isEmpty() ? store->DefaultOutbox() : opt.outbox; }
    QString Base() const { return QStringLiteral("http://%1:%2").arg(opt.host).arg(port); }

    void SetError(const QString& text) {
        std::lock_guard<std::mutex> g(errLock);
        lastError = text;
    }

    // The lock makes parallel first requests open the database once. A failed try leaves opened
    // false, so the next call tries again.
    bool Open() {
        std::lock_guard<std::mutex> g(openLock);
        if (opened)
            return true;
        // Tried before the store, so that no database is created when passwords could not be
        // hashed.
        if (!hasher.Init()) {
            SetError(QStringLiteral("the password hash could not run"));
            return false;
        }
        QString error;
        if (!store->Open(&error)) {
            SetError(error);
            return false;
        }
        opened = true;
        return true;
    }
};

TAccountService::TAccountService(TAccountServiceOptions options)
    : d(std::make_unique<Impl>(std::move(options))) {
    d->port = d->opt.port;
}

// Destroying a std::thread that is still joinable ends the program, so the thread must be joined
// first.
TAccountService::~TAccountService() {
    Stop();
}

bool TAccountService::Open() {
    return d->Open();
}

bool TAccountService::Start() {
    if (!Open())
        return false;
    // The handler captures this and runs on the server's threads, so the object has to live until
    // Stop() has joined the serving thread.
    d->server.Get("/client.do", [this](const httplib::Request& req, httplib::Response& res) {
        const QString act = QString::fromStdString(req.get_param_value("act"));
        const QString p = QString::fromStdString(req.get_param_value("p"));
        const QString body = Handle(act, p, QString::fromStdString(req.remote_addr));
        res.set_content(body.toStdString(), "application/json; charset=utf-8");
    });
    UseExclusivePort(d->server);
    const std::string host = d->opt.host.toStdString();
    // Cleared so that an error left by an earlier call is not taken for the cause of a failed
    // bind.
    errno = 0;
    if (d->opt.port == 0) {
        d->port = d->server.BindToAnyPort(host);
        if (d->port <= 0) {
            d->SetError(QStringLiteral("cannot listen on %1: %2")
                            .arg(d->opt.host, QString::fromStdString(BindFailure())));
            return false;
        }
    } else if (!d->server.BindToPort(host, d->opt.port)) {
        d->SetError(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(d->opt.host)
                        .arg(d->opt.port)
                        .arg(QString::fromStdString(BindFailure())));
        return false;
    }
    // The port is bound before the thread exists, so Start() itself can report a failed bind. The
    // wait below is limited to 5000 sleeps of 1 ms, about five seconds.
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Stop() before the loop runs would be lost and leave the thread serving for ever.
    for (int i = 0; i < 5000 && !d->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Does nothing when the service was never started or has already been stopped, which lets the
// destructor call it every time.
void TAccountService::Stop() {
    if (d->thread.joinable()) {
        d->server.stop();
        d->thread.join();
    }
}

int TAccountService::Port() const {
    return d->port;
}

QString TAccountService::BaseUrl() const {
    return d->Base();
}

QString TAccountService::LastError() const {
    std::lock_guard<std::mutex> guard(d->errLock);
    return d->lastError;
}

// A database that cannot be opened gives the same body as a server error from the handlers, but no
// request line is logged.
QString TAccountService::Handle(const QString& act, const QString& p, const QString& remote) {
    if (!d->Open())
        return QStringLiteral("{\"r\":0}");
    return d->handlers.Handle(act, p, remote);
}

std::optional<int64_t> TAccountService::PostMessage(const QString& user, const QString& author,
                                                    const QString& text, const QString& addTime) {
    if (!d->Open())
        return std::nullopt;
    // An empty time stands for now, in local time, as 14 digits from year to second.
    const QString when =
        addTime.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))
                          : addTime;
    int64_t id = 0;
    if (d->store->AddMessage(user, author, text, when, id) != TStoreResult::Ok) {
        d->SetError(QStringLiteral("cannot store the message"));
        return std::nullopt;
    }
    return id;
}

bool TAccountService::SetDisabled(const QString& user, bool disabled) {
    if (!d->Open())
        return false;
    const TStoreResult st = d->store->SetDisabled(user, disabled);
    // False is also returned for an unknown account. Only a failed store sets the error text, so
    // after an unknown name LastError() may still hold an older reason.
    if (st == TStoreResult::Failed)
        d->SetError(QStringLiteral("the database did not answer"));
    return st == TStoreResult::Ok;
}

void TAccountService::SetMinVersion(const QString& version) {
    d->handlers.SetMinVersion(version);
}

// An empty result can also mean that the database could not be opened; LastError() then has the
// reason.
std::vector<TFeedbackRow> TAccountService::Feedbacks() const {
    if (!d->Open())
        return {};
    return d->store->Feedbacks();
}

int TAccountService::WaitingMessages(const QString& user) const {
    if (!d->Open())
        return -1;
    return d->store->WaitingMessages(user);
}

QString TAccountService::OutboxFolder() const {
    return d->Outbox();
}
