/*
 * Checks that a table model shows a dataset's rows and stays in step while the dataset is edited,
 * filtered, closed or read in blocks. Changes are made on the dataset and read back through the
 * model, with signal spies counting the notifications in between. The item model tester runs in
 * Fatal mode, so an inconsistent insert, removal or reset aborts the run even where no expectation
 * looks at it. Steps build on each other: row counts, cursor and the ticked row carry over from
 * one block to the next.
 */
#include "store/datasetmodel.h"
#include "store/dshelpers.h"
#include "store/swdataset.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The third member of rateCash is a display format: it is what turns a stored 3.0 into 3.00元 in
// the view.
std::vector<TSWFieldDef> ShopFields() {
    return {{QStringLiteral("check"), TSWFieldType::Integer, {}},
            {QStringLiteral("userId"), TSWFieldType::Integer, {}},
            {QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
            {QStringLiteral("rateCash"), TSWFieldType::Real, QStringLiteral("0.00元")}};
}

// Cells follow from the id, so expected values can be worked out: id 2 gives nick2 and 2 * 1.5 =
// 3.0. The tick starts at 0.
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
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Field names match in any case and a name the dataset lacks is dropped, so these four names
    // give three columns.
    model.SetColumns({QStringLiteral("check"), QStringLiteral("TAOBAOID"),
                      QStringLiteral("rateCash"), QStringLiteral("missing")},
                     {QString(), QStringLiteral("旺旺"), QStringLiteral("金额")});
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("旺旺"));
    for (int i = 1; i <= 5; ++i)
        Add(ds, i);
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("nick2"));
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("3.00元"));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole), QVariant(Qt::Unchecked));
    // The view shows the tick but cannot change it; ticks are set through the dataset, as below.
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
    // Ids 1, 2, 3 and 5 remain. Deleting the last of them then pulls the cursor back to row 2,
    // which is id 3, the ticked row.
    ds.Delete();
    EXPECT_EQ(model.rowCount(), 4);
    ds.Last();
    ds.Delete();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.CurrentRow(), 2);

    // A long loop with controls off reaches the view as one reset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    ds.DisableControls();
    // 190 rows join the 3 present and the first is deleted, hence 192 once the controls are on
    // again.
    for (int i = 10; i < 200; ++i)
        Add(ds, i);
    ds.First();
    ds.Delete();
    EXPECT_EQ(model.rowCount(), 3);
    ds.EnableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model.rowCount(), 192);

    // Id 3 still carries the tick set earlier and Add writes 0, so one row passes.
    ASSERT_TRUE(ds.SetFilter(QStringLiteral("check=1")));
    ASSERT_TRUE(ds.SetFiltered(true));
    EXPECT_EQ(model.rowCount(), 1);
    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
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
    // The model is attached while the dataset is still empty, so the columns and rows of the load
    // have to reach it through notifications.
    TSWDataSetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The result is the full count of 95, although just the first block of 40 rows has been read.
    // Last() has to fetch the rest before it can stand on the final row.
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
