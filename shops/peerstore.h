#pragma once

#include "core/records.h"
#include "store/savebatch.h"

#include <QString>
#include <QVector>

class TSWUniDriver;

// Saving peers into a class of shop_base. Every value is a bound parameter.
class TPeerStore {
public:
    explicit TPeerStore(TSWUniDriver* conn) : FConn(conn) {}

    // Saves the shops into classId in one transaction; a shop saved before moves into it. A
    // shop whose row fails is skipped; when the transaction fails nothing is kept.
    TSaveTally Save(const QVector<TShop>& shops, int32_t classId);
    // The same into the class of that name, created in the same transaction when missing.
    TSaveTally Save(const QVector<TShop>& shops, const QString& className);

    // Writes (replaces) one shop with its own classId, in whatever transaction is open.
    bool SaveOne(const TShop& shop);
    QString LastError() const { return FLastError; }

    // The statement shape, with "?" for every value.
    static const QString SaveShopSql;

private:
    TSaveTally SaveInto(const QVector<TShop>& shops, int32_t classId, const QString& className);

    TSWUniDriver* FConn = nullptr;
    QString FLastError;
};
