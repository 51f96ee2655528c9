/*
 * Runs TShopManageObj against a real test database and checks that its two listing sets and the
 * shop_base table agree. Tests first save shops, then call DoQueryShop, which loads the rows of
 * one class into the view, ShopData(), and its companion, ShopOrgin(). Ticks, deletes, class moves
 * and filters then act on that listing, and the table is checked separately through Db.Scalar. Row
 * numbers passed to MoveTo start at 0 and refer to the view, so they shift once rows leave it.
 * Signals are checked for their order and their counts as well.
 */
#include "shops/shopmanage.h"
#include "shoptestdb.h"
#include "store/dshelpers.h"
#include "store/swdataset.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

class ShopManage : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use Model
    // without checking it.
    void SetUp() override {
        ASSERT_TRUE(Db.Open());
        Model = std::make_unique<TShopManageObj>(&Db.db);
    }

    // Saves n shops of one class inside a single transaction. The false argument stores them
    // without collecting them into the listing, so a test has to query before it sees them there.
    void Save(int first, int n, int32_t classId) {
        ASSERT_TRUE(Db.db.StartTransaction());
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(
                Model->DoAddShop(MakeShop(first + i, (first + i) % 21, {}, classId), false));
        ASSERT_TRUE(Db.db.CommitTransaction());
    }

    QList<int64_t> Ids(TSWDataSet* set) {
        QList<int64_t> ids;
        const int col = set->FieldIndex(QStringLiteral("userId"));
        for (int r = 0; r < set->RecordCount(); ++r)
            ids << set->Int64At(r, col);
        return ids;
    }

    // SelectRow works on the current row only, so each row number is first made current. The
    // cursor stays on the last ticked row.
    void Tick(const QList<int>& rows) {
        for (int r : rows) {
            Model->ShopData()->MoveTo(r);
            Model->SelectRow(true);
        }
    }

    // The condition is appended as it stands and must bring its own keyword, as in "where
    // classId=3".
    int64_t Count(const char* where = "") {
        return Db.Scalar(QStringLiteral("select count(*) as v from shop_base ") + U(where));
    }

    TShopTestDb Db;
    std::unique_ptr<TShopManageObj> Model;
};

} // namespace

TEST_F(ShopManage, ListingsByClass) {
    Save(1, 3, 0);
    Save(10, 2, 5);
    // Five shops are stored, yet NothingChosen loads none of them; it is a different request from
    // All and from Unclassified.
    EXPECT_EQ(Model->DoQueryShop(ClassIds::NothingChosen), 0);
    EXPECT_EQ(Model->ShopData()->RecordCount(), 0);
    EXPECT_EQ(Model->ShopOrgin()->RecordCount(), 0);
    EXPECT_EQ(Model->DoQueryShop(ClassIds::All), 5);
    EXPECT_EQ(Ids(Model->ShopData()), (QList<int64_t>{1, 2, 3, 10, 11}));
    // Unclassified means classId 0, so it finds the three shops saved with 0 and leaves out the
    // two of class 5.
    EXPECT_EQ(Model->DoQueryShop(ClassIds::Unclassified), 3);
    EXPECT_EQ(Ids(Model->ShopData()), (QList<int64_t>{1, 2, 3}));
    EXPECT_EQ(Model->DoQueryShop(5), 2);
    // A class that holds no shops gives 0 rows.
    EXPECT_EQ(Model->DoQueryShop(99), 0);
}

TEST_F(ShopManage, BlockWiseListingReportsProgressThenFillsTheViewOnce) {
    Save(1, 100, 1);
    Save(1000, 30, 2);
    std::vector<std::string> events;
    QObject::connect(Model.get(), &TShopManageObj::AfterFetchRows,
                     [&](TSWDataSet*, int n) { events.push_back("rows " + std::to_string(n)); });
    QObject::connect(Model.get(), &TShopManageObj::AfterFetchRecordSet,
                     [&](TSWDataSet*) { events.push_back("recordset"); });
    QObject::connect(Model.get(), &TShopManageObj::AfterBuffed, [&](TSWDataSet* ds) {
        events.push_back("buffered");
        EXPECT_TRUE(ds != nullptr);
    });

    EXPECT_EQ(Model->DoQueryShop(1), 100);
    // Rows are reported in running totals by blocks of 40, and the last, partly filled block is
    // reported too: 40, 80, then 100. The recordset and buffered events each follow once, after
    // all blocks.
    EXPECT_EQ(events, (std::vector<std::string>{"rows 40", "rows 80", "rows 100", "recordset",
                                                "buffered"}));
    EXPECT_EQ(Model->ShopData()->RecordCount(), 100);

    events.clear();
    EXPECT_EQ(Model->DoQueryShop(2), 30);
    // Thirty rows fit into one block, so there is no progress to report and only the two closing
    // events come.
    EXPECT_EQ(events, (std::vector<std::string>{"recordset", "buffered"}));
    EXPECT_EQ(Model->ShopData()->RecordCount(), 30);
}

TEST_F(ShopManage, SavingReplacesAndKeepsTextsIntact) {
    // The name holds quotes, a statement end and a comment mark. Spliced into SQL text it would
    // end the literal early; it has to be stored and read back character by character.
    TShop s = MakeShop(7, 4, U("O'Neil's 店'); drop table shop_base; --"), 1);
    s.taobaoID = U("a'b");
    s.online = 1;
    ASSERT_TRUE(Model->DoAddShop(s, false));
    // The second save has the same userId with a new class and amount. It must replace the first
    // row, so the count stays 1 and the values read back are the later ones.
    s.classId = 2;
    s.goodsAmount = 5;
    ASSERT_TRUE(Model->DoAddShop(s, false));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Model->DoQueryShop(ClassIds::All), 1);
    TShop back;
    ASSERT_TRUE(Model->DataSetToModel(back));
    TShop expected = s;
    expected.online = 0;  // stored as 0 whatever it was on screen
    expected.classId = 0; // not read back into the record
    EXPECT_EQ(back, expected);
    // The class is read straight from the table because DataSetToModel does not return it.
    EXPECT_EQ(Db.Scalar(QStringLiteral("select classId as v from shop_base")), 2);
    EXPECT_EQ(Db.Scalar(QStringLiteral("select \"check\" as v from shop_base")), 0);
}

TEST_F(ShopManage, CollectingIntoTheListingAddsNoDuplicate) {
    Save(1, 3, 1);
    ASSERT_EQ(Model->DoQueryShop(1), 3);
    // Already listed: saved (moved to class 2) but not listed twice.
    ASSERT_TRUE(Model->DoAddShop(MakeShop(2, 1, {}, 2), true));
    EXPECT_EQ(Model->ShopData()->RecordCount(), 3);
    EXPECT_EQ(Model->ShopOrgin()->RecordCount(), 3);
    EXPECT_EQ(Db.Scalar(QStringLiteral("select classId as v from shop_base where userId=2")), 2);
    // A new one goes into both sets.
    ASSERT_TRUE(Model->DoAddShop(MakeShop(9, 1, {}, 1), true));
    EXPECT_EQ(Ids(Model->ShopData()), (QList<int64_t>{1, 2, 3, 9}));
    EXPECT_EQ(Model->ShopOrgin()->RecordCount(), 4);
}

TEST_F(ShopManage, DeleteTickedRows) {
    Save(1, 5, 0);
    ASSERT_EQ(Model->DoQueryShop(ClassIds::All), 5);
    // Rows 1 and 3, counted from 0, are the shops with ids 2 and 4.
    Tick({1, 3});
    EXPECT_EQ(Model->RowSelect(), 2);
    EXPECT_EQ(Model->DoDelSelect(), 2);
    EXPECT_EQ(Ids(Model->ShopData()), (QList<int64_t>{1, 3, 5}));
    EXPECT_EQ(Ids(Model->ShopOrgin()), (QList<int64_t>{1, 3, 5}));
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Count("where userId in (2,4)"), 0);
    EXPECT_EQ(Model->RowSelect(), 0);
    // The ticked rows went with the first call, so a second call finds nothing to delete and
    // returns 0 instead of falling back to the current row.
    EXPECT_EQ(Model->DoDelSelect(), 0);

    // DoDelCurrent needs no tick: row 0 is shop 1, and it leaves the view and the table.
    Model->ShopData()->MoveTo(0);
    EXPECT_TRUE(Model->DoDelCurrent());
    EXPECT_EQ(Ids(Model->ShopData()), (QList<int64_t>{3, 5}));
    EXPECT_EQ(Count(), 2);
}

TEST_F(ShopManage, MovingTickedPeersLeavesTheListingOfAll) {
    Save(1, 4, 0);
    ASSERT_EQ(Model->DoQueryShop(ClassIds::All), 4);
    // Rows 0 and 2 are the shops with ids 1 and 3.
    Tick({0, 2});
    std::vector<std::pair<int, int>> moves;
    QObject::connect(Model.get(), &TShopManageObj::OnModShopClass,
                     [&](TSWDataSet*, int rows, int index) { moves.emplace_back(rows, index); });
    EXPECT_EQ(Model->DoUpdateShopClass(3), 2);
    // Each moved shop is announced with the number of ticked rows and its own position counted
    // from 1, which suits a progress display: 1 of 2, then 2 of 2.
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}}));
    // Moved shops leave the view even though the listing is of all classes; the table still holds
    // all four.
    EXPECT_EQ(Ids(Model->ShopData()), (QList<int64_t>{2, 4}));
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(Count("where classId=3"), 2);

    // After the move the view holds ids 2 and 4, so row 1 is now shop 4.
    Model->ShopData()->MoveTo(1);
    EXPECT_TRUE(Model->DoModCurShopClass(7));
    EXPECT_EQ(Db.Scalar(QStringLiteral("select classId as v from shop_base where userId=4")), 7);
    EXPECT_EQ(Ids(Model->ShopData()), (QList<int64_t>{2}));

    // With two arguments the call moves a whole class, here from 3 to 0, without ticks. Shops 1
    // and 3 join shop 2 in class 0, which gives 3, while shop 4 stays in class 7.
    EXPECT_TRUE(Model->DoUpdateShopClass(3, 0));
    EXPECT_EQ(Count("where classId=0"), 3);
}

TEST_F(ShopManage, FilterModes) {
    auto save = [&](int64_t id, int grade, const char* name, const char* nick, const char* goods,
                    const char* area, int industry) {
        TShop s = MakeShop(id, grade, U(name));
        s.taobaoID = U(nick);
        s.goodsList = U(goods);
        s.area = U(area);
        s.industry = industry;
        ASSERT_TRUE(Model->DoAddShop(s, false));
    };
    // The text abc sits in another field of each shop: name, nick, goods and area. A kept id
    // therefore shows which field was searched.
    save(1, 3, "abc", "n1", "g", "xABCx", 16);
    save(2, 8, "s", "abc", "g", "north", 0);
    save(3, 0, "s", "n3", "abc", "south", 16);
    save(4, 12, "s", "n4", "g", "abc", 30);
    ASSERT_EQ(Model->DoQueryShop(ClassIds::All), 4);

    struct Case {
        const char* what;
        bool byKey;
        TShopSearch f;
        QList<int64_t> kept;
    };
    std::vector<Case> cases;
    TShopSearch none;
    // A classId of -1 sets no category bound, so the cases built from this record test one
    // condition at a time.
    none.classId = -1;
    cases.push_back({"scope mode, nothing set", false, none, {1, 2, 3, 4}});
    TShopSearch kw = none;
    kw.keyWord = U("abc");
    // Shop 4 has abc only in its area, which the keyword does not search, so it is left out.
    cases.push_back({"any-field mode searches name, nick and goods", true, kw, {1, 2, 3}});
    cases.push_back({"scope mode without a scope flag keeps nothing", false, kw, {}});
    kw.byOwner = true;
    cases.push_back({"owner scope", false, kw, {2}});
    TShopSearch area = none;
    area.area = U("ABC");
    cases.push_back({"area ABC keeps xabcx and abc", false, area, {1, 4}});
    TShopSearch cat = none;
    cat.classId = 0;
    cases.push_back({"category 0 (不限) is no bound", false, cat, {1, 2, 3, 4}});
    cat.classId = 16;
    cases.push_back({"category 16 keeps industry 16", false, cat, {1, 3}});
    TShopSearch rank = none;
    // Grades count red from 1 to 5 and blue from 6, so blue3 is grade 8 and red3 is grade 3: shops
    // 2 and 1.
    rank.rank.blue3 = true;
    rank.rank.red3 = true;
    cases.push_back({"credit", false, rank, {1, 2}});
    TShopSearch online = none;
    online.online = true;
    // Saving stores online as 0, so a fresh listing has no shop that passes this filter.
    cases.push_back({"online", false, online, {}});

    // Four visits in each case show that a filter runs over all the loaded rows, even after a case
    // that kept none.
    int visited = 0;
    QObject::connect(Model.get(), &TShopManageObj::OnFilterRecord, [&](TSWDataSet*) { ++visited; });
    for (const Case& c : cases) {
        visited = 0;
        Model->DoFilterShop(c.byKey, c.f);
        EXPECT_EQ(Ids(Model->ShopData()), c.kept) << c.what;
        EXPECT_EQ(visited, 4) << c.what;
    }
}

TEST_F(ShopManage, TicksAndOnlineMirror) {
    Save(1, 10, 0);
    ASSERT_EQ(Model->DoQueryShop(ClassIds::All), 10);
    int before = 0, lastIndex = 0;
    std::pair<int, int> after{-1, -1};
    QObject::connect(Model.get(), &TShopManageObj::OnSlectRecord,
                     [&](TSWDataSet*, int rows, int index) {
                         // Adds 1 only when the row total is right and the index follows the one
                         // before, so a sum of 10 proves that the rows came as 1 to 10 in order.
                         before += rows == 10 && index == lastIndex + 1; // row numbers 1..rows
                         lastIndex = index;
                     });
    QObject::connect(Model.get(), &TShopManageObj::AfterSelectRec, [&](int rows, int selected) {
        after = {rows, selected};
    });
    Model->ShopData()->MoveTo(4);
    Model->SelectAll(true);
    EXPECT_EQ(before, 10);
    EXPECT_EQ(after, (std::pair<int, int>{10, 10}));
    // SelectAll has to put the cursor back after ticking every row. The SelectRow call below
    // relies on it to untick row 4, which takes the count from 10 to 9.
    EXPECT_EQ(Model->ShopData()->RecNo(), 4);
    Model->SelectRow(false);
    EXPECT_EQ(Model->RowSelect(), 9);

    // The status refresher marks origin rows online and offline; the view row follows both.
    TSWDataSet* origin = Model->ShopOrgin();
    const int onlineCol = origin->FieldIndex(QStringLiteral("online"));
    // Without a filter, row 6 of the origin and row 6 of the view are the same shop. Writing to
    // the origin alone must change the view row, and must not move the view's cursor, which is
    // checked at the end.
    ASSERT_TRUE(origin->SetValueAt(6, onlineCol, 1));
    EXPECT_EQ(
        Model->ShopData()->Int64At(6, Model->ShopData()->FieldIndex(QStringLiteral("online"))), 1);
    ASSERT_TRUE(origin->SetValueAt(6, onlineCol, 0));
    EXPECT_EQ(
        Model->ShopData()->Int64At(6, Model->ShopData()->FieldIndex(QStringLiteral("online"))), 0);
    EXPECT_EQ(Model->ShopData()->RecNo(), 4);
}
