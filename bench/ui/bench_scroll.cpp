// Scrolling the customer management page's grid through 100,000 saved customers, one screen
// a frame, against a plain QTableView over a plain model showing the same rows; and the grid
// over a class of 10^4, 10^5 (10^6 with BENCH_LARGE=1) customers held in a dataset, against a
// plain QTableView over a plain table model of std::vectors with the same columns.
#include "bench/support/benchsizes.h"
#include "customers/customermanage.h"
#include "store/classstore.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"
#include "ui/customers/custmanage.h"
#include "ui/dbgrideh.h"
#include "ui/smimgbtn.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Both the number of customers saved and the row count the page's grid must report before
// BM_ScrollManagementGrid measures anything. BM_ScrollClassGrid takes its size from the benchmark
// argument instead.
constexpr int kRows = 100000;

// A class of kRows customers, one trade each, in a new account database.
struct TSavedCustomers {
    // Declared before the driver on purpose: members are destroyed in reverse order, so the driver
    // goes before the folder holding its database is removed.
    QTemporaryDir dir;
    TSWUniDriver driver;
    // Becomes true only after the commit at the end of the constructor, so an early return leaves
    // it false and the benchmark skips with an error.
    bool ok = false;
    TSavedCustomers() {
        driver.SetProgramFolder(QStringLiteral(TROVEX_SHARE_DIR));
        driver.SetConnectionString(dir.filePath(QStringLiteral("data.db")));
        if (!driver.Conntect() || !driver.InitDatabase())
            return;
        TClassStore classes(&driver, TClassStore::TKind::Customers);
        TClassRec c{0, QStringLiteral("老客户"), 0};
        classes.AddClass(c);
        TCustomerManageObj store(&driver);
        // One transaction spans the whole loop instead of one per customer.
        driver.StartTransaction();
        for (int i = 0; i < kRows; ++i) {
            TTradeRecord t;
            // Record and user ids are a base plus i, so no two rows share one. The record id is
            // past the 32-bit range, hence the LL suffix.
            t.recordId = 90000000000LL + i;
            t.userId = 600000000 + i;
            t.taobaoID = QStringLiteral("买家%1").arg(i);
            t.creditGrade = static_cast<int16_t>(i % 21);
            t.vipGrade = static_cast<int16_t>(i % 7);
            t.online = static_cast<int16_t>(i % 3 == 0);
            // Month and day are padded to two digits, and the day stops at 28 so that it exists in
            // every month. Row 13 gives 2012.02.14 12:00:00.
            t.rateTime = QStringLiteral("2012.%1.%2 12:00:00")
                             .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                             .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            // Runs from 1.0 to 999.9 in steps of a tenth, then repeats; row 25 gives 3.5. The
            // divisor must stay a floating-point number or the tenths are lost.
            t.rateCash = 1 + (i % 9990) / 10.0;
            t.auctionTitle = QStringLiteral("杭州 连衣裙 新款 %1号").arg(i % 99);
            t.rateResult = 1;
            // The customer repeats the values of its single trade, with the trade's title as its
            // goods.
            TCustomer cust;
            cust.userId = t.userId;
            cust.taobaoID = t.taobaoID;
            cust.creditGrade = t.creditGrade;
            cust.vipGrade = t.vipGrade;
            cust.online = t.online;
            cust.rateTime = t.rateTime;
            cust.rateCash = t.rateCash;
            cust.rateGoods = t.auctionTitle;
            cust.classId = c.classId;
            TTradeRecordList trades;
            trades.datas.append(t);
            // The count is kept apart from the list, so it has to be set to match the append.
            trades.count = 1;
            store.DoAddCustomer(cust, trades);
        }
        driver.CommitTransaction();
        ok = true;
    }
};

// The rows the page's grid shows, as plain values made beforehand.
class TPlainModel : public QAbstractTableModel {
public:
    // Copies every value out of the dataset column by column, so painting the plain view never
    // goes back to the dataset. The grid must already have its dataset and its rows: whatever is
    // loaded later does not show up here.
    explicit TPlainModel(const TDBGridEh& grid) {
        const TSWDataSet* ds = grid.DataSet();
        for (const TGridColumn& c : grid.Columns()) {
            FTitles.append(c.Title);
            const int col = ds->FieldIndex(c.FieldName);
            std::vector<QVariant> values;
            values.reserve(size_t(ds->RecordCount()));
            for (int r = 0; r < ds->RecordCount(); ++r)
                values.push_back(ds->ValueAt(r, col));
            FColumns.push_back(std::move(values));
        }
    }
    // A valid parent is a cell, and cells of a flat table have no children. The test for no
    // columns comes before front(), which may not be called on an empty vector.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || FColumns.empty() ? 0 : int(FColumns.front().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(FColumns.size());
    }
    // Roles other than the display text get an empty value, which leaves the view to its defaults.
    // The indexes are not checked, so they must lie within rowCount and columnCount.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        return FColumns[size_t(index.column())][size_t(index.row())];
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return FTitles.value(section);
        return {};
    }

private:
    QStringList FTitles;
    std::vector<std::vector<QVariant>> FColumns;
};

// One frame: a screen further down (back to the top at the end), painted at once.
double ScrollFrames(QAbstractItemView* view, int frames) {
    QScrollBar* bar = view->verticalScrollBar();
    QElapsedTimer timer;
    timer.start();
    for (int f = 0; f < frames; ++f) {
        // A step past the maximum goes to the top rather than to the last partial page: with a
        // maximum of 95 and a page step of 10, position 90 would lead to 100 and so becomes 0.
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        // repaint() paints before it returns; update() would only queue the painting, and the
        // frames could merge into one outside the timed loop.
        view->viewport()->repaint();
    }
    return double(timer.nsecsElapsed()) / frames;
}

// Frames of the grid and of the plain view, taken in turns; the grid's time is the result.
void MeasureScroll(benchmark::State& state, TDBGridEh* grid, QAbstractItemView* plain) {
    constexpr int kFrames = 50;
    double gridNs = 0, plainNs = 0;
    // Taking turns within each iteration lets a drift in the machine's speed fall on both views
    // alike, which keeps the ratio meaningful.
    for (auto _ : state) {
        const double g = ScrollFrames(grid, kFrames);
        const double p = ScrollFrames(plain, kFrames);
        gridNs += g;
        plainNs += p;
        // Manual time is given in seconds. Since g is already per frame, 250000 ns becomes 0.00025
        // s and is reported as 250 microseconds, the cost of one frame and not of fifty.
        state.SetIterationTime(g * 1e-9);
    }
    const double n = double(state.iterations());
    state.counters["grid_us_per_frame"] = gridNs / n / 1000;
    state.counters["plain_us_per_frame"] = plainNs / n / 1000;
    // Above 1 means that the grid is slower than the plain view.
    state.counters["ratio"] = gridNs / plainNs;
    state.counters["visible_rows"] = grid->viewport()->height() / double(TDBGridEh::RowHeight);
}

void BM_ScrollManagementGrid(benchmark::State& state) {
    // Static, so the database is filled once, outside the measured time, and reused if the
    // benchmark function is called again.
    static TSavedCustomers saved;
    if (!saved.ok) {
        state.SkipWithError("the account database could not be filled");
        return;
    }
    // No status service here: the refresher's passes fail at once.
    TWebSettings web;
    web.proxy = QStringLiteral("127.0.0.1:9");
    TFamCustomerManage page(nullptr, &saved.driver, web);
    page.resize(948, 447);
    page.show();
    QApplication::processEvents();
    page.LoadClass(page.ClassButton(1));
    QApplication::processEvents();
    TDBGridEh* grid = page.DBGridCust;
    // Scrolling a short or empty list would still yield a time, so a wrong row count ends the run
    // with an error.
    if (grid->model()->rowCount() != kRows) {
        state.SkipWithError("the class was not listed");
        return;
    }
    grid->setCurrentIndex(grid->model()->index(3, 1)); // a detail panel open

    // Made after the class is loaded, because the model copies the rows at once, and before the
    // view, so that the view is destroyed first.
    TPlainModel model(*grid);
    QTableView plain;
    // Size, row height and column widths all follow the grid, so that both views have a comparable
    // area and number of rows to paint per frame.
    plain.resize(grid->size());
    plain.setModel(&model);
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plain.verticalHeader()->setDefaultSectionSize(TDBGridEh::RowHeight);
    plain.verticalHeader()->hide();
    for (int c = 0; c < grid->Columns().size(); ++c)
        plain.setColumnWidth(c, grid->columnWidth(c));
    plain.show();
    QApplication::processEvents();

    MeasureScroll(state, grid, &plain);
}
// UseManualTime makes the SetIterationTime value count. Forty iterations of fifty frames give 2000
// frames for each view.
BENCHMARK(BM_ScrollManagementGrid)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

// A class of customers as the grid and the plain model hold them.
struct TClassRows {
    TSWDataSet ds;
    std::vector<QString> nicks, times, goods;
    std::vector<qint64> grades, vips;
    std::vector<double> cash;

    // Puts the same values into the dataset and the vectors. The Set calls address fields by
    // position, so their numbers 0 to 5 must follow the order given to OpenFields.
    explicit TClassRows(int rows) {
        ds.OpenFields({{QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                       {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}},
                       {QStringLiteral("vipGrade"), TSWFieldType::Integer, {}},
                       {QStringLiteral("rateTime"), TSWFieldType::Text, {}},
                       {QStringLiteral("rateCash"), TSWFieldType::Real, QStringLiteral("0.00元")},
                       {QStringLiteral("rateGoods"), TSWFieldType::Text, {}}});
        ds.DisableControls();
        for (int i = 0; i < rows; ++i) {
            nicks.push_back(QStringLiteral("买家%1").arg(i));
            grades.push_back(i % 21);
            vips.push_back(i % 7);
            times.push_back(QStringLiteral("2012.%1.%2 12:00:00")
                                .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            cash.push_back(1 + (i % 9990) / 10.0);
            goods.push_back(QStringLiteral("杭州 连衣裙 新款 %1号").arg(i % 99));
            ds.Append();
            ds.SetText(0, nicks.back());
            ds.SetInt64(1, grades.back());
            ds.SetInt64(2, vips.back());
            ds.SetText(3, times.back());
            ds.SetDouble(4, cash.back());
            ds.SetText(5, goods.back());
        }
        ds.Post();
        ds.EnableControls();
    }
};

// The same columns in std::vectors; the amounts shown as the grid shows them.
class TVectorModel : public QAbstractTableModel {
public:
    explicit TVectorModel(const TClassRows& rows) : FRows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(FRows.nicks.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        // Must agree with the fields opened in TClassRows and the cases in data();
        // BM_ScrollClassGrid compares it with the grid's column count.
        return parent.isValid() ? 0 : 6;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        const auto r = size_t(index.row());
        switch (index.column()) {
        case 0:
            return FRows.nicks[r];
        case 1:
            return FRows.grades[r];
        case 2:
            return FRows.vips[r];
        case 3:
            return FRows.times[r];
        case 4:
            // Formatted on each call, so the plain view pays for number formatting too: 3.5
            // becomes 3.50元.
            return QString::number(FRows.cash[r], 'f', 2) + QStringLiteral("元");
        default:
            return FRows.goods[r];
        }
    }

private:
    // Only a reference, so the rows must outlive the model.
    const TClassRows& FRows;
};

void BM_ScrollClassGrid(benchmark::State& state) {
    const int rows = int(state.range(0));
    // Declared ahead of the grid, the model and the plain view, which all use it and are destroyed
    // before it.
    TClassRows data(rows);
    TDBGridEh grid;
    grid.SetDataSet(&data.ds);
    const QStringList fields = data.ds.FieldNames();
    QList<TGridColumn> columns;
    for (const QString& f : fields) {
        TGridColumn c;
        c.FieldName = f;
        c.Title = f;
        c.Width = 120;
        columns.append(c);
    }
    grid.SetColumns(columns);
    grid.resize(948, 447);
    grid.show();
    grid.setCurrentIndex(grid.model()->index(3, 1));

    TVectorModel model(data);
    QTableView plain;
    plain.resize(grid.size());
    plain.setModel(&model);
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plain.verticalHeader()->setDefaultSectionSize(TDBGridEh::RowHeight);
    plain.verticalHeader()->hide();
    for (int c = 0; c < columns.size(); ++c)
        plain.setColumnWidth(c, grid.columnWidth(c));
    plain.show();
    QApplication::processEvents();
    // Checked once both views are shown and before any timing, so that a grid lacking rows or
    // columns is not compared with a full plain view.
    if (grid.model()->rowCount() != rows || grid.model()->columnCount() != model.columnCount()) {
        state.SkipWithError("the grid does not show the class");
        return;
    }

    MeasureScroll(state, &grid, &plain);
}
BENCHMARK(BM_ScrollClassGrid)
    ->ArgName("rows")
    ->Apply([](benchmark::internal::Benchmark* b) {
        // Runs while the benchmark is being registered, before main(), so BENCH_LARGE has to be in
        // the environment when the program starts.
        for (int64_t rows : BenchSizes::Rows())
            b->Arg(rows);
    })
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(40);

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. A platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has by now taken its own options out of argv and Initialize takes the benchmark
    // ones; anything left over is reported and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
