// The in-memory dataset against SQLite in memory, on 100,000 collected trades of 20,000 buyers,
// and the memory of loaded trades and peers.
#include "store/dshelpers.h"
#include "store/swconnection.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <random>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The in-memory benchmarks compare their results with this count, so a lost row or missed key
// shows up as an error. The file-backed ones take their row count from the benchmark argument
// instead.
constexpr int Rows = 100000;
constexpr int Buyers = 20000;
// BM_Filter_SqliteBaseline spells out the same three conditions in its select, so a change here
// must be made there too or the two times no longer compare.
const QString Filter = QStringLiteral("shopId=3 and rateTime>='2012.01.01' and rateCash<=100");

// Fields stand in the column order of TradeTable, the order in which BindTrade numbers its
// parameters.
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

// Draws from rng in a fixed order, so one seed gives the same trades on every run. Adding,
// removing or moving a draw changes every later value, and with it the row counts the filters
// report.
Trade MakeTrade(std::mt19937& rng, int i) {
    Trade t;
    // Unique for each i, as the primary key needs: i = 3 gives 900000021. The product is taken in
    // int, which a million rows (7,000,000) come nowhere near filling.
    t.recordId = 900000000LL + i * 7;
    // 10000 to 29999, about five trades a buyer. The nickname is made from the id, so a buyer has
    // the same one in each of their trades.
    t.userId = 10000 + static_cast<int64_t>(rng() % Buyers);
    t.taobaoID = QStringLiteral("买家%1").arg(t.userId);
    t.creditGrade = static_cast<int>(rng() % 21);
    t.creditCores = static_cast<int>(rng() % 5000);
    t.vipGrade = static_cast<int>(rng() % 7);
    // Year first and zero-padded, as in "2012.03.09 07:15:00", so that comparing the texts orders
    // them by time, which the filter's date condition relies on. Days stop at 28 to be valid in
    // every month.
    t.rateTime = QStringLiteral("%1.%2.%3 %4:15:00")
                     .arg(2011 + static_cast<int>(rng() % 3))
                     .arg(1 + static_cast<int>(rng() % 12), 2, 10, QLatin1Char('0'))
                     .arg(1 + static_cast<int>(rng() % 28), 2, 10, QLatin1Char('0'))
                     .arg(static_cast<int>(rng() % 24), 2, 10, QLatin1Char('0'));
    t.rateCash = static_cast<double>(rng() % 50000) / 100.0;
    t.auctionTitle = QStringLiteral("韩版修身连衣裙 夏季新款 %1号").arg(rng() % 1000);
    t.auctionSku = QStringLiteral("颜色:黑色;尺码:M");
    // A full 32-bit draw makes almost every link different, while the title takes 1000 values and
    // the SKU one. The table so mixes repeated texts with distinct ones.
    t.auctionLink = QStringLiteral("http://item.example.com/item.htm?id=%1").arg(rng());
    t.rateResult = 1;
    // Ten shops, whose name, owner and address all follow from the id. The filter's shopId=3 keeps
    // about a tenth of the trades.
    t.shopId = 1 + static_cast<int64_t>(rng() % 10);
    t.shopName = QStringLiteral("同行店铺%1").arg(t.shopId);
    t.industry = 16;
    t.industryCn = QStringLiteral("女装");
    t.shopTaobaoID = QStringLiteral("卖家%1").arg(t.shopId);
    t.shopUrl = QStringLiteral("http://shop%1.example.com").arg(t.shopId);
    t.online = static_cast<int>(rng() % 2);
    return t;
}

// Built on the first call and kept for the whole run. A benchmark that times a fill calls this
// once before its loop, or the first iteration would also pay for generating the trades.
const std::vector<Trade>& Trades() {
    static const std::vector<Trade> trades = [] {
        std::mt19937 rng(42);
        std::vector<Trade> v;
        v.reserve(Rows);
        for (int i = 0; i < Rows; ++i)
            v.push_back(MakeTrade(rng, i));
        return v;
    }();
    return trades;
}

// BindTrade, IntCols and TextCols address these columns by position, so a column added or moved
// here must be followed there. The table name must occur just once, because other code renames the
// table by text replacement.
const char* TradeTable =
    "create table customer_trade(recordId integer primary key, userId integer, taobaoID text,"
    " creditGrade integer, creditCores integer, vipGrade integer, rateTime text, rateCash real,"
    " auctionTitle text, auctionSku text, auctionLink text, rateResult integer, shopName text,"
    " shopId integer, industry integer, industryCn text, shopTaobaoID text, shopUrl text,"
    " online integer)";

// An in-memory database with the trade table, for the dataset's template and the baseline.
struct MemoryDb {
    TSWConnection conn;
    MemoryDb() {
        conn.Open(QStringLiteral(":memory:"));
        conn.Exec(QString::fromLatin1(TradeTable));
        // The fill has to maintain this index along with the table, so its cost is part of the
        // SQLite append time and its pages are part of page_count.
        conn.Exec(QStringLiteral("create index idx_trade_user on customer_trade(userId)"));
    }
};

// The condition 1<0 never holds, so the select supplies the columns without a single row and the
// dataset starts empty with the table's fields.
std::unique_ptr<TSWDataSet> EmptyTrades(MemoryDb& db) {
    auto ds = TSWSystem::CreateDS(&db.conn, true, QStringLiteral("recordId"));
    TSWSystem::BuildDS(ds.get(), QStringLiteral("select * from customer_trade where 1<0"));
    return ds;
}

// The models' way: field by field, by name, through the helper.
void AppendByName(TSWDataSet* ds, const Trade& t) {
    using TSWSystem::SetFieldValue;
    ds->Append();
    // int64_t is long on 64-bit Linux, a type QVariant has no constructor of its own for, hence
    // fromValue here and for the other 64-bit ids.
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

// Controls are off for the whole fill and come back on once at the end. The two calls must stay
// paired, so nothing between them may return early.
std::unique_ptr<TSWDataSet> FilledTrades(MemoryDb& db) {
    auto ds = EmptyTrades(db);
    ds->DisableControls();
    for (const Trade& t : Trades())
        AppendByName(ds.get(), t);
    ds->EnableControls();
    return ds;
}

// SQLite numbers parameters from 1, so each index is the column's place in TradeTable plus one.
// All 19 are set on each call, leaving nothing over from the previous trade; the caller steps and
// resets the statement.
void BindTrade(sqlite3_stmt* st, const Trade& t) {
    auto text = [&](int i, const QString& s) {
        const QByteArray u = s.toUtf8();
        // The UTF-8 bytes die when the lambda returns, before the statement is stepped, so SQLite
        // must be told to take its own copy.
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

// Wants a table without these trades: recordId is the primary key, so a second fill of the same
// database would collide on every row. The single transaction spares a commit for each insert.
void SqliteFill(MemoryDb& db) {
    db.conn.Exec(QStringLiteral("begin"));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.conn.Handle(),
                       "insert into customer_trade values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (const Trade& t : Trades()) {
        BindTrade(st, t);
        sqlite3_step(st);
        // A statement that has been stepped takes no new bindings until it is reset, so this must
        // come before the next BindTrade.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    db.conn.Exec(QStringLiteral("commit"));
}

// Random order keeps a lookup from profiting from the previous one's neighbourhood. The fixed seed
// gives both locate benchmarks the same order, and as each key occurs once, a full pass must find
// exactly Rows.
std::vector<int64_t> ShuffledKeys() {
    std::vector<int64_t> keys;
    for (const Trade& t : Trades())
        keys.push_back(t.recordId);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    return keys;
}

// ---- append ------------------------------------------------------------------------------

void BM_Append_DataSet(benchmark::State& state) {
    Trades();
    MemoryDb db;
    size_t bytes = 0;
    for (auto _ : state) {
        // One database serves all iterations, since it only supplies the columns and the rows go
        // into the dataset. Creating the empty dataset is part of the timed work.
        auto ds = FilledTrades(db);
        benchmark::DoNotOptimize(ds->RecordCount());
        // The size estimate and the freeing of the dataset are kept out of the append time.
        state.PauseTiming();
        bytes = ds->MemoryBytes();
        ds.reset();
        state.ResumeTiming();
    }
    state.counters["estimate_bytes_per_row"] = static_cast<double>(bytes) / Rows;
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Append_DataSet)->Unit(benchmark::kMillisecond);

void BM_Append_SqliteBaseline(benchmark::State& state) {
    Trades();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a new database because the same primary keys are inserted again.
        // Opening it and creating the table and index are not timed.
        MemoryDb db;
        state.ResumeTiming();
        SqliteFill(db);
        state.PauseTiming();
        sqlite3_int64 pages = 0;
        sqlite3_stmt* st = nullptr;
        // The page count times 4096, SQLite's default page size, gives the size of the database:
        // 5000 pages over 100,000 rows would be 204.8 bytes a row.
        sqlite3_prepare_v2(db.conn.Handle(), "pragma page_count", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            pages = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        state.counters["page_bytes_per_row"] = static_cast<double>(pages) * 4096 / Rows;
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
    // An integer primary key is the rowid itself in SQLite, so this is a direct search of the
    // table's own tree with no separate index in between.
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
        // Each iteration goes through the same steps, off, set, on, so the last one starts from
        // the unfiltered view and not from the result of the previous iteration.
        ds->SetFiltered(false);
        ds->SetFilter(Filter);
        ds->SetFiltered(true);
        rows = ds->RecordCount();
        benchmark::DoNotOptimize(rows);
    }
    // Should equal the baseline's counter. About 1,300 rows are expected: a tenth for the shop,
    // two of three years, and a fifth for the amount, so 100,000 × 0.1 × 0.667 × 0.2.
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Filter_DataSet)->Unit(benchmark::kMillisecond);

void BM_Filter_SqliteBaseline(benchmark::State& state) {
    MemoryDb db;
    SqliteFill(db);
    sqlite3_stmt* st = nullptr;
    // The only secondary index is on userId, which no condition names, so SQLite reads the whole
    // table, as a scan of the dataset would.
    sqlite3_prepare_v2(db.conn.Handle(),
                       "select rowid from customer_trade where shopId=3 and "
                       "rateTime>='2012.01.01' and rateCash<=100",
                       -1, &st, nullptr);
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            ++rows;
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
        state.PauseTiming();
        // A new destination for each iteration, so that every clone starts from no rows and its
        // returned count can be compared with Rows.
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
    // Same columns under another name, made once since the text does not change between
    // iterations.
    const QString copyTable =
        QString::fromLatin1(TradeTable)
            .replace(QStringLiteral("customer_trade"), QStringLiteral("trade_copy"));
    for (auto _ : state) {
        state.PauseTiming();
        // The copy carries the same record ids, so a table left from the previous iteration would
        // reject them. Dropping and creating it stays outside the timing.
        db.conn.Exec(QStringLiteral("drop table if exists trade_copy"));
        db.conn.Exec(copyTable);
        state.ResumeTiming();
        db.conn.Exec(QStringLiteral("insert into trade_copy select * from customer_trade"));
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Clone_SqliteBaseline)->Unit(benchmark::kMillisecond);

// ---- memory: peak RSS of a process that loads the rows -------------------------------------
//
// Each measurement runs in a child process: it opens an account-like database file, reads the
// table once (SQLite's bounded page cache is then full), gives free heap back, and takes its
// RSS; then it loads every row, into a dataset or into an SQLite in-memory table, and reports
// its peak RSS over that start, per row, through a pipe.

const char* PeerTable =
    "create table shop_base(userId integer primary key, taobaoID text, creditGrade integer,"
    " shopName text, shopId integer, industry integer, industryCn text, isB2C integer,"
    " shopType text, area text, online integer, goodsList text, goodsAmount integer,"
    " shopUrl text, logoUrl text, classId integer, \"check\" integer)";

// Makes each trade as it is inserted and lets it go, so a million rows never sit in the parent's
// heap, which a forked child would inherit. The seed is that of Trades(), so the rows start out
// the same. The caller holds the transaction.
void FillTradeFile(sqlite3* h, int rows) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "insert into customer_trade values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    std::mt19937 rng(42);
    for (int i = 0; i < rows; ++i) {
        BindTrade(st, MakeTrade(rng, i));
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// Values follow from i alone, without random draws: i = 15 gives grade 15, shopId 105 and, being
// divisible by 3 and by 5, the first choice of both industry and area. Indexes follow the column
// order of PeerTable.
void FillPeerFile(sqlite3* h, int rows) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "insert into shop_base values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                       &st, nullptr);
    auto text = [&](int i, const QString& s) {
        const QByteArray u = s.toUtf8();
        sqlite3_bind_text(st, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    };
    for (int i = 1; i <= rows; ++i) {
        sqlite3_bind_int64(st, 1, i);
        text(2, QStringLiteral("掌柜%1").arg(i));
        sqlite3_bind_int(st, 3, i % 21);
        text(4, QStringLiteral("店铺 %1 数码专营").arg(i));
        sqlite3_bind_int64(st, 5, i * 7LL);
        sqlite3_bind_int(st, 6, i % 3 == 0 ? 1512 : 16);
        text(7, QStringLiteral("手机"));
        sqlite3_bind_int(st, 8, 0);
        text(9, QString());
        text(10, i % 5 == 0 ? QStringLiteral("广东 深圳") : QStringLiteral("浙江 杭州"));
        sqlite3_bind_int(st, 11, 0);
        text(12, QStringLiteral("手机壳、耳机、数据线%1").arg(i % 100));
        sqlite3_bind_int(st, 13, i % 500);
        text(14, QStringLiteral("http://shop%1.taobao.com").arg(i * 7));
        text(15, QStringLiteral("http://logo.taobao.com/shop-logo/%1.jpg").arg(i * 7));
        sqlite3_bind_int(st, 16, 1);
        sqlite3_bind_int(st, 17, 0);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

enum class Kind { Trades, Peers };

// The database file of one kind and size, made once per run.
QString RowFile(Kind kind, int rows) {
    // The directory and the map last for the whole run, so benchmarks of the same kind and size
    // share one file. The directory is removed when the parent exits.
    static QTemporaryDir dir;
    static std::map<std::pair<int, int>, QString> made;
    const auto key = std::make_pair(static_cast<int>(kind), rows);
    if (auto it = made.find(key); it != made.end())
        return it->second;
    const QString path =
        dir.filePath(QStringLiteral("%1-%2.db")
                         .arg(QLatin1String(kind == Kind::Trades ? "trades" : "peers"))
                         .arg(rows));
    QFile::remove(path);
    // Local to this call, so the parent does not keep it for later forks: an SQLite connection
    // must not be carried into a child process.
    TSWConnection conn;
    if (!dir.isValid() || !conn.Open(path))
        return {};
    conn.Exec(QString::fromLatin1(kind == Kind::Trades ? TradeTable : PeerTable));
    conn.Exec(QStringLiteral("begin"));
    if (kind == Kind::Trades)
        FillTradeFile(conn.Handle(), rows);
    else
        FillPeerFile(conn.Handle(), rows);
    conn.Exec(QStringLiteral("commit"));
    // Recorded only after the commit, so a call that failed to open the file is tried again next
    // time. Failure is reported as an empty path, which MeasureInChild checks for.
    made[key] = path;
    return path;
}

// A "Name:   123 kB" line of /proc/self/status, in bytes; -1 when missing.
double StatusBytes(const char* name) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole name match and not just its beginning. For "VmRSS: 5120 kB" the
    // rest is trimmed, cut at the space to 5120 and multiplied by 1024, giving 5242880.
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() * 1024;
    return -1;
}

// Sent through the pipe as raw bytes, so it must stay plain numbers; a QString or a pointer would
// mean nothing in the parent. The value -1 marks a figure that was not obtained.
struct MemoryFigures {
    double bytesPerRow = -1;
    double estimatePerRow = -1; // the dataset's own MemoryBytes()
};

// Runs in the child: opens the file, warms the page cache, then loads the rows.
MemoryFigures LoadAndMeasure(const QString& path, Kind kind, int rows, bool dataset) {
    MemoryFigures m;
    const char* table = kind == Kind::Trades ? "customer_trade" : "shop_base";
    TSWConnection conn;
    if (!conn.Open(path))
        return m;
    const QString selectAll = QStringLiteral("select * from %1").arg(QLatin1String(table));
    sqlite3_stmt* st = conn.Prepare(selectAll);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    if (!dataset) {
        // The file stays "main" and the target is "m", so the same table name can exist in both
        // and one insert can copy between them.
        conn.Exec(QStringLiteral("attach ':memory:' as m"));
        QString create = QString::fromLatin1(kind == Kind::Trades ? TradeTable : PeerTable);
        create.replace(QLatin1String(table), QStringLiteral("m.") + QLatin1String(table));
        conn.Exec(create);
    }
    // Created in both cases and before the starting figure, so the empty object itself is not
    // charged to the rows.
    TSWDataSet ds(&conn);
    // Free heap still held by the process would be filled by the load without raising RSS, and the
    // rows would look smaller than they are.
    malloc_trim(0);
    const double before = StatusBytes("VmRSS");
    // Without this, VmHWM could still hold a higher peak from before the load, and that would be
    // charged to the rows.
    if (QFile clear(QStringLiteral("/proc/self/clear_refs")); clear.open(QIODevice::WriteOnly))
        clear.write("5"); // the peak starts again from here
    if (dataset) {
        if (!ds.Open(selectAll))
            return m;
        ds.FetchRemaining();
        if (ds.RecordCount() != rows)
            return m;
        m.estimatePerRow = static_cast<double>(ds.MemoryBytes()) / rows;
    } else {
        if (!conn.Exec(
                QStringLiteral("insert into m.%1 select * from main.%1").arg(QLatin1String(table))))
            return m;
    }
    // The peak, not the final size, so memory needed only during the load counts too. A start of
    // 20,000,000 bytes and a peak of 50,000,000 over 100,000 rows gives 300 bytes a row.
    const double peak = StatusBytes("VmHWM");
    if (before > 0 && peak > 0)
        m.bytesPerRow = (peak - before) / rows;
    return m;
}

// Whatever the load allocates ends with the child, so one measurement leaves no used or freed heap
// behind for the next. If the path is empty, or the pipe, fork or load fails, the figures stay at
// -1.
MemoryFigures MeasureInChild(const QString& path, Kind kind, int rows, bool dataset) {
    MemoryFigures m;
    int fds[2];
    if (path.isEmpty() || pipe(fds) != 0)
        return m;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const MemoryFigures got = LoadAndMeasure(path, kind, rows, dataset);
        const ssize_t w = write(fds[1], &got, sizeof got);
        // Leaves without running static destructors; a normal exit would let the child's copy of
        // the QTemporaryDir delete the files the parent still needs.
        _exit(w == sizeof got ? 0 : 1);
    }
    // The parent's write end must be closed before reading. Otherwise a child that dies without
    // writing would never cause end of file, and read would wait for ever.
    close(fds[1]);
    if (pid > 0) {
        // The struct is small enough for a pipe to pass in one piece, so a shorter count means the
        // child did not deliver and the defaults are restored.
        if (read(fds[0], &m, sizeof m) != sizeof m)
            m = MemoryFigures();
        // Collects the ended child, which would otherwise remain as a zombie until the benchmark
        // program exits.
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    return m;
}

void MemoryBench(benchmark::State& state, Kind kind, bool dataset) {
    const int rows = static_cast<int>(state.range(0));
    const QString path = RowFile(kind, rows);
    MemoryFigures m;
    for (auto _ : state)
        m = MeasureInChild(path, kind, rows, dataset);
    // Catches the -1 of a failed run as well as a load that showed no growth, neither of which
    // gives a usable figure.
    if (m.bytesPerRow <= 0) {
        state.SkipWithError("measurement failed");
        return;
    }
    state.counters["bytes_per_row"] = m.bytesPerRow;
    if (dataset)
        state.counters["estimate_bytes_per_row"] = m.estimatePerRow;
}

void MemorySizes(benchmark::internal::Benchmark* b) {
    b->ArgName("rows")->Arg(10000)->Arg(100000);
    if (const char* large = std::getenv("BENCH_LARGE"); large && std::strcmp(large, "1") == 0)
        b->Arg(1000000);
    // The result is the counter and not the time, and each iteration would fork and load
    // everything again, so one is enough.
    b->Iterations(1)->Unit(benchmark::kMillisecond);
}

void BM_TradeMemory_DataSet(benchmark::State& state) {
    MemoryBench(state, Kind::Trades, true);
}
BENCHMARK(BM_TradeMemory_DataSet)->Apply(MemorySizes);

void BM_TradeMemory_SqliteBaseline(benchmark::State& state) {
    MemoryBench(state, Kind::Trades, false);
}
BENCHMARK(BM_TradeMemory_SqliteBaseline)->Apply(MemorySizes);

void BM_PeerMemory_DataSet(benchmark::State& state) {
    MemoryBench(state, Kind::Peers, true);
}
BENCHMARK(BM_PeerMemory_DataSet)->Apply(MemorySizes);

void BM_PeerMemory_SqliteBaseline(benchmark::State& state) {
    MemoryBench(state, Kind::Peers, false);
}
BENCHMARK(BM_PeerMemory_SqliteBaseline)->Apply(MemorySizes);

// ---- loading: a select read into the dataset, and the same into plain structs ------------

void BM_LoadTrades_DataSet(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TSWConnection conn;
    if (!conn.Open(RowFile(Kind::Trades, rows))) {
        state.SkipWithError("no database");
        return;
    }
    for (auto _ : state) {
        // Created and destroyed inside the timed loop, as the vector of the plain baseline is, so
        // both times include freeing the rows.
        TSWDataSet ds(&conn);
        ds.Open(QStringLiteral("select * from customer_trade"));
        ds.FetchRemaining();
        if (ds.RecordCount() != rows)
            state.SkipWithError("rows lost");
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_LoadTrades_DataSet)->ArgName("rows")->Arg(100000)->Unit(benchmark::kMillisecond);

// Every column into a struct, texts as plain byte strings: the bound of reading the select.
void BM_LoadTrades_PlainBaseline(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TSWConnection conn;
    if (!conn.Open(RowFile(Kind::Trades, rows))) {
        state.SkipWithError("no database");
        return;
    }
    // Nine integers, one real and nine texts make up the 19 columns of the trade table.
    struct Row {
        int64_t ints[9];
        double rateCash;
        std::string texts[9];
    };
    // Result columns count from 0, unlike the parameters in BindTrade. With column 7, the amount
    // read on its own, the two lists cover each column once; a column moved in TradeTable must be
    // moved here.
    static constexpr int IntCols[] = {0, 1, 3, 4, 5, 11, 13, 14, 18};
    static constexpr int TextCols[] = {2, 6, 8, 9, 10, 12, 15, 16, 17};
    for (auto _ : state) {
        std::vector<Row> v;
        // Prepared inside the loop because opening the select is part of what the dataset's
        // benchmark times as well.
        sqlite3_stmt* st = conn.Prepare(QStringLiteral("select * from customer_trade"));
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            Row& r = v.emplace_back();
            for (size_t k = 0; k < std::size(IntCols); ++k)
                r.ints[k] = sqlite3_column_int64(st, IntCols[k]);
            r.rateCash = sqlite3_column_double(st, 7);
            for (size_t k = 0; k < std::size(TextCols); ++k) {
                // The text is fetched before its length, since sqlite3_column_bytes then counts
                // the bytes of that same UTF-8 form. A NULL column gives a null pointer and length
                // 0, which becomes an empty string.
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, TextCols[k]));
                r.texts[k].assign(p ? p : "",
                                  static_cast<size_t>(sqlite3_column_bytes(st, TextCols[k])));
            }
        }
        sqlite3_finalize(st);
        if (static_cast<int>(v.size()) != rows)
            state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_LoadTrades_PlainBaseline)->ArgName("rows")->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
