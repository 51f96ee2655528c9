/*
 * Checks the data set as a table held in memory: a select or template gives the columns and rows,
 * and a cursor, pending edits, filters and signals work on top. Many tests fill Trades, which
 * starts open and empty, through AddTrade and compare the visible rows with Ids. Changes pass
 * through Edit or Insert state and take hold on Post or are undone by Cancel, while filters and a
 * master decide which rows show. Row positions count from zero among the visible rows, so they
 * shift with deletes and filtering.
 */
#include "datasetfixture.h"

#include <QDate>

TEST_F(DataSet, TemplateGivesTypedColumnsMatchedWithoutCase) {
    EXPECT_TRUE(Trades->Active());
    EXPECT_EQ(Trades->FieldCount(), 19);
    ASSERT_NE(Trades->FindField(QStringLiteral("RECORDID")), nullptr);
    EXPECT_EQ(Trades->FindField(QStringLiteral("recordid"))->type, TSWFieldType::Integer);
    EXPECT_EQ(Trades->FindField(QStringLiteral("rateCash"))->type, TSWFieldType::Real);
    EXPECT_EQ(Trades->FindField(QStringLiteral("rateTime"))->type, TSWFieldType::Text);
    EXPECT_EQ(Trades->FindField(QStringLiteral("nothing")), nullptr);
    // An open set without rows is at its end at once, so a loop on Eof does not run at all.
    EXPECT_TRUE(Trades->Eof());
    // Failure is -1, which keeps it apart from a select that finds no rows and gives 0. The failed
    // open also leaves the set closed, although it was open before.
    EXPECT_EQ(BuildDS(Trades.get(), QStringLiteral("select * from nope")), -1);
    EXPECT_FALSE(Trades->Active());
    EXPECT_FALSE(Trades->LastError().isEmpty());
}

// Narrow and wide sets find fields alike: the first exact name, else the first without case.
TEST(DataSetFields, NamesResolveAlikeInNarrowAndWideSets) {
    for (const int width : {3, 40}) {
        SCOPED_TRACE(width);
        std::vector<TSWFieldDef> fields;
        // Puts f0 onwards in front, so the three name columns land at width, width + 1 and width +
        // 2 in both runs.
        for (int i = 0; i < width; ++i)
            fields.push_back({QStringLiteral("f%1").arg(i), TSWFieldType::Integer, {}});
        // The spellings are chosen for the order of preference: name must skip this column for the
        // exact match behind it, while NAME equals none and takes this one as the first match
        // without case. Of the two identical columns the earlier wins.
        fields.push_back({QStringLiteral("Name"), TSWFieldType::Text, {}});
        fields.push_back({QStringLiteral("name"), TSWFieldType::Text, {}});
        fields.push_back({QStringLiteral("name"), TSWFieldType::Text, {}});
        // Opened from field definitions alone, so this test needs neither a connection nor the
        // fixture.
        TSWDataSet ds;
        ASSERT_TRUE(ds.OpenFields(fields));
        // The misses matter as much as the hits: f is only a prefix of a column, f02 must not be
        // taken for f0 or f2, and a null name finds nothing.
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
    // Writing a field moves a browsing set into Edit by itself; no separate call is needed. Cancel
    // then brings back the stored 5.
    ASSERT_TRUE(SetFieldValue(Trades.get(), QStringLiteral("rateCash"), 9.5));
    EXPECT_EQ(Trades->State(), TSWDataSetState::Edit);
    Trades->Cancel();
    EXPECT_DOUBLE_EQ(GetFieldValue(Trades.get(), QStringLiteral("rateCash")).toDouble(), 5);

    ASSERT_TRUE(Trades->Append());
    EXPECT_EQ(Trades->State(), TSWDataSetState::Insert);
    // The pending row already counts before it is posted, and Cancel takes it out again.
    EXPECT_EQ(Trades->RecordCount(), 2);
    Trades->Cancel();
    EXPECT_EQ(Trades->RecordCount(), 1);

    // Append posts a pending row; a value that does not convert changes nothing.
    ASSERT_TRUE(Trades->Append());
    // The pending row gets id 2 and then two refused writes. The next Append posts it and opens a
    // third row, which Cancel drops, leaving ids 1 and 2.
    SetFieldValue(Trades.get(), QStringLiteral("recordId"), 2);
    EXPECT_FALSE(SetFieldValue(Trades.get(), QStringLiteral("userId"), QStringLiteral("abc")));
    EXPECT_FALSE(SetFieldValue(Trades.get(), QStringLiteral("nosuch"), 1));
    ASSERT_TRUE(Trades->Append());
    EXPECT_EQ(Trades->RecordCount(), 3);
    Trades->Cancel();
    EXPECT_EQ(Ids(Trades.get()), (std::vector<int64_t>{1, 2}));
    // The refused text left the cell NULL rather than 0.
    EXPECT_TRUE(Trades->IsNullAt(1, Trades->FieldIndex(QStringLiteral("userId"))));

    // The helpers accept a closed set and a null pointer and answer with false or an invalid
    // QVariant, so callers need no check of their own.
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
    // The second condition ends the loop should Eof fail to come, so a broken cursor fails the
    // count below instead of hanging the run.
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
    // Next is called only when nothing was deleted, because Delete already makes the following row
    // current. After deleting 2 the cursor is on 3; another Next would pass over it unchecked.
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
    // No row follows the last one, so deleting it puts the set at its end, with rows 1 and 3 left.
    Trades->Last();
    ASSERT_TRUE(Trades->Delete());
    EXPECT_TRUE(Trades->Eof());
    EXPECT_EQ(Trades->RecordCount(), 2);
}

TEST_F(DataSet, LocateFollowsEditsAndDeletes) {
    for (int i = 1; i <= 50; ++i)
        AddTrade(i, 100 + i % 5, QStringLiteral("2012.01.01"), i);
    // Locate moves the cursor, Find only reports a position. The edit below shows it: after Find
    // has answered 1, the write still goes to row 29.
    ASSERT_TRUE(Trades->Locate(QStringLiteral("recordid"), 30));
    EXPECT_EQ(Trades->RecNo(), 29);
    EXPECT_EQ(Trades->Find(QStringLiteral("userId"), 102), 1); // first of many
    // After the post the old key must be gone and the new one found in the same place, so the
    // lookup has to follow changed values.
    ASSERT_TRUE(SetFieldValue(Trades.get(), QStringLiteral("recordId"), 3000));
    Trades->Post();
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 30), -1);
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 3000), 29);
    ASSERT_TRUE(Trades->Locate(QStringLiteral("recordId"), 1));
    // Every later row moves up by one, so 3000 goes from position 29 to 28.
    Trades->Delete();
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 1), -1);
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 3000), 28);
    // The value is converted to the column's type: the text 2 finds the integer 2, now in front,
    // and the whole number 7 finds a real one. Row 7 is at position 5 because row 1 is gone.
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
    // Left unposted on purpose: the lookup must not keep 555 after the cancel, nor lose 5.
    SetFieldValue(Trades.get(), QStringLiteral("recordId"), 555);
    Trades->Cancel();
    EXPECT_GE(Trades->Find(QStringLiteral("recordId"), 5), 0);
    EXPECT_EQ(Trades->Find(QStringLiteral("recordId"), 555), -1);
}

TEST_F(DataSet, FiltersParseOnceAndCompareByType) {
    // The rows sit on the edges the filters test: a minute before the new year, its first minute,
    // 100 beside 100.01, and a date equal to the upper bound, which the strict comparison leaves
    // out.
    AddTrade(1, 1, QStringLiteral("2011.12.31 23:59"), 100, QStringLiteral("Red Shoe"), 7);
    AddTrade(2, 1, QStringLiteral("2012.01.01 00:00"), 100.01, QStringLiteral("it's blue"), 7);
    AddTrade(3, 2, QStringLiteral("2012.02.27 10:00"), 9, QStringLiteral("shoe box"), 7);
    AddTrade(4, 3, QStringLiteral("2012.02.28"), 50, QStringLiteral("50%off"), 8);
    Trades->Locate(QStringLiteral("recordId"), 3);
    SetFieldValue(Trades.get(), QStringLiteral("online"), 1);
    Trades->Post();
    // Dates are compared as text, so 2012.01.01 00:00 counts as not less than the shorter
    // 2012.01.01. In a pattern, % stands for any run and _ for one character, and a doubled quote
    // means a single one. A quoted number is accepted for an integer column, and a blank filter
    // shows all rows.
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
        // Filtering is turned off first so that the new text is set on the full set; turning it on
        // again applies it.
        ASSERT_TRUE(Trades->SetFiltered(false));
        ASSERT_TRUE(Trades->SetFilter(QString::fromUtf8(c.filter))) << c.filter;
        ASSERT_TRUE(Trades->SetFiltered(true)) << c.filter;
        EXPECT_EQ(Ids(Trades.get()), c.ids) << c.filter;
        // RecordCount must agree with the walk, as it counts the visible rows while a filter is
        // on.
        EXPECT_EQ(Trades->RecordCount(), static_cast<int>(c.ids.size()));
    }
    Trades->SetFiltered(false);
    EXPECT_EQ(Trades->RecordCount(), 4);
}

// The filter narrows whole columns at once: deleted rows and NULL cells stay out, the
// order stays the insertion order, and several terms narrow one after the other.
TEST_F(DataSet, FilteredRowsSkipDeletedRowsAndNullCells) {
    // Odd ids get 0 and even ones ten times their id, while the user is the id modulo 3. So 2, 6
    // and 8 have a rate other than zero, and of these the user test removes 6.
    for (int i = 1; i <= 8; ++i)
        AddTrade(i, i % 3, QStringLiteral("2012.01.0%1").arg(i), i % 2 ? 0 : 10.0 * i);
    Trades->Locate(QStringLiteral("recordId"), 5);
    // A NULL rate meets neither >= 0 nor <= 0, so row 5 must be missing from both results instead
    // of passing for a zero.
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
        // Each case ends with the full list, which shows that narrowing hides rows without losing
        // them and that the deleted row 4 does not return.
        ASSERT_TRUE(Trades->SetFiltered(false));
        EXPECT_EQ(Ids(Trades.get()), (std::vector<int64_t>{1, 2, 3, 5, 6, 7, 8}));
    }
}

// Text terms read the stored text as it is: case folded beyond ASCII, Chinese matched whole,
// and ordered as the texts' UTF-16 orders them (a character beyond U+FFFF below U+FF01).
TEST_F(DataSet, TextFiltersFoldCaseAndOrderAsTheirTexts) {
    const char* titles[] = {"Éclair 甜点", "ÉCLAIR", "王小二", "小王", "😀 smile", "！bang"};
    // Record ids are the title's index plus one, so the expected lists can be read straight off
    // the array.
    for (int i = 0; i < 6; ++i)
        AddTrade(i + 1, 1, QStringLiteral("2012.01.01"), 1, QString::fromUtf8(titles[i]));
    // The emoji is stored in UTF-16 as a surrogate pair starting with D83D, which is below FF01,
    // so it sorts before the full-width mark; by code point or UTF-8 bytes it would come after. A
    // pattern without % must match the whole title, which is why only the second title equals
    // éclair.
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
    // A valid filter is in place first, so that each refusal can be seen to leave it alone. This
    // needs the whole text to be parsed before the old terms are replaced.
    ASSERT_TRUE(Trades->SetFilter(QStringLiteral("userId=1")));
    // Covers a missing value, an unknown field, the unsupported or, a missing operator, an open
    // quote, text for an integer column, a pattern that is no text, a trailing and, and a missing
    // field.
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
        // Users are numbered from 0 in the order they are appended, so a row position and its
        // userId are the same until the filter is on.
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
    // The write alone does not take the row out of view; Post does. Users 5 and 7 then remain, and
    // the cursor lands on 5, so a caller must not expect the edited row to be current after
    // posting.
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
    // The counter is cleared after this move because the move itself may signal; only what the
    // walk causes should be counted.
    Trades->MoveTo(41);
    moves = 0;
    const TSWBookmark mark = Trades->GetBookmark();
    Trades->DisableControls();
    const int online = Trades->FieldIndex(QStringLiteral("online"));
    // Without the switched-off controls this walk would announce its moves and posts one by one
    // for a hundred rows; now they are gathered until EnableControls.
    for (Trades->First(); !Trades->Eof(); Trades->Next()) {
        Trades->SetValue(online, 1);
        Trades->Post();
    }
    // The return has to come before the controls are switched on. The position is then the same as
    // at the start, and no move is reported.
    EXPECT_TRUE(Trades->GotoBookmark(mark));
    Trades->EnableControls();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changes, 1); // one signal for the whole walk
    EXPECT_EQ(moves, 0);   // back where it was
    EXPECT_EQ(Trades->RecNo(), 41);

    // Calls nest: two disables need two enables, and the first enable must stay silent. The row
    // added in between is then reported as one reset, not as an insertion.
    Trades->DisableControls();
    Trades->DisableControls();
    AddTrade(101, 1, QString(), 1);
    Trades->EnableControls();
    EXPECT_EQ(resets, 0);
    Trades->EnableControls();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(inserts, 0);

    Trades->Locate(QStringLiteral("recordId"), 7);
    // A bookmark belongs to its row, not to a position: it dies with a deleted row, while the mark
    // further down survives the shift. Reopening the set makes all earlier marks invalid, even
    // though the set object is the same.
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
    // Buyers 10 and 20 are added, and the trades alternate between them: odd ids belong to 10,
    // even ids to 20.
    AddBuyersAndTrades(cust.get(), detail.get(), 6);
    // The master's current row is the last appended (20).
    EXPECT_EQ(Ids(detail.get()), (std::vector<int64_t>{2, 4, 6}));
    cust->First();
    EXPECT_EQ(Ids(detail.get()), (std::vector<int64_t>{1, 3, 5}));
    // Following the master starts the detail again at its first visible row.
    EXPECT_EQ(detail->RecNo(), 0);
    // Moves while the master's controls are off are followed once, at the end.
    int resets = 0;
    QObject::connect(detail.get(), &TSWDataSet::Reset, [&] { ++resets; });
    cust->DisableControls();
    // The master goes to 20, back to 10 and to 20 again. Followed step by step this would rebuild
    // the detail three times; only the final row matters.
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
    // The target was empty, so 3 shows that the trades hidden by the link were not copied. The
    // source's cursor is left at its end.
    EXPECT_EQ(CloneRecordSet(detail.get(), all.get()), 3);
    EXPECT_TRUE(detail->Eof());
    // Passing no master removes the link and all six trades show again.
    detail->SetMaster(nullptr, QString(), QString());
    EXPECT_EQ(detail->RecordCount(), 6);
    // Reopened after the master moved, the detail still follows the master's current row.
    ASSERT_TRUE(detail->SetMaster(cust.get(), QStringLiteral("userId"), QStringLiteral("userId")));
    cust->First();
    ASSERT_EQ(BuildDS(detail.get(), TradeTemplate), 0);
    for (int r : {8, 9}) {
        detail->Append();
        detail->SetValue(QStringLiteral("recordId"), r);
        // Trade 8 goes to buyer 10, the master's current row, and trade 9 to buyer 20, so 9 drops
        // out of view after its post. The link must therefore outlast the reopening.
        detail->SetValue(QStringLiteral("userId"), r == 8 ? 10 : 20);
        detail->Post();
    }
    EXPECT_EQ(Ids(detail.get()), (std::vector<int64_t>{8}));
    // Destroying the master first must leave no dangling link; the detail falls back to showing
    // both its rows.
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
    AddBuyersAndTrades(cust.get(), detail.get(), 4);
    cust->First();
    cust->SetAppendsAsInsertion(true);
    int resets = 0;
    QObject::connect(detail.get(), &TSWDataSet::Reset, [&] { ++resets; });
    cust->DisableControls();
    // Buyer 30 has no trades, so a detail that followed this row would become empty.
    cust->Append();
    cust->SetValue(QStringLiteral("userId"), 30);
    cust->Post();
    // Back on the first row before the controls return: neither the row nor its key differs from
    // before, so there is nothing to follow.
    cust->First();
    cust->EnableControls();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(Ids(detail.get()), (std::vector<int64_t>{1, 3}));
    cust->DisableControls();
    cust->Next();
    cust->First();
    // The cursor returns to the same row, yet its key changes from 10 to 20. Comparing the row
    // alone would miss this; the key value has to be compared too.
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
    // Without a format the number is shown as short as it goes; with one, the text after the
    // digits is kept as written and the value is rounded, 1234.567 to 1234.57 and then 1,234.6.
    EXPECT_EQ(Trades->DisplayText(0, cash), QStringLiteral("12.5"));
    ASSERT_TRUE(Trades->SetDisplayFormat(QStringLiteral("ratecash"), QStringLiteral("0.00元")));
    EXPECT_EQ(Trades->DisplayText(0, cash), QStringLiteral("12.50元"));
    EXPECT_EQ(Trades->DisplayText(1, cash), QStringLiteral("1234.57元"));
    Trades->SetDisplayFormat(QStringLiteral("rateCash"), QStringLiteral("#,##0.0"));
    EXPECT_EQ(Trades->DisplayText(1, cash), QStringLiteral("1,234.6"));
    // A number format is refused for a text column.
    EXPECT_FALSE(Trades->SetDisplayFormat(QStringLiteral("rateTime"), QStringLiteral("0.00")));

    std::vector<std::pair<int, int64_t>> seen;
    // The handler reads the cell from the set, so it must be called after the new value is stored.
    // The captured list has to outlive the handler, which stays attached to the column.
    ASSERT_TRUE(
        Trades->SetOnFieldChange(QStringLiteral("online"), [&](TSWDataSet& ds, int row, int col) {
            seen.emplace_back(row, ds.Int64At(row, col));
        }));
    const int online = Trades->FieldIndex(QStringLiteral("online"));
    Trades->SetValueAt(1, online, 1);
    Trades->SetValueAt(1, online, 1); // no change, no call
    // A change through the current row reaches the same handler as SetValueAt does, giving the
    // second entry for row 0.
    Trades->First();
    Trades->SetValue(online, 1);
    Trades->Post();
    EXPECT_EQ(seen, (std::vector<std::pair<int, int64_t>>{{1, 1}, {0, 1}}));
    // Handlers and formats stay with the columns when the set is reopened.
    BuildDS(Trades.get(), TradeTemplate);
    // The added row calls the handler once more, taking the list from two entries to three. The
    // column number found before the reopening still fits because the same template gives the same
    // columns.
    AddTrade(3, 1, QString(), 3);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(Trades->DisplayText(0, cash), QStringLiteral("3.0"));
}

TEST_F(DataSet, ReadsSelectsInBlocksWithTheTotalKnownAtOpen) {
    // One transaction around the inserts spares SQLite a commit for every row.
    ASSERT_TRUE(Db.StartTransaction());
    for (int i = 1; i <= 100; ++i)
        ASSERT_TRUE(Db.ExecuteCommand(
            QStringLiteral("insert into customer_trade(recordId,userId) values(?,?)"), {i, i}));
    ASSERT_TRUE(Db.CommitTransaction());
    auto ds = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    std::vector<int> fetched;
    std::vector<int> totals;
    // Records after each block how many rows are in memory and what total the set reports, so the
    // two can be compared.
    ds->SetAfterFetch([&](TSWDataSet& d) {
        fetched.push_back(d.FetchedCount());
        totals.push_back(d.RecordCount());
    });
    EXPECT_EQ(BuildDS(ds.get(), QStringLiteral("select * from customer_trade order by userId")),
              100);
    // Only the first 40 rows are in memory after opening, although the full 100 is already
    // returned and reported.
    EXPECT_EQ(fetched, (std::vector<int>{40}));
    EXPECT_EQ(ds->RecordCount(), 100);
    // Reaching the last row needs all blocks before it: 40, 80 and a short final one up to 100.
    // The total stays at 100 throughout.
    ds->Last();
    EXPECT_EQ(fetched, (std::vector<int>{40, 80, 100}));
    EXPECT_EQ(totals, (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(ds->AsInt64(QStringLiteral("recordId")), 100);
    // A walk reads the blocks as it goes.
    fetched.clear();
    BuildDS(ds.get(), QStringLiteral("select * from customer_trade"));
    int rows = 0;
    // The loop stops at 200 should Eof not come. Next has to fetch when it runs off the block in
    // memory, or the walk would end after 40 rows.
    for (ds->First(); !ds->Eof() && rows < 200; ds->Next())
        ++rows;
    EXPECT_EQ(rows, 100);
    EXPECT_EQ(fetched.size(), 3u);
    // An empty select reports its one (empty) block.
    fetched.clear();
    // The callback also fires for an empty result, so code waiting for the first block is not left
    // hanging.
    EXPECT_EQ(BuildDS(ds.get(), TradeTemplate), 0);
    EXPECT_EQ(fetched, (std::vector<int>{0}));
}

// The total known at open is the select's row count however the select ends.
TEST_F(DataSet, TotalAtOpenIsTheRowCountOfTheSelect) {
    TSWConnection* conn = Db.GetConnection();
    // The users become 1, 2, 0, 1, 2, 0, 1, so user 1 has three rows and user 2 has two. The title
    // itself reads like an order clause and must not be mistaken for one.
    for (int i = 1; i <= 7; ++i)
        ASSERT_TRUE(conn->Exec(QStringLiteral("insert into customer_trade(recordId, userId, "
                                              "auctionTitle) values(%1, %2, 'order by x')")
                                   .arg(i)
                                   .arg(i % 3)));
    const QString from = QStringLiteral("select * from customer_trade ");
    // A limit counts only as far as rows are left: of seven, limit 3 offset 5 leaves 2 and limit 5
    // offset 4 leaves 3. One inside a subselect cuts the inner select, and one in a comment has no
    // effect, so that case stays at 7.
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
        // Small blocks keep the longer results from being complete at open, so the total cannot
        // simply be the number of rows fetched.
        ds->SetFetchBlock(2);
        const QVariantList params = sql.contains(QLatin1Char('?'))
                                        ? QVariantList{QVariant::fromValue<qlonglong>(2)}
                                        : QVariantList{};
        ASSERT_TRUE(ds->Open(sql, params)) << sql.toStdString();
        EXPECT_EQ(ds->TotalCount(), c.rows) << sql.toStdString();
        // Reads the select to its end, so the total promised at open is checked against the rows
        // that really came.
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
    // Copies the source's current row into a new row of cust. Columns are paired by name, so those
    // the trades lack stay NULL instead of taking a neighbour's value.
    ASSERT_TRUE(CloneRecord(Trades.get(), cust.get()));
    EXPECT_EQ(GetFieldValue(cust.get(), QStringLiteral("userId")).toLongLong(), 10);
    EXPECT_FALSE(GetFieldValue(cust.get(), QStringLiteral("rateGoods")).isValid()); // not in src
    EXPECT_EQ(GetFieldValue(cust.get(), QStringLiteral("rateTime")).toString(),
              QStringLiteral("2012.01.01"));

    auto copy = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
    BuildDS(copy.get(), TradeTemplate);
    EXPECT_EQ(CloneRecordSet(Trades.get(), copy.get()), 2);
    // The copy walks the source with its own cursor and leaves it at the end, while the target is
    // put on its first row. A caller that needs the old source position has to save it.
    EXPECT_TRUE(Trades->Eof());
    EXPECT_EQ(copy->RecNo(), 0);
    EXPECT_EQ(GetFieldText(copy.get(), QStringLiteral("auctionTitle")), QStringLiteral("it's"));
    auto empty = CreateDS(Db.GetConnection(), true, QString());
    BuildDS(empty.get(), TradeTemplate);
    // The result is the target's row count, not the number of rows copied: the target already held
    // two. A closed source gives 0 instead, although those rows are still there.
    EXPECT_EQ(CloneRecordSet(empty.get(), copy.get()), 2); // nothing appended
    TSWDataSet closed;
    EXPECT_EQ(CloneRecordSet(&closed, copy.get()), 0);
    EXPECT_FALSE(CloneRecord(&closed, copy.get()));
}

TEST(DsHelpers, FormatSqlDateTime) {
    // Single-digit parts show the padding with zeros: month 2 becomes 02 and minute 5 becomes 05.
    // In the patterns mm is the month and nn the minutes.
    const QDateTime dt(QDate(2012, 2, 7), QTime(9, 5, 3));
    EXPECT_EQ(FormatSqlDateTime(dtSqlite, QStringLiteral("yyyy.mm.dd"), dt),
              QStringLiteral("'2012.02.07'"));
    EXPECT_EQ(FormatSqlDateTime(dtACS, QStringLiteral("yyyy-mm-dd hh:nn:ss"), dt),
              QStringLiteral("#2012-02-07 09:05:03#"));
    // The database kind chooses the delimiters, quotes or number signs; for this kind the result
    // is empty, so a caller must not paste it into SQL unchecked.
    EXPECT_EQ(FormatSqlDateTime(dtSYB, QStringLiteral("yyyy"), dt), QString());
    EXPECT_EQ(QuotedStr(QStringLiteral("a'b")), QStringLiteral("'a''b'"));
    // Without a connection no set is made, so the returned pointer has to be tested before use.
    EXPECT_FALSE(CreateDS(nullptr, true, QString()));
}
