// trovex-cli's list and export commands as whole processes, against the sqlite3 shell
// printing the same rows (-json, -list, -csv) and openpyxl writing the XLSX; each child's
// peak RSS (wait4) is a counter. Account databases of N customers × 5 trades and N peers,
// N = 10^4 and 10^5 (and 10^6 with BENCH_LARGE=1), are built once in TROVEX_BENCH_DIR
// (default the temporary folder) and kept; the account service runs in this process.
#include "account/datasync.h"
#include "bench/support/benchsizes.h"
#include "tools/account-service/accountservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const QString kUser = QStringLiteral("bench.cli@example.com");
const QString kPassword = QStringLiteral("bench-cli-pass");
TAccountService* gService = nullptr;

QString BenchDir() {
    return qEnvironmentVariable("TROVEX_BENCH_DIR", QDir::tempPath());
}

struct TChild {
    double seconds = 0;
    double peakMb = 0;
    bool ok = false;
};

// Runs a program to its end, stdout into `out` and stderr into `err`, through the small
// program that measures it (a child spawned from here would count this process's memory).
TChild Run(const std::vector<std::string>& args, const std::string& out = "/dev/null",
           const std::string& err = "/dev/null") {
    TChild child;
    std::vector<std::string> all{TROVEX_PEAK_RUN, out, err};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : all)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return child;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&files, pipeFds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    close(pipeFds[1]);
    std::string report;
    char buf[256];
    for (ssize_t got; (got = read(pipeFds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<size_t>(got));
    close(pipeFds[0]);
    if (rc != 0)
        return child;
    int status = 0;
    waitpid(pid, &status, 0);
    long peakKb = 0;
    int exitCode = -1;
    if (std::sscanf(report.c_str(), "%lf %ld %d", &child.seconds, &peakKb, &exitCode) != 3)
        return child;
    child.peakMb = static_cast<double>(peakKb) / 1024.0;
    child.ok = exitCode == 0;
    return child;
}

bool Exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string Replaced(std::string sql, int n) {
    for (size_t at; (at = sql.find("{N}")) != std::string::npos;)
        sql.replace(at, 3, std::to_string(n));
    for (size_t at; (at = sql.find("{T}")) != std::string::npos;)
        sql.replace(at, 3, std::to_string(n * 5));
    return sql;
}

// The program folder of one size: its account database filled once, the service address
// written at every run.
struct THome {
    std::string home;
    std::string db;
    std::string err;
};

std::optional<THome> Home(int n) {
    const QString home = BenchDir() + QStringLiteral("/trovex-bench-cli-%1x5").arg(n);
    THome h{home.toStdString(),
            (home + QStringLiteral("/account/") + kUser + QStringLiteral("/data.db")).toStdString(),
            (home + QStringLiteral("/last-stderr.txt")).toStdString()};
    QDir().mkpath(home);
    QFile ini(home + QStringLiteral("/system.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    ini.write(QStringLiteral("[web]\nservlet=%1\n[user]\nid=%2\n")
                  .arg(gService->BaseUrl(), kUser)
                  .toUtf8());
    ini.close();
    const QString ready = home + QStringLiteral("/filled");
    if (QFileInfo::exists(ready))
        return h;
    // The command line makes the database with every table; the rows go in straight.
    QFile::remove(QString::fromStdString(h.db));
    if (!Run({TROVEX_CLI, "--home", h.home, "classes", "customers"}, "/dev/null", h.err).ok)
        return std::nullopt;
    sqlite3* db = nullptr;
    sqlite3_open(h.db.c_str(), &db);
    bool ok = Exec(db, "begin");
    ok = ok && Exec(db, "insert into customer_class(classId,className,showIndex) "
                        "values(1,'回头客',1);"
                        "insert into shop_class(classId,className,showIndex) values(1,'对手',1)");
    ok = ok && Exec(db, Replaced("with recursive n(i) as (select 1 union all select i+1 from n "
                                 "where i<{N}) insert into customer_base(userId,taobaoID,"
                                 "creditGrade,rateTime,rateCash,rateGoods,shopName,shopId,"
                                 "classId,shopTaobaoID,shopUrl) select 1000000+i, '买家'||i, "
                                 "i%20, '2012.05.'||(10+i%20)||' 10:00:00', (i%500)*1.5, "
                                 "'宝贝 '||hex(randomblob(12)), '店铺 '||(i%3000), i%3000, 1, "
                                 "'卖家'||(i%3000), 'https://shop'||(i%3000)||'.example.com' "
                                 "from n",
                                 n));
    // Five trades a buyer, saved together as a harvest saves them, from up to two peers.
    ok = ok &&
         Exec(db, Replaced("with recursive n(i) as (select 0 union all select i+1 from n "
                           "where i<{T}-1) insert into customer_trade(recordId,userId,taobaoID,"
                           "creditGrade,creditCores,vipGrade,rateTime,rateCash,auctionTitle,"
                           "auctionSku,auctionLink,rateResult,shopName,shopId,industryCn,"
                           "shopTaobaoID,shopUrl,online) select 5000000000+i, 1000001+i/5, "
                           "'买家'||(1+i/5), i%20, i%9000, i%7, '2012.05.'||(10+i%20)||"
                           "' 10:00:00', (i%500)*1.5, '宝贝标题 '||hex(randomblob(16)), "
                           "'颜色:'||(i%9)||';尺码:'||(i%5), "
                           "'https://item.example.com/item.htm?id='||abs(random()%1000000000), "
                           "i%3-1, '店铺 '||(i/5%3000+i%2), i/5%3000+i%2, '女装', "
                           "'卖家'||(i/5%3000+i%2), 'https://shop'||(i/5%3000+i%2)||"
                           "'.example.com', i%2 from n",
                           n));
    ok = ok && Exec(db, Replaced("with recursive n(i) as (select 1 union all select i+1 from n "
                                 "where i<{N}) insert into shop_base(userId,taobaoID,creditGrade,"
                                 "shopName,shopId,industry,industryCn,isB2C,shopType,area,online,"
                                 "goodsList,goodsAmount,shopUrl,logoUrl,classId) select "
                                 "2000000+i, '卖家'||i, i%20, '店铺 '||i, 3000000+i, i%30, '女装',"
                                 " i%2, 'C', '浙江 杭州', i%2, '连衣裙、半身裙、'||hex("
                                 "randomblob(6)), i%5000, 'https://shop'||i||'.example.com', "
                                 "'https://img.example.com/'||hex(randomblob(8))||'.jpg', 1 "
                                 "from n",
                                 n));
    // One buyer in a hundred was contacted, one in a thousand is flagged with a note.
    ok = ok && Exec(db, Replaced("with recursive n(i) as (select 1 union all select i+1 from n "
                                 "where i<{N}) insert into customer_contact(userId,contactTime,"
                                 "how) select 1000000+i, '2013.01.'||(10+i%20)||' 10:00:00', "
                                 "'chat' from n where i%100=0",
                                 n));
    ok = ok && Exec(db, Replaced("with recursive n(i) as (select 1 union all select i+1 from n "
                                 "where i<{N}) insert into customer_mark(userId,doNotContact,"
                                 "note) select 1000000+i, 1, '不要打扰' from n where i%1000=0",
                                 n));
    ok = ok && Exec(db, "commit");
    sqlite3_close(db);
    if (!ok)
        return std::nullopt;
    QFile mark(ready);
    return mark.open(QIODevice::WriteOnly) ? std::optional<THome>(h) : std::nullopt;
}

// Times whole runs of the program of `args(home)`; the peak RSS of the largest child.
template <typename Args> void Time(benchmark::State& state, int n, Args args) {
    const auto home = Home(n);
    if (!home) {
        state.SkipWithError("cannot build the account database");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const TChild c = Run(args(*home), "/dev/null", home->err);
        if (!c.ok) {
            state.SkipWithError(("the run failed, see " + home->err).c_str());
            return;
        }
        state.SetIterationTime(c.seconds);
        peak = std::max(peak, c.peakMb);
    }
    state.counters["peak_rss_mb"] = peak;
    state.counters["customers"] = n;
}

// TROVEX_BENCH_CLI runs another build of the program on the same databases.
std::vector<std::string> Cli(const THome& h, std::vector<std::string> words) {
    static const std::string program =
        qEnvironmentVariable("TROVEX_BENCH_CLI", QStringLiteral(TROVEX_CLI)).toStdString();
    std::vector<std::string> args{program, "--home", h.home, "--user", kUser.toStdString()};
    args.insert(args.end(), words.begin(), words.end());
    return args;
}

const std::string kTrades = "select * from customer_trade order by userId";
const std::string kShops = "select * from shop_base";

void Register(const std::string& name, int n, int iterations,
              std::function<std::vector<std::string>(const THome&)> args) {
    benchmark::RegisterBenchmark((name + "/" + std::to_string(n)).c_str(),
                                 [n, args](benchmark::State& s) { Time(s, n, args); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
}

void RegisterAll() {
    const std::string python =
        qEnvironmentVariable("TROVEX_BENCH_PYTHON", QStringLiteral("/usr/bin/python3"))
            .toStdString();
    for (const int n : BenchSizes::Rows()) {
        const int it = n <= 10000 ? 5 : n <= 100000 ? 2 : 1;
        Register("BM_CliListCustomers", n, it,
                 [](const THome& h) { return Cli(h, {"list-customers"}); });
        Register("BM_SqliteJsonTrades", n, it, [](const THome& h) {
            return std::vector<std::string>{"sqlite3", "-json", h.db, kTrades};
        });
        Register("BM_SqliteListTrades", n, it, [](const THome& h) {
            return std::vector<std::string>{"sqlite3", "-list", h.db, kTrades};
        });
        Register("BM_CliListPeers", n, it, [](const THome& h) { return Cli(h, {"list-peers"}); });
        Register("BM_SqliteJsonPeers", n, it, [](const THome& h) {
            return std::vector<std::string>{"sqlite3", "-json", h.db, kShops};
        });
        Register("BM_CliExportCsv", n, it, [](const THome& h) {
            return Cli(h, {"export", "customers", "--class", "all", "--format", "csv", "--out",
                           h.home + "/export.csv"});
        });
        Register("BM_SqliteCsvTrades", n, it, [](const THome& h) {
            return std::vector<std::string>{"sqlite3", "-csv", h.db, kTrades};
        });
        Register("BM_CliExportXlsx", n, it, [](const THome& h) {
            return Cli(h, {"export", "customers", "--class", "all", "--format", "xlsx", "--out",
                           h.home + "/export.xlsx"});
        });
        Register("BM_OpenpyxlXlsx", n, it, [python](const THome& h) {
            return std::vector<std::string>{python, TROVEX_XLSX_BASELINE, h.db,
                                            h.home + "/openpyxl.xlsx"};
        });
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir serviceDir;
    TAccountServiceOptions options;
    options.dbPath = serviceDir.filePath(QStringLiteral("accounts.db"));
    options.pwhash = TPwHashCost::Minimum();
    options.log = [](const QString&) {};
    TAccountService service(options);
    if (!service.Start()) {
        std::fprintf(stderr, "the account service does not start: %s\n",
                     service.LastError().toUtf8().constData());
        return 1;
    }
    gService = &service;
    TUser user;
    TDataSync sync(nullptr, service.BaseUrl());
    if (!sync.UserRegister(kUser, kPassword, user, QStringLiteral("v2.02"))) {
        std::fprintf(stderr, "cannot register: %s\n", sync.GetLastError().toUtf8().constData());
        return 1;
    }
    qputenv("TROVEX_PASSWORD", kPassword.toUtf8());
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gService = nullptr;
    return 0;
}
