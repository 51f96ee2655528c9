#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// What a store call came to. Failed: the database could not answer (the request gets 0).
enum class TStoreResult { Ok, NotFound, Conflict, Failed };

struct TUserRow {
    QString name, pwhash, keyHash, version;
    bool disabled = false;
};

struct TMessageRow {
    int64_t id = 0;
    QString author, content, addTime;
};

struct TFeedbackRow {
    QString id;
    QString user;
    QString raw;     // the qa value as it arrived
    QString content; // the text it stands for
};

// Every piece of the service's state, so that any instance over the same database can answer
// any request. Each call is one statement (or one transaction), safe to run from many threads
// and many processes at once.
class TAccountStore {
public:
    virtual ~TAccountStore() = default;

    // Connects and creates the schema when it is missing. False with the reason in error.
    virtual bool Open(QString* error) = 0;
    // Where reset mails go by default.
    virtual QString DefaultOutbox() const = 0;

    virtual TStoreResult FindUser(const QString& name, TUserRow& out) = 0;
    virtual TStoreResult FindByKey(const QString& keyHash, TUserRow& out) = 0;
    // A new account holding its first key. Conflict: the name is taken.
    virtual TStoreResult AddUser(const TUserRow& user, int64_t created) = 0;
    // The new key, and the version when version is not null.
    virtual TStoreResult SetKey(const QString& name, const QString& keyHash,
                                const QString* version) = 0;
    virtual TStoreResult SetVersion(const QString& name, const QString& version) = 0;
    // The new hash and key, only while the stored hash is still oldHash. Conflict: it changed.
    virtual TStoreResult ChangePassword(const QString& name, const QString& oldHash,
                                        const QString& newHash, const QString& keyHash) = 0;
    // NotFound: no such account.
    virtual TStoreResult SetDisabled(const QString& name, bool disabled) = 0;

    virtual TStoreResult AddReset(const QString& user, const QString& tokenHash, int64_t created,
                                  int64_t& id) = 0;
    virtual TStoreResult AddFeedback(const QString& user, const QString& raw,
                                     const QString& content, int64_t created, int64_t& id) = 0;
    virtual TStoreResult AddMessage(const QString& user, const QString& author,
                                    const QString& content, const QString& addTime,
                                    int64_t& id) = 0;
    // Marks the oldest waiting message delivered and gives it, in one step: a message is handed
    // out once however many requests ask at the same moment. NotFound: none is waiting.
    virtual TStoreResult ClaimMessage(const QString& user, TMessageRow& out) = 0;

    // Remembers a signature until expires (protocol milliseconds), forgetting the ones that
    // expired before now. Conflict: it was remembered already (a replay).
    virtual TStoreResult RememberSignature(const QString& sign, int64_t expires, int64_t now) = 0;

    virtual std::vector<TFeedbackRow> Feedbacks() = 0;
    virtual int WaitingMessages(const QString& user) = 0; // -1 on failure
};

// The store a --database value names: "sqlite:FILE" (or a bare file name) or a PostgreSQL
// connection string ("postgresql://…", "postgres://…" or "key=value …").
std::unique_ptr<TAccountStore> MakeAccountStore(const QString& database);
// Whether the value names a PostgreSQL database.
bool IsPostgresUrl(const QString& database);
