// The repeated harvest of 20 saved peers against the simulator: the first run reads every
// rating page, a second one with no new ratings must read at most one page per peer. The
// counters are requests counted in the simulator's log, not times.
#include "customers/harvest.h"
#include "customers/ratepage.h"
#include "store/swunidriver.h"
#include "tools/sim/simpages.h"
#include "tools/sim/simserver.h"
#include "web/endpoints.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPeers = 20;

// Holds what one harvest needs, from simulator to database. Open must have returned true before
// Harvest is called. The directory is declared before the driver, so it is destroyed after it and
// the database file outlives its user.
struct TFixture {
    QTemporaryDir dir;
    TSWUniDriver db;
    std::unique_ptr<Sim::TSimServer> server;
    TWebSettings web;
    QVector<int64_t> peers;
    int firstRequests = 0;

    bool Open() {
        // This and the endpoints are state outside the fixture, put back to a known start before
        // anything uses them.
        RateWatershed = 0;
        Endpoints::Reset();
        Sim::TServerOptions o;
        // More shops than peers are made because those without ratings are passed over below; Open
        // fails if fewer than 20 remain.
        o.data.shops = 80;
        o.data.buyers = 1000;
        server = std::make_unique<Sim::TSimServer>(o);
        if (!server->start() || !dir.isValid())
            return false;
        // The proxy is read once the server has started. Passing it in the settings sends the
        // harvest's requests to the simulator.
        web.proxy = server->proxy();
        db.SetProgramFolder(QStringLiteral(TROVEX_SHARE_DIR));
        db.SetConnectionString(dir.filePath(QStringLiteral("data.db")));
        if (!db.Conntect() || !db.InitDatabase())
            return false;
        for (const Sim::TShop& s : server->market().Shops()) {
            if (s.ratings.isEmpty() || peers.size() == kPeers)
                continue;
            peers.append(s.userId);
            db.ExecuteCommand(QStringLiteral("insert into shop_base(userId,taobaoID,shopName,"
                                             "classId) values(?,?,?,1)"),
                              {QVariant::fromValue<qint64>(s.userId), s.nick, s.name});
        }
        return peers.size() == kPeers;
    }

    // One whole run; the rating pages it requested.
    int Harvest() {
        // Empties the log so the count covers this run and not the ones before it.
        server->clearRequests();
        THarvestObj harvest(&db, web);
        harvest.SetPauseMs(0);
        QEventLoop loop;
        // Connected before Start, so the signal has its receiver from the beginning; exec then
        // blocks until the harvest reports its end.
        QObject::connect(&harvest, &THarvestObj::Finished, &loop, &QEventLoop::quit);
        if (!harvest.Start(peers, 3, false))
            return -1;
        loop.exec();
        int n = 0;
        for (const Sim::TRequestRecord& r : server->requests())
            n += r.target.rfind("/member_rate.htm", 0) == 0;
        return n;
    }
};

void BM_SecondHarvestOfTwentyPeers(benchmark::State& state) {
    TFixture f;
    if (!f.Open()) {
        state.SkipWithError("fixture");
        return;
    }
    // Runs outside the timed loop and fills the database that the timed harvests then find.
    const int first = f.Harvest();
    int second = 0;
    for (auto _ : state)
        second = f.Harvest();
    state.counters["peers"] = kPeers;
    state.counters["first_pages"] = first;
    state.counters["second_pages"] = second;
    // With 20 peers, 20 requested pages give 1.0, which is the limit.
    state.counters["second_pages_per_peer"] = static_cast<double>(second) / kPeers;
}
BENCHMARK(BM_SecondHarvestOfTwentyPeers)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // The event loop in Harvest needs an application object, which is why main is written out
    // here.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
