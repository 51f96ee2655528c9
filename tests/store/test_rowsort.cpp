#include "store/datasetmodel.h"
#include "store/rowsort.h"
#include "store/swdataset.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <gtest/gtest.h>

namespace {

// One column of the given type holding the values (an invalid QVariant is NULL), plus "id"
// numbering the rows from 0 and the tick column.
void OpenColumn(TSWDataSet& ds, TSWFieldType type, const QVariantList& values) {
    ASSERT_TRUE(ds.OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                               {QStringLiteral("id"), TSWFieldType::Integer, {}},
                               {QStringLiteral("v"), type, {}}}));
    for (qsizetype i = 0; i < values.size(); ++i) {
        ds.Append();
        ds.SetValue(QStringLiteral("check"), 0);
        ds.SetValue(QStringLiteral("id"), static_cast<int>(i));
        ds.SetValue(QStringLiteral("v"), values.at(i));
        ds.Post();
    }
}

// The ids of the model's rows, top to bottom.
QList<int> Ids(const TSWDataSetModel& model) {
    QList<int> ids;
    for (int r = 0; r < model.rowCount(); ++r)
        ids << model.data(model.index(r, 1), TSWDataSetModel::RawValueRole).toInt();
    return ids;
}

struct TKindCase {
    const char* name;
    TSWFieldType type;
    QVariantList values;
    TSortKind kind;
    QList<int> ascending;  // ids
    QList<int> descending; // ids
};

} // namespace

TEST(RowSort, EachKindOfColumnSortsByItsMeaningStablyWithEmptyCellsFirst) {
    const QVariant null;
    const std::vector<TKindCase> cases = {
        // Numbers as numbers, ties in dataset order both ways, NULL first going up.
        {"integers",
         TSWFieldType::Integer,
         {10, 9, null, -3, 10, 100},
         TSortKind::Number,
         {2, 3, 1, 0, 4, 5},
         {5, 0, 4, 1, 3, 2}},
        {"reals",
         TSWFieldType::Real,
         {2.5, -0.5, 10.0, 2.5, 0.0},
         TSortKind::Number,
         {1, 4, 0, 3, 2},
         {2, 0, 3, 4, 1}},
        // Grades are numbers: 20 (a crown) above 3 (hearts) although "20" < "3" as text.
        {"grades",
         TSWFieldType::Integer,
         {3, 20, 0, 11},
         TSortKind::Number,
         {2, 0, 3, 1},
         {1, 3, 0, 2}},
        {"numbers kept as text",
         TSWFieldType::Text,
         {QStringLiteral("100"), QStringLiteral("9"), QString(), QStringLiteral("12.5")},
         TSortKind::Number,
         {2, 1, 3, 0},
         {0, 3, 1, 2}},
        // Dates as dates, whatever the separator and without leading zeros.
        {"dates",
         TSWFieldType::Text,
         {QStringLiteral("2012.10.01 08:00:00"), QStringLiteral("2012.9.30"),
          QStringLiteral("2011-12-31 23:59"), QStringLiteral("2012.10.01 07:59:59")},
         TSortKind::Date,
         {2, 1, 3, 0},
         {0, 3, 1, 2}},
        // Chinese by pinyin: a(阿) l(李) w(王) z(张), digits by value.
        {"pinyin",
         TSWFieldType::Text,
         {QStringLiteral("张三"), QStringLiteral("王五"), QStringLiteral("阿强"),
          QStringLiteral("李四"), QString(), QStringLiteral("李四")},
         TSortKind::Text,
         {4, 2, 3, 5, 1, 0},
         {0, 1, 3, 5, 2, 4}},
        {"digits in text",
         TSWFieldType::Text,
         {QStringLiteral("店铺10"), QStringLiteral("店铺9"), QStringLiteral("店铺100")},
         TSortKind::Text,
         {1, 0, 2},
         {2, 0, 1}},
    };
    for (const TKindCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSWDataSet ds;
        OpenColumn(ds, c.type, c.values);
        TSWDataSetModel model(&ds);
        model.sort(2, Qt::AscendingOrder);
        EXPECT_EQ(model.SortKindOf(2), c.kind);
        EXPECT_EQ(Ids(model), c.ascending);
        model.sort(2, Qt::DescendingOrder);
        EXPECT_EQ(Ids(model), c.descending);
        // The dataset itself keeps its order.
        EXPECT_EQ(ds.Int64At(0, 1), 0);
        EXPECT_EQ(ds.Int64At(1, 1), 1);
        model.sort(-1);
        QList<int> identity;
        for (int i = 0; i < c.values.size(); ++i)
            identity << i;
        EXPECT_EQ(Ids(model), identity);
        EXPECT_EQ(model.SortColumn(), -1);
    }
}

TEST(RowSort, DateKeysReadTheMarketplaceForms) {
    const std::vector<std::pair<QString, std::optional<int64_t>>> cases = {
        {QStringLiteral("2012.02.27"), 20120227000000},
        {QStringLiteral("2012.02.27 10:11:12"), 20120227101112},
        {QStringLiteral("2012-2-7 9:05"), 20120207090500},
        {QStringLiteral(" 2012/02/27 "), 20120227000000},
        {QStringLiteral("2012.13.01"), std::nullopt},
        {QStringLiteral("2012.02-27"), std::nullopt},
        {QStringLiteral("12.02.27"), std::nullopt},
        {QStringLiteral("2012.02.27 later"), std::nullopt},
        {QStringLiteral("买家2012"), std::nullopt},
    };
    for (const auto& [text, key] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(TSortKeys::DateKey(text), key);
    }
}

TEST(RowSort, ASortedModelFollowsInsertsRemovalsChangesAndResets) {
    TSWDataSet ds;
    OpenColumn(ds, TSWFieldType::Integer, {50, 10, 30});
    TSWDataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.sort(2, Qt::AscendingOrder);
    ASSERT_EQ(Ids(model), (QList<int>{1, 2, 0}));
    EXPECT_EQ(model.DataRow(0), 1);
    EXPECT_EQ(model.ModelRow(0), 2);

    // The cursor is reported in model rows, and a model row moves the cursor to its row.
    ASSERT_TRUE(model.SetCurrentRow(0));
    EXPECT_EQ(ds.AsInt64(QStringLiteral("id")), 1);
    ds.MoveTo(0);
    EXPECT_EQ(model.CurrentRow(), 2);
    const QPersistentModelIndex held = model.index(2, 1); // id 0 (value 50)

    // A row appended field by field lands where its value belongs.
    ds.Append();
    ds.SetValue(QStringLiteral("id"), 3);
    ds.SetValue(QStringLiteral("v"), 20);
    ds.Post();
    EXPECT_EQ(Ids(model), (QList<int>{1, 3, 2, 0}));
    // A changed value moves its row; the others stay in order.
    ds.SetValueAt(ds.Find(QStringLiteral("id"), 1), 2, 40);
    EXPECT_EQ(Ids(model), (QList<int>{3, 2, 1, 0}));
    EXPECT_EQ(held.row(), 3);
    // A tick is no sort key: nothing moves.
    ds.SetValueAt(ds.Find(QStringLiteral("id"), 2), 0, 1);
    EXPECT_EQ(Ids(model), (QList<int>{3, 2, 1, 0}));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole), QVariant(Qt::Checked));
    // Removing a row keeps the rest in order, with the dataset rows behind it renumbered.
    ds.MoveTo(ds.Find(QStringLiteral("id"), 3));
    ds.Delete();
    EXPECT_EQ(Ids(model), (QList<int>{2, 1, 0}));
    for (int m = 0; m < model.rowCount(); ++m)
        EXPECT_EQ(model.ModelRow(model.DataRow(m)), m);
    // A block of rows at once (a copy, a block read) is placed in one go.
    TSWDataSet block;
    QVariantList values;
    for (int i = 0; i < 30; ++i)
        values << (i * 13) % 60;
    OpenColumn(block, TSWFieldType::Integer, values);
    ASSERT_EQ(ds.AppendRowsOf(block), 30);
    ASSERT_EQ(model.rowCount(), 33);
    for (int m = 1; m < 33; ++m)
        EXPECT_LE(model.data(model.index(m - 1, 2), TSWDataSetModel::RawValueRole).toInt(),
                  model.data(model.index(m, 2), TSWDataSetModel::RawValueRole).toInt());
    EXPECT_EQ(held.row(), model.ModelRow(ds.Find(QStringLiteral("id"), 0)));

    // A load with the controls off (one reset) is sorted the same way.
    ds.DisableControls();
    ds.EmptyDataSet();
    for (int i = 0; i < 40; ++i) {
        ds.Append();
        ds.SetValue(QStringLiteral("id"), i);
        ds.SetValue(QStringLiteral("v"), (i * 7) % 40);
        ds.Post();
    }
    ds.EnableControls();
    ASSERT_EQ(model.rowCount(), 40);
    for (int m = 1; m < 40; ++m)
        EXPECT_LE(model.data(model.index(m - 1, 2), TSWDataSetModel::RawValueRole).toInt(),
                  model.data(model.index(m, 2), TSWDataSetModel::RawValueRole).toInt());
    // Many values changed at once re-sort the whole list.
    ds.DisableControls();
    for (int r = 0; r < 40; ++r)
        ds.SetValueAt(r, 2, 100 - r);
    ds.EnableControls();
    EXPECT_EQ(model.data(model.index(0, 1), TSWDataSetModel::RawValueRole).toInt(), 39);
    // A filter narrows the rows and keeps the order.
    ASSERT_TRUE(ds.SetFilter(QStringLiteral("v>=90")));
    ASSERT_TRUE(ds.SetFiltered(true));
    ASSERT_EQ(model.rowCount(), 11);
    EXPECT_EQ(model.data(model.index(0, 2), TSWDataSetModel::RawValueRole).toInt(), 90);
    EXPECT_EQ(model.data(model.index(10, 2), TSWDataSetModel::RawValueRole).toInt(), 100);
}

TEST(RowSort, TheChosenOrderOutlivesANewDatasetAndAForcedKind) {
    TSWDataSet first, second;
    OpenColumn(first, TSWFieldType::Integer, {2, 1});
    OpenColumn(second, TSWFieldType::Integer, {5, 3, 4});
    TSWDataSetModel model(&first);
    model.sort(2, Qt::DescendingOrder);
    model.SetDataSet(&second);
    EXPECT_EQ(Ids(model), (QList<int>{0, 2, 1}));
    EXPECT_EQ(model.SortColumn(), 2);

    // Texts that read as numbers can still be ordered as text when a column says so.
    TSWDataSet codes;
    OpenColumn(codes, TSWFieldType::Text,
               {QStringLiteral("1.5"), QStringLiteral("1.10"), QStringLiteral("2")});
    TSWDataSetModel model2(&codes);
    model2.sort(2);
    EXPECT_EQ(model2.SortKindOf(2), TSortKind::Number);
    EXPECT_EQ(Ids(model2), (QList<int>{1, 0, 2}));
    model2.SetSortKind(QStringLiteral("V"), TSortKind::Text);
    EXPECT_EQ(model2.SortKindOf(2), TSortKind::Text);
    EXPECT_EQ(Ids(model2), (QList<int>{0, 1, 2}));
}
