#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class TSWUniDriver;

// How many different peer sellers each saved buyer bought from, over the buyer's saved trades:
// one grouped query per class load, not one per buyer.
namespace PeerCount {

// The grouped query for a class (-1 all, -2 none, 0 unclassified, 1.. a class).
QString Sql(int32_t classId);
// userId -> number of distinct peer sellers; nothing when the query fails.
std::optional<QHash<int64_t, int>> Load(TSWUniDriver& db, int32_t classId);

// The same count over one buyer's trades as they are read, one trade at a time. The seller
// names (UTF-8, compared byte for byte as the query does) are held as views: they must stay
// valid until Clear.
class TTally {
public:
    void Add(QByteArrayView shopTaobaoID, int64_t shopId);
    int Count() const { return static_cast<int>(FNames.size() + FIds.size()); }
    void Clear() {
        FNames.clear();
        FIds.clear();
    }

private:
    std::vector<QByteArrayView> FNames; // a buyer has a few trades: a scan beats a hash
    std::vector<int64_t> FIds;
};

} // namespace PeerCount
