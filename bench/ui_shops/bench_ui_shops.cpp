// What the peer screens add to their models: 100 batches of 40 found shops through the results
// screen with its grid shown, and listing 100,000 saved peers into the management grid. Each
// has a _Baseline: the model alone. The ratio of the two is what counts.
#include "core/swglobal.h"
#include "shops/shopdataproxy.h"
#include "shops/shopmanage.h"
#include "store/classstore.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"
#include "tools/sim/simserver.h"
#include "ui/shops/shopmanage.h"
#include "ui/shops/shopresult.h"
#include "ui/smimgbtn.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kBatches = 100;
constexpr int kPeers = 100000;

// The fields are computed from i alone, so every run sees the same data. For i = 15: shopId is
// 105, creditGrade 15, online 1 (15 divides by 3) and area the first of the two (15 divides by 5).
// At i = 22 creditGrade has wrapped round to 1.
TShop MakeShop(int i) {
    TShop s;
    s.userId = i;
    s.taobaoID = QStringLiteral("掌柜%1").arg(i);
    s.creditGrade = static_cast<int16_t>(i % 21);
    s.shopName = QStringLiteral("店铺 %1 数码专营").arg(i);
    s.shopId = i * 7;
    s.industry = 16;
    s.industryCn = QStringLiteral("手机");
    s.area = i % 5 == 0 ? QStringLiteral("广东 深圳") : QStringLiteral("浙江 杭州");
    s.online = static_cast<int16_t>(i % 3 == 0);
    s.goodsList = QStringLiteral("手机壳、耳机、数据线%1").arg(i % 100);
    s.goodsAmount = i % 500;
    s.shopUrl = QStringLiteral("http://shop%1.taobao.com").arg(i * 7);
    s.classId = 1;
    return s;
}

// Ids run on across batches: the first holds 1 to 40, the last (b = 99) 3961 to 4000. No userId
// repeats, so the benchmarks can expect exactly kBatches * 40 rows.
std::vector<TShopList> Batches() {
    std::vector<TShopList> out(kBatches);
    for (int b = 0; b < kBatches; ++b) {
        for (int i = 0; i < 40; ++i)
            out[b].shops.append(MakeShop(b * 40 + i + 1));
        out[b].count = 40;
    }
    return out;
}

// A session whose network goes to the simulator on loopback, and an account database with
// 100,000 saved peers in class 1.
struct TEnv {
    // Members are destroyed in reverse order, so db and session go before the simulator and the
    // folder they use.
    QTemporaryDir dir;
    Sim::TSimServer sim;
    std::unique_ptr<TSWGlobal> session;
    TSWUniDriver db;
    bool ok = false;

    TEnv() {
        if (!dir.isValid() || !sim.start(0))
            return;
        QFile ini(dir.filePath(QStringLiteral("system.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return;
        // The temporary stream flushes when it is destroyed at the end of this statement, so the
        // text is written before close().
        QTextStream(&ini) << "[web]\nproxy=" << sim.proxy() << "\n";
        ini.close();
        session = std::make_unique<TSWGlobal>(dir.path(), nullptr);
        SWGlobal = session.get();
        db.SetProgramFolder(QStringLiteral(TROVEX_SHARE_DIR));
        db.SetConnectionString(dir.filePath(QStringLiteral("data.db")));
        if (!db.Conntect() || !db.InitDatabase())
            return;
        TClassStore classes(&db, TClassStore::TKind::Shops);
        TClassRec rec{0, QStringLiteral("数码"), 1};
        classes.AddClass(rec);
        TShopManageObj m(&db);
        // One transaction holds all 100,000 inserts, so they are committed together. ok takes just
        // the commit's result; a row that did not get in shows up later as "listing incomplete".
        db.StartTransaction();
        for (int i = 1; i <= kPeers; ++i)
            m.DoAddShop(MakeShop(i), false);
        ok = db.CommitTransaction();
    }
    // Runs before the members are destroyed, so the global does not outlive the session it points
    // at.
    ~TEnv() { SWGlobal = nullptr; }
};

// Built on the first call and shared by the benchmarks, so the peers are saved once.
TEnv& Env() {
    static TEnv env;
    return env;
}

void BM_AddBatchesThroughResults(benchmark::State& state) {
    const std::vector<TShopList> batches = Batches();
    TFamShop frame(&Env().db);
    frame.resize(1000, 640);
    frame.show();
    // Handles the show and first paint here, so that they do not count in the first timed pass.
    QApplication::processEvents();
    for (auto _ : state) {
        // Emptied first, so that the count below covers this pass alone.
        frame.Model()->ClearDataSet();
        for (const TShopList& b : batches)
            frame.OnShopFound(b);
        if (frame.Model()->Shops()->RecordCount() != kBatches * 40)
            state.SkipWithError("batches lost");
    }
    state.counters["rows"] = kBatches * 40;
}
// A fixed number of passes, the same as the baseline's, instead of one the library picks from the
// elapsed time.
BENCHMARK(BM_AddBatchesThroughResults)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AddBatchesThroughResults_Baseline(benchmark::State& state) {
    const std::vector<TShopList> batches = Batches();
    TShopDataProxyObj model(&Env().db);
    for (auto _ : state) {
        model.ClearDataSet();
        for (const TShopList& b : batches)
            model.AddShopRecord(b);
        if (model.Shops()->RecordCount() != kBatches * 40)
            state.SkipWithError("batches lost");
    }
    state.counters["rows"] = kBatches * 40;
}
BENCHMARK(BM_AddBatchesThroughResults_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListSavedPeersIntoGrid(benchmark::State& state) {
    if (!Env().ok) {
        state.SkipWithError("no database");
        // SkipWithError only marks the run; the return is what leaves the function.
        return;
    }
    TFamShopManage frame(&Env().db);
    frame.resize(1000, 640);
    frame.show();
    QApplication::processEvents();
    TSMImgBtn* button = frame.ClassButton(1);
    for (auto _ : state) {
        frame.OnClassClick(button);
        QApplication::processEvents(); // the grid's paint of the listing
        if (frame.Model()->ShopData()->RecordCount() != kPeers)
            state.SkipWithError("listing incomplete");
    }
    state.counters["rows"] = kPeers;
}
BENCHMARK(BM_ListSavedPeersIntoGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListSavedPeersIntoGrid_Baseline(benchmark::State& state) {
    if (!Env().ok) {
        state.SkipWithError("no database");
        return;
    }
    TShopManageObj model(&Env().db);
    for (auto _ : state) {
        // The query runs inside the check: its return value serves as the row count.
        if (model.DoQueryShop(1) != kPeers)
            state.SkipWithError("listing incomplete");
    }
    state.counters["rows"] = kPeers;
}
BENCHMARK(BM_ListSavedPeersIntoGrid_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is built, which loads its platform plugin then. A platform
    // already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the environment now, after QApplication and before the runs, so that saving the peers
    // is not timed.
    Env();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
