#pragma once

#include "core/records.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>
#include <array>
#include <vector>

// The figures of the statistics page over the customers shown and their trades: buyers by
// credit family and by VIP level, purchases per month, and the items bought most.
struct TCustStats {
    // Buyer credit families: no grade, hearts (1-5), diamonds (6-10), crowns (11-15), gold
    // crowns (16-20).
    enum Family { NoGrade, Hearts, Diamonds, Crowns, GoldCrowns, FamilyCount };
    static constexpr int VipLevels = 7; // 0..6
    static constexpr int TopItems = 10;

    int buyers = 0;
    int trades = 0;
    std::array<int, FamilyCount> byFamily{};
    std::array<int, VipLevels> byVip{};
    // "yyyy.mm" and the purchases of that month, oldest first; trades whose time does not
    // start with a month are not counted here.
    QVector<QPair<QString, int>> perMonth;
    // The item titles bought most, most first (equal counts by title).
    QVector<QPair<QString, int>> topItems;

    static Family FamilyOf(int creditGrade);
    static QString FamilyName(Family family); // "无等级", "红心", "蓝钻", "皇冠", "金冠"
};

// Collects the figures one customer and one trade at a time, then gives them.
class TCustStatsBuilder {
public:
    void AddCustomer(const TCustomer& customer);
    void AddTrade(const TTradeRecord& trade);
    TCustStats Result() const;

private:
    struct TItem {
        QString title; // held, so that its storage cannot be reused by another text
        int count = 0;
    };

    TItem& ItemOf(const QString& title);

    TCustStats FStats;
    // Months from 1970 on, one counter each (12 * (yyyy - 1970) + mm - 1).
    std::vector<int> FMonths;
    // Equal titles down a column share one copy, so most are counted by their storage (an
    // open-addressed table of storage addresses) and merged by text only once at the end.
    std::vector<TItem> FItems;
    std::vector<int32_t> FSlots; // index into FItems + 1, 0 = free; a power of two long
};
