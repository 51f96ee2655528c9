// The in-memory dataset against SQLite in memory, on 100,000 collected trades of 20,000 buyers.
#include "store/dshelpers.h"
#include "store/swconnection.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"

#include <QFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <sqlite3.h>

namespace {

constexpr int Rows = 100000;
constexpr int Buyers = 20000;
// BM_Filter_SqliteBaseline spells out the same condition in its SQL, so change both together.
// Dates compare correctly as text because they are zero-padded from year to minute. By the ranges
// in Trades, one shop in ten, two years of three and about a fifth of the amounts pass, so some
// 1,330 rows are expected.
const QString Filter = QStringLiteral("shopId=3 and rateTime>='2012.01.01' and rateCash<=100");

// The members stand in the column order of TradeTable, which makes the numbered binding in
// BindTrade easy to check against them.
struct Trade {
    int64_t recordId, userId;
    QString taobaoID;
    int creditGrade, creditCores, vipGrade;
    QString rateTime;
    double rateCash;
    QString auctionTitle, auctionSku, auctionLink;
    int rateResult;
    QString shopName;
    int64_t shopId;
    int industry;
    QString industryCn, shopTaobaoID, shopUrl;
    int online;
};

// Made once, on the first call, from a fixed seed, then handed out by reference. Both the dataset
// and the SQLite side are filled from this one list, so their results can be compared.
const std::vector<Trade>& Trades() {
    static const std::vector<Trade> trades = [] {
        std::mt19937 rng(42);
        std::vector<Trade> v;
        v.reserve(Rows);
        for (int i = 0; i < Rows; ++i) {
            Trade t;
            // Unique and ascending with gaps of seven: row 3 gets 900000021. The locate benchmarks
            // count on the uniqueness, since they expect one hit per key.
            t.recordId = 900000000LL + i * 7;
            // Ids run from 10000 to 29999, about five trades a buyer. The name is derived from the
            // id, so trades of one buyer carry the same name.
            t.userId = 10000 + static_cast<int64_t>(rng() % Buyers);
            t.taobaoID = QStringLiteral("买家%1").arg(t.userId);
            t.creditGrade = static_cast<int>(rng() % 21);
            t.creditCores = static_cast<int>(rng() % 5000);
            t.vipGrade = static_cast<int>(rng() % 7);
            t.rateTime = QStringLiteral("%1.%2.%3 %4:15:00")
                             .arg(2011 + static_cast<int>(rng() % 3))
                             .arg(1 + static_cast<int>(rng() % 12), 2, 10, QLatin1Char('0'))
                             .arg(1 + static_cast<int>(rng() % 28), 2, 10, QLatin1Char('0'))
                             .arg(static_cast<int>(rng() % 24), 2, 10, QLatin1Char('0'));
            t.rateCash = static_cast<double>(rng() % 50000) / 100.0;
            t.auctionTitle = QStringLiteral("韩版修身连衣裙 夏季新款 %1号").arg(rng() % 1000);
            t.auctionSku = QStringLiteral("颜色:黑色;尺码:M");
            t.auctionLink = QStringLiteral("http://item.example.com/item.htm?id=%1").arg(rng());
            t.rateResult = 1;
            t.shopId = 1 + static_cast<int64_t>(rng() % 10);
            t.shopName = QStringLiteral("同行店铺%1").arg(t.shopId);
            t.industry = 16;
            t.industryCn = QStringLiteral("女装");
            t.shopTaobaoID = QStringLiteral("卖家%1").arg(t.shopId);
            t.shopUrl = QStringLiteral("http://shop%1.example.com").arg(t.shopId);
            t.online = static_cast<int>(rng() % 2);
            v.push_back(std::move(t));
        }
        return v;
    }();
    return trades;
}

// An integer primary key is SQLite's own rowid, so looking up recordId needs no separate index.
// The table name occurs once in this text, and BM_Clone_SqliteBaseline replaces it to make the
// copy's table.
const char* TradeTable =
    "create table customer_trade(recordId integer primary key, userId integer, taobaoID text,"
    " creditGrade integer, creditCores integer, vipGrade integer, rateTime text, rateCash real,"
    " auctionTitle text, auctionSku text, auctionLink text, rateResult integer, shopName text,"
    " shopId integer, industry integer, industryCn text, shopTaobaoID text, shopUrl text,"
    " online integer)";

// An in-memory database with the trade table, for the dataset's template and the baseline.
struct MemoryDb {
    // Every connection to :memory: gets a separate database that vanishes when it closes, so one
    // MemoryDb shares nothing with another.
    TSWConnection conn;
    MemoryDb() {
        conn.Open(QStringLiteral(":memory:"));
        conn.Exec(QString::fromLatin1(TradeTable));
        // SqliteFill keeps this index up to date with each insert, so its time and its pages are
        // part of the append baseline.
        conn.Exec(QStringLiteral("create index idx_trade_user on customer_trade(userId)"));
    }
};

// The condition 1<0 holds for no row, so the query supplies the columns and no data. The set is
// handed the address of db.conn: declare the MemoryDb before the set, so that it is destroyed
// after it.
std::unique_ptr<TSWDataSet> EmptyTrades(MemoryDb& db) {
    auto ds = TSWSystem::CreateDS(&db.conn, true, QStringLiteral("recordId"));
    TSWSystem::BuildDS(ds.get(), QStringLiteral("select * from customer_trade where 1<0"));
    return ds;
}

// The models' way: field by field, by name, through the helper.
void AppendByName(TSWDataSet* ds, const Trade& t) {
    using TSWSystem::SetFieldValue;
    ds->Append();
    SetFieldValue(ds, QStringLiteral("recordId"), QVariant::fromValue(t.recordId));
    SetFieldValue(ds, QStringLiteral("userId"), QVariant::fromValue(t.userId));
    SetFieldValue(ds, QStringLiteral("taobaoID"), t.taobaoID);
    SetFieldValue(ds, QStringLiteral("creditGrade"), t.creditGrade);
    SetFieldValue(ds, QStringLiteral("creditCores"), t.creditCores);
    SetFieldValue(ds, QStringLiteral("vipGrade"), t.vipGrade);
    SetFieldValue(ds, QStringLiteral("online"), t.online);
    SetFieldValue(ds, QStringLiteral("rateTime"), t.rateTime);
    SetFieldValue(ds, QStringLiteral("rateCash"), t.rateCash);
    SetFieldValue(ds, QStringLiteral("auctionTitle"), t.auctionTitle);
    SetFieldValue(ds, QStringLiteral("auctionSku"), t.auctionSku);
    SetFieldValue(ds, QStringLiteral("auctionLink"), t.auctionLink);
    SetFieldValue(ds, QStringLiteral("rateResult"), t.rateResult);
    SetFieldValue(ds, QStringLiteral("shopName"), t.shopName);
    SetFieldValue(ds, QStringLiteral("shopId"), QVariant::fromValue(t.shopId));
    SetFieldValue(ds, QStringLiteral("industry"), t.industry);
    SetFieldValue(ds, QStringLiteral("industryCn"), t.industryCn);
    SetFieldValue(ds, QStringLiteral("shopTaobaoID"), t.shopTaobaoID);
    SetFieldValue(ds, QStringLiteral("shopUrl"), t.shopUrl);
    ds->Post();
}

// Each row is posted by AppendByName, while the controls stay disabled around the whole fill
// rather than around single rows.
std::unique_ptr<TSWDataSet> FilledTrades(MemoryDb& db) {
    auto ds = EmptyTrades(db);
    ds->DisableControls();
    for (const Trade& t : Trades())
        AppendByName(ds.get(), t);
    ds->EnableControls();
    return ds;
}

// Parameters are numbered from 1 in the column order of TradeTable. The insert names no columns,
// so a column added or moved there needs the numbers here and the question marks in SqliteFill
// changed with it.
void BindTrade(sqlite3_stmt* st, const Trade& t) {
    auto text = [&](int i, const QString& s) {
        const QByteArray u = s.toUtf8();
        // The UTF-8 copy dies when the lambda returns, before the statement is stepped, so SQLite
        // has to take its own copy, which SQLITE_TRANSIENT asks for. The length is in bytes, not
        // characters: two Chinese characters make 6.
        sqlite3_bind_text(st, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    };
    sqlite3_bind_int64(st, 1, t.recordId);
    sqlite3_bind_int64(st, 2, t.userId);
    text(3, t.taobaoID);
    sqlite3_bind_int(st, 4, t.creditGrade);
    sqlite3_bind_int(st, 5, t.creditCores);
    sqlite3_bind_int(st, 6, t.vipGrade);
    text(7, t.rateTime);
    sqlite3_bind_double(st, 8, t.rateCash);
    text(9, t.auctionTitle);
    text(10, t.auctionSku);
    text(11, t.auctionLink);
    sqlite3_bind_int(st, 12, t.rateResult);
    text(13, t.shopName);
    sqlite3_bind_int64(st, 14, t.shopId);
    sqlite3_bind_int(st, 15, t.industry);
    text(16, t.industryCn);
    text(17, t.shopTaobaoID);
    text(18, t.shopUrl);
    sqlite3_bind_int(st, 19, t.online);
}

// One transaction around all rows; without it each insert would be committed by itself. The
// statement is prepared once and reused for the 100,000 rows.
void SqliteFill(MemoryDb& db) {
    db.conn.Exec(QStringLiteral("begin"));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.conn.Handle(),
                       "insert into customer_trade values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (const Trade& t : Trades()) {
        BindTrade(st, t);
        sqlite3_step(st);
        // A stepped statement must be reset before it can be bound again. Reset keeps the old
        // bindings, which does no harm because BindTrade sets all 19.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    db.conn.Exec(QStringLiteral("commit"));
}

// Record ids in a mixed order, so that lookups do not simply walk the rows as they were stored.
// The seed is fixed, so the dataset and SQLite are asked for the same keys in the same order.
std::vector<int64_t> ShuffledKeys() {
    std::vector<int64_t> keys;
    for (const Trade& t : Trades())
        keys.push_back(t.recordId);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    return keys;
}

// ---- append ------------------------------------------------------------------------------

void BM_Append_DataSet(benchmark::State& state) {
    // Makes the trades now, so that their generation is not counted in the first timed pass.
    Trades();
    MemoryDb db;
    size_t bytes = 0;
    for (auto _ : state) {
        auto ds = FilledTrades(db);
        benchmark::DoNotOptimize(ds->RecordCount());
        state.PauseTiming();
        bytes = ds->MemoryBytes();
        // Freed by hand while the clock is stopped; left to the end of the scope, the set would be
        // destroyed after ResumeTiming and its release would be timed.
        ds.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_row"] = static_cast<double>(bytes) / Rows;
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Append_DataSet)->Unit(benchmark::kMillisecond);

void BM_Append_SqliteBaseline(benchmark::State& state) {
    Trades();
    for (auto _ : state) {
        // Opening the database and creating the table are kept out of the timing, so the pass
        // measures the fill.
        state.PauseTiming();
        MemoryDb db;
        state.ResumeTiming();
        SqliteFill(db);
        state.PauseTiming();
        sqlite3_int64 pages = 0;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db.conn.Handle(), "pragma page_count", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            pages = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        // Pages become bytes at 4096 each, SQLite's default page size. The count covers the whole
        // database, the userId index included.
        state.counters["bytes_per_row"] = static_cast<double>(pages) * 4096 / Rows;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Append_SqliteBaseline)->Unit(benchmark::kMillisecond);

// ---- locate ------------------------------------------------------------------------------

void BM_Locate_DataSet(benchmark::State& state) {
    MemoryDb db;
    auto ds = FilledTrades(db);
    const auto keys = ShuffledKeys();
    ds->Locate(QStringLiteral("recordId"), QVariant::fromValue(keys.front())); // builds the index
    for (auto _ : state) {
        // All keys come from the trades and are unique, so a full pass finds exactly Rows of them.
        // Any other count means the lookup went wrong, and the benchmark is reported as failed
        // instead of giving a time.
        int found = 0;
        for (int64_t k : keys)
            found += ds->Locate(QStringLiteral("recordId"), QVariant::fromValue(k)) ? 1 : 0;
        if (found != Rows)
            state.SkipWithError("key not found");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Locate_DataSet)->Unit(benchmark::kMillisecond);

void BM_Locate_SqliteBaseline(benchmark::State& state) {
    MemoryDb db;
    SqliteFill(db);
    const auto keys = ShuffledKeys();
    sqlite3_stmt* st = nullptr;
    // Prepared once outside the loop, so the timing covers binding, stepping and resetting but not
    // the parsing of the SQL.
    sqlite3_prepare_v2(db.conn.Handle(), "select rowid from customer_trade where recordId=?", -1,
                       &st, nullptr);
    for (auto _ : state) {
        int found = 0;
        for (int64_t k : keys) {
            sqlite3_bind_int64(st, 1, k);
            found += sqlite3_step(st) == SQLITE_ROW ? 1 : 0;
            sqlite3_reset(st);
        }
        if (found != Rows)
            state.SkipWithError("key not found");
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Locate_SqliteBaseline)->Unit(benchmark::kMillisecond);

// ---- filter ------------------------------------------------------------------------------

void BM_Filter_DataSet(benchmark::State& state) {
    MemoryDb db;
    auto ds = FilledTrades(db);
    int rows = 0;
    for (auto _ : state) {
        // The pass before left the filter on. Switching it off first makes each pass filter the
        // full set again, from setting the expression to counting the rows.
        ds->SetFiltered(false);
        ds->SetFilter(Filter);
        ds->SetFiltered(true);
        rows = ds->RecordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Filter_DataSet)->Unit(benchmark::kMillisecond);

void BM_Filter_SqliteBaseline(benchmark::State& state) {
    MemoryDb db;
    SqliteFill(db);
    sqlite3_stmt* st = nullptr;
    // None of the three columns is indexed, so SQLite reads the whole table as well. The condition
    // must stay equal to Filter; the rows counters of the two benchmarks show whether they agree.
    sqlite3_prepare_v2(db.conn.Handle(),
                       "select rowid from customer_trade where shopId=3 and "
                       "rateTime>='2012.01.01' and rateCash<=100",
                       -1, &st, nullptr);
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            ++rows;
        // Puts the finished query back to its start, so the next pass runs it again without
        // preparing it anew.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Filter_SqliteBaseline)->Unit(benchmark::kMillisecond);

// ---- clone -------------------------------------------------------------------------------

void BM_Clone_DataSet(benchmark::State& state) {
    MemoryDb db;
    auto src = FilledTrades(db);
    for (auto _ : state) {
        // Each pass needs an empty target, and making it is not part of the copy. The target is
        // also released with the clock stopped, further down.
        state.PauseTiming();
        auto dst = EmptyTrades(db);
        state.ResumeTiming();
        const int n = TSWSystem::CloneRecordSet(src.get(), dst.get());
        if (n != Rows)
            state.SkipWithError("clone lost rows");
        state.PauseTiming();
        dst.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Clone_DataSet)->Unit(benchmark::kMillisecond);

void BM_Clone_SqliteBaseline(benchmark::State& state) {
    MemoryDb db;
    SqliteFill(db);
    // The same columns under another name. The userId index is not copied along, so the timed
    // insert fills the bare table.
    const QString copyTable =
        QString::fromLatin1(TradeTable)
            .replace(QStringLiteral("customer_trade"), QStringLiteral("trade_copy"));
    for (auto _ : state) {
        state.PauseTiming();
        // Clears away the copy of the pass before; on the first pass there is none, hence the if
        // exists.
        db.conn.Exec(QStringLiteral("drop table if exists trade_copy"));
        db.conn.Exec(copyTable);
        state.ResumeTiming();
        db.conn.Exec(QStringLiteral("insert into trade_copy select * from customer_trade"));
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Clone_SqliteBaseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
