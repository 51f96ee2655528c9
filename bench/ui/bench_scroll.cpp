// Scrolling the customer management grid through 100,000 rows, one screen a frame, against a
// plain QTableView over a plain model showing the same rows.
#include "store/swdataset.h"
#include "ui/dbgrideh.h"
#include "ui/sysresobj.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 100000;
const QSize kViewport(744, 404);

struct TColumnDef {
    const char* field;
    const char* title;
    int width;
};
const TColumnDef kColumns[] = {
    {"check", "选择", 44},      {"taobaoID", "买家会员名", 150}, {"creditGrade", "信用级别", 110},
    {"online", "旺旺在线", 70}, {"vipGrade", "成长等级", 70},    {"rateTime", "最后购买时间", 140}};

QString Nick(int i) {
    static const QStringList nicks = {QStringLiteral("小鱼儿"),     QStringLiteral("晴天"),
                                      QStringLiteral("sunny_shop"), QStringLiteral("阿木"),
                                      QStringLiteral("lucky猫"),    QStringLiteral("清风徐来")};
    return nicks.at(i % nicks.size()) + QString::number(100000 + i);
}
QString RateTime(int i) {
    return QStringLiteral("2012-%1-%2 1%3:2%4")
        .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
        .arg(i % 10)
        .arg(i % 10);
}

// The saved customers of one class, as the management page holds them, with one trade each.
struct TCustomerSets {
    TSWDataSet customers, trades;
    TCustomerSets() {
        customers.OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                              {QStringLiteral("userId"), TSWFieldType::Integer, {}},
                              {QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                              {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}},
                              {QStringLiteral("online"), TSWFieldType::Integer, {}},
                              {QStringLiteral("vipGrade"), TSWFieldType::Integer, {}},
                              {QStringLiteral("rateTime"), TSWFieldType::Text, {}}});
        trades.OpenFields({{QStringLiteral("userId"), TSWFieldType::Integer, {}},
                           {QStringLiteral("auctionTitle"), TSWFieldType::Text, {}},
                           {QStringLiteral("rateCash"), TSWFieldType::Real, {}},
                           {QStringLiteral("rateTime"), TSWFieldType::Text, {}},
                           {QStringLiteral("shopTaobaoID"), TSWFieldType::Text, {}}});
        customers.DisableControls();
        trades.DisableControls();
        for (int i = 0; i < kRows; ++i) {
            customers.Append();
            customers.SetValue(0, i % 7 == 2 ? 1 : 0);
            customers.SetValue(1, i);
            customers.SetValue(2, Nick(i));
            customers.SetValue(3, (i * 7) % 21);
            customers.SetValue(4, i % 3 == 0 ? 1 : 0);
            customers.SetValue(5, i % 7);
            customers.SetValue(6, RateTime(i));
            customers.Post();
            trades.Append();
            trades.SetValue(0, i);
            trades.SetValue(1, QStringLiteral("夏季新款连衣裙 雪纺碎花"));
            trades.SetValue(2, 39.9 + i % 50);
            trades.SetValue(3, RateTime(i));
            trades.SetValue(4, QStringLiteral("同行店铺"));
            trades.Post();
        }
        customers.EnableControls();
        trades.EnableControls();
        trades.SetMaster(&customers, QStringLiteral("userId"), QStringLiteral("userId"));
    }
};

// The same rows as plain values, the texts made beforehand.
class TPlainModel : public QAbstractTableModel {
public:
    TPlainModel() {
        FNicks.reserve(kRows);
        FTimes.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            FNicks.push_back(Nick(i));
            FTimes.push_back(RateTime(i));
        }
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kRows;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(std::size(kColumns));
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        const int i = index.row();
        switch (index.column()) {
        case 0:
            return i % 7 == 2 ? 1 : 0;
        case 1:
            return FNicks[size_t(i)];
        case 2:
            return (i * 7) % 21;
        case 3:
            return i % 3 == 0 ? 1 : 0;
        case 4:
            return i % 7;
        default:
            return FTimes[size_t(i)];
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return QString::fromUtf8(kColumns[section].title);
        return {};
    }

private:
    std::vector<QString> FNicks, FTimes;
};

// One frame: a screen further down (back to the top at the end), painted at once.
double ScrollFrames(QAbstractItemView* view, int frames) {
    QScrollBar* bar = view->verticalScrollBar();
    QElapsedTimer timer;
    timer.start();
    for (int f = 0; f < frames; ++f) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        view->viewport()->repaint();
    }
    return double(timer.nsecsElapsed()) / frames;
}

void BM_ScrollManagementGrid(benchmark::State& state) {
    static TSystemResObj res;
    static TCustomerSets sets;
    TDBGridEh grid;
    grid.resize(kViewport);
    QList<TGridColumn> columns;
    const TImageList* images[] = {&res.CheckState(), nullptr,        &res.CustCredit(),
                                  &res.WWState(),    &res.VipGrad(), nullptr};
    for (size_t c = 0; c < std::size(kColumns); ++c)
        columns.append(
            {QString::fromLatin1(kColumns[c].field), QString::fromUtf8(kColumns[c].title),
             kColumns[c].width, images[c],
             images[c] != nullptr && c != 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter});
    grid.SetColumns(columns);
    grid.SetTickField(QStringLiteral("check"), &res.CheckState());
    grid.SetDataSet(&sets.customers);
    TDBGridEh* detail = grid.DetailGrid();
    detail->SetColumns({{QStringLiteral("auctionTitle"), QString(), 300},
                        {QStringLiteral("rateCash"), QString(), 90},
                        {QStringLiteral("rateTime"), QString(), 120},
                        {QStringLiteral("shopTaobaoID"), QString(), 120}});
    detail->SetDataSet(&sets.trades);
    grid.SetDetailHeight(70);
    grid.show();
    grid.setCurrentIndex(grid.model()->index(3, 1));

    TPlainModel model;
    QTableView plain;
    plain.resize(kViewport);
    plain.setModel(&model);
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plain.verticalHeader()->setDefaultSectionSize(TDBGridEh::RowHeight);
    plain.verticalHeader()->hide();
    for (size_t c = 0; c < std::size(kColumns); ++c)
        plain.setColumnWidth(int(c), kColumns[c].width);
    plain.show();
    QApplication::processEvents();

    constexpr int kFrames = 50;
    double gridNs = 0, plainNs = 0;
    for (auto _ : state) {
        const double g = ScrollFrames(&grid, kFrames);
        const double p = ScrollFrames(&plain, kFrames);
        gridNs += g;
        plainNs += p;
        state.SetIterationTime(g * 1e-9);
    }
    const double n = double(state.iterations());
    state.counters["grid_us_per_frame"] = gridNs / n / 1000;
    state.counters["plain_us_per_frame"] = plainNs / n / 1000;
    state.counters["ratio"] = gridNs / plainNs;
    state.counters["visible_rows"] = grid.viewport()->height() / double(TDBGridEh::RowHeight);
}
BENCHMARK(BM_ScrollManagementGrid)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
