/*
 * Counts buyers by credit family and VIP level, purchases by month and the items bought most.
 * Customers and trades are fed in one at a time in any order, and Result turns the running
 * counters into sorted lists without changing them, so it can be called at any point. Titles are
 * first counted by the address of their text storage, which avoids hashing the text of each trade,
 * and are merged by text in Result.
 */
#include "customers/custstats.h"

#include <algorithm>

TCustStats::Family TCustStats::FamilyOf(int creditGrade) {
    if (creditGrade <= 0 || creditGrade > 20)
        return NoGrade;
    // Each family spans five grades in enum order: grade 5 gives 4 / 5 = 0, still Hearts, grade 6
    // gives 1, Diamonds, and grade 20 gives 3, GoldCrowns. Reordering the enum would break this.
    return static_cast<Family>(Hearts + (creditGrade - 1) / 5);
}

QString TCustStats::FamilyName(Family family) {
    switch (family) {
    case Hearts:
        return QStringLiteral("红心");
    case Diamonds:
        return QStringLiteral("蓝钻");
    case Crowns:
        return QStringLiteral("皇冠");
    case GoldCrowns:
        return QStringLiteral("金冠");
    default:
        return QStringLiteral("无等级");
    }
}

void TCustStatsBuilder::AddCustomer(const TCustomer& customer) {
    ++FStats.buyers;
    ++FStats.byFamily[TCustStats::FamilyOf(customer.creditGrade)];
    // Levels outside 0..6 are counted in the nearest end bucket, so the index stays inside byVip
    // and each buyer is counted once.
    const int vip = std::clamp<int>(customer.vipGrade, 0, TCustStats::VipLevels - 1);
    ++FStats.byVip[vip];
}

namespace {

constexpr int FirstYear = 1970;
constexpr int LastYear = 2199;

// 12 * (yyyy - 1970) + mm - 1 of a rating time written "yyyy.mm.dd ...", or -1.
int MonthOf(const QString& time) {
    if (time.size() < 7)
        return -1;
    const QChar* p = time.constData();
    // The subtraction is unsigned, so a character below '0' wraps to a huge value and the single
    // test "> 9" rejects it as well.
    const auto d = [p](int i) { return static_cast<unsigned>(p[i].unicode()) - u'0'; };
    const unsigned y0 = d(0), y1 = d(1), y2 = d(2), y3 = d(3), m0 = d(5), m1 = d(6);
    if (((y0 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (m0 > 9) | (m1 > 9)) ||
        p[4] != QLatin1Char('.'))
        return -1;
    const int year = static_cast<int>(y0 * 1000 + y1 * 100 + y2 * 10 + y3);
    const int month = static_cast<int>(m0 * 10 + m1);
    if (year < FirstYear || year > LastYear || month < 1 || month > 12)
        return -1;
    // "2012.03" gives 42 * 12 + 3 - 1 = 506.
    return (year - FirstYear) * 12 + month - 1;
}

// Mixes the address so that its higher bits choose the slot; the mask works only while the table
// length is a power of two.
size_t SlotOf(const QChar* storage, size_t mask) {
    auto v = reinterpret_cast<uintptr_t>(storage);
    v ^= v >> 17;
    v *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(v >> 20) & mask;
}

} // namespace

void TCustStatsBuilder::AddTrade(const TTradeRecord& trade) {
    ++FStats.trades;
    const int month = MonthOf(trade.rateTime);
    if (month >= 0) {
        if (FMonths.empty())
            FMonths.assign((LastYear - FirstYear + 1) * 12, 0);
        ++FMonths[month];
    }
    if (!trade.auctionTitle.isEmpty())
        ++ItemOf(trade.auctionTitle).count;
}

TCustStatsBuilder::TItem& TCustStatsBuilder::ItemOf(const QString& title) {
    // The table stays at most half full, so the probing below always meets either the title or a
    // free slot. It starts at 1024 slots and doubles when 512 items are held.
    if (FItems.size() * 2 >= FSlots.size()) {
        // Grow and place every item again.
        FSlots.assign(std::max<size_t>(1024, FSlots.size() * 2), 0);
        const size_t mask = FSlots.size() - 1;
        for (size_t i = 0; i < FItems.size(); ++i) {
            size_t s = SlotOf(FItems[i].title.constData(), mask);
            while (FSlots[s] != 0)
                s = (s + 1) & mask;
            FSlots[s] = static_cast<int32_t>(i + 1);
        }
    }
    const QChar* storage = title.constData();
    const size_t mask = FSlots.size() - 1;
    for (size_t s = SlotOf(storage, mask);; s = (s + 1) & mask) {
        const int32_t at = FSlots[s];
        if (at == 0) {
            FItems.push_back({title, 0});
            FSlots[s] = static_cast<int32_t>(FItems.size());
            return FItems.back();
        }
        // Only addresses are compared here. The same text in another storage becomes a second
        // item, which Result adds to the first.
        if (FItems[static_cast<size_t>(at - 1)].title.constData() == storage)
            return FItems[static_cast<size_t>(at - 1)];
    }
}

TCustStats TCustStatsBuilder::Result() const {
    TCustStats out = FStats;
    // Turns the index back into a month: 506 gives 1970 + 42 and 506 % 12 + 1, so "2012.03".
    // Walking upwards yields the oldest month first.
    for (size_t m = 0; m < FMonths.size(); ++m)
        if (FMonths[m] > 0)
            out.perMonth.append({QStringLiteral("%1.%2")
                                     .arg(FirstYear + static_cast<int>(m) / 12)
                                     .arg(static_cast<int>(m) % 12 + 1, 2, 10, QLatin1Char('0')),
                                 FMonths[m]});
    QHash<QString, int> byTitle;
    for (const TItem& item : FItems)
        byTitle[item.title] += item.count;
    QVector<QPair<QString, int>> items;
    items.reserve(byTitle.size());
    for (auto it = byTitle.cbegin(); it != byTitle.cend(); ++it)
        items.append({it.key(), it.value()});
    const auto more = [](const QPair<QString, int>& a, const QPair<QString, int>& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    };
    // Only the leading TopItems places need sorting; with fewer titles the whole list is sorted
    // and kept.
    const auto top = items.begin() + std::min<qsizetype>(TCustStats::TopItems, items.size());
    std::partial_sort(items.begin(), top, items.end(), more);
    items.resize(top - items.begin());
    out.topItems = items;
    return out;
}
