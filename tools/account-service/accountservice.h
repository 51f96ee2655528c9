#pragma once

#include "tools/account-service/accountstore.h"
#include "tools/account-service/serviceoptions.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The reference account service: "GET /client.do?act=…&p=…" for register, login, mpwd,
// fpwd, feedback, verify and msg over a SQLite file or a PostgreSQL database. Passwords (the
// digests clients send) are kept only as argon2id hashes, session keys only as hashes.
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
