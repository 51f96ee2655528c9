#pragma once

#include "store/classstore.h"

#include <QString>
#include <QVector>
#include <cstdint>

class TSWUniDriver;

// What one batch save did. Nothing of it is kept unless committed.
struct TSaveTally {
    bool committed = false;
    int32_t classId = -1; // the class saved into (the new one when it was created by name)
    bool classCreated = false;
    int saved = 0;              // rows written
    int known = 0;              // of those, saved before the batch
    int moved = 0;              // of the known, taken out of another class into this one
    int skipped = 0;            // rows that failed and were left out
    int trades = 0;             // customers: the trades written with them
    int newTrades = 0;          // of those, not saved before the batch
    QVector<int32_t> movedFrom; // the classes the moved rows left, each once
    QString error;              // why nothing was committed, else the last skipped row's failure
};

// One transaction on a driver, rolled back unless committed; a failed commit rolls back too,
// so the connection is never left inside a transaction.
class TSaveTransaction {
public:
    explicit TSaveTransaction(TSWUniDriver* conn);
    ~TSaveTransaction();
    TSaveTransaction(const TSaveTransaction&) = delete;
    TSaveTransaction& operator=(const TSaveTransaction&) = delete;

    bool Begun() const { return FBegun; }
    // Still open: SQLite ends a transaction by itself on some failures (a full disk, I/O).
    bool Open() const;
    bool Commit();
    void Rollback();
    QString Error() const { return FError; }

private:
    TSWUniDriver* FConn = nullptr;
    bool FBegun = false;
    bool FDone = false;
    QString FError;
};

// The class a batch saves into: classId as given, or, with a name, the class of that name,
// created inside the open batch so that a save that fails leaves no empty class behind.
// Fills tally.classId and tally.classCreated; nothing with error set when it fails.
std::optional<int32_t> BatchClass(TSWUniDriver* conn, TClassStore::TKind kind, int32_t classId,
                                  const QString& className, TSaveTally& tally, QString& error);
