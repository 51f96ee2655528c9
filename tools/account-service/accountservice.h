#pragma once

#include "tools/account-service/connectionlimits.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Cost of the password hash: the interactive limits by default; tests use the minimum.
struct TPwHashCost {
    unsigned long long opsLimit = 0; // 0 = libsodium's interactive limit
    size_t memLimit = 0;             // 0 = libsodium's interactive limit
    static TPwHashCost Interactive();
    static TPwHashCost Minimum();
    static TPwHashCost Moderate();
};

struct TAccountServiceOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;       // 0 = any free port (see Port())
    QString dbPath;     // the SQLite file; created when missing
    QString outbox;     // folder of the reset mails; empty = "outbox" beside the database
    QString minVersion; // oldest version accepted ("v2.02"); empty = every version
    QString resetUrl;   // base of the link in reset mails; empty = the service's own address
    int64_t maxClockSkewMs = 600000;
    TPwHashCost pwhash = TPwHashCost::Interactive();
    // The service's clock in the protocol's milliseconds; empty = the local clock.
    std::function<int64_t()> clock;
    // One line per request, never holding a digest, a key or a signature; empty = stderr.
    std::function<void(const QString&)> log;
    // Time-outs and sizes of the HTTP connections, and the number of workers.
    TConnectionLimits limits;
};

struct TFeedbackRow {
    QString id;
    QString user;
    QString raw;     // the qa value as it arrived
    QString content; // the text it stands for
};

// The reference account service: "GET /client.do?act=…&p=…" for register, login, mpwd,
// fpwd, feedback, verify and msg over a SQLite file. Passwords (the digests clients send)
// are kept only as argon2id hashes, session keys only as hashes.
class TAccountService {
public:
    explicit TAccountService(TAccountServiceOptions options);
    ~TAccountService();
    TAccountService(const TAccountService&) = delete;
    TAccountService& operator=(const TAccountService&) = delete;

    // Opens (and creates) the database. False with the reason in LastError().
    bool Open();
    // Open() when needed, bind and serve on a thread of its own.
    bool Start();
    void Stop();
    int Port() const;
    QString BaseUrl() const;
    QString LastError() const;

    // The answer body to one request (what the HTTP handler sends).
    QString Handle(const QString& act, const QString& p, const QString& remote = {});

    // Administration (also the program's subcommands).
    std::optional<int64_t> PostMessage(const QString& user, const QString& author,
                                       const QString& text, const QString& addTime = {});
    bool SetDisabled(const QString& user, bool disabled);
    // Raises (or lowers) the oldest version accepted from now on.
    void SetMinVersion(const QString& version);

    // Inspection for tests and administration.
    std::vector<TFeedbackRow> Feedbacks() const;
    int WaitingMessages(const QString& user) const;
    QString OutboxFolder() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The numeric parts of a version text ("v2.02" -> 2, 2); empty when it holds none.
std::vector<int> ParseServiceVersion(const QString& version);
