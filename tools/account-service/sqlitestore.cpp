/*
 * Keeps accounts, messages, feedback, resets and seen request signatures in one SQLite file. Open
 * creates the schema and puts the first connection into the pool; until it succeeds, Take hands
 * out nothing and the calls report failure. A data call leases a connection, prepares one
 * statement on it, binds the values, steps it and turns the SQLite code into a TStoreResult or a
 * plain value. The pool is shared between threads under FPoolLock, while a leased connection
 * belongs to one call alone. Rules on duplicates and races are left to the SQL itself, through
 * primary keys and where clauses.
 */
#include "tools/account-service/sqlitestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

// One prepared statement, finalized when it goes out of scope.
class TStmt {
public:
    // A failed prepare leaves FStmt null. Nothing is reported here; step() then returns
    // SQLITE_ERROR, so callers need to check just the step.
    TStmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr); }
    ~TStmt() { sqlite3_finalize(FStmt); }
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;
    TStmt& bind(int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because b is gone when bind
        // returns, before the statement runs.
        sqlite3_bind_text(FStmt, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TStmt& bind(int i, int64_t v) {
        sqlite3_bind_int64(FStmt, i, v);
        return *this;
    }
    int step() { return FStmt ? sqlite3_step(FStmt) : SQLITE_ERROR; }
    // For statements that yield no rows; a returned row would count as failure.
    bool exec() { return step() == SQLITE_DONE; }
    // The text is fetched before its byte count, since sqlite3_column_text may convert the value
    // and so change the size. SQL NULL becomes a null QString.
    QString text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(FStmt, col)) : QString();
    }
    int64_t integer(int col) const { return sqlite3_column_int64(FStmt, col); }

private:
    sqlite3_stmt* FStmt = nullptr;
};

// Run at each Open, so every statement must be harmless on an existing database: tables and
// indexes are made when missing, and the version row is added to an empty table alone. The primary
// keys on users.name and signatures.sign are what AddUser and RememberSignature rely on to detect
// duplicates. The number inserted at the end has to agree with SchemaVersion in the class.
const char* const kSchema = R"(
create table if not exists users(
    name text primary key, pwhash text not null, key_hash text, version text,
    disabled integer not null default 0, created integer not null);
create index if not exists users_key on users(key_hash);
create table if not exists messages(
    id integer primary key autoincrement, user text not null, author text not null,
    content text not null, add_time text not null, delivered integer not null default 0);
create table if not exists feedback(
    id integer primary key autoincrement, user text not null, raw text not null,
    content text not null, created integer not null);
create table if not exists resets(
    id integer primary key autoincrement, user text not null, token_hash text not null,
    created integer not null);
create table if not exists signatures(sign text primary key, expires integer not null);
create index if not exists signatures_expires on signatures(expires);
create table if not exists schema_version(version integer not null);
insert into schema_version(version) select 1 where not exists (select 1 from schema_version);
)";

bool Exec(sqlite3* db, const char* sql, QString* error) {
    char* err = nullptr;
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok && error)
        *error = QString::fromUtf8(err ? err : "sqlite error");
    // The message is allocated by SQLite and must be released by it; a null pointer is fine here.
    // The text was copied into error before.
    sqlite3_free(err);
    return ok;
}

// Looks at the result code and not at the rows changed: an update that matches no row is Ok too.
TStoreResult Done(int rc) {
    return rc == SQLITE_DONE ? TStoreResult::Ok : TStoreResult::Failed;
}

} // namespace

// A connection of the pool for the length of one call.
class TSqliteAccountStore::TLease {
public:
    // Callers must test get(), which is null before Open or when no connection could be opened.
    // Declare the lease before any TStmt: locals are destroyed in reverse order, so the statement
    // is finalized before the connection goes back to the pool.
    explicit TLease(TSqliteAccountStore& s) : FStore(s), FDb(s.Take()) {}
    ~TLease() {
        if (FDb)
            FStore.Give(FDb);
    }
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;
    sqlite3* get() const { return FDb; }

private:
    TSqliteAccountStore& FStore;
    sqlite3* FDb;
};

TSqliteAccountStore::TSqliteAccountStore(QString path) : FPath(std::move(path)) {}

// Closes the idle connections. A leased one is not in FIdle, so no call may still be running when
// the store is destroyed.
TSqliteAccountStore::~TSqliteAccountStore() {
    for (sqlite3* db : FIdle)
        sqlite3_close(db);
}

sqlite3* TSqliteAccountStore::OpenDb() const {
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(FPath);
    // NOMUTEX drops SQLite's own lock on the connection, which holds as long as a connection
    // serves one thread at a time; the lease sees to that.
    if (sqlite3_open_v2(path.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 usually hands out a handle even when it fails, and that handle has to be
        // closed as well.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 5 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Reuses the connection given back last, or opens a new one when none is idle. The pool thus grows
// to the highest number of calls that ran at once and does not shrink before the destructor.
sqlite3* TSqliteAccountStore::Take() {
    {
        std::lock_guard<std::mutex> g(FPoolLock);
        if (!FOpened)
            return nullptr;
        if (!FIdle.empty()) {
            sqlite3* db = FIdle.back();
            FIdle.pop_back();
            return db;
        }
    }
    // Outside the lock, so that opening a file does not hold up calls that merely want an idle
    // connection.
    return OpenDb();
}

void TSqliteAccountStore::Give(sqlite3* db) {
    std::lock_guard<std::mutex> g(FPoolLock);
    FIdle.push_back(db);
}

bool TSqliteAccountStore::Open(QString* error) {
    if (FPath.isEmpty()) {
        *error = QStringLiteral("no database path");
        return false;
    }
    sqlite3* db = OpenDb();
    if (!db) {
        *error = QStringLiteral("cannot open the database %1").arg(FPath);
        return false;
    }
    // One writer creates the schema; a second service starting at once waits for it.
    const bool ok = Exec(db, "pragma journal_mode=wal", error) &&
                    Exec(db, "begin immediate", error) && Exec(db, kSchema, error) &&
                    Exec(db, "commit", error);
    if (!ok) {
        // Closing also rolls back a transaction that a failed step left open.
        sqlite3_close(db);
        return false;
    }
    std::lock_guard<std::mutex> g(FPoolLock);
    FIdle.push_back(db);
    // Set last, under the pool lock: from here on Take may open further connections, and the
    // schema they need is committed.
    FOpened = true;
    return true;
}

// For "/srv/data/a.db" this is "/srv/data/outbox"; a relative path is resolved against the current
// folder.
QString TSqliteAccountStore::DefaultOutbox() const {
    return QFileInfo(FPath).absoluteDir().filePath(QStringLiteral("outbox"));
}

// sql must have one parameter and select name, pwhash, key_hash, version and disabled in this
// order, since the row is read by column number. out is written on Ok alone.
TStoreResult TSqliteAccountStore::FindBy(const char* sql, const QString& value, TUserRow& out) {
    const TLease db(*this);
    if (!db.get())
        return TStoreResult::Failed;
    TStmt s(db.get(), sql);
    s.bind(1, value);
    const int rc = s.step();
    if (rc == SQLITE_DONE)
        return TStoreResult::NotFound;
    if (rc != SQLITE_ROW)
        return TStoreResult::Failed;
    out = TUserRow{s.text(0), s.text(1), s.text(2), s.text(3), s.integer(4) != 0};
    return TStoreResult::Ok;
}

TStoreResult TSqliteAccountStore::FindUser(const QString& name, TUserRow& out) {
    return FindBy("select name, pwhash, key_hash, version, disabled from users where name=?", name,
                  out);
}

TStoreResult TSqliteAccountStore::FindByKey(const QString& keyHash, TUserRow& out) {
    return FindBy("select name, pwhash, key_hash, version, disabled from users where key_hash=?",
                  keyHash, out);
}

// user.disabled is not stored: the column is left out of the insert, so a new account starts with
// the default 0.
TStoreResult TSqliteAccountStore::AddUser(const TUserRow& user, int64_t created) {
    const TLease db(*this);
    if (!db.get())
        return TStoreResult::Failed;
    TStmt s(db.get(),
            "insert into users(name, pwhash, key_hash, version, created) values(?,?,?,?,?)");
    s.bind(1, user.name).bind(2, user.pwhash).bind(3, user.keyHash).bind(4, user.version);
    s.bind(5, created);
    const int rc = s.step();
    // The low byte is the primary code, so the test also holds for extended ones: a primary key
    // violation is 1555, and 1555 & 0xff is 19, SQLITE_CONSTRAINT. Here it means that the name is
    // taken.
    if ((rc & 0xff) == SQLITE_CONSTRAINT)
        return TStoreResult::Conflict;
    return Done(rc);
}

TStoreResult TSqliteAccountStore::SetKey(const QString& name, const QString& keyHash,
                                         const QString* version) {
    const TLease db(*this);
    if (!db.get())
        return TStoreResult::Failed;
    // A null version leaves the stored one alone. The statement then has one parameter less, which
    // moves the name from place 3 to place 2.
    TStmt s(db.get(), version ? "update users set key_hash=?, version=? where name=?"
                              : "update users set key_hash=? where name=?");
    s.bind(1, keyHash);
    if (version)
        s.bind(2, *version).bind(3, name);
    else
        s.bind(2, name);
    return Done(s.step());
}

TStoreResult TSqliteAccountStore::SetVersion(const QString& name, const QString& version) {
    const TLease db(*this);
    if (!db.get())
        return TStoreResult::Failed;
    TStmt s(db.get(), "update users set version=? where name=?");
    s.bind(1, version).bind(2, name);
    return Done(s.step());
}

TStoreResult TSqliteAccountStore::ChangePassword(const QString& name, const QString& oldHash,
                                                 const QString& newHash, const QString& keyHash) {
    const TLease db(*this);
    if (!db.get())
        return TStoreResult::Failed;
    // The old hash in the where clause makes check and change one step. If two requests start from
    // the same old password, the second finds no matching row and gets Conflict, as does an
    // unknown name. The key hash is replaced along with it, so the former key no longer finds the
    // account.
    TStmt s(db.get(), "update users set pwhash=?, key_hash=? where name=? and pwhash=?");
    s.bind(1, newHash).bind(2, keyHash).bind(3, name).bind(4, oldHash);
    if (s.step() != SQLITE_DONE)
        return TStoreResult::Failed;
    return sqlite3_changes(db.get()) == 1 ? TStoreResult::Ok : TStoreResult::Conflict;
}

TStoreResult TSqliteAccountStore::SetDisabled(const QString& name, bool disabled) {
    const TLease db(*this);
    if (!db.get())
        return TStoreResult::Failed;
    TStmt s(db.get(), "update users set disabled=? where name=?");
    s.bind(1, int64_t(disabled ? 1 : 0)).bind(2, name);
    if (s.step() != SQLITE_DONE)
        return TStoreResult::Failed;
    // SQLite counts matched rows even when the value stays the same, so disabling a disabled
    // account is Ok and zero rows means an unknown name.
    return sqlite3_changes(db.get()) == 1 ? TStoreResult::Ok : TStoreResult::NotFound;
}

// Binds the texts in order and the number last, so the columns in sql must follow that order: for
// feedback the three texts take places 1 to 3 and created takes 4. id may be null.
TStoreResult TSqliteAccountStore::Insert(const char* sql, const std::vector<QString>& texts,
                                         int64_t number, int64_t* id) {
    const TLease db(*this);
    if (!db.get())
        return TStoreResult::Failed;
    TStmt s(db.get(), sql);
    int i = 1;
    for (const QString& t : texts)
        s.bind(i++, t);
    s.bind(i, number);
    if (s.step() != SQLITE_DONE)
        return TStoreResult::Failed;
    // The last row id is kept per connection. The lease keeps other calls off this one, so the id
    // belongs to the insert above.
    if (id)
        *id = sqlite3_last_insert_rowid(db.get());
    return TStoreResult::Ok;
}

TStoreResult TSqliteAccountStore::AddReset(const QString& user, const QString& tokenHash,
                                           int64_t created, int64_t& id) {
    return Insert("insert into resets(user, token_hash, created) values(?,?,?)", {user, tokenHash},
                  created, &id);
}

TStoreResult TSqliteAccountStore::AddFeedback(const QString& user, const QString& raw,
                                              const QString& content, int64_t created,
                                              int64_t& id) {
    return Insert("insert into feedback(user, raw, content, created) values(?,?,?,?)",
                  {user, raw, content}, created, &id);
}

TStoreResult TSqliteAccountStore::AddMessage(const QString& user, const QString& author,
                                             const QString& content, const QString& addTime,
                                             int64_t& id) {
    const TLease db(*this);
    if (!db.get())
        return TStoreResult::Failed;
    // Does not go through Insert, because the last value is a text here and no number.
    TStmt s(db.get(), "insert into messages(user, author, content, add_time) values(?,?,?,?)");
    s.bind(1, user).bind(2, author).bind(3, content).bind(4, addTime);
    if (s.step() != SQLITE_DONE)
        return TStoreResult::Failed;
    id = sqlite3_last_insert_rowid(db.get());
    return TStoreResult::Ok;
}

// Hands out the oldest waiting message and marks it delivered. With ids 4 and 7 waiting, the calls
// give 4, then 7, then NotFound.
TStoreResult TSqliteAccountStore::ClaimMessage(const QString& user, TMessageRow& out) {
    const TLease db(*this);
    if (!db.get())
        return TStoreResult::Failed;
    // One statement under SQLite's write lock: no second request can claim the same row.
    TStmt s(db.get(), "update messages set delivered=1 where id=(select id from messages "
                      "where user=? and delivered=0 order by id limit 1) "
                      "returning id, author, content, add_time");
    s.bind(1, user);
    const int rc = s.step();
    if (rc == SQLITE_DONE)
        return TStoreResult::NotFound;
    if (rc != SQLITE_ROW)
        return TStoreResult::Failed;
    // Copied before the next step, which invalidates the column values.
    out = TMessageRow{s.integer(0), s.text(1), s.text(2), s.text(3)};
    // The second step runs the statement to its end, where SQLite commits the update. If that
    // fails the result is Failed although out is already filled, so callers must go by the result.
    return s.step() == SQLITE_DONE ? TStoreResult::Ok : TStoreResult::Failed;
}

// The insert is the test: the primary key refuses a signature already in the table, and that gives
// Conflict. No separate lookup is made, so of two equal requests at the same moment just one gets
// Ok.
TStoreResult TSqliteAccountStore::RememberSignature(const QString& sign, int64_t expires,
                                                    int64_t now) {
    const TLease db(*this);
    if (!db.get())
        return TStoreResult::Failed;
    // Now and then is enough: a row past its time can no longer match a request that passes
    // the time-stamp check, and every write costs a commit.
    if (FCalls.fetch_add(1) % 64 == 0) {
        TStmt purge(db.get(), "delete from signatures where expires<?");
        // The first call purges, then one call in 64. A row that expires exactly at now is kept.
        purge.bind(1, now);
        if (!purge.exec())
            return TStoreResult::Failed;
    }
    TStmt s(db.get(), "insert into signatures(sign, expires) values(?,?)");
    s.bind(1, sign).bind(2, expires);
    const int rc = s.step();
    if ((rc & 0xff) == SQLITE_CONSTRAINT)
        return TStoreResult::Conflict;
    return Done(rc);
}

// An empty list can mean no feedback or no connection. An error while reading ends the loop,
// leaving the rows read so far.
std::vector<TFeedbackRow> TSqliteAccountStore::Feedbacks() {
    std::vector<TFeedbackRow> rows;
    const TLease db(*this);
    if (!db.get())
        return rows;
    TStmt s(db.get(), "select id, user, raw, content from feedback order by id");
    while (s.step() == SQLITE_ROW)
        rows.push_back({QStringLiteral("fb%1").arg(s.integer(0)), s.text(1), s.text(2), s.text(3)});
    return rows;
}

// -1 means that the count could not be read, as opposed to 0 for no waiting message.
int TSqliteAccountStore::WaitingMessages(const QString& user) {
    const TLease db(*this);
    if (!db.get())
        return -1;
    TStmt s(db.get(), "select count(*) from messages where user=? and delivered=0");
    s.bind(1, user);
    return s.step() == SQLITE_ROW ? static_cast<int>(s.integer(0)) : -1;
}
