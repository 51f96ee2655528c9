/*
 * Owns one SQLite handle and runs statements on it with bound values. Exec looks in the cache by
 * SQL text, falls back on Prepare, steps the statement to its end and then keeps or finalizes it;
 * a statement returned by Prepare belongs to its caller. Failures come back as false or null with
 * the reason in FLastError. Close ends the cached statements and the reading of registered
 * datasets before it lets the handle go.
 */
#include "store/swconnection.h"

#include "store/swdataset.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <sqlite3.h>

namespace {

QString ErrorOf(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("database is not open");
}

// Bytes up to the space, such as tabs and newlines, and semicolons count as blank, so "select 1; "
// is one statement, while a trailing SQL comment is refused. The unsigned cast keeps UTF-8 bytes
// above 127 from turning negative and passing as blanks.
bool OnlyBlanks(const char* tail) {
    for (; tail && *tail; ++tail) {
        const unsigned char c = static_cast<unsigned char>(*tail);
        if (c > ' ' && c != ';')
            return false;
    }
    return true;
}

bool Bind(sqlite3_stmt* stmt, int pos, const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(stmt, pos) == SQLITE_OK;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return sqlite3_bind_int64(stmt, pos, v.toLongLong()) == SQLITE_OK;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // SQLite integers are signed, so the 64 bits are kept as they are: 18446744073709551615 is
        // stored as -1.
        return sqlite3_bind_int64(stmt, pos, static_cast<sqlite3_int64>(v.toULongLong())) ==
               SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, pos, v.toDouble()) == SQLITE_OK;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes now, because b is gone before the statement
        // is stepped. An empty array still has a non-null pointer and is stored as a zero-length
        // blob, not as NULL.
        return sqlite3_bind_blob64(stmt, pos, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text64(stmt, pos, t.constData(), static_cast<sqlite3_uint64>(t.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    }
    }
}

// Why the file cannot serve as a database: the header and the schema unreadable, or a table
// whose first page is damaged. Empty when they read.
QString UnreadableTables(sqlite3* db) {
    QStringList tables;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "select name from sqlite_schema where type='table'", -1, &stmt,
                                nullptr);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            tables << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    // SQLITE_DONE proves the list of tables is complete; a failed prepare or a read broken off
    // halfway ends up here with another code.
    if (rc != SQLITE_DONE)
        return ErrorOf(db);
    for (const QString& table : tables) {
        QString quoted = table;
        // Quotes inside a name are doubled, so a table called a"b is read as "a""b".
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        const QByteArray sql = "select 1 from \"" + quoted.toUtf8() + "\" limit 1";
        stmt = nullptr;
        rc = sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        // One step is enough to load the table's first page; SQLITE_DONE just means the table is
        // empty.
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return QStringLiteral("%1 (table %2)").arg(ErrorOf(db), table);
    }
    return {};
}

} // namespace

TSWConnection::TSWConnection() = default;

TSWConnection::~TSWConnection() {
    Close();
}

bool TSWConnection::Open(const QString& path, const TOpenCheck& check) {
    Close();
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // NOMUTEX drops SQLite's own locking of the connection, so two threads must not use it at the
    // same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK) {
        FLastError = ErrorOf(db);
        // SQLite usually hands out a handle even when opening fails; it carries the message, so it
        // is read first and then closed.
        sqlite3_close(db);
        return false;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    // Set before the checks because check and Exec below work through this handle.
    FDb = db;
    FPath = path;

    // Check before anything writes: a damaged or foreign file must stay exactly as it is.
    // Only what opening needs is read (the header, the schema and the first page of each
    // table), not the whole file: a full check reads every page of a large database.
    FLastError = UnreadableTables(db);
    bool ok = FLastError.isEmpty();
    // The returned text replaces whatever failed probes inside check left in FLastError, so an
    // empty result accepts the file.
    if (ok && check)
        FLastError = check(*this);
    ok = ok && FLastError.isEmpty();
    // WAL mode is recorded in the file itself, which is why it waits until the checks have passed.
    if (ok)
        ok = Exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
             Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (!ok) {
        const QString why = FLastError;
        Close();
        FLastError = why;
        return false;
    }
    return true;
}

void TSWConnection::Close() {
    ClearCache();
    if (FDb) {
        // Loops over a copy, so a dataset that unregisters while finishing cannot upset the
        // iteration.
        const auto readers = FReaders;
        for (TSWDataSet* ds : readers)
            ds->FinishStmt();
        FReaders.clear();
        // The v2 close accepts statements still alive elsewhere and frees the connection after the
        // last of them is finalized; the plain close would refuse.
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
    FPath.clear();
}

sqlite3_stmt* TSWConnection::Prepare(const QString& sql, const QVariantList& values) {
    if (!FDb) {
        FLastError = ErrorOf(nullptr);
        return nullptr;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(FDb, text.constData(), static_cast<int>(text.size()), &stmt, &tail) !=
        SQLITE_OK) {
        FLastError = ErrorOf(FDb);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    // Blank or comment-only text prepares without an error but yields no statement.
    if (!stmt) {
        FLastError = QStringLiteral("empty statement");
        return nullptr;
    }
    if (!OnlyBlanks(tail)) {
        FLastError = QStringLiteral("more than one statement");
        sqlite3_finalize(stmt);
        return nullptr;
    }
    // Tested before binding, since SQLite would run a placeholder left without a value as NULL.
    if (sqlite3_bind_parameter_count(stmt) != values.size()) {
        FLastError = QStringLiteral("statement takes %1 values, %2 given")
                         .arg(sqlite3_bind_parameter_count(stmt))
                         .arg(values.size());
        sqlite3_finalize(stmt);
        return nullptr;
    }
    for (int i = 0; i < values.size(); ++i) {
        if (!Bind(stmt, i + 1, values.at(i))) {
            FLastError = ErrorOf(FDb);
            sqlite3_finalize(stmt);
            return nullptr;
        }
    }
    return stmt;
}

void TSWConnection::ClearCache() {
    for (sqlite3_stmt* stmt : std::as_const(FCache))
        sqlite3_finalize(stmt);
    FCache.clear();
}

sqlite3_stmt* TSWConnection::Cached(const QString& sql, const QVariantList& values) {
    sqlite3_stmt* stmt = FCache.value(sql, nullptr);
    if (!stmt)
        return nullptr;
    // SQLite refuses to bind to a statement still in the middle of a run, so the reset comes
    // first.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (sqlite3_bind_parameter_count(stmt) != values.size())
        return nullptr; // Prepare reports the mismatch
    for (int i = 0; i < values.size(); ++i) {
        // Parameters count from 1, the list from 0. After a failed bind Exec retries through
        // Prepare, and the cached statement stays usable.
        if (!Bind(stmt, i + 1, values.at(i))) {
            FLastError = ErrorOf(FDb);
            sqlite3_clear_bindings(stmt);
            return nullptr;
        }
    }
    return stmt;
}

bool TSWConnection::Exec(const QString& sql, const QVariantList& values) {
    // Only bound shapes are cached: their text repeats, texts with literals rarely do.
    const bool cacheable = !values.isEmpty() && FDb;
    sqlite3_stmt* stmt = cacheable ? Cached(sql, values) : nullptr;
    const bool cached = stmt != nullptr;
    if (!stmt)
        stmt = Prepare(sql, values);
    if (!stmt)
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        FLastError = ErrorOf(FDb);
    if (cached) {
        // Resetting right away ends the statement's hold on the database, and clearing the
        // bindings frees the copied texts and blobs.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    } else if (cacheable && FCache.size() < MaxCachedStatements && !FCache.contains(sql)) {
        // The new statement is kept even if its run failed. Nothing is evicted: once 32 shapes are
        // held, further ones are finalized after each run. The contains test guards a shape whose
        // cached statement could not be bound, as inserting again would lose the stored pointer.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        FCache.insert(sql, stmt);
    } else {
        sqlite3_finalize(stmt);
    }
    return ok;
}

void TSWConnection::AddReader(TSWDataSet* ds) {
    // Registering twice keeps one entry, so a single removal is enough.
    if (std::find(FReaders.begin(), FReaders.end(), ds) == FReaders.end())
        FReaders.push_back(ds);
}

void TSWConnection::RemoveReader(TSWDataSet* ds) {
    FReaders.erase(std::remove(FReaders.begin(), FReaders.end(), ds), FReaders.end());
}
