#pragma once

#include "store/swunidriver.h"

#include <QString>

// Faults a test installs in its own account database to make one save fail in a chosen way.
enum class TSaveFault {
    None,
    RowRefused,      // the row of the user is refused; the transaction goes on
    TransactionLost, // the row of the user makes SQLite roll the whole transaction back
    CommitRefused,   // the row of the user is taken, but the commit is refused
};

// Installs the fault on inserts into table (shop_base, customer_base) for userId.
inline bool InstallSaveFault(TSWUniDriver& db, TSaveFault fault, const QString& table,
                             int64_t userId) {
    const QString when = QStringLiteral("create trigger save_fault before insert on %1 when "
                                        "new.userId=%2 begin %3; end")
                             .arg(table)
                             .arg(userId);
    switch (fault) {
    case TSaveFault::None:
        return true;
    case TSaveFault::RowRefused:
        return db.ExecuteCommand(when.arg(QStringLiteral("select raise(abort, 'row refused')")));
    case TSaveFault::TransactionLost:
        return db.ExecuteCommand(
            when.arg(QStringLiteral("select raise(rollback, 'transaction lost')")));
    case TSaveFault::CommitRefused:
        // A deferred foreign key is checked only at the commit, which it then refuses.
        return db.ExecuteCommand(QStringLiteral("PRAGMA foreign_keys=ON")) &&
               db.ExecuteCommand(
                   QStringLiteral("create table fault_parent(id integer primary key)")) &&
               db.ExecuteCommand(QStringLiteral(
                   "create table fault_child(ref integer references fault_parent(id) "
                   "deferrable initially deferred)")) &&
               db.ExecuteCommand(when.arg(QStringLiteral("insert into fault_child values(1)")));
    }
    return false;
}

// The connection is outside any transaction: a BEGIN and a ROLLBACK both succeed.
inline bool OutsideTransaction(TSWUniDriver& db) {
    return db.StartTransaction() && db.RollbackTransaction();
}
