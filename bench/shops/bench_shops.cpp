// Parsing result pages with and without PCRE2's JIT, listing 10^4 and 10^5 saved peers (10^6
// with BENCH_LARGE=1) and filtering 100,000.
#include "bench/support/benchdump.h"
#include "bench/support/benchsizes.h"
#include "core/swregex.h"
#include "customers/ratepage.h"
#include "shops/peerstore.h"
#include "shops/shopmanage.h"
#include "shops/shopsearch.h"
#include "store/swconnection.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"
#include "tools/sim/simpages.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// Built on the first call and then shared, so both parsing benchmarks draw their pages from the
// same shops. The lambda only fills in the options, which lets the market itself be const.
const Sim::TMarket& Market() {
    static const Sim::TMarket market([] {
        Sim::TOptions o;
        o.shops = 400;
        o.buyers = 2000;
        return o;
    }());
    return market;
}

// The page of every shop: a full first page of 40.
QString ShopSearchPage() {
    return Sim::ShopSearchPage(Market(), Sim::TShopQuery{}, {});
}

// The same page with each item's lines joined by spaces: every item is one long line.
QString LongLineShopSearchPage() {
    const QString page = ShopSearchPage();
    const QString open = QStringLiteral("<tr>\r\n"), close = QStringLiteral("</tr>");
    QString out;
    qsizetype pos = 0;
    for (qsizetype at = page.indexOf(open); at >= 0; at = page.indexOf(open, pos)) {
        const qsizetype from = at + open.size();
        const qsizetype end = page.indexOf(close, from);
        if (end < 0)
            break;
        out += QStringView(page).mid(pos, from - pos);
        out += page.mid(from, end - from).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        pos = end;
    }
    out += QStringView(page).mid(pos);
    return out;
}

void ParseShopSearchPage(benchmark::State& state, const QString& page, const QString& dumpName) {
    TSWRegex::SetJitEnabled(state.range(0) != 0);
    BenchDump::Write(dumpName, page.toUtf8());
    const TShopPageParser parser;
    const TShopSearch search;
    for (auto _ : state) {
        auto result = parser.ParseShopSearchPage(page, search);
        if (result.batch.count != Sim::ShopsPerPage)
            state.SkipWithError("the page did not give 40 shops");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    TSWRegex::SetJitEnabled(true);
}

void BM_ParseShopSearchPage(benchmark::State& state) {
    ParseShopSearchPage(state, ShopSearchPage(), QStringLiteral("shop_search.html"));
}
BENCHMARK(BM_ParseShopSearchPage)->ArgName("jit")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ParseShopSearchPageLongLines(benchmark::State& state) {
    ParseShopSearchPage(state, LongLineShopSearchPage(), QStringLiteral("shop_search_long.html"));
}
BENCHMARK(BM_ParseShopSearchPageLongLines)
    ->ArgName("jit")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);

void BM_ParseRatePage(benchmark::State& state) {
    TSWRegex::SetJitEnabled(state.range(0) != 0);
    // Picks the shop with the most ratings among those that can fill a page, so the parser gets a
    // full one. On a tie the first shop found stays.
    const Sim::TShop* seller = nullptr;
    for (const Sim::TShop& s : Market().Shops())
        if (s.ratings.size() >= Sim::RatingsPerPage &&
            (!seller || s.ratings.size() > seller->ratings.size()))
            seller = &s;
    if (!seller) {
        state.SkipWithError("no seller with a full rating page");
        return;
    }
    const QString page = *Sim::RateListPage(Market(), seller->userId, 1, 1000000, {});
    BenchDump::Write(QStringLiteral("rate_page.html"), page.toUtf8());
    for (auto _ : state) {
        // Declared inside the loop so that each parse starts from 0, whatever the call does with
        // the variable.
        int32_t watershed = 0;
        auto result = RatePage::ParseRatePage(page, watershed);
        benchmark::DoNotOptimize(result);
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    TSWRegex::SetJitEnabled(true);
}
BENCHMARK(BM_ParseRatePage)->ArgName("jit")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

constexpr int kPeers = 100000; // of the filter benchmarks

// An account database with `peers` saved peers in class 1.
struct PeerDb {
    QTemporaryDir dir;
    TSWUniDriver db;
    bool ok = false;

    explicit PeerDb(int peers) {
        db.SetProgramFolder(QStringLiteral(TROVEX_SHARE_DIR));
        db.SetConnectionString(dir.filePath(QStringLiteral("data.db")));
        if (!dir.isValid() || !db.Conntect() || !db.InitDatabase())
            return;
        TPeerStore store(&db);
        db.StartTransaction();
        for (int i = 1; i <= peers; ++i) {
            TShop s;
            s.userId = i;
            s.taobaoID = QStringLiteral("掌柜%1").arg(i);
            s.creditGrade = static_cast<int16_t>(i % 21);
            s.shopName = QStringLiteral("店铺 %1 数码专营").arg(i);
            s.shopId = i * 7;
            s.industry = i % 3 == 0 ? 1512 : 16;
            s.industryCn = QStringLiteral("手机");
            s.area = i % 5 == 0 ? QStringLiteral("广东 深圳") : QStringLiteral("浙江 杭州");
            s.goodsList = QStringLiteral("手机壳、耳机、数据线%1").arg(i % 100);
            s.goodsAmount = i % 500;
            s.shopUrl = QStringLiteral("http://shop%1.taobao.com").arg(i * 7);
            s.logoUrl = QStringLiteral("http://logo.taobao.com/shop-logo/%1.jpg").arg(i * 7);
            s.classId = 1;
            store.SaveOne(s);
        }
        ok = db.CommitTransaction();
    }
};

// One database of a size at a time (the listing of one size runs ours and the baseline back
// to back); freed with its folder at exit.
PeerDb& Peers(int peers = kPeers) {
    static int size = 0;
    static std::unique_ptr<PeerDb> db;
    if (!db || size != peers) {
        db.reset();
        db = std::make_unique<PeerDb>(peers);
        size = peers;
    }
    return *db;
}

void BM_ListClassBlockWise(benchmark::State& state) {
    const int peers = static_cast<int>(state.range(0));
    if (!Peers(peers).ok) {
        state.SkipWithError("no database");
        return;
    }
    TShopManageObj m(&Peers(peers).db);
    int blocks = 0;
    QObject::connect(&m, &TShopManageObj::AfterFetchRows, [&](TSWDataSet*, int) { ++blocks; });
    for (auto _ : state) {
        blocks = 0;
        if (m.DoQueryShop(1) != peers || m.ShopData()->RecordCount() != peers)
            state.SkipWithError("listing incomplete");
    }
    state.counters["rows"] = peers;
    state.counters["blocks"] = blocks;
    state.counters["heapMB"] =
        double(m.ShopData()->MemoryBytes() + m.ShopOrgin()->MemoryBytes()) / (1024.0 * 1024.0);
}

// The plain C bound of the listing: the same select read into structs of C types and
// std::string.
void BM_ListClass_Baseline(benchmark::State& state) {
    const int peers = static_cast<int>(state.range(0));
    if (!Peers(peers).ok) {
        state.SkipWithError("no database");
        return;
    }
    sqlite3* h = Peers(peers).db.GetConnection()->Handle();
    struct Row {
        int64_t userId, shopId;
        std::string taobaoID, shopName, industryCn, area, goodsList, shopUrl, logoUrl, shopType;
        int creditGrade, industry, goodsAmount, classId, isB2C, online, check;
    };
    auto text = [](sqlite3_stmt* st, int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string();
    };
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<Row> v;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "select * from shop_base where classId=1", -1, &st, nullptr);
        const char* names[] = {"userId",   "shopId",      "taobaoID", "shopName", "industryCn",
                               "area",     "goodsList",   "shopUrl",  "logoUrl",  "creditGrade",
                               "industry", "goodsAmount", "classId",  "isB2C",    "online",
                               "shopType", "check"};
        constexpr int n = sizeof names / sizeof *names;
        std::vector<int> col(n, -1);
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            for (int k = 0; k < n; ++k)
                if (sqlite3_stricmp(sqlite3_column_name(st, i), names[k]) == 0)
                    col[k] = i;
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row r;
            r.userId = sqlite3_column_int64(st, col[0]);
            r.shopId = sqlite3_column_int64(st, col[1]);
            r.taobaoID = text(st, col[2]);
            r.shopName = text(st, col[3]);
            r.industryCn = text(st, col[4]);
            r.area = text(st, col[5]);
            r.goodsList = text(st, col[6]);
            r.shopUrl = text(st, col[7]);
            r.logoUrl = text(st, col[8]);
            r.creditGrade = sqlite3_column_int(st, col[9]);
            r.industry = sqlite3_column_int(st, col[10]);
            r.goodsAmount = sqlite3_column_int(st, col[11]);
            r.classId = sqlite3_column_int(st, col[12]);
            r.isB2C = sqlite3_column_int(st, col[13]);
            r.online = sqlite3_column_int(st, col[14]);
            r.shopType = text(st, col[15]);
            r.check = sqlite3_column_int(st, col[16]);
            v.push_back(std::move(r));
        }
        sqlite3_finalize(st);
        rows = v.size();
        benchmark::DoNotOptimize(v.data());
    }
    if (rows != static_cast<size_t>(peers))
        state.SkipWithError("listing incomplete");
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_FilterSavedPeers(benchmark::State& state) {
    if (!Peers().ok) {
        state.SkipWithError("no database");
        return;
    }
    TShopManageObj m(&Peers().db);
    // Lists the class once outside the timing; the loop then measures the filtering alone.
    m.DoQueryShop(1);
    const bool byKey = state.range(0) != 0;
    TShopSearch f;
    f.keyWord = QStringLiteral("耳机");
    f.byWare = true;
    f.classId = -1;
    // Argument 1 searches by the keyword alone; 0 also sets an area and four ranks, so more
    // conditions have to be compared.
    if (!byKey) {
        f.area = QStringLiteral("深圳");
        f.rank.red1 = f.rank.red2 = f.rank.red3 = f.rank.blue1 = true;
    }
    int kept = 0;
    for (auto _ : state) {
        m.DoFilterShop(byKey, f);
        kept = m.ShopData()->RecordCount();
    }
    state.counters["kept"] = kept;
    // Counts the 100,000 saved peers for each pass, not just the ones kept, so the two variants
    // can be compared.
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * kPeers, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilterSavedPeers)->ArgName("anyField")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchSizes::RunPairs(argc, argv, "BM_ListClassBlockWise", BM_ListClassBlockWise,
                                "BM_ListClass_Baseline", BM_ListClass_Baseline);
}
