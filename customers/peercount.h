#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

class TSWUniDriver;

// How many different peer sellers each saved buyer bought from, over the buyer's saved trades:
// one grouped query per class load, not one per buyer.
namespace PeerCount {

// The grouped query for a class (-1 all, -2 none, 0 unclassified, 1.. a class).
QString Sql(int32_t classId);
// userId -> number of distinct peer sellers; nothing when the query fails.
std::optional<QHash<int64_t, int>> Load(TSWUniDriver& db, int32_t classId);

} // namespace PeerCount
