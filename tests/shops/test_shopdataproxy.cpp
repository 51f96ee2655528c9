/*
 * Exercises TShopDataProxyObj, which keeps shop records in two sets: batches are added to both
 * Shops() and Origin(), while ticks, the current row and conversion back to a TShop work on
 * Shops(). A filter refills Shops() from the full origin rows, so filters can follow one another
 * without loading again. SetUp opens a test database and clears the model before each test,
 * because the sets must be prepared before a batch is added. Results are mostly read back as the
 * ordered list of userId values in the view.
 */
#include "shops/shopdataproxy.h"
#include "shoptestdb.h"
#include "store/dshelpers.h"
#include "store/swdataset.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

class ShopDataProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Db.Open());
        Model = std::make_unique<TShopDataProxyObj>(&Db.db);
        ASSERT_TRUE(Model->ClearDataSet());
    }

    // Ids run from first to first + n - 1 and the grade is the id modulo 21, so grades stay within
    // 0 to 20: Batch(1, 40) gives 1 to 20, then 0, then 1 to 19. count is set separately and has
    // to match the number of shops.
    TShopList Batch(int first, int n) {
        TShopList list;
        for (int i = 0; i < n; ++i)
            list.shops.append(MakeShop(first + i, (first + i) % 21));
        list.count = n;
        return list;
    }

    // Reads rows by number in view order, so comparing with an expected list checks the order as
    // well as the membership.
    QList<int64_t> ViewIds() {
        QList<int64_t> ids;
        TSWDataSet* v = Model->Shops();
        const int col = v->FieldIndex(QStringLiteral("userId"));
        for (int r = 0; r < v->RecordCount(); ++r)
            ids << v->Int64At(r, col);
        return ids;
    }

    // Declared before Model, which holds a pointer to Db.db: members are destroyed in reverse
    // order, so the model goes before its database.
    TShopTestDb Db;
    std::unique_ptr<TShopDataProxyObj> Model;
};

} // namespace

TEST_F(ShopDataProxy, BatchesGoIntoBothSetsUnticked) {
    EXPECT_EQ(Model->Shops()->RecordCount(), 0);
    EXPECT_EQ(Model->Origin()->RecordCount(), 0);
    EXPECT_TRUE(Model->AddShopRecord(Batch(1, 40)));
    EXPECT_TRUE(Model->AddShopRecord(Batch(41, 40)));
    EXPECT_EQ(Model->Shops()->RecordCount(), 80);
    EXPECT_EQ(Model->Origin()->RecordCount(), 80);
    // Filtering on check=0 and still counting 80 proves that no row arrived ticked. The filter is
    // switched off again so that later counts cover the whole set.
    Model->Shops()->SetFilter(QStringLiteral("check=0"));
    Model->Shops()->SetFiltered(true);
    EXPECT_EQ(Model->Shops()->RecordCount(), 80);
    Model->Shops()->SetFiltered(false);
    // No duplicate check: a shop listed twice is held twice. Nothing reaches the database.
    EXPECT_TRUE(Model->AddShopRecord(Batch(1, 1)));
    EXPECT_EQ(Model->Origin()->RecordCount(), 81);
    EXPECT_EQ(Db.Scalar(QStringLiteral("select count(*) as v from shop_base")), 0);

    // The current row converts back, with an apostrophe intact; classId is not copied.
    TShopList quoted;
    quoted.shops = {MakeShop(500, 3, U("O'Neil 的店"), 7)};
    quoted.count = 1;
    Model->AddShopRecord(quoted);
    // DataSetToModel reads the current row, and the quoted shop was appended last.
    Model->Shops()->Last();
    TShop back;
    ASSERT_TRUE(Model->DataSetToModel(back));
    TShop expected = quoted.shops.at(0);
    expected.classId = 0;
    EXPECT_EQ(back, expected);

    ASSERT_TRUE(Model->ClearDataSet());
    EXPECT_EQ(Model->Shops()->RecordCount(), 0);
    EXPECT_EQ(Model->RowSelect(), 0);
    // Holds a filled record on purpose: with no current row the conversion must return false and
    // leave its argument as it was, which an empty record would not show.
    TShop untouched = expected;
    EXPECT_FALSE(Model->DataSetToModel(untouched));
    EXPECT_EQ(untouched, expected);
}

TEST_F(ShopDataProxy, FilterTable) {
    TShopList list;
    auto add = [&](int64_t id, int grade, const char* name, const char* goods, const char* area,
                   int industry, int online) {
        TShop s = MakeShop(id, grade, U(name));
        s.goodsList = U(goods);
        s.area = U(area);
        s.industry = industry;
        s.online = static_cast<int16_t>(online);
        list.shops.append(s);
    };
    // The four rows differ by letter case and by the field that holds the text, so each case below
    // can tell its rule from a looser one. Grades 0, 3, 5 and 7 lie in and outside the red range.
    add(1, 0, "abc shop", "abc", "广东 深圳", 16, 0);
    add(2, 3, "abc", "dress", "o'hare", 16, 1);
    add(3, 5, "x", "ABC", "Beijing", 30, 1);
    add(4, 7, "y", "xabcx", "beijing", 16, 0);
    list.count = static_cast<int32_t>(list.shops.size());
    ASSERT_TRUE(Model->AddShopRecord(list));

    struct Case {
        const char* what;
        TShopSearch filter;
        QList<int64_t> kept;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing set copies everything", {}, {1, 2, 3, 4}});
    {
        TShopSearch f;
        // The five red flags stand for grades 1 to 5, so grades 3 and 5 stay while 0 and 7 go.
        f.rank.red1 = f.rank.red2 = f.rank.red3 = f.rank.red4 = f.rank.red5 = true;
        cases.push_back({"red grades drop grade 0 and blue", f, {2, 3}});
    }
    {
        TShopSearch f;
        f.keyWord = U("abc");
        f.byWare = true;
        cases.push_back({"ware scope looks only at goods, case-sensitive", f, {1, 4}});
        f.byWare = false;
        cases.push_back({"keyword without a scope keeps nothing", f, {}});
        // Scopes are joined by "or": shops 1 and 2 match by name, 1 and 4 by goods, which gives 1,
        // 2 and 4.
        f.byShop = f.byWare = true;
        cases.push_back({"two scopes", f, {1, 2, 4}});
    }
    {
        TShopSearch f;
        // classId of a search is compared with the shop's industry, not with the shop's own
        // classId.
        f.classId = 16;
        cases.push_back({"category", f, {1, 2, 4}});
        f.online = true;
        cases.push_back({"category and online", f, {2}});
    }
    {
        TShopSearch f;
        f.area = U("o'h");
        cases.push_back({"a quote in the area is an ordinary character", f, {2}});
        f.area = U("BEIJING");
        cases.push_back({"area ignores case", f, {3, 4}});
        // As an SQL LIKE pattern the underscore would match one character and find Beijing, and
        // the percent sign below would match every area. Both must find nothing here.
        f.area = U("_eijing");
        cases.push_back({"an underscore in the area is an ordinary character", f, {}});
        f.area = U("%");
        cases.push_back({"a percent sign in the area is an ordinary character", f, {}});
    }
    for (const Case& c : cases) {
        Model->DoFilterShop(c.filter);
        EXPECT_EQ(ViewIds(), c.kept) << c.what;
        EXPECT_EQ(Model->Origin()->RecordCount() >= int(c.kept.size()), true);
    }
}

TEST_F(ShopDataProxy, TicksAndCounts) {
    ASSERT_TRUE(Model->AddShopRecord(Batch(1, 100)));
    int filtering = 0, filtered = 0;
    // OnFiltering comes once for each origin row and OnFiltered once for each run, hence 100 and 1
    // below.
    QObject::connect(Model.get(), &TShopDataProxyObj::OnFiltering,
                     [&](TSWDataSet*) { ++filtering; });
    QObject::connect(Model.get(), &TShopDataProxyObj::OnFiltered, [&](TSWDataSet*) { ++filtered; });

    Model->SelectAll(true);
    EXPECT_EQ(Model->RowSelect(), 100);
    Model->Shops()->MoveTo(10);
    EXPECT_TRUE(Model->RowInSelected());
    Model->SelectRow(false);
    EXPECT_EQ(Model->RowSelect(), 99);
    EXPECT_FALSE(Model->RowInSelected());
    // Unticking an unticked row again does not move the count.
    Model->SelectRow(false);
    EXPECT_EQ(Model->RowSelect(), 99);
    // Next after Last leaves no current row. The last row itself is still ticked, so false can
    // only come from the cursor being past the end.
    Model->Shops()->Last();
    Model->Shops()->Next();
    EXPECT_FALSE(Model->RowInSelected());

    // An empty search keeps all 100 rows but drops the ticks, so the count falls from 99 to 0.
    Model->DoFilterShop(TShopSearch());
    EXPECT_EQ(Model->RowSelect(), 0);
    EXPECT_EQ(filtering, 100);
    EXPECT_EQ(filtered, 1);
    const int col = Model->Shops()->FieldIndex(QStringLiteral("check"));
    for (int r = 0; r < Model->Shops()->RecordCount(); ++r)
        ASSERT_EQ(Model->Shops()->Int64At(r, col), 0);
}
