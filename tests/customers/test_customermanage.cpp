#include "customers/customermanage.h"
#include "custtestdb.h"
#include "store/swdataset.h"

#include <gtest/gtest.h>
#include <set>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Builds the customer that belongs to a trade, the way a save expects the pair: buyer and shop
// fields agree with the trade.
TCustomer CustomerOf(const TTradeRecord& t, int32_t classId) {
    TCustomer c;
    c.userId = t.userId;
    c.taobaoID = t.taobaoID;
    // The quote puts a character that is special in SQL into each customer saved through this
    // helper.
    c.userLink = QStringLiteral("link'") + t.taobaoID;
    c.creditGrade = t.creditGrade;
    c.creditCores = t.creditCores;
    c.online = 1; // never stored
    c.vipGrade = t.vipGrade;
    c.rateTime = t.rateTime;
    c.rateCash = t.rateCash;
    c.rateGoods = t.auctionTitle;
    c.shopName = t.shopName;
    c.shopId = t.shopId;
    c.shopType = QStringLiteral("C");
    c.classId = classId;
    return c;
}

TTradeRecordList ListOf(std::initializer_list<TTradeRecord> trades) {
    TTradeRecordList l;
    l.datas = trades;
    // count is a field of its own and does not follow datas, so it has to be set by hand.
    l.count = static_cast<int32_t>(l.datas.size());
    return l;
}

// Reads by row number and so leaves the current row where it is. The set drops order and
// duplicates, so tests that care about the number of rows check RecordCount.
std::set<int64_t> Ids(TSWDataSet* ds, const char* field) {
    std::set<int64_t> out;
    const int col = ds->FieldIndex(QLatin1String(field));
    for (int r = 0; r < ds->RecordCount(); ++r)
        out.insert(ds->Int64At(r, col));
    return out;
}

class CustomerManage : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // database that did not open.
        ASSERT_TRUE(t.Open()) << t.db.LastDbError().toStdString();
        model = std::make_unique<TCustomerManageObj>(&t.db);
        ASSERT_TRUE(model->IsReady());
    }
    // n buyers 1..n with `per` trades each, in class classId.
    void Save(int n, int per, int32_t classId, int64_t firstUser = 1) {
        // Trade ids are buyer * 100 + k, so buyer 100 gets 10000 to 10003 with four trades. They
        // stay unique while per is at most 100, and per must be at least 1 because the customer is
        // made from the first trade. Amounts start at 10.
        for (int u = 0; u < n; ++u) {
            TTradeRecordList l;
            for (int k = 0; k < per; ++k)
                l.datas.append(MakeTrade((firstUser + u) * 100 + k, firstUser + u,
                                         QStringLiteral("buyer%1").arg(firstUser + u), 10 + k));
            l.count = per;
            // A failed assertion here leaves the helper only; the calling test goes on.
            ASSERT_TRUE(model->DoAddCustomer(CustomerOf(l.datas.at(0), classId), l));
        }
    }
    // Declared before the model, so the model is destroyed while its database still exists.
    TCustTestDb t;
    std::unique_ptr<TCustomerManageObj> model;
};

} // namespace

TEST_F(CustomerManage, SavingStoresTextsUnchangedAndReplacesEarlierSaves) {
    // Quotes, a comment mark, a semicolon and Chinese text would break a statement put together
    // from raw text, or come back changed.
    TTradeRecord a = MakeTrade(11, 7, U("o'brien"), 12.5, U("2012.01.01 08:00:00"), 4, 1);
    a.auctionTitle = U("it's a 连衣裙 -- ; '");
    a.industry = 16;
    a.industryCn = U("女装'");
    const TTradeRecord b = MakeTrade(12, 7, U("o'brien"), 30);
    ASSERT_TRUE(model->DoAddCustomer(CustomerOf(a, 0), ListOf({a, b})));
    // Again, into another class, with one rating again.
    ASSERT_TRUE(model->DoAddCustomer(CustomerOf(a, 3), ListOf({a})));

    EXPECT_EQ(t.Scalar(QStringLiteral("select count(*) as v from customer_base")), 1);
    // The later save wins: the customer moved from class 0 to 3 instead of getting a second row.
    EXPECT_EQ(t.Scalar(QStringLiteral("select classId as v from customer_base")), 3);
    // The helper set online to 1, so a 0 shows that the state was left out of the save.
    EXPECT_EQ(t.Scalar(QStringLiteral("select online as v from customer_base")), 0);
    // Trade 11 was saved twice and replaced, while trade 12, absent from the second save, was
    // kept.
    EXPECT_EQ(t.Scalar(QStringLiteral("select count(*) as v from customer_trade")), 2);
    EXPECT_EQ(
        t.Scalar(QStringLiteral("select industry as v from customer_trade where recordId=11")), 16);

    EXPECT_EQ(model->DoQueryCustomer(3), 1);
    TSWDataSet* cust = model->Customers();
    ASSERT_EQ(cust->RecordCount(), 1);
    EXPECT_EQ(cust->AsText(QStringLiteral("taobaoID")), U("o'brien"));
    EXPECT_EQ(cust->AsText(QStringLiteral("rateGoods")), a.auctionTitle);
    EXPECT_EQ(cust->AsInt64(QStringLiteral("online")), 0);
    EXPECT_EQ(cust->AsInt64(QStringLiteral("check")), 0);
    std::vector<TTradeRecord> read;
    model->ForEachCustomer(false, [&read](const TCustomer&, const TTradeRecordList& l) {
        // Copied out, so the trades can be checked after the visit has ended.
        read.assign(l.datas.begin(), l.datas.end());
        return true;
    });
    // Both trades come along in class 3, although the second save brought one: they belong to the
    // buyer and not to a class.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at(0).auctionTitle, a.auctionTitle);
    EXPECT_EQ(read.at(0).industryCn, a.industryCn);
    EXPECT_EQ(read.at(0).rateCash, 12.5);
}

TEST_F(CustomerManage, QueriesByClassWithBlockProgressAndOneGeneration) {
    Save(3, 2, 0, 1);    // unclassified: buyers 1..3
    Save(25, 4, 5, 100); // class 5: buyers 100..124, 100 trades
    std::vector<int> progress;
    int buffered = 0, fetched = 0, lastFound = 0;
    QObject::connect(model.get(), &TCustomerManageObj::AfterFetchRows,
                     [&progress](TSWDataSet*, int rows) { progress.push_back(rows); });
    QObject::connect(model.get(), &TCustomerManageObj::AfterFetchRecordSet,
                     [&fetched](TSWDataSet*) { ++fetched; });
    QObject::connect(model.get(), &TCustomerManageObj::AfterBuffed,
                     [&buffered](TSWDataSet*) { ++buffered; });
    QObject::connect(model.get(), &TCustomerManageObj::OnFindCustomer,
                     [&lastFound](TSWDataSet*, int n) { lastFound = n; });

    EXPECT_EQ(model->DoQueryCustomer(5), 25);
    // Trades load in blocks of 40, so 100 of them report 40, 80 and then 100 instead of 120.
    EXPECT_EQ(progress, (std::vector<int>{40, 80, 100})); // never past the total
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(buffered, 1);
    EXPECT_EQ(lastFound, 25);
    EXPECT_EQ(model->Customers()->RecordCount(), 25);
    EXPECT_EQ(model->Trades()->RecordCount(), 100);
    // Ascending buyers, each showing its first saved trade.
    TSWDataSet* cust = model->Customers();
    cust->First();
    EXPECT_EQ(cust->AsInt64(QStringLiteral("userId")), 100);
    // Buyer 100 has trades of 10, 11, 12 and 13, and the first one is shown.
    EXPECT_EQ(cust->AsDouble(QStringLiteral("rateCash")), 10);

    struct Case {
        int32_t classId;
        int count;
        int shown;
    } cases[] = {{-2, 28, 0}, {-1, 28, 28}, {0, 3, 3}, {5, 25, 25}, {9, 0, 0}};
    // Class -2 counts all 3 + 25 customers but loads none, -1 loads them all, and 9 has no
    // customers. The two closing events come exactly once in each case, so a listener may rely on
    // them even when nothing was found.
    for (const auto& c : cases) {
        progress.clear();
        buffered = fetched = 0;
        EXPECT_EQ(model->DoQueryCustomer(c.classId), c.count) << c.classId;
        EXPECT_EQ(model->Customers()->RecordCount(), c.shown) << c.classId;
        EXPECT_EQ(model->OrginCust()->RecordCount(), c.shown) << c.classId;
        EXPECT_EQ(buffered, 1) << c.classId;
        EXPECT_EQ(fetched, 1) << c.classId;
    }
}

// "All trades are in" is told once the customers exist for one block, and before they are
// generated for several.
TEST_F(CustomerManage, LoadEventsComeInOrderForOneBlockAndForMany) {
    Save(3, 2, 0, 1);    // class 0: 6 trades, one block
    Save(25, 4, 5, 100); // class 5: 100 trades, three blocks
    QString log;
    QObject::connect(model.get(), &TCustomerManageObj::AfterFetchRecordSet, [&](TSWDataSet*) {
        // The number after R is how many customers exist at that moment; the one after B is the
        // size of the finished set.
        log += QStringLiteral("R%1 ").arg(model->Customers()->RecordCount());
    });
    QObject::connect(model.get(), &TCustomerManageObj::AfterBuffed,
                     [&](TSWDataSet* ds) { log += QStringLiteral("B%1 ").arg(ds->RecordCount()); });
    struct Case {
        int32_t classId;
        const char* log;
    } cases[] = {{0, "R3 B3 "}, {5, "R0 B25 "}, {-2, "R0 B0 "}};
    for (const auto& c : cases) {
        log.clear();
        // With 6 trades the customers are there at R, hence R3. With 100 trades in blocks of 40,
        // 40 and 20 they follow later, hence R0 and then B25.
        model->DoQueryCustomer(c.classId);
        EXPECT_EQ(log.toStdString(), c.log) << c.classId;
    }
}

TEST_F(CustomerManage, FiltersByKeyAndFullCriteriaWithTheOnlineMirror) {
    for (int u = 1; u <= 4; ++u) {
        TTradeRecord x = MakeTrade(u * 10, u, QStringLiteral("b%1").arg(u), u * 10.0,
                                   QStringLiteral("2012.02.2%1 10:00:00").arg(u), u);
        // Each buyer u has trade u * 10 with the default shop and trade u * 10 + 1 with the names
        // set below, so a match can be traced to one of the two.
        TTradeRecord y = x;
        y.recordId += 1;
        y.shopName = u % 2 ? U("xxabcxx") : U("ABC shop");
        y.shopTaobaoID = u == 4 ? U("sellerabc") : U("seller");
        ASSERT_TRUE(model->DoAddCustomer(CustomerOf(x, 0), ListOf({x, y})));
    }
    model->DoQueryCustomer(-1);

    int finished = 0;
    QObject::connect(model.get(), &TCustomerManageObj::AfterFiletered,
                     [&finished](TSWDataSet*) { ++finished; });
    TCustSearch key;
    key.shopKey = QStringLiteral("abc");
    // The first argument chooses the key search; with false the full criteria are applied.
    model->DoFilterCustomer(true, key);
    EXPECT_EQ(finished, 1);
    // Buyers 1 and 3 match by shop name and 4 by the seller's name. Buyer 2 has just "ABC shop",
    // so the key is case-sensitive.
    EXPECT_EQ(Ids(model->Customers(), "userId"), (std::set<int64_t>{1, 3, 4}));
    // The trades are narrowed as well: the first trade of each matching buyer is gone.
    EXPECT_EQ(Ids(model->Trades(), "recordId"), (std::set<int64_t>{11, 31, 41}));

    // The refresher marks buyer 2 online in the query's customers: the shown row follows.
    TSWDataSet* origin = model->OrginCust();
    const int row = origin->Find(QStringLiteral("userId"), QVariant::fromValue<qint64>(2));
    ASSERT_GE(row, 0);
    // Empty criteria show everyone again. Buyer 2 was hidden by the key search, and the mirror
    // needs a shown row to write to.
    model->DoFilterCustomer(false, TCustSearch{});
    ASSERT_TRUE(origin->SetValueAt(row, origin->FieldIndex(QStringLiteral("online")), 1));
    TSWDataSet* cust = model->Customers();
    const int shown = cust->Find(QStringLiteral("userId"), QVariant::fromValue<qint64>(2));
    ASSERT_GE(shown, 0);
    EXPECT_EQ(cust->Int64At(shown, cust->FieldIndex(QStringLiteral("online"))), 1);

    TCustSearch full;
    full.online = true;
    model->DoFilterCustomer(false, full);
    EXPECT_EQ(Ids(model->Customers(), "userId"), (std::set<int64_t>{2}));
    // The state also survives a new filter, which builds the shown customers again.
    EXPECT_EQ(cust->AsInt64(QStringLiteral("online")), 1);

    full = {};
    // A null QTime gives midnight, so the range covers 22 February. The buyers' trades lie on the
    // 21st to the 24th, which leaves buyer 2.
    full.fromTime = QDateTime(QDate(2012, 2, 22), QTime());
    full.endTime = QDateTime(QDate(2012, 2, 23), QTime());
    // Buyer 2 paid exactly 20, so the upper bound is inclusive.
    full.cashEnd = 20;
    model->DoFilterCustomer(false, full);
    EXPECT_EQ(Ids(model->Customers(), "userId"), (std::set<int64_t>{2}));
    // Criteria narrow each other: buyer 2 still fits the time and the amount but not this rank, so
    // nobody is left.
    full.rank.red3 = true;
    model->DoFilterCustomer(false, full);
    EXPECT_TRUE(Ids(model->Customers(), "userId").empty());
}

TEST_F(CustomerManage, DeletesAndMovesTickedCustomers) {
    Save(10, 2, 1);
    int events = 0;
    // Counts just the events that report all 10 rows, so 10 events mean one for each row ticked.
    QObject::connect(model.get(), &TCustomerManageObj::OnSlectRecord,
                     [&events](TSWDataSet*, int rows, int) { events += rows == 10; });
    int afterSelected = -1;
    QObject::connect(model.get(), &TCustomerManageObj::AfterSelectRec,
                     [&afterSelected](int, int selected) { afterSelected = selected; });
    ASSERT_EQ(model->DoQueryCustomer(1), 10);
    model->SelectAll(true);
    EXPECT_EQ(events, 10);
    EXPECT_EQ(afterSelected, 10);
    model->SelectAll(false);
    TSWDataSet* cust = model->Customers();
    // Rows are in ascending order of buyer, so 0, 4 and 9 are buyers 1, 5 and 10, which the query
    // on the tables below relies on.
    for (int r : {0, 4, 9}) {
        // SelectRow ticks the current row, so the cursor has to be moved first.
        cust->MoveTo(r);
        model->SelectRow(true);
    }
    EXPECT_EQ(model->RowSelect(), 3);
    EXPECT_EQ(model->DoDelSelect(), 3);
    EXPECT_EQ(cust->RecordCount(), 7);
    // The deleted rows take their ticks with them, so a second delete would not start from an old
    // count.
    EXPECT_EQ(model->RowSelect(), 0);
    EXPECT_EQ(t.Scalar(QStringLiteral("select count(*) as v from customer_base")), 7);
    // Ten buyers had 20 trades, and three buyers with two each are gone.
    EXPECT_EQ(t.Scalar(QStringLiteral("select count(*) as v from customer_trade")), 14);
    EXPECT_EQ(t.Scalar(QStringLiteral(
                  "select count(*) as v from customer_trade where userId in (1,5,10)")),
              0);
    // A filter over the loaded trades does not bring them back.
    model->DoFilterCustomer(false, TCustSearch{});
    // Filtering generates the customers from the loaded trades again, so the deletion must have
    // removed those too.
    EXPECT_EQ(cust->RecordCount(), 7);

    std::vector<int> moved;
    QObject::connect(model.get(), &TCustomerManageObj::OnModCustomerClass,
                     [&moved](TSWDataSet*, int, int index) { moved.push_back(index); });
    cust->MoveTo(1);
    model->SelectRow(true);
    cust->MoveTo(2);
    model->SelectRow(true);
    EXPECT_EQ(model->DoUpdateCustClass(2), 2);
    // The event gives the row's place before the move, 1 and 2, and not a place shifted by the
    // first removal.
    EXPECT_EQ(moved, (std::vector<int>{1, 2}));
    // Customers moved to another class leave the list of the class that is shown.
    EXPECT_EQ(cust->RecordCount(), 5);
    EXPECT_EQ(model->DoQueryCustomer(2), 2);
    // The form with two arguments moves a whole class, here from 2 to 0, without any ticks.
    EXPECT_TRUE(model->DoUpdateCustClass(2, 0));
    EXPECT_EQ(model->DoQueryCustomer(0), 2);
    // Of the ten buyers three were deleted and two moved, so five remain in class 1.
    EXPECT_EQ(model->DoQueryCustomer(1), 5);
}

// The shown trades follow every filter over the loaded ones, back and forth, with the detail
// linked to the shown customers as on the page; buyers deleted stay out.
TEST_F(CustomerManage, FiltersOverTheLoadedTradesGoBackAndForth) {
    Save(4, 3, 1); // buyers 1..4, trades cost 10, 11, 12
    model->SetMasterSrc(model->Customers());
    ASSERT_EQ(model->DoQueryCustomer(1), 4);
    auto shown = [this] {
        int buyers = 0, trades = 0;
        model->ForEachCustomer(false, [&](const TCustomer&, const TTradeRecordList& l) {
            ++buyers;
            trades += static_cast<int>(l.datas.size());
            return true;
        });
        return std::pair{buyers, trades};
    };
    EXPECT_EQ(shown(), (std::pair{4, 12}));
    TSWDataSet* cust = model->Customers();
    cust->First();
    EXPECT_EQ(model->Trades()->RecordCount(), 3); // the first buyer's
    for (const char* field : {"check", "online", "peerCount", "shopTaobaoID"})
        EXPECT_FALSE(cust->IsNull(cust->FieldIndex(QLatin1String(field)))) << field;
    EXPECT_EQ(cust->AsText(QStringLiteral("shopUrl")), QStringLiteral("http://shop42.taobao.com"));

    struct Case {
        double cashFrom;
        std::pair<int, int> shown;
    } cases[] = {{0, {4, 12}}, {11, {4, 8}}, {0, {4, 12}}, {12, {4, 4}}, {0, {4, 12}}};
    for (const Case& c : cases) {
        TCustSearch s;
        s.cashFrom = c.cashFrom;
        model->DoFilterCustomer(false, s);
        EXPECT_EQ(shown(), c.shown) << c.cashFrom;
    }
    cust->First();
    model->SelectRow(true);
    ASSERT_EQ(model->DoDelSelect(), 1);
    model->DoFilterCustomer(false, TCustSearch{});
    EXPECT_EQ(shown(), (std::pair{3, 9}));
    EXPECT_EQ(model->DoQueryCustomer(1), 3);
    EXPECT_EQ(shown(), (std::pair{3, 9}));
}
