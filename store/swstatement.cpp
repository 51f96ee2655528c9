/*
 * Keeps one SQLite statement prepared so that it can run repeatedly with new values. Each round
 * calls Ready, binds the values by position, then calls Run or RunForInt, which leave the
 * statement reset and its bindings cleared. A bind that fails does not report at once: it clears
 * FBound, and the next run then fails without executing anything.
 */
#include "store/swstatement.h"

#include "store/swconnection.h"

#include <sqlite3.h>

TSWStatement::~TSWStatement() {
    Finish();
}

void TSWStatement::Finish() {
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    FHandle = nullptr;
    FConnection = nullptr;
}

bool TSWStatement::Ready(TSWConnection* connection, const QString& sql) {
    if (!connection || !connection->IsOpen())
        return false;
    // A statement already prepared on this handle is reused without looking at sql, so one object
    // serves one SQL text until Finish is called.
    if (FStmt && FConnection == connection && FHandle == connection->Handle())
        return true;
    Finish();
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // An empty text or a mere comment gives SQLITE_OK with a null statement, hence the second
    // test.
    if (sqlite3_prepare_v3(connection->Handle(), text.constData(), static_cast<int>(text.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK ||
        !stmt) {
        connection->SetLastError(QString::fromUtf8(sqlite3_errmsg(connection->Handle())));
        sqlite3_finalize(stmt);
        return false;
    }
    // Blanks, control characters and ";" may follow the statement: "select 1; " passes, "select 1;
    // select 2" is refused.
    for (; *tail; ++tail) {
        if (static_cast<unsigned char>(*tail) > ' ' && *tail != ';') {
            connection->SetLastError(QStringLiteral("more than one statement"));
            sqlite3_finalize(stmt);
            return false;
        }
    }
    FStmt = stmt;
    FConnection = connection;
    FHandle = connection->Handle();
    FBound = true;
    return true;
}

void TSWStatement::Check(int rc) {
    if (rc != SQLITE_OK)
        FBound = false;
}

void TSWStatement::Int(int pos, int64_t value) {
    Check(sqlite3_bind_int64(FStmt, pos, value));
}

void TSWStatement::Real(int pos, double value) {
    Check(sqlite3_bind_double(FStmt, pos, value));
}

void TSWStatement::Text(int pos, const QString& value) {
    if (pos < 1) {
        FBound = false;
        return;
    }
    // Growing the vector moves the QByteArray objects but not their heap data, so pointers bound
    // for other positions stay valid.
    if (FTexts.size() < static_cast<size_t>(pos))
        FTexts.resize(static_cast<size_t>(pos));
    QByteArray& utf8 = FTexts[static_cast<size_t>(pos) - 1];
    bool surrogates = false;
    for (const QChar c : value)
        surrogates = surrogates || c.isSurrogate();
    if (surrogates) {
        utf8 = value.toUtf8(); // its own rule for unpaired halves, as Exec binds them
    } else {
        // requiredSpace is an upper bound; the second resize cuts the buffer to the bytes really
        // written. SQLITE_STATIC makes SQLite read this buffer in place, so it must stay unchanged
        // until the run.
        utf8.resize(FEncoder.requiredSpace(value.size()));
        utf8.resize(FEncoder.appendToBuffer(utf8.data(), value) - utf8.constData());
    }
    // A null text is an empty text, as Exec binds it.
    Check(sqlite3_bind_text64(FStmt, pos, utf8.isEmpty() ? "" : utf8.constData(),
                              static_cast<sqlite3_uint64>(utf8.size()), SQLITE_STATIC,
                              SQLITE_UTF8));
}

std::optional<int64_t> TSWStatement::RunForInt(bool& ok) {
    ok = false;
    if (!FStmt)
        return std::nullopt;
    std::optional<int64_t> value;
    ok = FBound;
    if (ok) {
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            value = sqlite3_column_int64(FStmt, 0);
        // No row is a success without a value. A NULL in the first column reads as 0, so it does
        // not look like a missing row.
        ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
    // The message is read before the reset, since later SQLite calls can replace it.
    if (!ok)
        FConnection->SetLastError(QString::fromUtf8(sqlite3_errmsg(FHandle)));
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
    FBound = true;
    return value;
}

bool TSWStatement::Run() {
    if (!FStmt)
        return false;
    bool ok = FBound;
    if (ok) {
        int rc;
        while ((rc = sqlite3_step(FStmt)) == SQLITE_ROW) {
        }
        ok = rc == SQLITE_DONE;
    }
    if (!ok)
        FConnection->SetLastError(QString::fromUtf8(sqlite3_errmsg(FHandle)));
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
    // A failed bind spoils one run; the next round starts afresh.
    FBound = true;
    return ok;
}
