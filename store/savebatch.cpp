/*
 * Runs a batch save inside one SQLite transaction and settles which class its rows go into. A
 * caller constructs TSaveTransaction, checks Begun, calls BatchClass and writes its rows on the
 * same driver, then commits; destruction rolls back what was not committed. FBegun and FDone say
 * what the object may still do, while SQLite's autocommit flag says whether the transaction still
 * exists.
 */
#include "store/savebatch.h"

#include "store/classstore.h"
#include "store/swconnection.h"
#include "store/swunidriver.h"

#include <sqlite3.h>

TSaveTransaction::TSaveTransaction(TSWUniDriver* conn) : FConn(conn) {
    // A refused start leaves FBegun false, which stops Commit and Rollback before they touch
    // FConn, so a null driver gets through the destructor too.
    if (!FConn || !FConn->IsConnected()) {
        FError = QStringLiteral("database not open");
        return;
    }
    FBegun = FConn->StartTransaction();
    if (!FBegun)
        FError = FConn->LastDbError();
}

TSaveTransaction::~TSaveTransaction() {
    Rollback();
}

bool TSaveTransaction::Open() const {
    return FBegun && !FDone && !sqlite3_get_autocommit(FConn->GetConnection()->Handle());
}

bool TSaveTransaction::Commit() {
    if (!FBegun || FDone)
        return false;
    if (!Open()) {
        FDone = true;
        FError = QStringLiteral("the transaction was rolled back: ") + FConn->LastDbError();
        return false;
    }
    // Set before COMMIT runs: the failure path below does its own rollback, and the destructor
    // must not start another.
    FDone = true;
    if (FConn->ExecuteCommand(QStringLiteral("COMMIT")))
        return true;
    FError = FConn->LastDbError();
    // A commit refused (a deferred constraint, a lock) leaves the transaction open.
    if (!sqlite3_get_autocommit(FConn->GetConnection()->Handle()))
        FConn->ExecuteCommand(QStringLiteral("ROLLBACK"));
    return false;
}

void TSaveTransaction::Rollback() {
    if (!FBegun || FDone)
        return;
    FDone = true;
    if (!sqlite3_get_autocommit(FConn->GetConnection()->Handle()))
        FConn->RollbackTransaction();
}

std::optional<int32_t> BatchClass(TSWUniDriver* conn, TClassStore::TKind kind, int32_t classId,
                                  const QString& className, TSaveTally& tally, QString& error) {
    if (!className.isEmpty()) {
        TClassStore classes(conn, kind);
        auto found = classes.FindClass(className);
        // Nothing found and no error text means the name is free; a failed lookup skips creation
        // and is reported below.
        if (!found && classes.GetLastError().isEmpty()) {
            found = classes.EnsureClass(className);
            tally.classCreated = found.has_value();
        }
        if (!found) {
            error = classes.GetLastError().isEmpty() ? conn->LastDbError() : classes.GetLastError();
            return std::nullopt;
        }
        classId = *found;
    }
    tally.classId = classId;
    return classId;
}
