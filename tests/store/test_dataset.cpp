#include "store/dshelpers.h"
#include "store/swconnection.h"
#include "store/swdataset.h"
#include "storefixture.h"

#include <QDate>

using namespace TSWSystem;

namespace {

const QString TradeTemplate = QStringLiteral("select * from customer_trade where 1<0");
const QString CustTemplate = QStringLiteral("select * from customer_base where 1<0");

class DataSet : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        OpenAccountDb();
        Trades = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
        ASSERT_EQ(BuildDS(Trades.get(), TradeTemplate), 0);
    }

    void AddTrade(int64_t recordId, int64_t userId, const QString& time, double cash,
                  const QString& title = QString(), int64_t shopId = 1) {
        ASSERT_TRUE(Trades->Append());
        SetFieldValue(Trades.get(), QStringLiteral("recordId"), QVariant::fromValue(recordId));
        SetFieldValue(Trades.get(), QStringLiteral("userId"), QVariant::fromValue(userId));
        SetFieldValue(Trades.get(), QStringLiteral("rateTime"), time);
        SetFieldValue(Trades.get(), QStringLiteral("rateCash"), cash);
        SetFieldValue(Trades.get(), QStringLiteral("auctionTitle"), title);
        SetFieldValue(Trades.get(), QStringLiteral("shopId"), QVariant::fromValue(shopId));
        SetFieldValue(Trades.get(), QStringLiteral("online"), 0);
        ASSERT_TRUE(Trades->Post());
    }

    std::vector<int64_t> Ids(TSWDataSet* ds, const QString& field = QStringLiteral("recordId")) {
        std::vector<int64_t> ids;
        const int col = ds->FieldIndex(field);
        for (int r = 0; r < ds->RecordCount(); ++r)
            ids.push_back(ds->Int64At(r, col));
        return ids;
    }

    std::unique_ptr<TSWDataSet> Trades;
};

} // namespace

TEST_F(DataSet, TemplateGivesTypedColumnsMatchedWithoutCase) {
    EXPECT_TRUE(Trades->Active());
    EXPECT_EQ(Trades->FieldCount(), 19);
    ASSERT_NE(Trades->FindField(QStringLiteral("RECORDID")), nullptr);
    EXPECT_EQ(Trades->FindField(QStringLiteral("recordid"))->type, TSWFieldType::Integer);
    EXPECT_EQ(Trades->FindField(QStringLiteral("rateCash"))->type, TSWFieldType::Real);
    EXPECT_EQ(Trades->FindField(QStringLiteral("rateTime"))->type, TSWFieldType::Text);
    EXPECT_EQ(Trades->FindField(QStringLiteral("nothing")), nullptr);
    EXPECT_TRUE(Trades->Eof());
    EXPECT_EQ(BuildDS(Trades.get(), QStringLiteral("select * from nope")), -1);
    EXPECT_FALSE(Trades->Active());
    EXPECT_FALSE(Trades->LastError().isEmpty());
}

// Narrow and wide sets find fields alike: the first exact name, else the first without case.
TEST(DataSetFields, NamesResolveAlikeInNarrowAndWideSets) {
    for (const int width : {3, 40}) {
        SCOPED_TRACE(width);
        std::vector<TSWFieldDef> fields;
        for (int i = 0; i < width; ++i)
            fields.push_back({QStringLiteral("f%1").arg(i), TSWFieldType::Integer, {}});
        fields.push_back({QStringLiteral("Name"), TSWFieldType::Text, {}});
        fields.push_back({QStringLiteral("name"), TSWFieldType::Text, {}});
        fields.push_back({QStringLiteral("name"), TSWFieldType::Text, {}});
        TSWDataSet ds;
        ASSERT_TRUE(ds.OpenFields(fields));
        const struct {
            QString name;
            int col;
        } cases[] = {
            {QStringLiteral("f0"), 0},       {QStringLiteral("F2"), 2},
            {QStringLiteral("Name"), width}, {QStringLiteral("name"), width + 1},
            {QStringLiteral("NAME"), width}, {QStringLiteral("f"), -1},
            {QStringLiteral("f02"), -1},     {QString(), -1},
        };
        for (const auto& c : cases)
            EXPECT_EQ(ds.FieldIndex(c.name), c.col) << c.name.toStdString();
    }
}

TEST_F(DataSet, EditingStatesAndCancel) {
    AddTrade(1, 10, QStringLiteral("2012.01.01"), 5);
    EXPECT_EQ(Trades->State(), TSWDataSetState::Browse);
    ASSERT_TRUE(SetFieldValue(Trades.get(), QStringLiteral("rateCash"), 9.5));
    EXPECT_EQ(Trades->State(), TSWDataSetState::Edit);
    Trades->Cancel();
    EXPECT_DOUBLE_EQ(GetFieldValue(Trades.get(), QStringLiteral("rateCash")).toDouble(), 5);

    ASSERT_TRUE(Trades->Append());
    EXPECT_EQ(Trades->State(), TSWDataSetState::Insert);
    EXPECT_EQ(Trades->RecordCount(), 2);
    Trades->Cancel();
    EXPECT_EQ(Trades->RecordCount(), 1);

    // Append posts a pending row; a value that does not convert changes nothing.
    ASSERT_TRUE(Trades->Append());
    SetFieldValue(Trades.get(), QStringLiteral("recordId"), 2);
    EXPECT_FALSE(SetFieldValue(Trades.get(), QStringLiteral("userId"), QStringLiteral("abc")));
    EXPECT_FALSE(SetFieldValue(Trades.get(), QStringLiteral("nosuch"), 1));
    ASSERT_TRUE(Trades->Append());
    EXPECT_EQ(Trades->RecordCount(), 3);
    Trades->Cancel();
    EXPECT_EQ(Ids(Trades.get()), (std::vector<int64_t>{1, 2}));
    EXPECT_TRUE(Trades->IsNullAt(1, Trades->FieldIndex(QStringLiteral("userId"))));

    TSWDataSet closed;
    EXPECT_FALSE(SetFieldValue(&closed, QStringLiteral("x"), 1));
    EXPECT_FALSE(GetFieldValue(&closed, QStringLiteral("x")).isValid());
    EXPECT_FALSE(GetFieldValue(nullptr, QStringLiteral("x")).isValid());
}

TEST_F(DataSet, NavigationAndDelete) {
    for (int i = 1; i <= 5; ++i)
        AddTrade(i, i, QStringLiteral("2012.01.01"), i);
    Trades->First();
    int seen = 0;
    while (!Trades->Eof() && seen < 10) {
        ++seen;
        Trades->Next();
    }
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(Trades->RecNo(), 4); // Eof stays on the last row
    // Delete ticked rows 2 and 4 in the models' walk.
    const int check = Trades->FieldIndex(QStringLiteral("recordId"));
    Trades->First();
    int deleted = 0;
    for (int guard = 0; !Trades->Eof() && guard < 10; ++guard) {
        if (Trades->AsInt64(check) % 2 == 0) {
            ASSERT_TRUE(Trades->Delete());
            ++deleted;
        } else {
            Trades->Next();
        }
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(Ids(Trades.get()), (std::vector<int64_t>{1, 3, 5}));
    Trades->Last();
    ASSERT_TRUE(Trades->Delete());
    EXPECT_TRUE(Trades->Eof());
    EXPECT_EQ(Trades->RecordCount(), 2);
}

TEST_F(DataSet, LocateFollowsEditsAndDeletes) {
    for (int i = 1; i <= 50; ++i)
        AddTrade(i, 100 + i % 5, QStringLiteral("2012.01.01"), i);
    ASSERT_TRUE(Trades->Locate(QStringLiteral("recordid"), 30));
    EXPECT_EQ(Trades->RecNo(), 29);
    EXPECT_EQ(Trades->Find(QStringLiteral("userId"), 102), 1); // first of many
    ASSERT_TRUE(SetFieldValue(Trades.get(), QStringLiteral("recordId"), 3000));
    Trades->Post();
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 30), -1);
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 3000), 29);
    ASSERT_TRUE(Trades->Locate(QStringLiteral("recordId"), 1));
    Trades->Delete();
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 1), -1);
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 3000), 28);
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), QStringLiteral("2")), 0);
    EXPECT_EQ(Trades->Find(QStringLiteral("rateCash"), 7), 5);
    EXPECT_FALSE(Trades->Locate(QStringLiteral("nosuch"), 1));
    // Only visible rows are found.
    ASSERT_TRUE(Trades->SetFilter(QStringLiteral("userId=103")));
    ASSERT_TRUE(Trades->SetFiltered(true));
    EXPECT_EQ(Trades->Find(QStringLiteral("userId"), 102), -1);
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 8), 1); // after 3
    Trades->SetFiltered(false);
    // A cancelled edit restores the index too.
    Trades->Locate(QStringLiteral("recordId"), 5);
    SetFieldValue(Trades.get(), QStringLiteral("recordId"), 555);
    Trades->Cancel();
    EXPECT_GE(Trades->Find(QStringLiteral("recordId"), 5), 0);
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 555), -1);
}

TEST_F(DataSet, FiltersParseOnceAndCompareByType) {
    AddTrade(1, 1, QStringLiteral("2011.12.31 23:59"), 100, QStringLiteral("Red Shoe"), 7);
    AddTrade(2, 1, QStringLiteral("2012.01.01 00:00"), 100.01, QStringLiteral("it's blue"), 7);
    AddTrade(3, 2, QStringLiteral("2012.02.27 10:00"), 9, QStringLiteral("shoe box"), 7);
    AddTrade(4, 3, QStringLiteral("2012.02.28"), 50, QStringLiteral("50%off"), 8);
    Trades->Locate(QStringLiteral("recordId"), 3);
    SetFieldValue(Trades.get(), QStringLiteral("online"), 1);
    Trades->Post();
    struct Case {
        const char* filter;
        std::vector<int64_t> ids;
    } cases[] = {
        {"shopId=7 and rateTime>='2012.01.01' and rateCash<=100", {3}},
        {"rateTime>='2012.01.01' and rateTime<'2012.02.28'", {2, 3}},
        {"rateCash<=100", {1, 3, 4}},
        {"rateCash>=100.005", {2}},
        {"rateCash<9.5", {3}},
        {"rateCash>=50", {1, 2, 4}}, // as numbers: 9 is below 50
        {"online=1", {3}},
        {"auctionTitle like '%SHOE%'", {1, 3}},
        {"auctionTitle like '%it''s%'", {2}},
        {"auctionTitle like 'shoe%'", {3}},
        {"auctionTitle like '50%'", {4}},
        {"auctionTitle like 'r_d%'", {1}},
        {"recordId<>2 AND userId = 1", {1}},
        {"userId='2'", {3}},
        {"  ", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Trades->SetFiltered(false));
        ASSERT_TRUE(Trades->SetFilter(QString::fromUtf8(c.filter))) << c.filter;
        ASSERT_TRUE(Trades->SetFiltered(true)) << c.filter;
        EXPECT_EQ(Ids(Trades.get()), c.ids) << c.filter;
        EXPECT_EQ(Trades->RecordCount(), static_cast<int>(c.ids.size()));
    }
    Trades->SetFiltered(false);
    EXPECT_EQ(Trades->RecordCount(), 4);
}

// The filter narrows whole columns at once: deleted rows and NULL cells stay out, the
// order stays the insertion order, and several terms narrow one after the other.
TEST_F(DataSet, FilteredRowsSkipDeletedRowsAndNullCells) {
    for (int i = 1; i <= 8; ++i)
        AddTrade(i, i % 3, QStringLiteral("2012.01.0%1").arg(i), i % 2 ? 0 : 10.0 * i);
    Trades->Locate(QStringLiteral("recordId"), 5);
    ASSERT_TRUE(Trades->SetNull(Trades->FieldIndex(QStringLiteral("rateCash"))));
    ASSERT_TRUE(Trades->Post());
    Trades->Locate(QStringLiteral("recordId"), 4);
    ASSERT_TRUE(Trades->Delete());
    struct Case {
        const char* filter;
        std::vector<int64_t> ids;
    } cases[] = {
        {"rateCash>=0", {1, 2, 3, 6, 7, 8}},
        {"rateCash<=0", {1, 3, 7}},
        {"rateCash<>0 and userId<>0", {2, 8}},
        {"userId=1 and rateCash>=0 and rateTime>='2012.01.07'", {7}},
        {"rateCash>100", {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Trades->SetFilter(QString::fromUtf8(c.filter))) << c.filter;
        ASSERT_TRUE(Trades->SetFiltered(true)) << c.filter;
        EXPECT_EQ(Ids(Trades.get()), c.ids) << c.filter;
        ASSERT_TRUE(Trades->SetFiltered(false));
        EXPECT_EQ(Ids(Trades.get()), (std::vector<int64_t>{1, 2, 3, 5, 6, 7, 8}));
    }
}

// Text terms read the stored text as it is: case folded beyond ASCII, Chinese matched whole,
// and ordered as the texts' UTF-16 orders them (a character beyond U+FFFF below U+FF01).
TEST_F(DataSet, TextFiltersFoldCaseAndOrderAsTheirTexts) {
    const char* titles[] = {"Éclair 甜点", "ÉCLAIR", "王小二", "小王", "😀 smile", "！bang"};
    for (int i = 0; i < 6; ++i)
        AddTrade(i + 1, 1, QStringLiteral("2012.01.01"), 1, QString::fromUtf8(titles[i]));
    struct Case {
        const char* filter;
        std::vector<int64_t> ids;
    } cases[] = {
        {"auctionTitle like 'éclair%'", {1, 2}},
        {"auctionTitle like 'éclair'", {2}},
        {"auctionTitle like '%王%'", {3, 4}},
        {"auctionTitle like '%二'", {3}},
        {"auctionTitle like '%SMILE'", {5}},
        {"auctionTitle>='！'", {6}},
        {"auctionTitle<'！'", {1, 2, 3, 4, 5}},
        {"auctionTitle='小王'", {4}},
        {"auctionTitle>'王' and auctionTitle<'王小五'", {3}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Trades->SetFilter(QString::fromUtf8(c.filter))) << c.filter;
        ASSERT_TRUE(Trades->SetFiltered(true)) << c.filter;
        EXPECT_EQ(Ids(Trades.get()), c.ids) << c.filter;
        ASSERT_TRUE(Trades->SetFiltered(false));
    }
}

TEST_F(DataSet, MalformedFiltersAreRefused) {
    AddTrade(1, 1, QStringLiteral("2012.01.01"), 1);
    ASSERT_TRUE(Trades->SetFilter(QStringLiteral("userId=1")));
    for (const char* bad :
         {"userId=", "nosuch=1", "userId=1 or userId=2", "userId 1", "rateTime>='2012",
          "userId='abc'", "auctionTitle like 5", "userId=1 and", "=1"}) {
        EXPECT_FALSE(Trades->SetFilter(QString::fromUtf8(bad))) << bad;
        EXPECT_FALSE(Trades->LastError().isEmpty()) << bad;
        EXPECT_EQ(Trades->Filter(), QStringLiteral("userId=1")) << bad; // unchanged
    }
}

TEST_F(DataSet, TickFilterShowsTickedRowsAndEditsLeaveIt) {
    auto cust = CreateDS(Db.GetConnection(), true, QStringLiteral("userId"));
    ASSERT_EQ(BuildDS(cust.get(), CustTemplate), 0);
    const int check = cust->FieldIndex(QStringLiteral("check"));
    for (int i = 0; i < 10; ++i) {
        cust->Append();
        cust->SetValue(QStringLiteral("userId"), i);
        cust->SetValue(check, 0);
        cust->Post();
    }
    for (int r : {2, 5, 7})
        ASSERT_TRUE(cust->SetValueAt(r, check, 1));
    ASSERT_TRUE(cust->SetFilter(QStringLiteral("check=1")));
    ASSERT_TRUE(cust->SetFiltered(true));
    EXPECT_EQ(Ids(cust.get(), QStringLiteral("userId")), (std::vector<int64_t>{2, 5, 7}));
    // Unticking a visible row hides it once posted; the next row becomes current.
    cust->First();
    cust->SetValue(check, 0);
    cust->Post();
    EXPECT_EQ(cust->RecordCount(), 2);
    EXPECT_EQ(cust->AsInt64(QStringLiteral("userId")), 5);
}

TEST_F(DataSet, BookmarksAndControls) {
    for (int i = 1; i <= 100; ++i)
        AddTrade(i, i, QStringLiteral("2012.01.01"), i);
    int resets = 0, changes = 0, moves = 0, inserts = 0;
    QObject::connect(Trades.get(), &TSWDataSet::Reset, [&] { ++resets; });
    QObject::connect(Trades.get(), &TSWDataSet::RowsChanged, [&](int, int) { ++changes; });
    QObject::connect(Trades.get(), &TSWDataSet::CurrentRowChanged, [&](int) { ++moves; });
    QObject::connect(Trades.get(), &TSWDataSet::RowsInserted, [&] { ++inserts; });
    Trades->MoveTo(41);
    moves = 0;
    const TSWBookmark mark = Trades->GetBookmark();
    Trades->DisableControls();
    const int online = Trades->FieldIndex(QStringLiteral("online"));
    for (Trades->First(); !Trades->Eof(); Trades->Next()) {
        Trades->SetValue(online, 1);
        Trades->Post();
    }
    EXPECT_TRUE(Trades->GotoBookmark(mark));
    Trades->EnableControls();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changes, 1); // one signal for the whole walk
    EXPECT_EQ(moves, 0);   // back where it was
    EXPECT_EQ(Trades->RecNo(), 41);

    Trades->DisableControls();
    Trades->DisableControls();
    AddTrade(101, 1, QString(), 1);
    Trades->EnableControls();
    EXPECT_EQ(resets, 0);
    Trades->EnableControls();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(inserts, 0);

    Trades->Locate(QStringLiteral("recordId"), 7);
    const TSWBookmark gone = Trades->GetBookmark();
    Trades->Delete();
    EXPECT_FALSE(Trades->GotoBookmark(gone));
    EXPECT_TRUE(Trades->BookmarkValid(mark));
    BuildDS(Trades.get(), TradeTemplate);
    EXPECT_FALSE(Trades->BookmarkValid(mark));
}

TEST_F(DataSet, MasterDetailFollowsTheMaster) {
    auto cust = CreateDS(Db.GetConnection(), true, QStringLiteral("userId"));
    ASSERT_EQ(BuildDS(cust.get(), CustTemplate), 0);
    auto detail = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    ASSERT_EQ(BuildDS(detail.get(), TradeTemplate), 0);
    ASSERT_TRUE(detail->SetMaster(cust.get(), QStringLiteral("userId"), QStringLiteral("userId")));
    for (int u : {10, 20}) {
        cust->Append();
        cust->SetValue(QStringLiteral("userId"), u);
        cust->Post();
    }
    for (int r = 1; r <= 6; ++r) {
        detail->Append();
        detail->SetValue(QStringLiteral("recordId"), r);
        detail->SetValue(QStringLiteral("userId"), r % 2 ? 10 : 20);
        detail->Post();
    }
    // The master's current row is the last appended (20).
    EXPECT_EQ(Ids(detail.get()), (std::vector<int64_t>{2, 4, 6}));
    cust->First();
    EXPECT_EQ(Ids(detail.get()), (std::vector<int64_t>{1, 3, 5}));
    EXPECT_EQ(detail->RecNo(), 0);
    // Moves while the master's controls are off are followed once, at the end.
    int resets = 0;
    QObject::connect(detail.get(), &TSWDataSet::Reset, [&] { ++resets; });
    cust->DisableControls();
    cust->Next();
    cust->First();
    cust->Next();
    EXPECT_EQ(resets, 0);
    cust->EnableControls();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(Ids(detail.get()), (std::vector<int64_t>{2, 4, 6}));
    // Copying the detail copies what it shows.
    auto all = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    BuildDS(all.get(), TradeTemplate);
    EXPECT_EQ(CloneRecordSet(detail.get(), all.get()), 3);
    EXPECT_TRUE(detail->Eof());
    detail->SetMaster(nullptr, QString(), QString());
    EXPECT_EQ(detail->RecordCount(), 6);
    // Reopened after the master moved, the detail still follows the master's current row.
    ASSERT_TRUE(detail->SetMaster(cust.get(), QStringLiteral("userId"), QStringLiteral("userId")));
    cust->First();
    ASSERT_EQ(BuildDS(detail.get(), TradeTemplate), 0);
    for (int r : {8, 9}) {
        detail->Append();
        detail->SetValue(QStringLiteral("recordId"), r);
        detail->SetValue(QStringLiteral("userId"), r == 8 ? 10 : 20);
        detail->Post();
    }
    EXPECT_EQ(Ids(detail.get()), (std::vector<int64_t>{8}));
    cust.reset(); // a detail survives its master going away
    EXPECT_EQ(detail->RecordCount(), 2);
}

// A master whose cursor wanders while its controls are off and comes back to its row leaves
// the detail as it is (a crawl appends rows and keeps the current one); a changed key of
// that row is followed.
TEST_F(DataSet, AMasterCursorBackOnItsRowLeavesTheDetailAlone) {
    auto cust = CreateDS(Db.GetConnection(), true, QStringLiteral("userId"));
    ASSERT_EQ(BuildDS(cust.get(), CustTemplate), 0);
    auto detail = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    ASSERT_EQ(BuildDS(detail.get(), TradeTemplate), 0);
    ASSERT_TRUE(detail->SetMaster(cust.get(), QStringLiteral("userId"), QStringLiteral("userId")));
    for (int u : {10, 20}) {
        cust->Append();
        cust->SetValue(QStringLiteral("userId"), u);
        cust->Post();
    }
    for (int r = 1; r <= 4; ++r) {
        detail->Append();
        detail->SetValue(QStringLiteral("recordId"), r);
        detail->SetValue(QStringLiteral("userId"), r % 2 ? 10 : 20);
        detail->Post();
    }
    cust->First();
    cust->SetAppendsAsInsertion(true);
    int resets = 0;
    QObject::connect(detail.get(), &TSWDataSet::Reset, [&] { ++resets; });
    cust->DisableControls();
    cust->Append();
    cust->SetValue(QStringLiteral("userId"), 30);
    cust->Post();
    cust->First();
    cust->EnableControls();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(Ids(detail.get()), (std::vector<int64_t>{1, 3}));
    cust->DisableControls();
    cust->Next();
    cust->First();
    cust->SetValue(QStringLiteral("userId"), 20);
    cust->Post();
    cust->EnableControls();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(Ids(detail.get()), (std::vector<int64_t>{2, 4}));
}

TEST_F(DataSet, DisplayFormatAndFieldChange) {
    AddTrade(1, 1, QString(), 12.5);
    AddTrade(2, 1, QString(), 1234.567);
    const int cash = Trades->FieldIndex(QStringLiteral("rateCash"));
    EXPECT_EQ(Trades->DisplayText(0, cash), QStringLiteral("12.5"));
    ASSERT_TRUE(Trades->SetDisplayFormat(QStringLiteral("ratecash"), QStringLiteral("0.00元")));
    EXPECT_EQ(Trades->DisplayText(0, cash), QStringLiteral("12.50元"));
    EXPECT_EQ(Trades->DisplayText(1, cash), QStringLiteral("1234.57元"));
    Trades->SetDisplayFormat(QStringLiteral("rateCash"), QStringLiteral("#,##0.0"));
    EXPECT_EQ(Trades->DisplayText(1, cash), QStringLiteral("1,234.6"));
    EXPECT_FALSE(Trades->SetDisplayFormat(QStringLiteral("rateTime"), QStringLiteral("0.00")));

    std::vector<std::pair<int, int64_t>> seen;
    ASSERT_TRUE(
        Trades->SetOnFieldChange(QStringLiteral("online"), [&](TSWDataSet& ds, int row, int col) {
            seen.emplace_back(row, ds.Int64At(row, col));
        }));
    const int online = Trades->FieldIndex(QStringLiteral("online"));
    Trades->SetValueAt(1, online, 1);
    Trades->SetValueAt(1, online, 1); // no change, no call
    Trades->First();
    Trades->SetValue(online, 1);
    Trades->Post();
    EXPECT_EQ(seen, (std::vector<std::pair<int, int64_t>>{{1, 1}, {0, 1}}));
    // Handlers and formats stay with the columns when the set is reopened.
    BuildDS(Trades.get(), TradeTemplate);
    AddTrade(3, 1, QString(), 3);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(Trades->DisplayText(0, cash), QStringLiteral("3.0"));
}

TEST_F(DataSet, ReadsSelectsInBlocksWithTheTotalKnownAtOpen) {
    ASSERT_TRUE(Db.StartTransaction());
    for (int i = 1; i <= 100; ++i)
        ASSERT_TRUE(Db.ExecuteCommand(
            QStringLiteral("insert into customer_trade(recordId,userId) values(?,?)"), {i, i}));
    ASSERT_TRUE(Db.CommitTransaction());
    auto ds = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    std::vector<int> fetched;
    std::vector<int> totals;
    ds->SetAfterFetch([&](TSWDataSet& d) {
        fetched.push_back(d.FetchedCount());
        totals.push_back(d.RecordCount());
    });
    EXPECT_EQ(BuildDS(ds.get(), QStringLiteral("select * from customer_trade order by userId")),
              100);
    EXPECT_EQ(fetched, (std::vector<int>{40}));
    EXPECT_EQ(ds->RecordCount(), 100);
    ds->Last();
    EXPECT_EQ(fetched, (std::vector<int>{40, 80, 100}));
    EXPECT_EQ(totals, (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(ds->AsInt64(QStringLiteral("recordId")), 100);
    // A walk reads the blocks as it goes.
    fetched.clear();
    BuildDS(ds.get(), QStringLiteral("select * from customer_trade"));
    int rows = 0;
    for (ds->First(); !ds->Eof() && rows < 200; ds->Next())
        ++rows;
    EXPECT_EQ(rows, 100);
    EXPECT_EQ(fetched.size(), 3u);
    // An empty select reports its one (empty) block.
    fetched.clear();
    EXPECT_EQ(BuildDS(ds.get(), TradeTemplate), 0);
    EXPECT_EQ(fetched, (std::vector<int>{0}));
}

// The total known at open is the select's row count however the select ends.
TEST_F(DataSet, TotalAtOpenIsTheRowCountOfTheSelect) {
    TSWConnection* conn = Db.GetConnection();
    for (int i = 1; i <= 7; ++i)
        ASSERT_TRUE(conn->Exec(QStringLiteral("insert into customer_trade(recordId, userId, "
                                              "auctionTitle) values(%1, %2, 'order by x')")
                                   .arg(i)
                                   .arg(i % 3)));
    const QString from = QStringLiteral("select * from customer_trade ");
    const struct {
        QString tail;
        int rows;
    } cases[] = {
        {QStringLiteral("order by userId"), 7},
        {QStringLiteral("where userId=1 order by userId desc, customer_trade.recordId"), 3},
        {QStringLiteral("order by userId limit 2"), 2},
        {QStringLiteral("ORDER\n BY userId\nLIMIT 4"), 4},
        {QStringLiteral("order by userId limit 3 offset 5"), 2},
        {QStringLiteral("order by 2 limit 5 offset 4"), 3},
        {QStringLiteral("order by (userId) limit 1"), 1},
        {QStringLiteral("order by recordId /* first */ limit 5"), 5},
        {QStringLiteral("order by recordId -- limit 1"), 7},
        {QStringLiteral("where auctionTitle='order by x' limit 1"), 1},
        {QStringLiteral("where recordId in (select recordId from customer_trade order by "
                        "recordId limit 2)"),
         2},
        {QStringLiteral("where userId=?1 order by recordId"), 2},
    };
    for (const auto& c : cases) {
        const QString sql = from + c.tail;
        auto ds = CreateDS(conn, true, QStringLiteral("recordId"));
        ds->SetFetchBlock(2);
        const QVariantList params = sql.contains(QLatin1Char('?'))
                                        ? QVariantList{QVariant::fromValue<qlonglong>(2)}
                                        : QVariantList{};
        ASSERT_TRUE(ds->Open(sql, params)) << sql.toStdString();
        EXPECT_EQ(ds->TotalCount(), c.rows) << sql.toStdString();
        ds->FetchRemaining();
        EXPECT_EQ(ds->FetchedCount(), c.rows) << sql.toStdString();
    }
}

TEST_F(DataSet, CloneHelpersCopyByName) {
    AddTrade(1, 10, QStringLiteral("2012.01.01"), 5, QStringLiteral("it's"));
    AddTrade(2, 20, QStringLiteral("2012.01.02"), 6);
    auto cust = CreateDS(Db.GetConnection(), true, QStringLiteral("userId"));
    BuildDS(cust.get(), CustTemplate);
    Trades->First();
    ASSERT_TRUE(CloneRecord(Trades.get(), cust.get()));
    EXPECT_EQ(GetFieldValue(cust.get(), QStringLiteral("userId")).toLongLong(), 10);
    EXPECT_FALSE(GetFieldValue(cust.get(), QStringLiteral("rateGoods")).isValid()); // not in src
    EXPECT_EQ(GetFieldValue(cust.get(), QStringLiteral("rateTime")).toString(),
              QStringLiteral("2012.01.01"));

    auto copy = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    BuildDS(copy.get(), TradeTemplate);
    EXPECT_EQ(CloneRecordSet(Trades.get(), copy.get()), 2);
    EXPECT_TRUE(Trades->Eof());
    EXPECT_EQ(copy->RecNo(), 0);
    EXPECT_EQ(GetFieldText(copy.get(), QStringLiteral("auctionTitle")), QStringLiteral("it's"));
    auto empty = CreateDS(Db.GetConnection(), true, QString());
    BuildDS(empty.get(), TradeTemplate);
    EXPECT_EQ(CloneRecordSet(empty.get(), copy.get()), 2); // nothing appended
    TSWDataSet closed;
    EXPECT_EQ(CloneRecordSet(&closed, copy.get()), 0);
    EXPECT_FALSE(CloneRecord(&closed, copy.get()));
}

// Copied rows go through the target's indexes, handlers and filter like rows set by hand.
TEST_F(DataSet, RowCopiesKeepIndexesHandlersAndFilterInStep) {
    AddTrade(1, 10, QString(), 1, QStringLiteral("x"), 1);
    AddTrade(2, 20, QString(), 2, QStringLiteral("y"), 2);
    AddTrade(3, 10, QString(), 3, QStringLiteral("x"), 1);
    auto copy = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    BuildDS(copy.get(), TradeTemplate);
    EXPECT_EQ(copy->Find(QStringLiteral("userId"), 10), -1); // builds the index while empty
    EXPECT_EQ(copy->Find(QStringLiteral("auctionTitle"), QStringLiteral("x")), -1);
    std::vector<int> seen;
    copy->SetOnFieldChange(QStringLiteral("shopId"),
                           [&](TSWDataSet&, int row, int) { seen.push_back(row); });
    ASSERT_TRUE(copy->SetFilter(QStringLiteral("shopId=1")));
    ASSERT_TRUE(copy->SetFiltered(true));
    const std::vector<int> map = copy->ColumnMapFrom(*Trades);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(copy->AppendCopyOf(*Trades, row, map));
    EXPECT_EQ(Ids(copy.get()), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 1})); // trade 2 left the view at its post
    EXPECT_EQ(copy->Find(QStringLiteral("userId"), 10), 0);
    EXPECT_EQ(copy->Find(QStringLiteral("userId"), 20), -1); // held, but filtered out
    ASSERT_TRUE(copy->SetFiltered(false));
    EXPECT_EQ(copy->Find(QStringLiteral("userId"), 20), 1);
    EXPECT_EQ(copy->Find(QStringLiteral("auctionTitle"), QStringLiteral("x")), 0);
    EXPECT_EQ(copy->Find(QStringLiteral("auctionTitle"), QStringLiteral("y")), 1);
    // A deleted copy leaves no trace in the indexes.
    ASSERT_TRUE(copy->Locate(QStringLiteral("recordId"), 2));
    ASSERT_TRUE(copy->Delete());
    EXPECT_EQ(copy->Find(QStringLiteral("userId"), 20), -1);
    EXPECT_EQ(copy->Find(QStringLiteral("auctionTitle"), QStringLiteral("y")), -1);
}

// Taking rows moves them whole: the taker finds and shows them, the source is left empty and
// can take them back; sets that hold rows or differ in columns refuse.
TEST_F(DataSet, TakingRowsMovesThemAndEmptiesTheSource) {
    AddTrade(1, 10, QStringLiteral("2012.01.01"), 1, QStringLiteral("x"));
    AddTrade(2, 20, QStringLiteral("2012.01.02"), 2, QStringLiteral("y"));
    AddTrade(3, 10, QStringLiteral("2012.01.03"), 3, QStringLiteral("z"));
    ASSERT_TRUE(Trades->Locate(QStringLiteral("recordId"), 2)); // builds the source's index
    ASSERT_TRUE(Trades->Delete());
    auto cust = CreateDS(Db.GetConnection(), true, QStringLiteral("userId"));
    ASSERT_EQ(BuildDS(cust.get(), CustTemplate), 0);
    auto shown = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    ASSERT_EQ(BuildDS(shown.get(), TradeTemplate), 0);
    EXPECT_EQ(shown->Find(QStringLiteral("userId"), 10), -1); // an index built while empty

    EXPECT_EQ(cust->TakeRowsOf(*Trades), -1); // other columns
    ASSERT_EQ(shown->TakeRowsOf(*Trades), 2);
    EXPECT_EQ(Ids(shown.get()), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(shown->Find(QStringLiteral("userId"), 10), 0);
    EXPECT_EQ(shown->Find(QStringLiteral("recordId"), 2), -1);
    EXPECT_EQ(GetFieldText(shown.get(), QStringLiteral("auctionTitle")), QStringLiteral("x"));
    EXPECT_TRUE(Trades->Active());
    EXPECT_EQ(Trades->FieldCount(), 19);
    EXPECT_EQ(Trades->RecordCount(), 0);
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 1), -1);
    AddTrade(4, 20, QString(), 4);
    EXPECT_EQ(Trades->TakeRowsOf(*shown), -1); // holds a row
    EXPECT_EQ(shown->RecordCount(), 2);
    EXPECT_EQ(Trades->RecordCount(), 1);
    Trades->EmptyDataSet();

    // A detail shows the master's rows of what it takes, and gives them all, shown or not.
    for (const int64_t user : {10, 99}) {
        ASSERT_TRUE(cust->Append());
        ASSERT_TRUE(cust->SetValue(QStringLiteral("userId"), QVariant::fromValue(user)));
        ASSERT_TRUE(cust->Post());
    }
    cust->First();
    auto detail = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    ASSERT_EQ(BuildDS(detail.get(), TradeTemplate), 0);
    ASSERT_TRUE(detail->SetMaster(cust.get(), QStringLiteral("userId"), QStringLiteral("userId")));
    ASSERT_EQ(detail->TakeRowsOf(*shown), 2);
    EXPECT_EQ(Ids(detail.get()), (std::vector<int64_t>{1, 3}));
    cust->Next();
    EXPECT_EQ(detail->RecordCount(), 0);
    Trades->EmptyDataSet();
    ASSERT_EQ(Trades->TakeRowsOf(*detail), 2);
    EXPECT_EQ(Ids(Trades.get()), (std::vector<int64_t>{1, 3}));
    cust->First();
    EXPECT_EQ(detail->RecordCount(), 0);
}

// The UTF-8 of a text cell as held; nothing for NULL, other types and rows not held.
TEST_F(DataSet, Utf8AtGivesATextCellsBytes) {
    AddTrade(1, 10, QString(), 1, QStringLiteral("韩版 it's"));
    AddTrade(2, 10, QString(), 1, QString());
    const int title = Trades->FieldIndex(QStringLiteral("auctionTitle"));
    const int user = Trades->FieldIndex(QStringLiteral("userId"));
    EXPECT_EQ(Trades->Utf8At(0, title), QByteArrayView(QStringLiteral("韩版 it's").toUtf8()));
    EXPECT_TRUE(Trades->Utf8At(1, title).isEmpty()); // empty text
    EXPECT_TRUE(Trades->Utf8At(0, Trades->FieldIndex(QStringLiteral("auctionSku"))).isEmpty());
    EXPECT_TRUE(Trades->Utf8At(0, user).isEmpty());
    EXPECT_TRUE(Trades->Utf8At(2, title).isEmpty());
    EXPECT_TRUE(Trades->Utf8At(0, -1).isEmpty());
}

// A set still reading its select in blocks gives every row of it.
TEST_F(DataSet, TakingRowsReadsTheSourcesRemainingBlocks) {
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(Db.ExecuteCommand(
            QStringLiteral("insert into customer_trade(recordId,userId) values(%1,7)").arg(i)));
    auto read = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    read->SetFetchBlock(2);
    ASSERT_GE(BuildDS(read.get(), QStringLiteral("select * from customer_trade")), 0);
    ASSERT_FALSE(read->FullyFetched());
    ASSERT_EQ(Trades->TakeRowsOf(*read), 5);
    EXPECT_EQ(Ids(Trades.get()), (std::vector<int64_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(read->FullyFetched());
    EXPECT_EQ(read->RecordCount(), 0);
}

// The texts a column holds: NULL and empty apart, every script, a length that needs a prefix,
// and short texts that repeat or collide in the column's cache of recent texts.
std::vector<QVariant> TextCases(int rows) {
    const std::vector<QVariant> fixed = {
        QVariant(),
        QStringLiteral(""),
        QStringLiteral("ascii"),
        QStringLiteral("韩版修身连衣裙 夏季新款"),
        QStringLiteral("emoji 😀 and é"),
        QString(16 * 1024 * 1024 + 3, QLatin1Char('x')), // longer than a 24-bit length field
    };
    std::vector<QVariant> v;
    for (int i = 0; i < rows; ++i) {
        if (static_cast<size_t>(i) < fixed.size())
            v.push_back(fixed[static_cast<size_t>(i)]);
        else if (i % 64 == 0 || i % 64 == 63)
            v.push_back(QVariant()); // NULLs at both ends of a word of NULL bits
        else if (i % 3 == 0)
            v.push_back(QStringLiteral("同行店铺%1").arg(i % 7)); // repeats
        else
            v.push_back(QStringLiteral("买家%1").arg(i)); // many distinct short texts
    }
    return v;
}

void ExpectTexts(TSWDataSet& ds, int col, const std::vector<QVariant>& want) {
    ASSERT_EQ(ds.RecordCount(), static_cast<int>(want.size()));
    for (int r = 0; r < ds.RecordCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(ds.IsNullAt(r, col), !want[static_cast<size_t>(r)].isValid());
        EXPECT_EQ(ds.ValueAt(r, col), want[static_cast<size_t>(r)]);
        EXPECT_EQ(ds.TextAt(r, col), want[static_cast<size_t>(r)].toString());
    }
}

// Texts come back as written, whether set by hand or read from the database in blocks, and a
// cell written again (longer, shorter, NULL, back) never disturbs its neighbours.
TEST_F(DataSet, TextCellsKeepTheirValuesThroughReadsAndWrites) {
    const std::vector<QVariant> texts = TextCases(200);
    const int title = Trades->FieldIndex(QStringLiteral("auctionTitle"));
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(Trades->Append());
        ASSERT_TRUE(Trades->SetValue(QStringLiteral("recordId"), static_cast<int>(i + 1)));
        ASSERT_TRUE(Trades->SetValue(title, texts[i]));
        ASSERT_TRUE(Trades->Post());
    }
    ExpectTexts(*Trades, title, texts);

    ASSERT_TRUE(Db.StartTransaction());
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_TRUE(Db.ExecuteCommand(QStringLiteral("insert into customer_trade(recordId,userId,"
                                                     "auctionTitle) values(?,1,?)"),
                                      {static_cast<int>(i + 1), texts[i]}));
    ASSERT_TRUE(Db.CommitTransaction());
    auto read = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    read->SetFetchBlock(7);
    BuildDS(read.get(), QStringLiteral("select * from customer_trade order by recordId"));
    read->FetchRemaining();
    ExpectTexts(*read, title, texts);
    EXPECT_EQ(read->Find(QStringLiteral("auctionTitle"), QStringLiteral("买家100")), 100);
    EXPECT_EQ(read->Find(QStringLiteral("auctionTitle"), QStringLiteral("")), 1);

    std::vector<QVariant> want = texts;
    const std::vector<QVariant> rewrites = {QStringLiteral("a much longer text than before 长"),
                                            QStringLiteral("s"), QVariant(), QStringLiteral(""),
                                            want[3]};
    for (const int row : {2, 3, 64, 199}) {
        for (const QVariant& v : rewrites) {
            ASSERT_TRUE(read->SetValueAt(row, title, v));
            want[static_cast<size_t>(row)] = v;
            ExpectTexts(*read, title, want);
        }
    }
    // An edit cancelled gives the old text back; one posted is found by its new value only.
    ASSERT_TRUE(read->MoveTo(10));
    ASSERT_TRUE(read->SetValue(title, QStringLiteral("pending")));
    read->Cancel();
    ExpectTexts(*read, title, want);
    ASSERT_TRUE(read->SetValue(title, QStringLiteral("posted")));
    ASSERT_TRUE(read->Post());
    EXPECT_EQ(read->Find(QStringLiteral("auctionTitle"), QStringLiteral("posted")), 10);
    EXPECT_EQ(read->Find(QStringLiteral("auctionTitle"), want[10]), -1);
}

// Texts written over again and again do not pile up: the dataset stays about the size of
// what it holds, and every cell keeps its value through the tidying.
TEST_F(DataSet, RewrittenTextsDoNotPileUp) {
    const std::vector<QVariant> texts = TextCases(100);
    const int title = Trades->FieldIndex(QStringLiteral("auctionTitle"));
    const int sku = Trades->FieldIndex(QStringLiteral("auctionSku"));
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(Trades->Append());
        ASSERT_TRUE(Trades->SetValue(title, i == 5 ? QVariant(QStringLiteral("short")) : texts[i]));
        ASSERT_TRUE(Trades->SetValue(sku, QStringLiteral("颜色:黑色")));
        ASSERT_TRUE(Trades->Post());
    }
    const size_t held = Trades->MemoryBytes();
    std::vector<QVariant> want = texts;
    want[5] = QStringLiteral("short");
    for (int round = 0; round < 10000; ++round) {
        const int row = 6 + round % 90;
        const QVariant v = QStringLiteral("第%1次 ").arg(round).repeated(50);
        ASSERT_TRUE(Trades->SetValueAt(row, title, v));
        want[static_cast<size_t>(row)] = v;
    }
    EXPECT_LT(Trades->MemoryBytes(), held + 2 * 1024 * 1024);
    ExpectTexts(*Trades, title, want);
    for (int r = 0; r < Trades->RecordCount(); ++r)
        EXPECT_EQ(Trades->TextAt(r, sku), QStringLiteral("颜色:黑色"));
    EXPECT_EQ(Trades->Find(QStringLiteral("auctionTitle"), want[50]), 50);
}

// Copies of rows hold their own texts: a write on either side leaves the other as it was,
// also when a set appends copies of its own rows.
TEST_F(DataSet, CopiedTextsStayIndependent) {
    const std::vector<QVariant> texts = TextCases(70);
    const int title = Trades->FieldIndex(QStringLiteral("auctionTitle"));
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(Trades->Append());
        ASSERT_TRUE(Trades->SetValue(title, texts[i]));
        ASSERT_TRUE(Trades->Post());
    }
    auto copy = CreateDS(Db.GetConnection(), true, QString());
    BuildDS(copy.get(), TradeTemplate);
    ASSERT_EQ(copy->AppendRowsOf(*Trades), 70);
    auto one = CreateDS(Db.GetConnection(), true, QString());
    BuildDS(one.get(), TradeTemplate);
    ASSERT_TRUE(one->AppendCopyOf(*Trades, 3));
    ASSERT_TRUE(copy->SetValueAt(3, title, QStringLiteral("changed in the copy")));
    ASSERT_TRUE(Trades->SetValueAt(4, title, QStringLiteral("changed in the source")));
    EXPECT_EQ(Trades->ValueAt(3, title), texts[3]);
    EXPECT_EQ(copy->ValueAt(4, title), texts[4]);
    EXPECT_EQ(one->ValueAt(0, title), texts[3]);

    std::vector<QVariant> doubled = texts;
    doubled[4] = QStringLiteral("changed in the source");
    const std::vector<QVariant> before = doubled;
    doubled.insert(doubled.end(), before.begin(), before.end());
    ASSERT_EQ(Trades->AppendRowsOf(*Trades), 70);
    ExpectTexts(*Trades, title, doubled);
    ASSERT_TRUE(Trades->SetValueAt(5, title, QStringLiteral("first half only")));
    EXPECT_EQ(Trades->ValueAt(75, title), texts[5]);
}

// Integer cells are kept as wide as the widest value of their column: a value that needs more
// room, read or written, leaves every value held before it intact, at each width's edges.
TEST_F(DataSet, IntegerCellsKeepTheirValuesAsTheColumnWidens) {
    const std::vector<int64_t> values = {
        0,         -1,       127,    -128,      128,       -129,      32767,
        -32768,    32768,    -32769, INT32_MAX, INT32_MIN, 1LL << 31, -(1LL << 31) - 1,
        INT64_MAX, INT64_MIN};
    ASSERT_TRUE(Db.StartTransaction());
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE(Db.ExecuteCommand(
            QStringLiteral("insert into customer_trade(recordId,userId,shopId) values(?,?,?)"),
            {static_cast<int>(i + 1), QVariant::fromValue(values[i]),
             i % 3 == 0 ? QVariant() : QVariant::fromValue(values[i])}));
    ASSERT_TRUE(Db.CommitTransaction());
    auto read = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    read->SetFetchBlock(3);
    BuildDS(read.get(), QStringLiteral("select * from customer_trade order by recordId"));
    read->FetchRemaining();
    const int user = read->FieldIndex(QStringLiteral("userId"));
    const int shop = read->FieldIndex(QStringLiteral("shopId"));
    ASSERT_EQ(read->RecordCount(), static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const int r = static_cast<int>(i);
        EXPECT_EQ(read->Int64At(r, user), values[i]);
        EXPECT_EQ(read->IsNullAt(r, shop), i % 3 == 0);
        if (i % 3 != 0) {
            EXPECT_EQ(read->ValueAt(r, shop).toLongLong(), values[i]);
        }
    }
    EXPECT_EQ(read->Find(QStringLiteral("userId"), QVariant::fromValue(INT64_MIN)), 15);

    // Written by hand: small values first, then each wider one.
    const int tick = Trades->FieldIndex(QStringLiteral("online"));
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(Trades->Append());
        ASSERT_TRUE(Trades->SetInt64(tick, static_cast<int64_t>(i % 2)));
        ASSERT_TRUE(Trades->Post());
    }
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(Trades->SetValueAt(static_cast<int>(i), tick, QVariant::fromValue(values[i])));
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_EQ(Trades->Int64At(static_cast<int>(k), tick),
                      k <= i ? values[k] : static_cast<int64_t>(k % 2))
                << i << " " << k;
    }
    ASSERT_TRUE(Trades->SetFilter(QStringLiteral("online<-128")));
    ASSERT_TRUE(Trades->SetFiltered(true));
    EXPECT_EQ(Trades->RecordCount(), 6); // the negatives of 2, 4 and 8 bytes
}

// A set copied whole into an empty one and then again after it keeps every cell (NULLs, wide
// and negative numbers, texts written over), and the two sets stay apart.
TEST_F(DataSet, RowsCopiedWholeKeepEveryCellAndStayApart) {
    const std::vector<QVariant> texts = TextCases(130);
    const int title = Trades->FieldIndex(QStringLiteral("auctionTitle"));
    const int user = Trades->FieldIndex(QStringLiteral("userId"));
    const int cash = Trades->FieldIndex(QStringLiteral("rateCash"));
    std::vector<QVariant> want = texts;
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(Trades->Append());
        ASSERT_TRUE(Trades->SetValue(QStringLiteral("recordId"), static_cast<int>(i + 1)));
        const qint64 id = i % 3 ? -static_cast<qint64>(i) : 1LL << 40;
        const QVariant userValue = i % 5 ? QVariant::fromValue(id) : QVariant();
        ASSERT_TRUE(Trades->SetValue(user, userValue));
        ASSERT_TRUE(Trades->SetValue(cash, i % 4 ? QVariant(i * 0.5) : QVariant()));
        ASSERT_TRUE(Trades->SetValue(title, texts[i]));
        ASSERT_TRUE(Trades->Post());
    }
    for (const int row : {2, 70}) { // leaves bytes written over in the text block
        want[static_cast<size_t>(row)] = QStringLiteral("written over %1").arg(row);
        ASSERT_TRUE(Trades->SetValueAt(row, title, want[static_cast<size_t>(row)]));
    }
    auto copy = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    ASSERT_EQ(BuildDS(copy.get(), TradeTemplate), 0);
    ASSERT_EQ(copy->AppendRowsOf(*Trades), 130);
    ASSERT_EQ(copy->AppendRowsOf(*Trades), 130); // after rows held: cell by cell
    std::vector<QVariant> twice = want;
    twice.insert(twice.end(), want.begin(), want.end());
    ExpectTexts(*copy, title, twice);
    for (int r = 0; r < copy->RecordCount(); ++r)
        for (const int col : {user, cash})
            EXPECT_EQ(copy->ValueAt(r, col), Trades->ValueAt(r % 130, col)) << r << " " << col;
    EXPECT_EQ(copy->Find(QStringLiteral("recordId"), 5), 4);

    ASSERT_TRUE(copy->SetValueAt(0, title, QStringLiteral("copy only")));
    ASSERT_TRUE(Trades->SetValueAt(1, title, QStringLiteral("source only")));
    EXPECT_EQ(Trades->TextAt(0, title), want[0].toString());
    EXPECT_EQ(copy->TextAt(1, title), want[1].toString());
}

// Chosen rows appended column by column: each cell as the source holds it (NULLs, wide and
// negative numbers, every kind of text), in the order asked, repeats included, indexes and
// handlers kept in step; a column of another type is converted; a bad row appends nothing.
TEST_F(DataSet, ChosenRowsAppendedByColumnKeepTheirCells) {
    const std::vector<QVariant> texts = TextCases(130);
    const int title = Trades->FieldIndex(QStringLiteral("auctionTitle"));
    const int user = Trades->FieldIndex(QStringLiteral("userId"));
    const int cash = Trades->FieldIndex(QStringLiteral("rateCash"));
    const int time = Trades->FieldIndex(QStringLiteral("rateTime"));
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(Trades->Append());
        ASSERT_TRUE(Trades->SetValue(QStringLiteral("recordId"), static_cast<int>(i + 1)));
        const qint64 id = i % 3 ? -static_cast<qint64>(i) : (1LL << 40) + static_cast<qint64>(i);
        ASSERT_TRUE(Trades->SetValue(user, i % 5 ? QVariant::fromValue(id) : QVariant()));
        ASSERT_TRUE(Trades->SetValue(cash, i % 4 ? QVariant(i * 0.5) : QVariant()));
        ASSERT_TRUE(Trades->SetValue(title, texts[i]));
        ASSERT_TRUE(Trades->SetValue(time, QString::number(i)));
        ASSERT_TRUE(Trades->Post());
    }
    auto cust = CreateDS(Db.GetConnection(), true, QStringLiteral("userId"));
    ASSERT_EQ(BuildDS(cust.get(), CustTemplate), 0);
    const int cUser = cust->FieldIndex(QStringLiteral("userId"));
    const int cGoods = cust->FieldIndex(QStringLiteral("rateGoods"));
    const int cCash = cust->FieldIndex(QStringLiteral("rateCash"));
    const int cShop = cust->FieldIndex(QStringLiteral("shopId")); // integer, from a text
    std::vector<int> map(static_cast<size_t>(cust->FieldCount()), -1);
    map[static_cast<size_t>(cUser)] = user;
    map[static_cast<size_t>(cGoods)] = title;
    map[static_cast<size_t>(cCash)] = cash;
    std::vector<int> seen;
    cust->SetOnFieldChange(QStringLiteral("rateCash"),
                           [&](TSWDataSet&, int row, int) { seen.push_back(row); });
    ASSERT_TRUE(cust->AppendCopyOf(*Trades, 1, map)); // one row held before
    const std::vector<int> rows = {3, 0, 5, 7, 64, 63, 127, 5, 1};
    ASSERT_EQ(cust->AppendRowsOf(*Trades, {3, 130}, map), -1);
    ASSERT_EQ(cust->AppendRowsOf(*Trades, rows, map), static_cast<int>(rows.size()));
    ASSERT_EQ(cust->RecordCount(), static_cast<int>(rows.size()) + 1);
    std::vector<int> cashRows;
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        const int r = static_cast<int>(k) + 1;
        EXPECT_EQ(cust->ValueAt(r, cUser), Trades->ValueAt(rows[k], user));
        EXPECT_EQ(cust->ValueAt(r, cGoods), texts[static_cast<size_t>(rows[k])]);
        EXPECT_EQ(cust->ValueAt(r, cCash), Trades->ValueAt(rows[k], cash));
        EXPECT_TRUE(cust->IsNullAt(r, cShop));
        if (!Trades->IsNullAt(rows[k], cash))
            cashRows.push_back(r);
    }
    cashRows.insert(cashRows.begin(), 0);
    EXPECT_EQ(seen, cashRows);
    EXPECT_EQ(cust->Find(QStringLiteral("userId"), QVariant::fromValue((1LL << 40) + 63)), 6);

    // Another type on one side goes through conversion, row by row.
    map[static_cast<size_t>(cShop)] = time;
    ASSERT_EQ(cust->AppendRowsOf(*Trades, {9, 2}, map), 2);
    EXPECT_EQ(cust->Int64At(cust->RecordCount() - 2, cShop), 9);
    EXPECT_EQ(cust->Int64At(cust->RecordCount() - 1, cShop), 2);
}

// Filling the NULL cells of a column writes those of the visible rows only, as SetValueAt
// would; SetInt64At writes one cell without a QVariant, and a row then failing the filter
// leaves the view.
TEST_F(DataSet, NullCellsFilledAndIntegersWrittenInPlace) {
    for (int i = 0; i < 6; ++i)
        AddTrade(i + 1, 10 + i, QString(), i, QStringLiteral("t"), i % 2 ? 1 : 2);
    const int sku = Trades->FieldIndex(QStringLiteral("auctionSku"));
    const int grade = Trades->FieldIndex(QStringLiteral("creditGrade"));
    const int shop = Trades->FieldIndex(QStringLiteral("shopId"));
    ASSERT_TRUE(Trades->SetValueAt(2, sku, QStringLiteral("kept")));
    ASSERT_TRUE(Trades->SetValueAt(4, grade, 7));
    EXPECT_EQ(Trades->FillNulls(sku, QString()), 5);
    EXPECT_EQ(Trades->FillNulls(grade, 0), 5);
    EXPECT_EQ(Trades->FillNulls(grade, 0), 0);
    EXPECT_EQ(Trades->FillNulls(-1, 0), -1);
    EXPECT_EQ(Trades->FillNulls(grade, QStringLiteral("not a number")), -1);
    for (int r = 0; r < 6; ++r) {
        EXPECT_FALSE(Trades->IsNullAt(r, sku));
        EXPECT_EQ(Trades->TextAt(r, sku), r == 2 ? QStringLiteral("kept") : QString());
        EXPECT_EQ(Trades->Int64At(r, grade), r == 4 ? 7 : 0);
    }

    ASSERT_TRUE(Trades->SetInt64At(0, shop, 1LL << 40));
    EXPECT_EQ(Trades->Int64At(0, shop), 1LL << 40);
    ASSERT_TRUE(Trades->SetInt64At(1, sku, 12)); // a text column takes the number's text
    EXPECT_EQ(Trades->TextAt(1, sku), QStringLiteral("12"));
    EXPECT_FALSE(Trades->SetInt64At(6, shop, 1));
    EXPECT_FALSE(Trades->SetInt64At(0, 99, 1));

    ASSERT_TRUE(Trades->SetFilter(QStringLiteral("shopId=1")));
    ASSERT_TRUE(Trades->SetFiltered(true));
    ASSERT_EQ(Ids(Trades.get()), (std::vector<int64_t>{2, 4, 6}));
    const int link = Trades->FieldIndex(QStringLiteral("auctionLink"));
    EXPECT_EQ(Trades->FillNulls(link, QStringLiteral("shown")), 3);
    ASSERT_TRUE(Trades->SetInt64At(0, shop, 3)); // trade 2 leaves the view
    EXPECT_EQ(Ids(Trades.get()), (std::vector<int64_t>{4, 6}));
    ASSERT_TRUE(Trades->SetFiltered(false));
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(Trades->IsNullAt(r, link), r % 2 == 0) << r;
}

TEST(DsHelpers, FormatSqlDateTime) {
    const QDateTime dt(QDate(2012, 2, 7), QTime(9, 5, 3));
    EXPECT_EQ(FormatSqlDateTime(dtSqlite, QStringLiteral("yyyy.mm.dd"), dt),
              QStringLiteral("'2012.02.07'"));
    EXPECT_EQ(FormatSqlDateTime(dtACS, QStringLiteral("yyyy-mm-dd hh:nn:ss"), dt),
              QStringLiteral("#2012-02-07 09:05:03#"));
    EXPECT_EQ(FormatSqlDateTime(dtSYB, QStringLiteral("yyyy"), dt), QString());
    EXPECT_EQ(QuotedStr(QStringLiteral("a'b")), QStringLiteral("'a''b'"));
    EXPECT_FALSE(CreateDS(nullptr, true, QString()));
}
