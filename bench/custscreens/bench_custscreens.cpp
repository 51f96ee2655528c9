// The customer screens against the models alone, on the offscreen platform. Each benchmark
// times the screen and the model in the same iteration and reports their ratio.
#include "customers/customermanage.h"
#include "customers/netcusttrade.h"
#include "customers/ratepage.h"
#include "store/classstore.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"
#include "ui/basewin.h"
#include "ui/customers/custclass.h"
#include "ui/customers/custmanage.h"
#include "ui/customers/customer.h"
#include "ui/dbgrideh.h"
#include "ui/smimgbtn.h"
#include "ui/uisystem.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The folder is declared before the driver and so outlives it: the database is let go before its
// file is removed.
struct Db {
    QTemporaryDir dir;
    TSWUniDriver driver;
    Db() {
        driver.SetProgramFolder(QStringLiteral(TROVEX_SHARE_DIR));
        driver.SetConnectionString(dir.filePath(QStringLiteral("data.db")));
        if (!driver.Conntect() || !driver.InitDatabase())
            std::abort();
    }
};

// The shop fields stay unset here. In the page benchmark RatePage::StampShop fills them in for the
// model's half.
TTradeRecord Trade(int i, int buyers) {
    TTradeRecord t;
    t.recordId = 80000000000LL + i;
    t.userId = 500000000 + i % buyers;
    t.taobaoID = QStringLiteral("买家%1").arg(i % buyers);
    t.creditGrade = static_cast<int16_t>(i % 21);
    t.creditCores = i % 5000;
    t.vipGrade = static_cast<int16_t>(i % 7);
    // Every third trade shows its buyer as online.
    t.online = static_cast<int16_t>(i % 3 == 0);
    t.rateTime = QStringLiteral("2012.%1.%2 12:00:00")
                     .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    t.rateCash = (i % 99900) / 100.0 + 1;
    t.auctionTitle = QStringLiteral("杭州 连衣裙 新款 %1号").arg(i % 99);
    t.auctionLink = QStringLiteral("http://item.taobao.com/item.htm?id=%1").arg(i);
    t.rateResult = 1;
    return t;
}

// The last batch may be shorter than 20, so its count is taken from the list.
std::vector<TTradeRecordList> Batches(int trades, int buyers) {
    std::vector<TTradeRecordList> out;
    for (int i = 0; i < trades; i += 20) {
        TTradeRecordList l;
        for (int k = i; k < i + 20 && k < trades; ++k)
            l.datas.append(Trade(k, buyers));
        l.count = static_cast<int32_t>(l.datas.size());
        out.push_back(std::move(l));
    }
    return out;
}

// The seller stamped on the trades that go to the bare model.
TShop Peer() {
    TShop s;
    s.userId = 2000021;
    s.taobaoID = QStringLiteral("seller7");
    s.shopId = 100021;
    s.shopName = QStringLiteral("杭州连衣裙店7");
    s.shopUrl = QStringLiteral("http://shop100021.taobao.com");
    return s;
}

// Reading does not stop or restart the timer, so two readings after one start overlap.
double Ms(QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Answers the next modal dialog (the class chooser) with its first class.
void ConfirmNextChooser() {
    // Must be called before the code that opens the dialog, because that code does not return
    // until the dialog closes. The timer fires from the dialog's own event loop. If the chooser is
    // not the active dialog yet, the function arms itself again and keeps trying.
    QTimer::singleShot(0, [] {
        auto* chooser = qobject_cast<TFmCustClass*>(QApplication::activeModalWidget());
        if (chooser == nullptr) {
            ConfirmNextChooser();
            return;
        }
        // The choice comes before the click, since the click is what accepts it.
        chooser->cbbClass->setCurrentIndex(1);
        chooser->btnOK->click();
    });
}

// ---- 100 pages of 20 trades: the results screen with both grids shown, against the model ----

void BM_CollectPagesThroughTheResults(benchmark::State& state) {
    Db db;
    const auto batches = Batches(100 * 20, 600);
    const TShop peer = Peer();
    double screenMs = 0, modelMs = 0, paintMs = 0;
    for (auto _ : state) {
        TFamCustomer screen(nullptr, &db.driver);
        screen.resize(900, 560);
        screen.show();
        // One page painted first, so that fonts and pictures are warm as in a running crawl.
        screen.OnRateTrades(batches.front());
        screen.DBGridCust->setCurrentIndex(screen.DBGridCust->model()->index(0, 1));
        QApplication::processEvents();
        screen.Model()->ClearDataSet();
        QElapsedTimer t;
        t.start();
        for (const TTradeRecordList& b : batches)
            screen.OnRateTrades(b);
        QElapsedTimer paint;
        paint.start();
        QApplication::processEvents();
        paintMs += Ms(paint);
        const double s = Ms(t);

        // The model as the screen sets it up: trades follow the current customer.
        TNetCustTradeObj model(&db.driver);
        model.SetMasterSrc(model.Customer());
        model.Customer()->First();
        t.start();
        for (const TTradeRecordList& b : batches) {
            TTradeRecordList copy = b;
            RatePage::StampShop(copy, peer);
            model.AddTradeRecord(copy);
        }
        const double m = Ms(t);
        screenMs += s;
        modelMs += m;
        state.SetIterationTime(s / 1000);
        if (model.Customer()->RecordCount() != screen.Model()->Customer()->RecordCount())
            state.SkipWithError("the screen and the model differ");
    }
    state.counters["screen_ms"] = screenMs / state.iterations();
    state.counters["model_ms"] = modelMs / state.iterations();
    state.counters["ratio"] = screenMs / modelMs;
    // The last repaint of both grids, part of screen_ms.
    state.counters["paint_ms"] = paintMs / state.iterations();
}
BENCHMARK(BM_CollectPagesThroughTheResults)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3); // the ratio takes the best of each, as a shared machine wavers

// The baseline of the row above on its own: the same pages into the model alone.
void BM_CollectPagesThroughTheModel(benchmark::State& state) {
    Db db;
    const auto batches = Batches(100 * 20, 600);
    const TShop peer = Peer();
    for (auto _ : state) {
        TNetCustTradeObj model(&db.driver);
        model.SetMasterSrc(model.Customer());
        model.Customer()->First();
        QElapsedTimer t;
        t.start();
        for (const TTradeRecordList& b : batches) {
            TTradeRecordList copy = b;
            RatePage::StampShop(copy, peer);
            model.AddTradeRecord(copy);
        }
        state.SetIterationTime(Ms(t) / 1000);
    }
}
BENCHMARK(BM_CollectPagesThroughTheModel)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3); // the ratio takes the best of each, as a shared machine wavers

// ---- a class of 20,000 customers with 100,000 trades into the management grid ---------------

void BM_LoadClassIntoTheManagementGrid(benchmark::State& state) {
    Db db;
    {
        // The page and the query below ask for class 1 by number, so this has to be the first
        // class added to the new database.
        TClassStore classes(&db.driver, TClassStore::TKind::Customers);
        TClassRec c{0, QStringLiteral("老客户"), 0};
        classes.AddClass(c);
        TNetCustTradeObj collected(&db.driver);
        for (const TTradeRecordList& b : Batches(100000, 20000))
            collected.AddTradeRecord(b);
        // The collected customers go straight from one model into the store, without a list in
        // between. Passing false takes them all, as none is ticked here.
        TCustomerStore(&db.driver).SaveBatch(c.classId, [&](const TCustomerStore::TVisit& visit) {
            collected.ForEachCustomer(false, visit);
        });
    }
    // No status service here: the refresher's passes fail at once.
    TWebSettings web;
    web.proxy = QStringLiteral("127.0.0.1:9");
    TFamCustomerManage page(nullptr, &db.driver, web);
    page.resize(900, 560);
    page.show();
    // The work of first showing the page is done here, before any timing.
    QApplication::processEvents();
    TSMImgBtn* button = page.ClassButton(1);
    double screenMs = 0, modelMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        page.LoadClass(button);
        // Without this the rows would be loaded but not yet painted when the time is read.
        QApplication::processEvents();
        const double s = Ms(t);

        // A new model for each pass, while the page keeps its own and loads over the previous
        // content.
        TCustomerManageObj store(&db.driver);
        t.start();
        store.DoQueryCustomer(1);
        const double m = Ms(t);
        screenMs += s;
        modelMs += m;
        state.SetIterationTime(s / 1000);
        if (page.Model()->Customers()->RecordCount() != 20000 ||
            store.Customers()->RecordCount() != 20000)
            state.SkipWithError("not every customer was loaded");
    }
    state.counters["screen_ms"] = screenMs / state.iterations();
    state.counters["model_ms"] = modelMs / state.iterations();
    state.counters["ratio"] = screenMs / modelMs;
}
BENCHMARK(BM_LoadClassIntoTheManagementGrid)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// ---- saving 5,000 ticked customers with their trades from the results screen -------------------

void BM_SaveTickedFromTheResults(benchmark::State& state) {
    Db db;
    TClassStore classes(&db.driver, TClassStore::TKind::Customers);
    TClassRec c{0, QStringLiteral("回头客"), 0};
    // The class has to exist before the chooser opens, or ConfirmNextChooser would have nothing to
    // pick.
    classes.AddClass(c);
    const auto batches = Batches(20000, 5000);
    TFamCustomer screen(nullptr, &db.driver);
    screen.resize(900, 560);
    screen.show();
    for (const TTradeRecordList& b : batches)
        screen.OnRateTrades(b);
    // Everything is ticked, since both halves save ticked customers only.
    screen.Model()->SelectAll(true);
    QApplication::processEvents();
    // Any message shown after saving is answered at once, so that it neither blocks the run nor
    // waits for a user.
    const auto previous =
        TSWSystem::SetMessageBoxHandler([](const QString&, int, const QString&) { return 1; });
    double screenMs = 0, modelMs = 0;
    for (auto _ : state) {
        // Both tables are emptied before each half, so that the screen and the store each add
        // 5,000 new customers and neither replaces rows left by the other.
        db.driver.ExecuteCommand(QStringLiteral("delete from customer_base"));
        db.driver.ExecuteCommand(QStringLiteral("delete from customer_trade"));
        // Armed first, because CollectClicked waits inside the chooser. Opening and answering the
        // chooser is part of the screen's time.
        ConfirmNextChooser();
        QElapsedTimer t;
        t.start();
        screen.CollectClicked();
        const double s = Ms(t);

        db.driver.ExecuteCommand(QStringLiteral("delete from customer_base"));
        db.driver.ExecuteCommand(QStringLiteral("delete from customer_trade"));
        // The ticked customers are gathered before the timer starts, so the model's time is that
        // of SaveBatch alone.
        std::vector<std::pair<TCustomer, TTradeRecordList>> work;
        screen.Model()->ForEachCustomer(true,
                                        [&](const TCustomer& cust, const TTradeRecordList& tl) {
                                            work.emplace_back(cust, tl);
                                            return true;
                                        });
        TCustomerStore store(&db.driver);
        t.start();
        const TSaveTally tally =
            store.SaveBatch(c.classId, [&](const TCustomerStore::TVisit& visit) {
                for (const auto& [cust, tl] : work)
                    visit(cust, tl);
            });
        const double m = Ms(t);
        screenMs += s;
        modelMs += m;
        state.SetIterationTime(s / 1000);
        if (tally.saved != 5000)
            state.SkipWithError("not every customer was saved");
    }
    // Put back only after the last pass, since each pass may show messages.
    TSWSystem::SetMessageBoxHandler(previous);
    state.counters["screen_ms"] = screenMs / state.iterations();
    state.counters["model_ms"] = modelMs / state.iterations();
    state.counters["ratio"] = screenMs / modelMs;
}
BENCHMARK(BM_SaveTickedFromTheResults)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Qt reads this variable while QApplication is being built, so it has to be set first. It lets
    // the screens run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need a QApplication, so it is created before any benchmark runs. It also takes Qt's
    // own options out of the arguments, and the benchmark library then reads the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
