#pragma once

#include "tools/account-service/accountstore.h"

#include <atomic>
#include <mutex>
#include <vector>

struct pg_conn;

// The shared store: a PostgreSQL database that any number of service instances use at once.
// A pool of connections, each with the service's statements prepared; a connection that
// fails is closed and the next call opens a new one.
class TPgAccountStore : public TAccountStore {
public:
    explicit TPgAccountStore(QString conninfo);
    ~TPgAccountStore() override;
    TPgAccountStore(const TPgAccountStore&) = delete;
    TPgAccountStore& operator=(const TPgAccountStore&) = delete;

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

    static constexpr int SchemaVersion = 1;
    // The last connection failure, for the log and Open's error.
    QString LastError() const;

private:
    class TLease;
    class TResult;
    pg_conn* Connect(QString* error);
    pg_conn* Take();
    void Give(pg_conn* c);
    // Runs a prepared statement; rows in out. Failed when the database did not answer.
    TStoreResult Run(const char* name, const std::vector<QByteArray>& params, TResult& out);
    TStoreResult Changed(const char* name, const std::vector<QByteArray>& params,
                         TStoreResult none);
    TStoreResult FindBy(const char* name, const QString& value, TUserRow& out);
    TStoreResult InsertId(const char* name, const std::vector<QByteArray>& params, int64_t& id);

    QByteArray FConninfo;
    std::atomic<bool> FOpened{false};
    std::atomic<unsigned> FCalls{0};
    mutable std::mutex FLock;
    std::vector<pg_conn*> FIdle;
    QString FLastError;
};
