/*
 * Checks the figures drawn from a class of customers: a TCustStatsBuilder is fed customers and
 * trades one by one, and Result turns them into a TCustStats of counts by credit family, VIP
 * grade, month and item title. The expected numbers are counted by hand from records made by two
 * small helpers. No database is involved.
 */
#include "customers/custstats.h"

#include <gtest/gtest.h>

namespace {

TCustomer Buyer(int grade, int vip) {
    TCustomer c;
    c.creditGrade = static_cast<int16_t>(grade);
    c.vipGrade = static_cast<int16_t>(vip);
    return c;
}

TTradeRecord Trade(const char* time, const char* title) {
    TTradeRecord t;
    t.rateTime = QString::fromUtf8(time);
    t.auctionTitle = QString::fromUtf8(title);
    return t;
}

} // namespace

// Each family spans five grades, so both ends are tried: 5 is still Hearts and 6 is Diamonds.
// Grades outside 1 to 20, negative ones too, fall to NoGrade.
TEST(CustStats, CreditFamiliesFollowTheGradeScale) {
    const struct {
        int grade;
        TCustStats::Family family;
    } cases[] = {
        {0, TCustStats::NoGrade},  {1, TCustStats::Hearts},      {5, TCustStats::Hearts},
        {6, TCustStats::Diamonds}, {10, TCustStats::Diamonds},   {11, TCustStats::Crowns},
        {15, TCustStats::Crowns},  {16, TCustStats::GoldCrowns}, {20, TCustStats::GoldCrowns},
        {21, TCustStats::NoGrade}, {-3, TCustStats::NoGrade}};
    for (const auto& c : cases)
        EXPECT_EQ(TCustStats::FamilyOf(c.grade), c.family) << c.grade;
}

// Six buyers and nine trades, counted by hand.
TEST(CustStats, FiguresOfASmallClass) {
    TCustStatsBuilder b;
    for (const TCustomer& c :
         {Buyer(0, 0), Buyer(3, 1), Buyer(5, 1), Buyer(7, 2), Buyer(12, 6), Buyer(18, 9)})
        b.AddCustomer(c);
    const TTradeRecord trades[] = {
        Trade("2012.11.30 10:00:00", "连衣裙"),
        Trade("2012.12.01 08:00:00", "连衣裙"),
        Trade("2012.12.15 09:30:00", "T恤"),
        Trade("2012.12.28", "T恤"),
        Trade("2013.01.02 00:00:01", "连衣裙"),
        Trade("2012.12.03 12:00:00", "围巾"),
        Trade("昨天", "围巾"),
        Trade("", ""),
        Trade("2012.11.01 01:01:01", "帽子"),
    };
    for (const TTradeRecord& t : trades)
        b.AddTrade(t);
    const TCustStats s = b.Result();
    EXPECT_EQ(s.buyers, 6);
    EXPECT_EQ(s.trades, 9);
    EXPECT_EQ(s.byFamily, (std::array<int, 5>{1, 2, 1, 1, 1}));
    EXPECT_EQ(s.byVip, (std::array<int, 7>{1, 2, 1, 0, 0, 0, 2})); // VIP 9 counts as 6
    // Seven of the nine trades have a month; the one with a word for its time and the one with
    // none count in trades but in no month.
    const QVector<QPair<QString, int>> months = {{QStringLiteral("2012.11"), 2},
                                                 {QStringLiteral("2012.12"), 4},
                                                 {QStringLiteral("2013.01"), 1}};
    EXPECT_EQ(s.perMonth, months);
    // The empty title is not listed. T恤 and 围巾 tie at 2; the first is both met earlier and lower
    // in code order.
    const QVector<QPair<QString, int>> items = {{QStringLiteral("连衣裙"), 3},
                                                {QStringLiteral("T恤"), 2},
                                                {QStringLiteral("围巾"), 2},
                                                {QStringLiteral("帽子"), 1}};
    EXPECT_EQ(s.topItems, items);
}

// Title i gets i + 1 trades, so no two tie: "14" has 15, and the tenth place is "5" with 6.
TEST(CustStats, AtMostTenItemsAndAnEmptyClass) {
    TCustStatsBuilder b;
    for (int i = 0; i < 15; ++i)
        for (int k = 0; k <= i; ++k)
            b.AddTrade(Trade("2012.12.01", QString::number(i).toUtf8().constData()));
    const TCustStats s = b.Result();
    ASSERT_EQ(s.topItems.size(), TCustStats::TopItems);
    EXPECT_EQ(s.topItems.first(), qMakePair(QStringLiteral("14"), 15));
    EXPECT_EQ(s.topItems.last(), qMakePair(QStringLiteral("5"), 6));

    const TCustStats none = TCustStatsBuilder().Result();
    EXPECT_EQ(none.buyers, 0);
    EXPECT_TRUE(none.perMonth.isEmpty());
    EXPECT_TRUE(none.topItems.isEmpty());
}
