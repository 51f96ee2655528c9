/*
 * Feeds made-up rating records into the trade model and checks the customer and trade sets it
 * builds from them. Each test gets its own database and model from the fixture. Records enter
 * through AddTradeRecord, which drops repeated record ids and makes one customer per buyer;
 * filters, ticks and walks then work on those sets. Much of this depends on the customer set's
 * current row: DataSetToModel and SelectRow act on it, so Locate or MoveTo has to come first.
 */
#include "customers/netcusttrade.h"
#include "custtestdb.h"
#include "store/swdataset.h"

#include <gtest/gtest.h>
#include <set>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Cells are read by row number, not through the current row. The result is a set, so repeated ids
// collapse and row order is lost; duplicates have to be checked through RecordCount.
std::set<int64_t> Ids(TSWDataSet* ds, const char* field) {
    std::set<int64_t> out;
    const int col = ds->FieldIndex(QLatin1String(field));
    for (int r = 0; r < ds->RecordCount(); ++r)
        out.insert(ds->Int64At(r, col));
    return out;
}

class NetCustTrade : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with a null model.
        ASSERT_TRUE(t.Open()) << t.db.LastDbError().toStdString();
        model = std::make_unique<TNetCustTradeObj>(&t.db);
        ASSERT_TRUE(model->IsReady());
    }
    // Declared before the model, so it is destroyed after it: the model holds a pointer to this
    // database.
    TCustTestDb t;
    std::unique_ptr<TNetCustTradeObj> model;
};

} // namespace

TEST_F(NetCustTrade, FirstTradeOfABuyerMakesTheCustomerAndDuplicatesAreDropped) {
    TTradeRecordList batch;
    // The fourth record repeats id 1 with a price of 99, so three of the four are accepted and the
    // first version of id 1 stays.
    batch.datas = {MakeTrade(1, 100, U("买家'甲"), 10, U("2012.02.01 10:00:00"), 3, 2),
                   MakeTrade(2, 100, U("买家'甲"), 25, U("2012.03.01 10:00:00"), 7, 4),
                   MakeTrade(3, 200, U("bob"), 5), MakeTrade(1, 100, U("买家'甲"), 99)};
    batch.count = 4;
    EXPECT_EQ(model->AddTradeRecord(batch), 3);

    TSWDataSet* cust = model->Customer();
    ASSERT_EQ(cust->RecordCount(), 2);
    EXPECT_EQ(model->OriginTrade()->RecordCount(), 3);
    EXPECT_EQ(model->Trades()->RecordCount(), 3);

    ASSERT_TRUE(cust->Locate(QStringLiteral("userId"), QVariant::fromValue<qint64>(100)));
    TCustomer c;
    ASSERT_TRUE(model->DataSetToModel(c));
    EXPECT_EQ(c.taobaoID, U("买家'甲"));
    // The customer keeps the values of the buyer's first trade, 10 with grades 3 and 2, not those
    // of the later one, 25 with 7 and 4.
    EXPECT_EQ(c.rateCash, 10);
    EXPECT_EQ(c.rateGoods, U("item 1"));
    EXPECT_EQ(c.rateTime, U("2012.02.01 10:00:00"));
    EXPECT_EQ(c.creditGrade, 3);
    EXPECT_EQ(c.vipGrade, 2);
    EXPECT_EQ(c.shopName, U("Peer shop"));
    EXPECT_EQ(cust->AsInt64(QStringLiteral("check")), 0);

    TTradeRecordList trades;
    ASSERT_TRUE(model->DataSetToModel(trades));
    ASSERT_EQ(trades.count, 2);
    EXPECT_EQ(trades.datas.at(0), batch.datas.at(0));
    EXPECT_EQ(trades.datas.at(1), batch.datas.at(1));

    // The detail follows the current customer.
    model->SetMasterSrc(cust);
    EXPECT_EQ(Ids(model->Trades(), "recordId"), (std::set<int64_t>{1, 2}));
    // Moving the master row is enough: the trades follow without another SetMasterSrc call.
    cust->Locate(QStringLiteral("userId"), QVariant::fromValue<qint64>(200));
    EXPECT_EQ(Ids(model->Trades(), "recordId"), (std::set<int64_t>{3}));

    // Clearing has to forget the known record ids as well as the rows, or the same batch would add
    // 0 instead of 3.
    EXPECT_TRUE(model->ClearDataSet());
    EXPECT_EQ(cust->RecordCount(), 0);
    EXPECT_EQ(model->AddTradeRecord(batch), 3); // a new crawl takes the same ratings again
}

TEST_F(NetCustTrade, FilterExpressionText) {
    TCustSearch s;
    s.shopId = 42;
    s.fromTime = QDateTime(QDate(2012, 2, 27), QTime(15, 30));
    // The time of day is dropped and the last day counts whole, so the upper bound is the start of
    // the next day, exclusive: 29 February becomes rateTime<'2012.03.01'. Dates are compared as
    // text, which works because year, month and day come in that order with fixed widths.
    s.endTime = QDateTime(QDate(2012, 2, 29), QTime(0, 0));
    s.online = true;
    s.ware = U("it's");
    s.cashFrom = 0.5;
    s.cashEnd = 100;
    EXPECT_EQ(TNetCustTradeObj::FilterExpression(s),
              U("shopId=42 and rateTime>='2012.02.27' and rateTime<'2012.03.01' and online=1 and "
                "auctionTitle like '%it''s%' and rateCash>=0.5 and rateCash<=100"));
}

TEST_F(NetCustTrade, FilterRebuildsCustomersFromMatchingTrades) {
    TTradeRecordList all;
    auto add = [&all](TTradeRecord t) { all.datas.append(t); };
    add(MakeTrade(1, 100, U("a"), 10, U("2012.02.26 23:59:59"), 1));      // day before
    add(MakeTrade(2, 100, U("a"), 100, U("2012.02.27 00:00:00"), 1));     // first day
    add(MakeTrade(3, 200, U("b"), 100.01, U("2012.02.28 23:59:00"), 20)); // last day 23:59
    add(MakeTrade(4, 300, U("c"), 50, U("2012.02.29 00:00:00"), 0));      // day after
    add(MakeTrade(5, 400, U("d"), 30, U("2012.02.27 12:00:00"), 6, 3));
    TTradeRecord quoted = MakeTrade(6, 500, U("e"), 20, U("2012.02.28"), 20, 0);
    quoted.auctionTitle = U("men's 100% cotton");
    add(quoted);
    TTradeRecord online = MakeTrade(7, 600, U("f"), 20, U("2012.02.28"), 2);
    online.online = 1;
    add(online);
    // Dated inside the range but from shop 43, so the shop condition alone keeps it out of every
    // case below.
    TTradeRecord otherShop = MakeTrade(8, 700, U("g"), 20, U("2012.02.28"));
    otherShop.shopId = 43;
    add(otherShop);
    all.count = static_cast<int32_t>(all.datas.size());
    ASSERT_EQ(model->AddTradeRecord(all), all.count);

    TCustSearch base;
    base.shopId = 42;
    // Both ends are at 09:00, yet trade 2 at midnight on the 27th and trade 3 at 23:59 on the 28th
    // still match, because whole days count.
    base.fromTime = QDateTime(QDate(2012, 2, 27), QTime(9, 0));
    base.endTime = QDateTime(QDate(2012, 2, 28), QTime(9, 0));

    // Grades or VIP levels left unticked set no limit. The underscore case proves escaping: as a
    // wildcard, "item_" would match titles such as "item 2".
    struct Case {
        const char* what;
        std::function<void(TCustSearch&)> set;
        std::set<int64_t> trades;
    } cases[] = {
        {"dates only", [](TCustSearch&) {}, {2, 3, 5, 6, 7}},
        {"grades red1 and crown5",
         [](TCustSearch& s) { s.rank.red1 = s.rank.crown5 = true; },
         {2, 3, 6}},
        {"price up to 100", [](TCustSearch& s) { s.cashEnd = 100; }, {2, 5, 6, 7}},
        {"price from 30", [](TCustSearch& s) { s.cashFrom = 30; }, {2, 3, 5}},
        {"item with a quote", [](TCustSearch& s) { s.ware = U("men's"); }, {6}},
        {"percent is text", [](TCustSearch& s) { s.ware = U("100%"); }, {6}},
        {"underscore is text", [](TCustSearch& s) { s.ware = U("item_"); }, {}},
        {"online only", [](TCustSearch& s) { s.online = true; }, {7}},
        {"vip 3 only", [](TCustSearch& s) { s.vipGrade.vip3 = true; }, {5}},
        {"vip 0 only", [](TCustSearch& s) { s.vipGrade.vip0 = true; }, {2, 3, 6, 7}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the base, but the model is not reset. Every filter
        // must therefore search all collected trades, not what the last one left: the quote case
        // leaves only 6, and the online case still finds 7.
        TCustSearch s = base;
        c.set(s);
        int examined = 0, finished = 0;
        auto a = QObject::connect(model.get(), &TNetCustTradeObj::OnFiltering,
                                  [&examined](TSWDataSet*) { ++examined; });
        auto b = QObject::connect(model.get(), &TNetCustTradeObj::OnFiltered,
                                  [&finished](TSWDataSet*) { ++finished; });
        model->DoFilterTrade(s);
        // The handlers hold references to this pass's counters, so they must be gone before the
        // next pass emits again.
        QObject::disconnect(a);
        QObject::disconnect(b);
        EXPECT_EQ(Ids(model->Trades(), "recordId"), c.trades) << c.what;
        std::set<int64_t> buyers;
        // Ids were added as 1 to 8 in order, so record id n sits at index n - 1.
        for (int64_t id : c.trades)
            buyers.insert(all.datas.at(static_cast<int>(id - 1)).userId);
        EXPECT_EQ(Ids(model->Customer(), "userId"), buyers) << c.what;
        // The end signal comes once even when nothing matches.
        EXPECT_EQ(finished, 1) << c.what;
        EXPECT_GE(examined, static_cast<int>(c.trades.size())) << c.what;
        EXPECT_EQ(model->RowSelect(), 0);
    }

    // After a filter a buyer still saves every collected trade.
    TCustSearch onlyFirstDay = base;
    onlyFirstDay.endTime = base.fromTime;
    model->DoFilterTrade(onlyFirstDay);
    ASSERT_TRUE(
        model->Customer()->Locate(QStringLiteral("userId"), QVariant::fromValue<qint64>(100)));
    TTradeRecordList trades;
    ASSERT_TRUE(model->DataSetToModel(trades));
    // Trade 1 is from the 26th and was filtered out, yet it is still saved beside trade 2.
    EXPECT_EQ(trades.count, 2);
    // The collected trades are whole again: a new rating of a known buyer is kept once.
    EXPECT_TRUE(model->AddTradeRecord(MakeTrade(9, 100, U("a"))));
    EXPECT_FALSE(model->AddTradeRecord(MakeTrade(2, 100, U("a"))));
}

TEST_F(NetCustTrade, TicksCountTickedCustomers) {
    TTradeRecordList batch;
    for (int i = 0; i < 30; ++i)
        batch.datas.append(MakeTrade(i + 1, 1000 + i, QStringLiteral("n%1").arg(i)));
    batch.count = 30;
    model->AddTradeRecord(batch);
    TSWDataSet* cust = model->Customer();

    model->SelectAll(true);
    EXPECT_EQ(model->RowSelect(), 30);
    cust->MoveTo(4);
    EXPECT_TRUE(model->RowInSelected());
    model->SelectRow(false);
    EXPECT_EQ(model->RowSelect(), 29);
    EXPECT_FALSE(model->RowInSelected());
    model->SelectRow(false); // already unticked: the count stays right
    EXPECT_EQ(model->RowSelect(), 29);

    int seen = 0;
    // Passing true visits ticked customers only. With rows in the order they were added, 1004 is
    // unticked and skipped, nine customers pass, and 1010 ends the walk; the call that returns
    // false is counted too, giving 10.
    EXPECT_EQ(model->ForEachCustomer(true,
                                     [&seen](const TCustomer& c, const TTradeRecordList& t) {
                                         ++seen;
                                         return c.userId != 1000 + 10 && t.count == 1;
                                     }),
              10);
    model->SelectAll(false);
    EXPECT_EQ(model->RowSelect(), 0);
    EXPECT_EQ(model->ForEachCustomer(
                  true, [](const TCustomer&, const TTradeRecordList&) { return true; }),
              0);

    // The walk keeps the user's row.
    cust->MoveTo(7);
    TSWBookmark bm = model->DoStartCollectCust();
    EXPECT_EQ(cust->RecNo(), 0);
    // Moves away from the starting row, so the return to row 7 can only come from the bookmark.
    cust->Last();
    // Must follow each start with the bookmark it returned; afterwards the controls are enabled
    // again.
    model->DoEndCollectCust(bm);
    EXPECT_EQ(cust->RecNo(), 7);
    EXPECT_FALSE(cust->ControlsDisabled());
}
