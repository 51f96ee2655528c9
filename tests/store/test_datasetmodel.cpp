/*
 * Checks that a table model shows a dataset's rows and turns the dataset's changes into the right
 * Qt model signals. The tests write to the dataset, then read the model and count signals on
 * spies, mostly around a DisableControls and EnableControls pair, where the changes in between
 * must arrive together. Rows appended in that span come as insertions once SetAppendsAsInsertion
 * is on, but as one reset if a row was also deleted. The first three tests fill sets in memory
 * through the same small helpers; the last reads SQLite in blocks.
 */
#include "store/datasetmodel.h"
#include "store/dshelpers.h"
#include "store/swdataset.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The order matters: a model without SetColumns shows the fields in this order, and the append
// test sorts by number on columns 1 and 2, meaning userId and taobaoID.
std::vector<TSWFieldDef> ShopFields() {
    return {{QStringLiteral("check"), TSWFieldType::Integer, {}},
            {QStringLiteral("userId"), TSWFieldType::Integer, {}},
            {QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
            {QStringLiteral("rateCash"), TSWFieldType::Real, QStringLiteral("0.00元")}};
}

// The cells follow from the id, so tests can predict them: id 2 gives nick2 and 3.0. Appending
// moves the current row, so a caller that needs its old position must move back afterwards.
void Add(TSWDataSet& ds, int id) {
    ds.Append();
    ds.SetValue(QStringLiteral("check"), 0);
    ds.SetValue(QStringLiteral("userId"), id);
    ds.SetValue(QStringLiteral("taobaoID"), QStringLiteral("nick%1").arg(id));
    ds.SetValue(QStringLiteral("rateCash"), id * 1.5);
    ds.Post();
}

} // namespace

TEST(DataSetModel, ShowsTheDatasetAndFollowsItsChanges) {
    TSWDataSet ds;
    ASSERT_TRUE(ds.OpenFields(ShopFields()));
    TSWDataSetModel model(&ds);
    // The tester checks the model's contract as signals arrive and aborts on a breach, so it is
    // attached before the first row is added.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Field names match whatever their case, and a name the dataset lacks is dropped, so four
    // names give three columns. The titles go by position and may be fewer than the names.
    model.SetColumns({QStringLiteral("check"), QStringLiteral("TAOBAOID"),
                      QStringLiteral("rateCash"), QStringLiteral("missing")},
                     {QString(), QStringLiteral("旺旺"), QStringLiteral("金额")});
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("旺旺"));
    for (int i = 1; i <= 5; ++i)
        Add(ds, i);
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("nick2"));
    // Row 1 holds id 2, so the cell is 2 * 1.5 = 3.0, shown through the field's display format.
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("3.00元"));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole), QVariant(Qt::Unchecked));
    // The check column shows a state but takes no input here: the flags and setData must both
    // refuse.
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ds.SetValueAt(2, ds.FieldIndex(QStringLiteral("check")), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(model.data(model.index(2, 0), Qt::CheckStateRole), QVariant(Qt::Checked));

    QSignalSpy current(&model, &TSWDataSetModel::CurrentRowChanged);
    ASSERT_TRUE(model.SetCurrentRow(3));
    EXPECT_EQ(ds.AsInt64(QStringLiteral("userId")), 4);
    EXPECT_EQ(current.count(), 1);
    ds.Delete();
    EXPECT_EQ(model.rowCount(), 4);
    // Ids 1, 2, 3 and 5 are left. Deleting the last one must bring the current row back to the new
    // last row, 2.
    ds.Last();
    ds.Delete();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.CurrentRow(), 2);

    // A long loop with controls off reaches the view as one reset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    ds.DisableControls();
    for (int i = 10; i < 200; ++i)
        Add(ds, i);
    ds.First();
    ds.Delete();
    // Until controls are back on, the model keeps answering with the old three rows. Afterwards it
    // has 3 + 190 - 1 = 192.
    EXPECT_EQ(model.rowCount(), 3);
    ds.EnableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model.rowCount(), 192);

    // Only id 3 matches, through the check written at row 2 above.
    ASSERT_TRUE(ds.SetFilter(QStringLiteral("check=1")));
    ASSERT_TRUE(ds.SetFiltered(true));
    EXPECT_EQ(model.rowCount(), 1);
    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

namespace {

struct TAppendCase {
    const char* name;
    int sortColumn; // model column, -1 unsorted
    Qt::SortOrder order;
};

// The user id shown on each model row.
std::vector<int64_t> ShownIds(const TSWDataSetModel& model) {
    std::vector<int64_t> ids;
    const int col = model.ColumnOfField(QStringLiteral("userId"));
    for (int r = 0; r < model.rowCount(); ++r)
        ids.push_back(model.data(model.index(r, col), TSWDataSetModel::RawValueRole).toLongLong());
    return ids;
}

} // namespace

TEST(DataSetModel, AppendsWhileControlsAreOffArriveAsOneInsertionInOrder) {
    const TAppendCase cases[] = {{"unsorted", -1, Qt::AscendingOrder},
                                 {"by nickname", 2, Qt::AscendingOrder},
                                 {"by id going down", 1, Qt::DescendingOrder}};
    for (const TAppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSWDataSet ds;
        ASSERT_TRUE(ds.OpenFields(ShopFields()));
        ds.SetAppendsAsInsertion(true);
        for (int id : {50, 10, 30, 20, 40})
            Add(ds, id);
        TSWDataSetModel model(&ds);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        if (c.sortColumn >= 0)
            model.sort(c.sortColumn, c.order);
        // SetCurrentRow takes a model row, so the dataset's row 2 is translated through the sort
        // first.
        ASSERT_TRUE(model.SetCurrentRow(model.ModelRow(2))); // id 30
        // A persistent index moves along with insertions but is invalidated by a reset, so it also
        // proves that the rows were really inserted.
        const QPersistentModelIndex selected = model.index(model.ModelRow(2), 2);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy moved(&model, &TSWDataSetModel::CurrentRowChanged);

        // A page of 24 rows (a block) and then a few, the current row kept by the caller.
        ds.DisableControls();
        // The ids run 3, 5 up to 49, so in a sorted model they fall between the old rows and not
        // just after them.
        for (int id = 1; id <= 24; ++id)
            Add(ds, id * 2 + 1);
        // A write to an old row amid the appends must still be reported as dataChanged and must
        // not turn the batch into a reset.
        ASSERT_TRUE(ds.SetValueAt(1, ds.FieldIndex(QStringLiteral("check")), 1));
        ds.MoveTo(2);
        ds.EnableControls();
        ds.DisableControls();
        for (int id : {25, 35, 45})
            Add(ds, id);
        ds.MoveTo(2);
        ds.EnableControls();

        EXPECT_EQ(resets.count(), 0);
        EXPECT_GE(inserted.count(), 2); // a sorted model may place a few rows one by one
        EXPECT_EQ(moved.count(), 0);
        ASSERT_GE(changed.count(), 1);
        ASSERT_EQ(model.rowCount(), 32);
        std::vector<int64_t> want;
        for (int r = 0; r < ds.LoadedCount(); ++r)
            want.push_back(ds.Int64At(r, ds.FieldIndex(QStringLiteral("userId"))));
        if (c.sortColumn == 2)
            std::stable_sort(want.begin(), want.end(), [](int64_t a, int64_t b) {
                // The expected order uses the model's own collator on the nicknames, because text
                // order need not be number order: nick11 may come before nick3.
                return TSortKeys::Collator().compare(QStringLiteral("nick%1").arg(a),
                                                     QStringLiteral("nick%1").arg(b)) < 0;
            });
        else if (c.sortColumn == 1)
            std::sort(want.begin(), want.end(), std::greater<>());
        EXPECT_EQ(ShownIds(model), want);
        // The selection and the current row stay on the same buyer.
        ASSERT_TRUE(selected.isValid());
        // Going down by id, 14 rows now stand above id 30, so the selection has moved from model
        // row 2 to 14 while its data row is still 2.
        EXPECT_EQ(model.DataRow(selected.row()), 2);
        EXPECT_EQ(model.DataRow(model.CurrentRow()), 2);
        EXPECT_EQ(model.data(model.index(model.ModelRow(1), 0), Qt::CheckStateRole),
                  QVariant(Qt::Checked));

        // A row that went away meanwhile still makes it one reset.
        ds.DisableControls();
        // The count is the same before and after, 32 + 1 - 1, so only the reset tells the view
        // that its rows differ.
        Add(ds, 99);
        ds.First();
        ds.Delete();
        ds.EnableControls();
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(model.rowCount(), 32);
    }
}

TEST(DataSetModel, AppendsToADetailNotShowingThemChangeNothing) {
    TSWDataSet master, detail;
    ASSERT_TRUE(master.OpenFields(ShopFields()));
    ASSERT_TRUE(detail.OpenFields(ShopFields()));
    detail.SetAppendsAsInsertion(true);
    Add(master, 7);
    ASSERT_TRUE(detail.SetMaster(&master, QStringLiteral("userId"), QStringLiteral("userId")));
    Add(detail, 7);
    TSWDataSetModel model(&detail);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    detail.DisableControls();
    // Only the 7 matches the master's row, so four appends reach the view as one insertion of one
    // row.
    for (int id : {8, 9, 7, 8})
        Add(detail, id);
    detail.EnableControls();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    detail.DisableControls();
    // Nothing appended here is visible, so not even an empty insertion may be signalled; the spy
    // stays at 1.
    Add(detail, 9);
    detail.EnableControls();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
}

#include "storefixture.h"

using ModelOnDb = StoreFixture;

TEST_F(ModelOnDb, BlockReadingReachesTheViewRowByBlock) {
    OpenAccountDb();
    ASSERT_TRUE(Db.StartTransaction());
    for (int i = 1; i <= 95; ++i)
        ASSERT_TRUE(
            Db.ExecuteCommand(QStringLiteral("insert into shop_base(userId,taobaoID) values(?,?)"),
                              {i, QStringLiteral("n%1").arg(i)}));
    ASSERT_TRUE(Db.CommitTransaction());
    auto ds = TSWSystem::CreateDS(Db.GetConnection(), true, QStringLiteral("userId"));
    TSWDataSetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The result is the full count of the select, while the model has only the first block of 40
    // rows until Last reads the rest.
    ASSERT_EQ(TSWSystem::BuildDS(ds.get(), QStringLiteral("select * from shop_base")), 95);
    EXPECT_EQ(model.rowCount(), 40);
    ds->Last();
    EXPECT_EQ(model.rowCount(), 95);
    EXPECT_EQ(model.data(model.index(94, model.ColumnOfField(QStringLiteral("taobaoID")))),
              QVariant(QStringLiteral("n95")));
    // Statements that cannot be counted are read whole.
    EXPECT_EQ(TSWSystem::BuildDS(ds.get(), QStringLiteral("pragma table_info(shop_base)")), 17);
    EXPECT_EQ(model.rowCount(), 17);
}
