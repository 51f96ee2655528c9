/*
 * Writes peers into shop_base under one target class and counts what became of each. Both Save
 * overloads go through SaveInto, which opens a transaction, settles the class, reads where the
 * shops stand now, then writes them one by one through SaveOne and commits. The tally separates
 * new, known and moved shops, so the old classes must be read before the first row is replaced.
 * SaveOne can also be called alone, and then runs in whatever transaction the caller has or has
 * not opened.
 */
#include "shops/peerstore.h"

#include "store/classstore.h"
#include "store/swunidriver.h"

#include <QHash>
#include <optional>

const QString TPeerStore::SaveShopSql = QStringLiteral(
    "insert or replace into shop_base(userId,taobaoID,creditGrade,shopName,shopId,industry,"
    "industryCn,isB2C,shopType,area,online,goodsList,goodsAmount,shopurl,logourl,classId) "
    "values(?,?,?,?,?,?,?,?,?,?,0,?,?,?,?,?)");

namespace {

// The class each of these sellers is saved in now; sellers not saved are absent. Nothing
// when the select fails.
std::optional<QHash<qint64, int32_t>> SavedClasses(TSWUniDriver* conn,
                                                   const QVector<qint64>& userIds) {
    // An empty id list runs no select and gives an empty map, which differs from nullopt: the
    // first means nothing is saved yet, the second that this is unknown.
    QHash<qint64, int32_t> classes;
    constexpr int Chunk = 500; // ids are numbers of our own records, written into the text
    // For 1200 ids this makes three selects, of 500, 500 and 200 ids, which keeps each statement's
    // text bounded.
    for (int from = 0; from < userIds.size(); from += Chunk) {
        QStringList ids;
        for (int i = from; i < qMin(from + Chunk, static_cast<int>(userIds.size())); ++i)
            ids.append(QString::number(userIds.at(i)));
        const int n = conn->BuildDS(
            QStringLiteral("select userId,classId from shop_base where userId in (%1)")
                .arg(ids.join(QLatin1Char(','))));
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

} // namespace

bool TPeerStore::SaveOne(const TShop& shop) {
    if (!FConn)
        return false;
    // The order must match the column list of SaveShopSql, where online is the literal 0 between
    // area and goodsList and so has no value here.
    const QVariantList values{qint64(shop.userId), shop.taobaoID,       int(shop.creditGrade),
                              shop.shopName,       qint64(shop.shopId), shop.industry,
                              shop.industryCn,     int(shop.isB2C),     shop.shopType,
                              shop.area,           shop.goodsList,      shop.goodsAmount,
                              shop.shopUrl,        shop.logoUrl,        shop.classId};
    const bool ok = FConn->ExecuteCommand(SaveShopSql, values);
    if (!ok)
        FLastError = FConn->LastDbError();
    return ok;
}

TSaveTally TPeerStore::Save(const QVector<TShop>& shops, int32_t classId) {
    return SaveInto(shops, classId, QString());
}

TSaveTally TPeerStore::Save(const QVector<TShop>& shops, const QString& className) {
    return SaveInto(shops, ClassIds::NothingChosen, className);
}

TSaveTally TPeerStore::SaveInto(const QVector<TShop>& shops, int32_t classId,
                                const QString& className) {
    TSaveTally tally;
    // Failure returns a fresh tally: rows counted so far belong to a batch that was not committed
    // and must not be reported as saved.
    const auto fail = [&](const QString& error) {
        FLastError = error;
        TSaveTally failed;
        failed.classId = tally.classId;
        failed.error = error;
        return failed;
    };
    TSaveTransaction batch(FConn);
    if (!batch.Begun())
        return fail(batch.Error());
    QString classError;
    const auto target =
        BatchClass(FConn, TClassStore::TKind::Shops, classId, className, tally, classError);
    if (!target)
        return fail(classError);
    classId = *target;

    QVector<qint64> ids;
    ids.reserve(shops.size());
    for (const TShop& shop : shops)
        ids.append(shop.userId);
    auto was = SavedClasses(FConn, ids);
    if (!was)
        return fail(FConn->LastDbError());
    for (TShop shop : shops) {
        shop.classId = classId;
        if (!SaveOne(shop)) {
            // A failed row is only skipped while the transaction is still open; once it is gone,
            // the earlier rows can't be committed either, so the whole save fails.
            if (!batch.Open())
                return fail(FLastError);
            ++tally.skipped;
            tally.error = FLastError;
            continue;
        }
        ++tally.saved;
        const auto it = was->constFind(shop.userId);
        if (it != was->cend()) {
            ++tally.known;
            // With target class 5, a shop found in class 3 adds one to both known and moved and
            // puts 3 into movedFrom once; a shop already in 5 is only known.
            if (*it != classId) {
                ++tally.moved;
                if (!tally.movedFrom.contains(*it))
                    tally.movedFrom.append(*it);
            }
        }
        was->insert(shop.userId, classId); // a shop listed twice is new only once
    }
    // A class made for rows that all failed would be left empty.
    if (tally.classCreated && tally.saved == 0 && tally.skipped > 0)
        return fail(tally.error);
    if (!batch.Commit())
        return fail(batch.Error());
    tally.committed = true;
    return tally;
}
