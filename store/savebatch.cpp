#include "store/savebatch.h"

#include "store/swconnection.h"
#include "store/swunidriver.h"

#include <sqlite3.h>

TSaveTransaction::TSaveTransaction(TSWUniDriver* conn) : FConn(conn) {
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

std::optional<QHash<qint64, int32_t>> SavedClasses(TSWUniDriver* conn, const QString& table,
                                                   const QVector<qint64>& userIds) {
    QHash<qint64, int32_t> classes;
    constexpr int Chunk = 500; // ids are numbers of our own records, written into the text
    for (int from = 0; from < userIds.size(); from += Chunk) {
        QStringList ids;
        for (int i = from; i < qMin(from + Chunk, static_cast<int>(userIds.size())); ++i)
            ids.append(QString::number(userIds.at(i)));
        const int n =
            conn->BuildDS(QStringLiteral("select userId,classId from %1 where userId in (%2)")
                              .arg(table, ids.join(QLatin1Char(','))));
        if (n < 0) {
            conn->CloseDS();
            return std::nullopt;
        }
        for (int i = 0; i < n; ++i, conn->MoveNext())
            classes.insert(conn->GetFieldValue(QStringLiteral("userId")).toLongLong(),
                           conn->GetFieldValue(QStringLiteral("classId")).toInt());
        conn->CloseDS();
    }
    return classes;
}
