// The dataset's cells as stored: rows taken, copied and appended whole or by column, text
// and integer cells through writes and copies.
#include "datasetfixture.h"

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
