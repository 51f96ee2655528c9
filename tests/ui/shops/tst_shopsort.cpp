// The saved-peer grid sorted by a title: ticks by mouse and by Space reach the peer shown
// on the row, not the peer at that place in the listing.
#include "shopuitest.h"
#include "store/datasetmodel.h"
#include "store/swdataset.h"
#include "ui/dbgrideh.h"
#include "ui/shops/shopmanage.h"
#include "ui/smimgbtn.h"

#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <memory>

class TstShopSort : public QObject {
    Q_OBJECT
    TShopUiSession env;
    // Created only after the database has been started and filled, and released in cleanupTestCase
    // while env still exists.
    std::unique_ptr<TFamShopManage> frame;

    // Finds the record by userId, so the answer does not depend on how the grid is sorted at the
    // moment.
    int TickOf(int64_t userId) {
        TSWDataSet* ds = frame->Model()->ShopData();
        return int(ds->Int64At(ds->Find(QStringLiteral("userId"), qint64(userId)),
                               ds->FieldIndex(QStringLiteral("check"))));
    }
    // DataRow turns a row as displayed into a record number of the dataset; reading the dataset at
    // gridRow directly would ignore the sort.
    int64_t UserAt(int gridRow) {
        TSWDataSet* ds = frame->Model()->ShopData();
        return ds->Int64At(frame->DBGridEh->DataRow(gridRow),
                           ds->FieldIndex(QStringLiteral("userId")));
    }
    // The 10 pixels keep the click off the section's left edge, where a header takes a press as
    // the start of a resize.
    void ClickTitle(int section) {
        QHeaderView* h = frame->DBGridEh->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(section) + 10, h->height() / 2));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(env.Start());
        TShopManageObj model(env.Db());
        for (int i = 1; i <= 6; ++i)
            QVERIFY(model.DoAddShop(SavedShop(i, 0), false));
        frame = std::make_unique<TFamShopManage>(env.Db());
        frame->resize(1000, 600);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        QTest::mouseClick(frame->ClassButton(-1), Qt::LeftButton);
        QCOMPARE(frame->Model()->ShopData()->RecordCount(), 6);
    }
    void cleanupTestCase() { frame.reset(); }

    void TicksFollowTheSortedRows() {
        TDBGridEh* grid = frame->DBGridEh;
        const int credit = grid->DataModel()->ColumnOfField(QStringLiteral("creditGrade"));
        ClickTitle(credit);
        ClickTitle(credit); // highest grade first: the listing upside down
        QCOMPARE(grid->SortOrder(), Qt::DescendingOrder);
        QCOMPARE(UserAt(0), 6);
        QCOMPARE(UserAt(5), 1);

        grid->setFocus();
        // Column 1 is current, not the tick column 0, so Space has to act on the whole row.
        grid->setCurrentIndex(grid->model()->index(0, 1));
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(TickOf(6), 1);
        // User 1 is the first record of the listing; a tick set by listing position would have
        // landed here instead of on user 6.
        QCOMPARE(TickOf(1), 0);
        // With six peers in descending order, row 4 shows user 6 - 4 = 2.
        const QRect cell = grid->visualRect(grid->model()->index(4, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(TickOf(2), 1);
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("已选2个同行"));
        QCOMPARE(grid->model()->index(4, 0).data(Qt::CheckStateRole), QVariant(Qt::Checked));
    }
};

QTEST_MAIN(TstShopSort)
#include "tst_shopsort.moc"
