// Collected trades, saving and loading saved customers, each against the plain SQLite work
// that bounds it.
#include "bench/support/benchsizes.h"
#include "customers/customermanage.h"
#include "customers/netcusttrade.h"
#include "store/swconnection.h"
#include "store/swunidriver.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// Trades must stay a multiple of 20, because CrawlBatches fills whole batches. With these numbers
// it makes 5,000 batches, and each buyer has five trades.
constexpr int Trades = 100000;
constexpr int Buyers = 20000;
constexpr int SavedCustomers = 10000;
constexpr int TradesPerCustomer = 5;

// Linux reports ru_maxrss in kilobytes. It is the highest value since the process started and
// never falls, so a benchmark's figure also includes the peaks of those run before it.
double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A new database in its own temporary folder. Members are destroyed in reverse order, so the
// driver goes before the folder that holds its file. A failed setup aborts, since no measurement
// could follow.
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

// Everything follows from i, so runs are repeatable and two trades belong to one buyer when their
// numbers differ by a multiple of buyers. With 20,000 buyers, trade 20007 belongs to buyer7, has
// grade 15, is dated 2012.04.16 and costs 201.07. The grade follows the trade, not the buyer, so
// one buyer can appear with several grades.
TTradeRecord Trade(int i, int buyers) {
    TTradeRecord t;
    t.recordId = 80000000000LL + i;
    t.userId = 500000000 + i % buyers;
    t.taobaoID = QStringLiteral("buyer%1").arg(i % buyers);
    t.creditGrade = static_cast<int16_t>(i % 21);
    t.creditCores = i % 5000;
    t.vipGrade = static_cast<int16_t>(i % 7);
    // Days stop at 28, so the date exists in every month.
    t.rateTime = QStringLiteral("2012.%1.%2 12:00:00")
                     .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    // Prices run from 1.00 to 999.99 and then repeat.
    t.rateCash = (i % 99900) / 100.0 + 1;
    // Every third trade is a T恤 and the others are 连衣裙, which gives the ware filter in
    // BM_FilterTrade something to reject.
    t.auctionTitle = QStringLiteral("杭州 %1 新款 %2号")
                         .arg(i % 3 ? QStringLiteral("连衣裙") : QStringLiteral("T恤"))
                         .arg(i % 99);
    t.auctionLink = QStringLiteral("http://item.taobao.com/item.htm?id=%1").arg(i);
    t.rateResult = 1;
    t.shopName = QStringLiteral("杭州连衣裙店7");
    t.shopId = 100021;
    t.shopTaobaoID = QStringLiteral("seller7");
    t.shopUrl = QStringLiteral("http://shop100021.taobao.com");
    return t;
}

// Neighbouring trades have different buyers, so a buyer comes back only after 1,000 batches: buyer
// 0 is in batches 0, 1000, 2000, 3000 and 4000. A model that merges trades by buyer must therefore
// find customers it added long before.
std::vector<TTradeRecordList> CrawlBatches() {
    std::vector<TTradeRecordList> out;
    for (int i = 0; i < Trades; i += 20) {
        TTradeRecordList l;
        for (int k = i; k < i + 20; ++k)
            l.datas.append(Trade(k, Buyers));
        l.count = 20;
        out.push_back(std::move(l));
    }
    return out;
}

// ---- collected trades ------------------------------------------------------------------

void BM_CollectTrades(benchmark::State& state) {
    Db db;
    // Built before the loop, so that making the test data is not timed.
    const auto batches = CrawlBatches();
    for (auto _ : state) {
        // Each pass starts with an empty model. Building and destroying it are part of the
        // measured time.
        TNetCustTradeObj model(&db.driver);
        for (const TTradeRecordList& b : batches)
            model.AddTradeRecord(b);
        // Using the count keeps the compiler from dropping work whose result would otherwise go
        // unread.
        benchmark::DoNotOptimize(model.Customer()->RecordCount());
        state.counters["customers"] = model.Customer()->RecordCount();
        // The memory of the three data sets together, as they report it themselves, in contrast to
        // the peak of the whole process below.
        state.counters["setsMB"] = static_cast<double>(model.Customer()->MemoryBytes() +
                                                       model.OriginTrade()->MemoryBytes() +
                                                       model.Trades()->MemoryBytes()) /
                                   (1024.0 * 1024.0);
    }
    state.counters["peakRssMB"] = PeakRssMb();
}
BENCHMARK(BM_CollectTrades)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterTrade(benchmark::State& state) {
    Db db;
    TNetCustTradeObj model(&db.driver);
    for (const TTradeRecordList& b : CrawlBatches())
        model.AddTradeRecord(b);
    // Each condition rejects some trades except the shop, which is the same for all. Trade 20008
    // fits them all: a 连衣裙 at 201.08, dated 2012.05.17. Trade 20007 fits the dates and the price
    // but is a T恤.
    TCustSearch s;
    s.shopId = 100021;
    s.fromTime = QDateTime(QDate(2012, 3, 1), QTime());
    s.endTime = QDateTime(QDate(2012, 9, 30), QTime());
    s.cashFrom = 50;
    s.cashEnd = 700;
    s.ware = QStringLiteral("连衣裙");
    for (auto _ : state) {
        // The model is filled once, outside the loop, so only the filtering is timed, and each
        // pass applies the same conditions to the same model.
        model.DoFilterTrade(s);
        benchmark::DoNotOptimize(model.Trades()->RecordCount());
    }
    state.counters["trades"] = model.Trades()->RecordCount();
    state.counters["customers"] = model.Customer()->RecordCount();
}
BENCHMARK(BM_FilterTrade)->Unit(benchmark::kMillisecond);

void BM_SelectAll(benchmark::State& state) {
    Db db;
    TNetCustTradeObj model(&db.driver);
    for (const TTradeRecordList& b : CrawlBatches())
        model.AddTradeRecord(b);
    // The flag flips after each pass, so every pass has to change the rows. Ticking rows that are
    // already ticked could measure less work.
    bool on = true;
    for (auto _ : state) {
        model.SelectAll(on);
        on = !on;
        benchmark::DoNotOptimize(model.RowSelect());
    }
    state.counters["customers"] = model.Customer()->RecordCount();
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);

// ---- saving ----------------------------------------------------------------------------

struct SavedSet {
    // The two vectors run in parallel: trades[i] belongs to customers[i], and the savers below
    // walk both with one index.
    std::vector<TCustomer> customers;
    std::vector<TTradeRecordList> trades;
};

// Customer c of `customers`: its trades, and the customer as its first trade names it.
TTradeRecordList TradesOf(int c, int customers) {
    TTradeRecordList l;
    for (int k = 0; k < TradesPerCustomer; ++k)
        l.datas.append(Trade(k * customers + c, customers));
    l.count = TradesPerCustomer;
    return l;
}

TCustomer CustomerOf(const TTradeRecordList& l, int32_t classId) {
    const TTradeRecord& f = l.datas.at(0);
    TCustomer cu;
    cu.userId = f.userId;
    cu.taobaoID = f.taobaoID;
    cu.creditGrade = f.creditGrade;
    cu.creditCores = f.creditCores;
    cu.vipGrade = f.vipGrade;
    cu.rateTime = f.rateTime;
    cu.rateCash = f.rateCash;
    cu.rateGoods = f.auctionTitle;
    cu.shopName = f.shopName;
    cu.shopId = f.shopId;
    cu.classId = classId;
    return cu;
}

const SavedSet& ToSave() {
    static const SavedSet s = [] {
        SavedSet out;
        for (int c = 0; c < SavedCustomers; ++c) {
            TTradeRecordList l = TradesOf(c, SavedCustomers);
            out.customers.push_back(CustomerOf(l, 1));
            out.trades.push_back(std::move(l));
        }
        return out;
    }();
    return s;
}

void BM_AddCustomers(benchmark::State& state) {
    const SavedSet& s = ToSave();
    for (auto _ : state) {
        // Creating the database stays outside the timing. Each pass gets a new one, because saving
        // into filled tables would measure replacing rows, not adding them.
        state.PauseTiming();
        auto db = std::make_unique<Db>();
        TCustomerStore store(&db->driver);
        state.ResumeTiming();
        const TSaveTally tally = store.SaveBatch(1, [&](const TCustomerStore::TVisit& visit) {
            for (size_t i = 0; i < s.customers.size(); ++i)
                visit(s.customers[i], s.trades[i]);
        });
        // A save that failed or stopped early would look fast, so it is reported as an error and
        // not as a time.
        if (!tally.committed || tally.saved != SavedCustomers)
            state.SkipWithError("save failed");
        state.PauseTiming();
        // Closing the database and deleting its folder are not part of saving, so the pointer is
        // released by hand while the clock is stopped.
        db.reset();
        state.ResumeTiming();
    }
    state.counters["peakRssMB"] = PeakRssMb();
}
BENCHMARK(BM_AddCustomers)->Unit(benchmark::kMillisecond)->Iterations(5);

// SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the UTF-8 buffer dies
// when this function returns. The length is in bytes, not in characters.
void Bind(sqlite3_stmt* st, int i, const QString& v) {
    const QByteArray u = v.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

// The same rows with two statements prepared once, in one transaction: the SQLite bound.
void BM_AddCustomers_Baseline(benchmark::State& state) {
    const SavedSet& s = ToSave();
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<Db>();
        // The handle comes from a driver set up as in BM_AddCustomers, so both write to the same
        // schema, and the difference in time is what the store adds.
        sqlite3* h = db->driver.GetConnection()->Handle();
        state.ResumeTiming();
        sqlite3_stmt* cu = nullptr;
        sqlite3_stmt* tr = nullptr;
        // The online column is a literal 0 and takes no parameter, so from vipGrade on a
        // parameter's number is one less than its column's position: vipGrade is the seventh
        // column but parameter 6.
        sqlite3_prepare_v2(h,
                           "insert or replace into customer_base(userId,taobaoID,userLink,"
                           "creditGrade,creditCores,online,vipGrade,rateTime,rateCash,rateGoods,"
                           "shopName,shopId,shopType,classId) values(?,?,?,?,?,0,?,?,?,?,?,?,?,?)",
                           -1, &cu, nullptr);
        // Here all 18 columns have a parameter, so the numbers match the positions in the list.
        sqlite3_prepare_v2(h,
                           "insert or replace into customer_trade(recordId,userId,taobaoID,"
                           "creditGrade,creditCores,vipGrade,rateTime,rateCash,auctionTitle,"
                           "auctionSku,auctionLink,rateResult,shopName,shopId,industry,industryCn,"
                           "shopTaobaoID,shopUrl) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &tr, nullptr);
        // Without this, each of the 60,000 inserts would be a transaction of its own, and the time
        // would mostly show commits.
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < s.customers.size(); ++i) {
            const TCustomer& c = s.customers[i];
            sqlite3_bind_int64(cu, 1, c.userId);
            Bind(cu, 2, c.taobaoID);
            Bind(cu, 3, c.userLink);
            sqlite3_bind_int64(cu, 4, c.creditGrade);
            sqlite3_bind_int64(cu, 5, c.creditCores);
            sqlite3_bind_int64(cu, 6, c.vipGrade);
            Bind(cu, 7, c.rateTime);
            sqlite3_bind_double(cu, 8, c.rateCash);
            Bind(cu, 9, c.rateGoods);
            Bind(cu, 10, c.shopName);
            sqlite3_bind_int64(cu, 11, c.shopId);
            Bind(cu, 12, c.shopType);
            sqlite3_bind_int64(cu, 13, c.classId);
            sqlite3_step(cu);
            // A statement must be reset before it can be bound and run again. Reset keeps the old
            // bindings, so every parameter is bound anew for each row.
            sqlite3_reset(cu);
            for (const TTradeRecord& t : s.trades[i].datas) {
                sqlite3_bind_int64(tr, 1, t.recordId);
                sqlite3_bind_int64(tr, 2, t.userId);
                Bind(tr, 3, t.taobaoID);
                sqlite3_bind_int64(tr, 4, t.creditGrade);
                sqlite3_bind_int64(tr, 5, t.creditCores);
                sqlite3_bind_int64(tr, 6, t.vipGrade);
                Bind(tr, 7, t.rateTime);
                sqlite3_bind_double(tr, 8, t.rateCash);
                Bind(tr, 9, t.auctionTitle);
                Bind(tr, 10, t.auctionSku);
                Bind(tr, 11, t.auctionLink);
                sqlite3_bind_int64(tr, 12, t.rateResult);
                Bind(tr, 13, t.shopName);
                sqlite3_bind_int64(tr, 14, t.shopId);
                sqlite3_bind_int64(tr, 15, t.industry);
                Bind(tr, 16, t.industryCn);
                Bind(tr, 17, t.shopTaobaoID);
                Bind(tr, 18, t.shopUrl);
                sqlite3_step(tr);
                sqlite3_reset(tr);
            }
        }
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
        // Statements belong to their connection, so they are finalized before the database is
        // closed below.
        sqlite3_finalize(cu);
        sqlite3_finalize(tr);
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddCustomers_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- loading ---------------------------------------------------------------------------

constexpr int32_t LoadClass = 1;

// One saved database of a size at a time: each size runs ours and the baseline back to back,
// and a larger one replaces it (freed with its folder at exit).
struct SavedDbHolder {
    Db db;
    explicit SavedDbHolder(int customers) {
        TCustomerStore(&db.driver).SaveBatch(LoadClass, [&](const TCustomerStore::TVisit& visit) {
            for (int c = 0; c < customers; ++c) {
                const TTradeRecordList l = TradesOf(c, customers);
                visit(CustomerOf(l, LoadClass), l);
            }
        });
    }
};

Db& SavedDb(int customers) {
    static int size = 0;
    static std::unique_ptr<SavedDbHolder> holder;
    if (!holder || size != customers) {
        holder.reset();
        holder = std::make_unique<SavedDbHolder>(customers);
        size = customers;
    }
    return holder->db;
}

void BM_QueryCustomer(benchmark::State& state) {
    const int customers = static_cast<int>(state.range(0));
    Db& db = SavedDb(customers);
    TCustomerManageObj model(&db.driver);
    for (auto _ : state) {
        model.DoQueryCustomer(LoadClass);
        if (model.Customers()->RecordCount() != customers)
            state.SkipWithError("wrong customer count");
    }
    state.counters["trades"] = model.Trades()->RecordCount();
    state.counters["peakRssMB"] = PeakRssMb();
}

// The plain C bound: the same select read into structs of C types and std::string.
void BM_QueryCustomer_Baseline(benchmark::State& state) {
    const int customers = static_cast<int>(state.range(0));
    sqlite3* h = SavedDb(customers).driver.GetConnection()->Handle();
    struct Row {
        int64_t recordId, userId;
        std::string taobaoID;
        int creditGrade, creditCores, vipGrade;
        std::string rateTime;
        double rateCash;
        std::string auctionTitle, auctionSku, auctionLink;
        int rateResult;
        std::string shopName;
        int64_t shopId;
        int industry;
        std::string industryCn, shopTaobaoID, shopUrl;
    };
    auto text = [](sqlite3_stmt* st, int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string();
    };
    const std::string sql = "select * from customer_trade where userId in (select userId from "
                            "customer_base where classId=" +
                            std::to_string(LoadClass) + ") order by userId";
    size_t read = 0;
    for (auto _ : state) {
        std::vector<Row> rows;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
        std::vector<int> col(18, -1);
        const char* names[] = {
            "recordId", "userId",   "taobaoID",     "creditGrade", "creditCores",  "vipGrade",
            "rateTime", "rateCash", "auctionTitle", "auctionSku",  "auctionLink",  "rateResult",
            "shopName", "shopId",   "industry",     "industryCn",  "shopTaobaoID", "shopUrl"};
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            for (int k = 0; k < 18; ++k)
                if (sqlite3_stricmp(sqlite3_column_name(st, i), names[k]) == 0)
                    col[k] = i;
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row r;
            r.recordId = sqlite3_column_int64(st, col[0]);
            r.userId = sqlite3_column_int64(st, col[1]);
            r.taobaoID = text(st, col[2]);
            r.creditGrade = sqlite3_column_int(st, col[3]);
            r.creditCores = sqlite3_column_int(st, col[4]);
            r.vipGrade = sqlite3_column_int(st, col[5]);
            r.rateTime = text(st, col[6]);
            r.rateCash = sqlite3_column_double(st, col[7]);
            r.auctionTitle = text(st, col[8]);
            r.auctionSku = text(st, col[9]);
            r.auctionLink = text(st, col[10]);
            r.rateResult = sqlite3_column_int(st, col[11]);
            r.shopName = text(st, col[12]);
            r.shopId = sqlite3_column_int64(st, col[13]);
            r.industry = sqlite3_column_int(st, col[14]);
            r.industryCn = text(st, col[15]);
            r.shopTaobaoID = text(st, col[16]);
            r.shopUrl = text(st, col[17]);
            rows.push_back(std::move(r));
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(rows.data());
        read = rows.size();
    }
    if (read != static_cast<size_t>(customers) * TradesPerCustomer)
        state.SkipWithError("wrong trade count");
    state.counters["trades"] = static_cast<double>(read);
}

} // namespace

int main(int argc, char** argv) {
    return BenchSizes::RunPairs(argc, argv, "BM_QueryCustomer", BM_QueryCustomer,
                                "BM_QueryCustomer_Baseline", BM_QueryCustomer_Baseline);
}
