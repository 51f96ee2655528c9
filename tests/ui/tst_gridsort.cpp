/*
 * Sorts a buyer grid by clicks on its column titles and checks that the order exists in the grid
 * alone: the dataset's rows stay where they are, and DataRow and GridRow translate between the two
 * numberings. TFixture loads the buyers, attaches their trades as a detail panel and installs a
 * tick handler that works on dataset rows. The tests then identify buyers by userId, because a
 * grid row number means another buyer once a sort is on. They cover ticks, the current row, the
 * panel, reloads, filters and an appended row while a sort is in force.
 */
#include "store/datasetmodel.h"
#include "store/swdataset.h"
#include "ui/dbgrideh.h"
#include "ui/sysresobj.h"

#include <QHeaderView>
#include <QTest>

namespace {

struct TBuyer {
    int userId;
    const char* nick;
    int grade;
    double cash;
    // Dates are text and not uniformly padded: "2012.3.2" stands beside "2012.03.01 10:00:00", so
    // comparing character by character would put March 2nd after November.
    const char* when;
};

// Six buyers whose columns each give another order: by nickname (pinyin), grade, amount
// and date. Two share a grade, to show that equal keys keep the dataset's order.
const TBuyer Buyers[] = {
    {1, "张伟", 12, 99.5, "2012.03.01 10:00:00"},  {2, "阿芳", 3, 5.0, "2012.11.20 09:00:00"},
    {3, "王磊", 20, 250.0, "2011.12.31 23:59:59"}, {4, "李娜", 3, 18.0, "2012.3.2"},
    {5, "陈静", 7, 1200.0, "2012.01.15 08:30:00"}, {6, "赵敏", 0, 0.5, "2012.06.06 06:06:06"},
};

// Columns of the grid, in order.
enum { ColTick, ColNick, ColGrade, ColCash, ColTime };

struct TFixture {
    TSWDataSet customers;
    TSWDataSet trades;
    TSystemResObj res;
    TDBGridEh grid;
    QList<int> handled; // dataset rows the tick handler was given

    TFixture() {
        // Shown and TickOf read fields by number: check is 0 and userId 1. A field added before
        // them would break both.
        customers.OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                              {QStringLiteral("userId"), TSWFieldType::Integer, {}},
                              {QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                              {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}},
                              {QStringLiteral("rateCash"), TSWFieldType::Real, {}},
                              {QStringLiteral("rateTime"), TSWFieldType::Text, {}}});
        trades.OpenFields({{QStringLiteral("userId"), TSWFieldType::Integer, {}},
                           {QStringLiteral("auctionTitle"), TSWFieldType::Text, {}}});
        Load(std::size(Buyers));
        grid.resize(640, 420);
        grid.SetColumns(
            {{QStringLiteral("check"), QStringLiteral("选择"), 40, &res.CheckState(),
              Qt::AlignCenter},
             {QStringLiteral("taobaoID"), QStringLiteral("买家会员名"), 120},
             {QStringLiteral("creditGrade"), QStringLiteral("信用级别"), 100, &res.CustCredit()},
             {QStringLiteral("rateCash"), QStringLiteral("金额"), 80},
             {QStringLiteral("rateTime"), QStringLiteral("最后购买时间"), 140}});
        grid.SetTickField(QStringLiteral("check"), &res.CheckState());
        grid.SetDataSet(&customers);
        trades.SetMaster(&customers, QStringLiteral("userId"), QStringLiteral("userId"));
        TDBGridEh* detail = grid.DetailGrid();
        detail->SetColumns({{QStringLiteral("auctionTitle"), QString(), 200}});
        detail->SetDataSet(&trades);
        grid.SetDetailHeight(60);
        // As the screens do: the model object ticks the dataset row it is given.
        grid.SetTickHandler([this](int row) {
            handled.append(row);
            // The value is set on the current record, so the cursor has to go to the ticked row
            // first; the grid is expected to return it to the buyer who was current.
            customers.MoveTo(row);
            customers.SetValue(QStringLiteral("check"),
                               customers.AsInt64(QStringLiteral("check")) == 0 ? 1 : 0);
            customers.Post();
        });
        grid.show();
        // The clicks take their positions from the header and the viewport, so the window has to
        // be on screen and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
    }

    // (Re)loads the first n buyers with the controls off, as a class load does.
    void Load(size_t n) {
        // Both datasets are held until the rows are complete, so the grid does not have to follow
        // a half-filled load.
        customers.DisableControls();
        trades.DisableControls();
        customers.EmptyDataSet();
        trades.EmptyDataSet();
        for (size_t i = 0; i < n; ++i) {
            const TBuyer& b = Buyers[i];
            customers.Append();
            customers.SetValue(QStringLiteral("check"), 0);
            customers.SetValue(QStringLiteral("userId"), b.userId);
            customers.SetValue(QStringLiteral("taobaoID"), QString::fromUtf8(b.nick));
            customers.SetValue(QStringLiteral("creditGrade"), b.grade);
            customers.SetValue(QStringLiteral("rateCash"), b.cash);
            customers.SetValue(QStringLiteral("rateTime"), QString::fromLatin1(b.when));
            customers.Post();
            trades.Append();
            trades.SetValue(QStringLiteral("userId"), b.userId);
            trades.SetValue(QStringLiteral("auctionTitle"),
                            QStringLiteral("item of %1").arg(b.userId));
            trades.Post();
        }
        trades.EnableControls();
        // Moves to the first buyer while customers is still held, so the cursor is in place when
        // the controls come back on.
        customers.First();
        customers.EnableControls();
    }

    // The userIds shown, top to bottom.
    QList<int> Shown() const {
        QList<int> ids;
        const TSWDataSetModel* m = grid.DataModel();
        for (int r = 0; r < m->rowCount(); ++r)
            ids << int(customers.Int64At(m->DataRow(r), 1));
        return ids;
    }
    // Goes by userId through Find, so the answer holds whatever the sort order is. The buyer has
    // to be loaded.
    int TickOf(int userId) const {
        return int(customers.Int64At(customers.Find(QStringLiteral("userId"), userId), 0));
    }
    int GridRowOf(int userId) const {
        return grid.GridRow(customers.Find(QStringLiteral("userId"), userId));
    }
    void ClickTitle(int section) {
        QHeaderView* h = grid.horizontalHeader();
        // The middle of the title: near a border the header takes a press as the start of a column
        // resize.
        const QPoint p(h->sectionViewportPosition(section) + h->sectionSize(section) / 2,
                       h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }
    void ClickCell(int row, int col) {
        const QRect r = grid.visualRect(grid.model()->index(row, col));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 8));
    }
};

} // namespace

class TestGridSort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Clicks four titles twice on one grid. The columns follow one another without a reset, so a
    // new column must also start ascending after the previous one was left descending.
    void aTitleClickSortsByItsKindAndASecondReverses() {
        struct TCase {
            int column;
            QList<int> ascending; // userIds
        };
        const QList<TCase> cases = {
            {ColNick, {2, 5, 4, 3, 1, 6}},  // a(阿) c(陈) l(李) w(王) zhang(张) zhao(赵)
            {ColGrade, {6, 2, 4, 5, 1, 3}}, // grade 3 twice: 2 before 4 both ways
            {ColCash, {6, 2, 4, 1, 3, 5}},  // 1200 is the largest, not "1200" < "250"
            {ColTime, {3, 5, 1, 4, 6, 2}},  // "2012.3.2" is after March 1st
        };
        TFixture f;
        QHeaderView* header = f.grid.horizontalHeader();
        QCOMPARE(f.Shown(), (QList<int>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(header->sortIndicatorSection(), -1);
        for (const TCase& c : cases) {
            f.ClickTitle(c.column);
            QCOMPARE(f.Shown(), c.ascending);
            QCOMPARE(header->sortIndicatorSection(), c.column);
            QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
            f.ClickTitle(c.column);
            QList<int> descending = c.ascending;
            std::reverse(descending.begin(), descending.end());
            // Reversing {6, 2, 4, 5, 1, 3} gives 3, 1, 5, 4, 2, 6. Buyers 2 and 4 both have grade
            // 3 and keep the dataset's order in either direction, so 2 must still come first.
            if (c.column == ColGrade) // the tie keeps its order going down too
                descending = {3, 1, 5, 2, 4, 6};
            QCOMPARE(f.Shown(), descending);
            QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        }
        // The dataset itself never moved.
        for (int r = 0; r < 6; ++r)
            QCOMPARE(int(f.customers.Int64At(r, 1)), r + 1);
    }

    void ticksCurrentRowAndDetailPanelStayWithTheirBuyers() {
        TFixture f;
        // Unsorted, row r shows userId r + 1. The first click makes the row current, the second
        // ticks it.
        for (int row : {2, 4}) { // userIds 3 and 5
            f.ClickCell(row, ColNick);
            f.ClickCell(row, ColTick);
        }
        f.ClickCell(3, ColNick); // current: userId 4, its panel open under it
        QCOMPARE(f.customers.AsInt64(QStringLiteral("userId")), 4);
        TDBGridEh* detail = f.grid.DetailGrid();
        QCOMPARE(detail->model()->index(0, 0).data().toString(), QStringLiteral("item of 4"));

        // The amounts rise 0.5, 5, 18, 99.5, 250, 1200, which is userIds 6, 2, 4, 1, 3, 5.
        f.ClickTitle(ColCash); // 4 moves from grid row 3 to 2
        QCOMPARE(f.TickOf(3), 1);
        QCOMPARE(f.TickOf(5), 1);
        QCOMPARE(f.TickOf(4), 0);
        const int row = f.GridRowOf(4);
        QCOMPARE(row, 2);
        QCOMPARE(f.customers.AsInt64(QStringLiteral("userId")), 4);
        QCOMPARE(f.grid.currentIndex().row(), row);
        QCOMPARE(detail->model()->index(0, 0).data().toString(), QStringLiteral("item of 4"));
        for (int r = 0; r < 6; ++r)
            QCOMPARE(f.grid.rowHeight(r), TDBGridEh::RowHeight + (r == row ? 60 : 0));
        QVERIFY(detail->isVisible());
        QVERIFY(detail->geometry().top() >= f.grid.rowViewportPosition(row) + TDBGridEh::RowHeight);
        // The tick picture reads the buyer's own tick.
        QCOMPARE(f.grid.model()->index(f.GridRowOf(5), ColTick).data(Qt::CheckStateRole),
                 QVariant(Qt::Checked));

        // A tick click on a sorted grid ticks the buyer shown there: the handler gets its
        // dataset row, and the current buyer and its panel stay. Going down a row moves the
        // panel to the next buyer in the grid.
        f.handled.clear();
        // Buyer 6 is dataset row 5 but grid row 0. A handler given the grid row would tick buyer 1
        // instead, and the checks below would fail.
        const int top = f.grid.DataRow(0); // userId 6
        f.ClickCell(0, ColTick);
        QCOMPARE(f.handled, QList<int>{top});
        QCOMPARE(f.TickOf(6), 1);
        QCOMPARE(f.customers.AsInt64(QStringLiteral("userId")), 4);
        QCOMPARE(f.grid.rowHeight(row), TDBGridEh::RowHeight + 60);
        // Read before the key press: below buyer 4 stands buyer 1, dataset row 0, so one step down
        // in the grid takes the dataset cursor from row 3 to row 0.
        const int next = f.grid.DataRow(row + 1);
        const int64_t nextId =
            f.customers.Int64At(next, f.customers.FieldIndex(QStringLiteral("userId")));
        QTest::keyClick(&f.grid, Qt::Key_Down);
        QCOMPARE(f.customers.AsInt64(QStringLiteral("userId")), nextId);
        QCOMPARE(detail->model()->index(0, 0).data().toString(),
                 QStringLiteral("item of %1").arg(nextId));
        QCOMPARE(f.grid.rowHeight(row + 1), TDBGridEh::RowHeight + 60);
        QCOMPARE(f.grid.rowHeight(row), TDBGridEh::RowHeight);
    }

    // Sorts by grade first so that there is an order to lose: the tick title must tick all six
    // buyers and leave both the order and the sort arrow on the grade column.
    void theTickTitleTicksAllAndNeverSorts() {
        TFixture f;
        f.ClickTitle(ColGrade);
        const QList<int> byGrade = f.Shown();
        f.ClickTitle(ColTick);
        QCOMPARE(f.grid.TitleImage(), 1);
        for (const TBuyer& b : Buyers)
            QCOMPARE(f.TickOf(b.userId), 1);
        QCOMPARE(f.Shown(), byGrade);
        QCOMPARE(f.grid.horizontalHeader()->sortIndicatorSection(), int(ColGrade));
        QCOMPARE(f.grid.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    void aNewLoadAFilterAndAnAppendedRowKeepTheOrder() {
        TFixture f;
        f.ClickTitle(ColNick);
        f.ClickTitle(ColNick); // descending: zhao, zhang, wang, li, chen, a
        // Replaces the six buyers by the first four while the sort is on. Descending by pinyin
        // they are zhang, wang, li, a.
        f.Load(4);
        QCOMPARE(f.Shown(), (QList<int>{1, 3, 4, 2}));
        QCOMPARE(f.grid.horizontalHeader()->sortIndicatorSection(), int(ColNick));
        QCOMPARE(f.grid.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Grades are 12, 3, 20 and 3 for buyers 1 to 4, so 2 and 4 pass and keep their relative
        // places in the sorted order.
        QVERIFY(f.customers.SetFilter(QStringLiteral("creditGrade<10")));
        QVERIFY(f.customers.SetFiltered(true));
        QCOMPARE(f.Shown(), (QList<int>{4, 2}));
        QVERIFY(f.customers.SetFiltered(false));
        // A buyer added on its own (a crawl's batch with the controls on) lands in place.
        f.customers.Append();
        f.customers.SetValue(QStringLiteral("userId"), 9);
        // Pinyin sun falls between wang and li, so in descending order buyer 9 belongs at grid row
        // 2, although its dataset row is the last.
        f.customers.SetValue(QStringLiteral("taobaoID"), QStringLiteral("孙丽"));
        f.customers.Post();
        QCOMPARE(f.Shown(), (QList<int>{1, 3, 9, 4, 2}));
        QCOMPARE(f.grid.currentIndex().row(), f.grid.GridRow(f.customers.RecNo()));
    }
};

QTEST_MAIN(TestGridSort)
#include "tst_gridsort.moc"
