/*
 * Drives the database grid with simulated mouse clicks and direct calls, then checks the grid's
 * state together with the records behind it. A click goes from the viewport through the grid into
 * the dataset, and the tests read the result back as tick values, cursor position, row heights and
 * the detail panel's rows. Most tests build a fresh fixture that fills a customer set and a trade
 * set, then attaches only the customers; the detail test links the trades itself. The painting
 * test instead compares the grid's pixels with those of a plain table view over the same model.
 */
#include "store/datasetmodel.h"
#include "store/swdataset.h"
#include "ui/dbgrideh.h"
#include "ui/sysresobj.h"

#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

// Customers with a tick column, and their trades as a detail set.
struct TFixture {
    TSWDataSet customers;
    TSWDataSet trades;
    TSystemResObj res;
    // Declared last, so it is destroyed first, while the datasets and image lists it was given
    // pointers to still exist.
    TDBGridEh grid;

    explicit TFixture(int rows) {
        customers.OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                              {QStringLiteral("userId"), TSWFieldType::Integer, {}},
                              {QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                              {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}}});
        trades.OpenFields({{QStringLiteral("userId"), TSWFieldType::Integer, {}},
                           {QStringLiteral("auctionTitle"), TSWFieldType::Text, {}}});
        for (int i = 0; i < rows; ++i) {
            customers.Append();
            customers.SetValue(QStringLiteral("check"), 0);
            customers.SetValue(QStringLiteral("userId"), i);
            customers.SetValue(QStringLiteral("taobaoID"), QStringLiteral("buyer%1").arg(i));
            // Keeps the grade within 0 to 20: row 20 gets 20 and row 21 starts again at 0.
            customers.SetValue(QStringLiteral("creditGrade"), i % 21);
            customers.Post();
            for (int t = 0; t < 2; ++t) {
                trades.Append();
                trades.SetValue(QStringLiteral("userId"), i);
                trades.SetValue(QStringLiteral("auctionTitle"),
                                QStringLiteral("item %1-%2").arg(i).arg(t));
                trades.Post();
            }
        }
        // Appending leaves the cursor at the end, so it goes back to row 0 before the grid is
        // attached; the detail test relies on row 0 being current.
        customers.First();
        grid.resize(500, 300);
        // Grid columns are not dataset fields: userId is left out, so grid column 1 is taobaoID,
        // which is field 2. ClickCell() takes grid columns, while Tick() and SetValue() by number
        // use field numbers.
        grid.SetColumns(
            {{QStringLiteral("check"), QStringLiteral("选择"), 40, &res.CheckState(),
              Qt::AlignCenter},
             {QStringLiteral("taobaoID"), QStringLiteral("买家会员名"), 120},
             {QStringLiteral("creditGrade"), QStringLiteral("信用级别"), 100, &res.CustCredit()}});
        grid.SetTickField(QStringLiteral("check"), &res.CheckState());
        grid.SetDataSet(&customers);
        // The detail test needs this: a child widget reports isVisible() only once its parents are
        // shown.
        grid.show();
    }

    // Reads field 0, the tick, by row number. The tests check RecNo() after calling it, so it must
    // not move the cursor.
    int Tick(int row) const { return int(customers.Int64At(row, 0)); }
    void ClickCell(int row, int col) {
        const QRect r = grid.visualRect(grid.model()->index(row, col));
        // Aims 8 pixels below the row's top, not at its vertical centre: the current row may be 70
        // pixels taller for the detail panel, and its centre could then lie inside the panel.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 8));
    }
};

} // namespace

class TestGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void looksAndColumns() {
        TFixture f(3);
        QCOMPARE(f.grid.model()->rowCount(), 3);
        QCOMPARE(f.grid.rowHeight(1), TDBGridEh::RowHeight);
        QVERIFY(f.grid.alternatingRowColors());
        QCOMPARE(f.grid.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(f.grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(f.grid.model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("买家会员名"));
        // The name is given in lower case on purpose: the lookup must find creditGrade whatever
        // the case.
        TGridColumn* column = TSWSystem::GetDBGridEhColumn(&f.grid, QStringLiteral("creditgrade"));
        QVERIFY(column != nullptr);
        QCOMPARE(column->Title, QStringLiteral("信用级别"));
        QVERIFY(TSWSystem::GetDBGridEhColumn(&f.grid, QStringLiteral("nothing")) == nullptr);
        QVERIFY(TSWSystem::GetDBGridEhColumn(nullptr, QStringLiteral("check")) == nullptr);
    }

    void clickOnTickColumnTogglesTheRow() {
        TFixture f(3);
        f.ClickCell(1, 0);
        QCOMPARE(f.Tick(1), 1);
        QCOMPARE(f.Tick(0), 0);
        f.ClickCell(1, 1); // another column only selects
        QCOMPARE(f.Tick(1), 1);
        QCOMPARE(f.grid.currentIndex().row(), 1);
        // RecNo() counts from 0 like the view's rows, so the two can be compared directly.
        QCOMPARE(f.customers.RecNo(), 1);
        f.ClickCell(1, 0);
        QCOMPARE(f.Tick(1), 0);
    }

    // The title image follows the title's own state: 0, then 1 with all four rows ticked.
    // Unticking row 2 alone puts it back to 0 though rows 0, 1 and 3 stay ticked, so the next
    // title click ticks everything instead of clearing it.
    void tickTitleTicksAllAndAnUntickResetsIt() {
        TFixture f(4);
        QCOMPARE(f.grid.TitleImage(), 0);
        f.grid.ClickTickTitle();
        QCOMPARE(f.grid.TitleImage(), 1);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(f.Tick(row), 1);
        f.ClickCell(2, 0);
        QCOMPARE(f.Tick(2), 0);
        QCOMPARE(f.grid.TitleImage(), 0);
        f.grid.ClickTickTitle(); // title shows 1 again: everything ticked
        QCOMPARE(f.Tick(2), 1);
        f.grid.ClickTickTitle();
        for (int row = 0; row < 4; ++row)
            QCOMPARE(f.Tick(row), 0);
    }

    void handlersTakeOverTheTicks() {
        TFixture f(3);
        QList<int> rows;
        QList<bool> titles;
        f.grid.SetTickHandler([&rows](int row) { rows.append(row); });
        f.grid.SetTitleHandler([&titles](bool all) { titles.append(all); });
        f.ClickCell(2, 0);
        f.grid.ClickTickTitle();
        QCOMPARE(rows, QList<int>{2});
        QCOMPARE(titles, QList<bool>{true});
        // With handlers set the grid only reports the clicks: neither the click on row 2 nor the
        // title click has changed the stored value.
        QCOMPARE(f.Tick(2), 0);
    }

    void detailPanelFollowsTheCurrentRow() {
        TFixture f(5);
        QVERIFY(
            f.trades.SetMaster(&f.customers, QStringLiteral("userId"), QStringLiteral("userId")));
        TDBGridEh* detail = f.grid.DetailGrid();
        detail->SetColumns({{QStringLiteral("auctionTitle"), QString(), 200}});
        detail->SetDataSet(&f.trades);
        f.grid.SetDetailHeight(70);
        QCOMPARE(f.grid.rowHeight(0), TDBGridEh::RowHeight + 70);
        QVERIFY(detail->isVisible());
        QCOMPARE(detail->model()->rowCount(), 2);
        // Column 1 makes row 3 current without ticking it, so the panel's 70 pixels move from row
        // 0 to row 3.
        f.ClickCell(3, 1);
        QCOMPARE(f.grid.rowHeight(0), TDBGridEh::RowHeight);
        QCOMPARE(f.grid.rowHeight(3), TDBGridEh::RowHeight + 70);
        QCOMPARE(detail->model()->index(0, 0).data().toString(), QStringLiteral("item 3-0"));
        QVERIFY(detail->geometry().top() >= f.grid.rowViewportPosition(3) + TDBGridEh::RowHeight);
        // A tick below the open panel changes that tick and nothing else: the current row and
        // its panel stay, so the row stays under the pointer and a second tick lands on it
        // again. The same with a handler that ticks through the cursor, as the models do.
        const int below = f.grid.rowViewportPosition(4);
        for (const bool handled : {false, true}) {
            if (handled)
                f.grid.SetTickHandler([&f](int row) {
                    // This leaves the cursor on row 4, yet RecNo() must be 3 after the click and
                    // CurrentRowChanged must not have been emitted, so the temporary move has to
                    // stay hidden from the view.
                    f.customers.MoveTo(row);
                    f.customers.Edit();
                    f.customers.SetValue(QStringLiteral("check"), f.Tick(row) == 1 ? 0 : 1);
                    f.customers.Post();
                });
            QSignalSpy moved(f.grid.DataModel(), &TSWDataSetModel::CurrentRowChanged);
            f.ClickCell(4, 0);
            QCOMPARE(f.Tick(4), 1);
            QCOMPARE(f.customers.RecNo(), 3);
            QCOMPARE(f.grid.currentIndex().row(), 3);
            QCOMPARE(f.grid.rowHeight(3), TDBGridEh::RowHeight + 70);
            QCOMPARE(f.grid.rowHeight(4), TDBGridEh::RowHeight);
            QCOMPARE(f.grid.rowViewportPosition(4), below);
            QCOMPARE(detail->model()->index(0, 0).data().toString(), QStringLiteral("item 3-0"));
            // Takes the tick from 1 back to 0, which also lets the second pass start from the same
            // state as the first.
            f.ClickCell(4, 0);
            QCOMPARE(f.Tick(4), 0);
            QCOMPARE(f.customers.RecNo(), 3);
            QVERIFY(moved.isEmpty());
        }
        f.grid.SetTickHandler(nullptr);
        // Two ticks in quick succession (press, release, double click) are two ticks, not a
        // double click on the row.
        QSignalSpy doubled(&f.grid, &QAbstractItemView::doubleClicked);
        // The click takes the tick from 0 to 1 and the double click after it takes it back to 0; a
        // swallowed double click would leave 1.
        f.ClickCell(4, 0);
        const QRect tick = f.grid.visualRect(f.grid.model()->index(4, 0));
        QTest::mouseDClick(f.grid.viewport(), Qt::LeftButton, {},
                           QPoint(tick.center().x(), tick.top() + 8));
        QCOMPARE(f.Tick(4), 0);
        QCOMPARE(f.customers.RecNo(), 3);
        QVERIFY(doubled.isEmpty());
        // A click inside the panel area of the tick column does not tick the row.
        const QRect r = f.grid.visualRect(f.grid.model()->index(3, 0));
        // Row 3 is RowHeight + 70 high, so 5 pixels above its bottom lies in the panel's share.
        // The event is sent straight to the viewport, so the grid itself has to tell the two parts
        // of the cell apart.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {},
                          QPoint(r.center().x() - 10, r.bottom() - 5));
        QCOMPARE(f.Tick(3), 0);
    }

    // Text cells are drawn from laid-out texts kept between paints: they must look as a
    // plain view over the same model draws them (alignment, elision, selection, Chinese).
    void textCellsPaintAsAPlainViewDoes() {
        TSWDataSet ds;
        ds.OpenFields({{QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                       {QStringLiteral("rateCash"), TSWFieldType::Real, QStringLiteral("0.00元")},
                       {QStringLiteral("rateGoods"), TSWFieldType::Text, {}}});
        for (int i = 0; i < 12; ++i) {
            ds.Append();
            ds.SetValue(0, i % 2 ? QStringLiteral("买家%1").arg(i)
                                 : QStringLiteral("长名字的买家%1").arg(i));
            ds.SetValue(1, 1.5 * i);
            ds.SetValue(2, QStringLiteral("杭州 连衣裙 新款 很长很长的宝贝标题 %1号").arg(i));
            ds.Post();
        }
        TDBGridEh grid;
        // The first column cuts the longer names; the stretched last one is not compared.
        grid.SetColumns({{QStringLiteral("taobaoID"), QStringLiteral("买家"), 44},
                         {QStringLiteral("rateCash"), QStringLiteral("金额"), 80, nullptr,
                          Qt::AlignRight | Qt::AlignVCenter},
                         {QStringLiteral("rateGoods"), QStringLiteral("宝贝"), 120}});
        grid.SetDataSet(&ds);
        grid.resize(400, 240);
        QTableView plain;
        plain.setModel(grid.model());
        // Sharing the selection model gives both views the same selected and current cells. It has
        // to follow setModel(), which installs a new selection model.
        plain.setSelectionModel(grid.selectionModel());
        plain.setAlternatingRowColors(true);
        plain.setWordWrap(false);
        plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        plain.verticalHeader()->setDefaultSectionSize(TDBGridEh::RowHeight);
        plain.verticalHeader()->hide();
        plain.resize(grid.size());
        for (int c = 0; c < 3; ++c)
            plain.setColumnWidth(c, grid.columnWidth(c));
        plain.horizontalHeader()->setStretchLastSection(true);
        // Has to equal the grid's title height, or the viewports differ in size and the images
        // cannot be compared pixel by pixel.
        plain.horizontalHeader()->setFixedHeight(TDBGridEh::RowHeight + 2);
        grid.selectionModel()->select(grid.model()->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        for (int pass = 0; pass < 2; ++pass) { // the second paint comes from the cache
            const QImage a = grid.viewport()->grab().toImage();
            const QImage b = plain.viewport()->grab().toImage();
            QCOMPARE(a.size(), b.size());
            // The left edge of column 2 ends the comparison, so just the first two columns count:
            // x from 0 to 123 for widths of 44 and 80.
            const int width = grid.columnViewportPosition(2);
            QCOMPARE(plain.columnViewportPosition(2), width);
            int differ = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < width; ++x)
                    differ += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
            QCOMPARE(differ, 0);
        }
    }

    // Rows read anew (the header keeps the rows' heights by position) leave no tall row where
    // the panel was: only the current row has the panel's height.
    void noEmptyBandWhereThePanelWas() {
        TFixture f(8);
        f.grid.SetDetailHeight(70);
        f.ClickCell(5, 1);
        QCOMPARE(f.grid.rowHeight(5), TDBGridEh::RowHeight + 70);
        // One row is deleted and one appended while the controls are disabled, so the count is 8
        // before and after and cannot reveal the change. The former row 5 is now row 4, and a
        // height kept by position would leave row 5 tall.
        f.customers.DisableControls();
        f.customers.MoveTo(1);
        f.customers.Delete();
        f.customers.Append();
        f.customers.SetValue(QStringLiteral("userId"), 99);
        f.customers.Post();
        f.customers.MoveTo(0);
        f.customers.EnableControls();
        QCOMPARE(f.grid.model()->rowCount(), 8);
        QCOMPARE(f.grid.currentIndex().row(), 0);
        for (int row = 0; row < 8; ++row)
            QVERIFY2(f.grid.rowHeight(row) == TDBGridEh::RowHeight + (row == 0 ? 70 : 0),
                     qPrintable(QStringLiteral("row %1: %2").arg(row).arg(f.grid.rowHeight(row))));
        QVERIFY(f.grid.DetailGrid()->isVisible());
        QCOMPARE(f.grid.DetailGrid()->y(), f.grid.rowViewportPosition(0) + TDBGridEh::RowHeight);
    }

    void manyRowsKeepFixedHeights() {
        TFixture f(0);
        f.customers.DisableControls();
        for (int i = 0; i < 100000; ++i) {
            // Append() runs while the previous row is still unposted; the count of 100000 below
            // holds only if each Append() stores the pending row. The last row has no successor
            // and needs the Post() after the loop.
            f.customers.Append();
            f.customers.SetValue(0, 0);
            f.customers.SetValue(2, QStringLiteral("b%1").arg(i));
        }
        f.customers.Post();
        f.customers.EnableControls();
        QCOMPARE(f.grid.model()->rowCount(), 100000);
        f.grid.scrollToBottom();
        QCOMPARE(f.grid.rowViewportPosition(99999) + TDBGridEh::RowHeight <=
                     f.grid.viewport()->height(),
                 true);
        // The total leaves no room for a single row of another height, which checking the last
        // row's position alone would not show.
        QCOMPARE(f.grid.verticalHeader()->length(), 100000 * TDBGridEh::RowHeight);
    }
};

// Supplies main() with the application object that widgets need and runs the private slots as
// tests. The moc output is included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
