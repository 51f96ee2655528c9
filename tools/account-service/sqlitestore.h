/*
 * Declares the account store that works on an SQLite file. Open has to succeed before the other
 * database calls can do anything, since it creates the tables and lets the pool hand out
 * connections. After that, calls may come from several threads: each borrows a connection through
 * TLease and returns it at the end.
 */
#pragma once

#include "tools/account-service/accountstore.h"

#include <atomic>
#include <mutex>
#include <vector>

// Declared here so that users of this header need not include sqlite3.h.
struct sqlite3;

// The embedded store: one SQLite file, a pool of connections (one per request in flight).
class TSqliteAccountStore : public TAccountStore {
public:
    // Just keeps the path; the file is first touched by Open.
    explicit TSqliteAccountStore(QString path);
    ~TSqliteAccountStore() override;
    // No copies, because the destructor closes the raw connections and a second owner would close
    // them again.
    TSqliteAccountStore(const TSqliteAccountStore&) = delete;
    TSqliteAccountStore& operator=(const TSqliteAccountStore&) = delete;

    bool Open(QString* error) override;
    QString DefaultOutbox() const override;

    TStoreResult FindUser(const QString& name, TUserRow& out) override;
    TStoreResult FindByKey(const QString& keyHash, TUserRow& out) override;
    TStoreResult AddUser(const TUserRow& user, int64_t created) override;
    TStoreResult SetKey(const QString& name, const QString& keyHash,
                        const QString* version) override;
    TStoreResult SetVersion(const QString& name, const QString& version) override;
    TStoreResult ChangePassword(const QString& name, const QString& oldHash, const QString& newHash,
                                const QString& keyHash) override;
    TStoreResult SetDisabled(const QString& name, bool disabled) override;
    TStoreResult AddReset(const QString& user, const QString& tokenHash, int64_t created,
                          int64_t& id) override;
    TStoreResult AddFeedback(const QString& user, const QString& raw, const QString& content,
                             int64_t created, int64_t& id) override;
    TStoreResult AddMessage(const QString& user, const QString& author, const QString& content,
                            const QString& addTime, int64_t& id) override;
    TStoreResult ClaimMessage(const QString& user, TMessageRow& out) override;
    TStoreResult RememberSignature(const QString& sign, int64_t expires, int64_t now) override;
    std::vector<TFeedbackRow> Feedbacks() override;
    int WaitingMessages(const QString& user) override;

    // The schema version this code writes.
    static constexpr int SchemaVersion = 1;

private:
    // Pairs Take with Give, so a connection also returns on an early exit.
    class TLease;
    sqlite3* OpenDb() const;
    sqlite3* Take();
    void Give(sqlite3* db);
    // The shared lookup behind FindUser and FindByKey.
    TStoreResult FindBy(const char* sql, const QString& value, TUserRow& out);
    TStoreResult Insert(const char* sql, const std::vector<QString>& texts, int64_t number,
                        int64_t* id);

    QString FPath;
    // Guarded by FPoolLock, like FIdle.
    bool FOpened = false;
    // Counts RememberSignature calls to time the purge; atomic, as it is raised without the lock.
    std::atomic<unsigned> FCalls{0};
    std::mutex FPoolLock;
    // The connections not in use, owned by the store. A leased one is absent until Give puts it
    // back.
    std::vector<sqlite3*> FIdle;
};
