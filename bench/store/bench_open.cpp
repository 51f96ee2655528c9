// Opening a large account database against checking it whole. The open runs at every login
// and every trovex-cli command; the whole-file check belongs to the backup job. The size is
// TROVEX_BENCH_CUSTOMERS customers (default 100,000; 1,000,000 makes about 1.5 GB) with six
// trades each, built once in TROVEX_BENCH_DIR (default the temporary folder) and kept.
#include "store/accountbackup.h"
#include "store/swconnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// An unset, unreadable, zero or negative value falls back to 100,000.
int Customers() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TROVEX_BENCH_CUSTOMERS", &ok);
    return ok && n > 0 ? n : 100000;
}

// sqlite3_exec runs all statements in the text one after another and stops at the first error, so
// a whole script can be passed in one call.
bool Exec(sqlite3* db, const QString& sql) {
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The template's tables filled with customers and their trades; made once per size.
QString Database() {
    // The lambda runs once per process and its result is kept, failure included: after an empty
    // path the second benchmark is skipped too, without another attempt.
    static const QString path = [] {
        const QString dir = qEnvironmentVariable("TROVEX_BENCH_DIR", QDir::tempPath());
        const int n = Customers();
        // The size is part of the name, as in trovex-bench-open-100000x6.db, so databases of
        // different sizes lie side by side. A file found here is used as it is: after a change to
        // createdb.sql or to the inserts below, delete it to have it rebuilt.
        const QString file = dir + QStringLiteral("/trovex-bench-open-%1x6.db").arg(n);
        if (QFileInfo::exists(file))
            return file;
        QFile script(QStringLiteral(TROVEX_SOURCE_DIR "/share/template/createdb.sql"));
        if (!script.open(QIODevice::ReadOnly))
            return QString();
        // Built under a temporary name and renamed once complete, so a broken-off run leaves no
        // half-filled file under the final name. A leftover part is removed first, or the script
        // would meet its tables already there.
        const QString part = file + QStringLiteral(".part");
        QFile::remove(part);
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(part).constData(), &db);
        // The journal mode cannot be switched off inside a transaction, so this comes before
        // begin. Without a journal a failed build cannot be rolled back, which is acceptable as
        // the part file is then deleted.
        bool ok = Exec(db, QString::fromUtf8(script.readAll())) &&
                  Exec(db, QStringLiteral("PRAGMA journal_mode=OFF")) &&
                  Exec(db, QStringLiteral("begin"));
        // The recursive query counts i from 1 to the number of customers, and the values follow
        // from i: customer 25 gets grade 5, the date 2012.05.15 and the amount 37.5. The random
        // blobs give links and goods texts that differ from row to row.
        ok = ok && Exec(db, QStringLiteral(
                                "with recursive n(i) as (select 1 union all select i+1 from n "
                                "where i<{N}) insert into customer_base(userId,taobaoID,userLink,"
                                "creditGrade,rateTime,rateCash,rateGoods,shopName,shopId,classId,"
                                "shopTaobaoID,shopUrl) select i, 'buyer'||i, "
                                "'https://rate.example.com/user-rate-'||hex(randomblob(8))||'.htm',"
                                " i%20, '2012.05.'||(10+i%20)||' 10:00:00', (i%500)*1.5, "
                                "'goods '||hex(randomblob(12)), 'shop '||(i%3000), i%3000, i%7, "
                                "'seller'||(i%3000), 'https://shop'||(i%3000)||'.example.com' "
                                "from n")
                                .replace(QStringLiteral("{N}"), QString::number(n)));
        // Here i runs to six times the customers, and 1+i%N deals the trades out evenly. With
        // 100,000 customers, trade 1 goes to customer 2, trade 99,999 to customer 100,000 and
        // trade 100,000 to customer 1.
        ok = ok &&
             Exec(db, QStringLiteral(
                          "with recursive n(i) as (select 1 union all select i+1 from n "
                          "where i<{T}) insert into customer_trade(recordId,userId,taobaoID,"
                          "creditGrade,rateTime,rateCash,auctionTitle,auctionSku,"
                          "auctionLink,shopName,shopId,industryCn,shopTaobaoID,shopUrl) "
                          "select i, 1+i%{N}, 'buyer'||(1+i%{N}), i%20, '2012.05.'||(10+i%20)||"
                          "' 10:00:00', (i%500)*1.5, 'item title '||hex(randomblob(16)), "
                          "'color:'||(i%9)||';size:'||(i%5), "
                          "'https://item.example.com/item.htm?id='||abs(random()%1000000000),"
                          " 'shop '||(i%3000), i%3000, 'category', 'seller'||(i%3000), "
                          "'https://shop'||(i%3000)||'.example.com' from n")
                          .replace(QStringLiteral("{T}"), QString::number(n * 6))
                          .replace(QStringLiteral("{N}"), QString::number(n)));
        ok = ok && Exec(db, QStringLiteral("commit"));
        // The database is closed before the rename, so the file is complete and no longer held
        // open when it gets its final name.
        sqlite3_close(db);
        if (!ok || !QFile::rename(part, file)) {
            QFile::remove(part);
            return QString();
        }
        return file;
    }();
    return path;
}

void SetSize(benchmark::State& state, const QString& path) {
    state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["customers"] = Customers();
}

// What every login and command pays.
void BM_OpenAccountDatabase(benchmark::State& state) {
    const QString path = Database();
    if (path.isEmpty()) {
        state.SkipWithError("cannot build the database");
        return;
    }
    // Closing is timed along with opening, so a pass is a full round on a file that already
    // exists.
    for (auto _ : state) {
        TSWConnection c;
        if (!c.Open(path)) {
            state.SkipWithError(c.LastError().toUtf8().constData());
            return;
        }
        c.Close();
    }
    SetSize(state, path);
}
// The iteration count is fixed, so the library does not repeat the open until its usual minimum
// time is filled.
BENCHMARK(BM_OpenAccountDatabase)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole-file check, as the backup job runs it on each copy.
void BM_WholeFileCheck(benchmark::State& state) {
    const QString path = Database();
    if (path.isEmpty()) {
        state.SkipWithError("cannot build the database");
        return;
    }
    for (auto _ : state) {
        // An empty text means the file passed; anything else is the message, which ends the
        // benchmark as failed.
        const QString error = TAccountBackup::Check(path);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
    }
    SetSize(state, path);
}
BENCHMARK(BM_WholeFileCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
