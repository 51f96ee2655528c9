#include "customers/peercount.h"

#include "core/records.h"
#include "store/swunidriver.h"

#include <algorithm>

namespace PeerCount {

QString Sql(int32_t classId) {
    // A peer is its seller's name: a mall peer is saved with shop id 0. A trade without a
    // name falls back to its shop id; one with neither names no peer.
    QString sql = QStringLiteral(
        "select userId, count(distinct case when shopTaobaoID<>'' then 'n:'||shopTaobaoID"
        " when shopId>0 then 'i:'||shopId end) as peerCount from customer_trade");
    if (classId == ClassIds::NothingChosen)
        sql += QStringLiteral(" where 1<0");
    else if (classId != ClassIds::All)
        sql += QStringLiteral(" where userId in (select userId from customer_base where classId=") +
               QString::number(classId) + QStringLiteral(")");
    return sql + QStringLiteral(" group by userId");
}

std::optional<QHash<int64_t, int>> Load(TSWUniDriver& db, int32_t classId) {
    const int rows = db.BuildDS(Sql(classId));
    if (rows < 0) {
        db.CloseDS();
        return std::nullopt;
    }
    QHash<int64_t, int> counts;
    counts.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        counts.insert(db.GetFieldValue(QStringLiteral("userId")).toLongLong(),
                      db.GetFieldValue(QStringLiteral("peerCount")).toInt());
        db.MoveNext();
    }
    db.CloseDS();
    return counts;
}

void TTally::Add(QByteArrayView shopTaobaoID, int64_t shopId) {
    if (!shopTaobaoID.isEmpty()) {
        if (std::find(FNames.begin(), FNames.end(), shopTaobaoID) == FNames.end())
            FNames.push_back(shopTaobaoID);
    } else if (shopId > 0 && std::find(FIds.begin(), FIds.end(), shopId) == FIds.end()) {
        FIds.push_back(shopId);
    }
}

} // namespace PeerCount
