// The account service under load, with the real password-hash cost: many logins at once,
// and one login while many clients hold connections open without finishing a request.
#include "account/serviceprotocol.h"
#include "core/smencrypt.h"
#include "core/smsystem.h"
#include "tests/tools/account-service/pgserver.h"
#include "tools/account-service/accountservice.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <httplib.h>
#include <latch>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The account that TLoadService registers and that Call uses by default. The client sends the
// digest, not the password text.
const QString User = QStringLiteral("load@example.com");
const QString Digest = StrToMD5(QStringLiteral("load-password"));
const QString Version = QStringLiteral("v2.2");

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::string RequestPath(const QString& act, const QString& user, const QString& digest) {
    const QString t = ServiceProtocol::TimeStamp(); // the client's: never the same twice
    const QString pt = QStringLiteral("p100");
    // The signature is the MD5 of five of the fields joined with "&" in the order user, digest,
    // pt, version, time. It must use the same pt and t that are sent beside it, so both are held
    // in variables.
    const QJsonObject p{
        {QStringLiteral("u"), user},
        {QStringLiteral("p"), digest},
        {QStringLiteral("pt"), pt},
        {QStringLiteral("v"), Version},
        {QStringLiteral("t"), t},
        {QStringLiteral("sign"),
         StrToMD5(QStringList{user, digest, pt, Version, t}.join(QLatin1Char('&')))}};
    const QByteArray json = QJsonDocument(p).toJson(QJsonDocument::Compact);
    // The JSON is percent-encoded because its quotes, braces and any "&" would otherwise break up
    // the query string.
    return "/client.do?act=" + act.toStdString() +
           "&p=" + QUrl::toPercentEncoding(QString::fromUtf8(json)).toStdString();
}

// One request over a fresh connection; the result code, or -999 without an answer.
int Call(int port, const QString& act, int timeoutSeconds = 60, const QString& user = User,
         const QString& digest = Digest) {
    // A new client for each call keeps threads from sharing a connection and makes the measured
    // time include connecting.
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(timeoutSeconds, 0);
    c.set_connection_timeout(timeoutSeconds, 0);
    const auto res = c.Get(RequestPath(act, user, digest));
    // The result is empty when no response came, so it is tested before the status is read.
    if (!res || res->status != 200)
        return -999;
    // A body that is not JSON, or has no numeric "r", also ends as -999: parsing then yields an
    // empty object and toInt falls back to its default.
    return QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
        .object()
        .value(QStringLiteral("r"))
        .toInt(-999);
}

// Runs the service inside this process on a temporary database with one registered account. The
// directory is declared before the service, so the service is destroyed first and its file is
// still there until then.
class TLoadService {
public:
    TLoadService() {
        TAccountServiceOptions opt;
        opt.dbPath = FDir.filePath(QStringLiteral("service.db"));
        opt.log = [](const QString&) {};
        // The load is many logins to one account from one address, so the abuse limits are set to
        // none to measure the logins themselves.
        opt.abuse = TAbuseLimits::None();
        FService = std::make_unique<TAccountService>(opt);
        // The order matters: the port is asked for only after a successful start, and the later
        // logins need the account registered here.
        FOk = FService->Start() && Call(FService->Port(), QStringLiteral("register")) == 1;
    }
    bool Ok() const { return FOk; }
    int Port() const { return FService->Port(); }

    // The median of a few logins one after another.
    double OneLogin() const {
        std::vector<double> t;
        // Seven logins are timed and index 7 / 2 = 3 of the sorted times is the middle one, so a
        // single slow call does not shift the figure. One failed login makes the whole result -1.
        for (int i = 0; i < 7; ++i) {
            const auto start = Clock::now();
            if (Call(Port(), QStringLiteral("login")) != 1)
                return -1;
            t.push_back(Seconds(Clock::now() - start));
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }

private:
    QTemporaryDir FDir;
    std::unique_ptr<TAccountService> FService;
    bool FOk = false;
};

// What the machine gives: n interactive hashes on as many threads as cores, in one process,
// without the service around them.
double RawHashes(int n) {
    char hash[crypto_pwhash_STRBYTES];
    // Hashed once, before the clock starts. The string carries its salt and cost settings, so each
    // verification below repeats a hash of the same cost.
    if (crypto_pwhash_str(hash, "x", 1, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return -1;
    std::atomic<int> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0 when the number is unknown; max then still gives one
    // thread.
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        threads.emplace_back([&] {
            // The counter hands out tickets: next++ yields the old value, so for n = 200 the
            // tickets 0 to 199 do one hash each, however they fall among the threads. Each thread
            // stops at its first ticket of n or more.
            while (next++ < n)
                if (crypto_pwhash_str_verify(hash, "y", 1) == 0)
                    std::abort(); // "y" is not the password
        });
    for (std::thread& t : threads)
        t.join();
    return Seconds(Clock::now() - start);
}

// Compares many simultaneous logins with two yardsticks: a single undisturbed login scaled to the
// number of cores, and the bare hashing speed of the machine. Time is set by hand, so service
// start and thread creation stay out of it.
void BM_ConcurrentLogins(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    TLoadService svc;
    if (!svc.Ok()) {
        state.SkipWithError("the service did not start");
        return;
    }
    // Measured before the load begins, while no other login is running.
    const double one = svc.OneLogin();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    double p99 = 0, failed = 0;
    for (auto _ : state) {
        std::vector<double> took(static_cast<size_t>(clients), 0);
        std::atomic<int> bad{0};
        // The extra place is for the main thread. No client passes the latch until all threads
        // exist and the main thread arrives, so the logins really start together.
        std::latch go(clients + 1);
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] {
                go.arrive_and_wait();
                const auto start = Clock::now();
                if (Call(svc.Port(), QStringLiteral("login")) != 1)
                    ++bad;
                // Each thread writes only its own element, so the vector needs no lock; the shared
                // failure count is atomic. A failed call's time is stored as well and so enters
                // the percentile.
                took[static_cast<size_t>(i)] = Seconds(Clock::now() - start);
            });
        const auto start = Clock::now();
        go.arrive_and_wait();
        for (std::thread& t : threads)
            t.join();
        state.SetIterationTime(Seconds(Clock::now() - start));
        std::sort(took.begin(), took.end());
        // The rank is rounded up, then turned into an index: for 200 clients (19800 + 99) / 100 -
        // 1 = 197, the 198th shortest time.
        p99 = took[static_cast<size_t>((clients * 99 + 99) / 100 - 1)];
        failed = bad;
    }
    // The time if the hashing were shared perfectly among the cores: 200 logins of 50 ms on 8
    // cores give 1250 ms.
    const double fair = one * clients / cores;
    // Run after the clients have been joined, so the two do not compete for the cores.
    const double raw = RawHashes(clients);
    state.counters["raw_hashes_ms"] = raw * 1000;
    state.counters["p99_to_raw"] = p99 / raw; // the service's own share
    state.counters["one_ms"] = one * 1000;
    state.counters["p99_ms"] = p99 * 1000;
    state.counters["fair_ms"] = fair * 1000;
    state.counters["ratio"] = p99 / fair; // goal: at most 1.5
    state.counters["failed"] = failed;
    state.counters["cores"] = cores;
}
BENCHMARK(BM_ConcurrentLogins)
    ->Arg(200)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One trovex-account-service process over the given database, on a free port.
class TServiceProcess {
public:
    // Port 0 lets the system choose a free port, which is then read from the text after the last
    // colon of the first output line. It waits up to 30 seconds; without usable output the port
    // stays 0, and callers must check for that.
    explicit TServiceProcess(const QString& database) {
        FProcess.setStandardErrorFile(QProcess::nullDevice());
        FProcess.start(QStringLiteral(TROVEX_ACCOUNT_SERVICE),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--database"),
                        database});
        // The first line names the address: "… listening on http://127.0.0.1:PORT".
        if (FProcess.waitForReadyRead(30000))
            FPort = QString::fromUtf8(FProcess.readLine()).trimmed().section(u':', -1).toInt();
    }
    // Asks the process to end, kills it after ten seconds if it has not, and waits once more so
    // that the QProcess is not destroyed while its child still runs.
    ~TServiceProcess() {
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    TServiceProcess(const TServiceProcess&) = delete;
    TServiceProcess& operator=(const TServiceProcess&) = delete;
    int Port() const { return FPort; }

private:
    QProcess FProcess;
    int FPort = 0;
};

// 200 logins at once, spread evenly over 1, 2 or 3 service processes on one SQLite file or
// one PostgreSQL database (as a load balancer would spread them).
void BM_InstancesConcurrentLogins(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    const int instances = static_cast<int>(state.range(1));
    constexpr int clients = 200;
    // Declared before the services, so on each way out the processes are stopped before the
    // directory with the SQLite file is removed.
    QTemporaryDir dir;
    const QString database =
        postgres ? TPgServer::Shared().NewDatabase()
                 : QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("service.db"));
    // An empty name means that no PostgreSQL database could be had; the SQLite name is never empty
    // because of its prefix.
    if (database.isEmpty()) {
        state.SkipWithError(TPgServer::Shared().Error().toStdString().c_str());
        return;
    }
    std::vector<std::unique_ptr<TServiceProcess>> services;
    for (int i = 0; i < instances; ++i) {
        // The constructor waits for the port, so the processes come up one after another and each
        // has announced its address before the next opens the same database.
        services.push_back(std::make_unique<TServiceProcess>(database));
        if (services.back()->Port() <= 0) {
            state.SkipWithError("a service process did not start");
            return;
        }
    }
    // Registered through the first process only. The others can log the user in because they read
    // the same database.
    if (Call(services[0]->Port(), QStringLiteral("register")) != 1) {
        state.SkipWithError("the registration failed");
        return;
    }
    double p99 = 0, failed = 0, noAnswer = 0, wall = 0;
    for (auto _ : state) {
        std::vector<double> took(static_cast<size_t>(clients), 0);
        std::atomic<int> bad{0}, unanswered{0};
        std::latch go(clients + 1);
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] {
                // Clients take the processes in turn: with three of them, 200 clients split into
                // 67, 67 and 66.
                const int port = services[static_cast<size_t>(i % instances)]->Port();
                go.arrive_and_wait();
                const auto start = Clock::now();
                const int r = Call(port, QStringLiteral("login"));
                // An unanswered call counts in both numbers, since -999 is also not 1; a refused
                // login counts only as bad.
                bad += r != 1;
                unanswered += r == -999;
                took[static_cast<size_t>(i)] = Seconds(Clock::now() - start);
            });
        const auto start = Clock::now();
        go.arrive_and_wait();
        for (std::thread& t : threads)
            t.join();
        wall = Seconds(Clock::now() - start);
        state.SetIterationTime(wall);
        std::sort(took.begin(), took.end());
        p99 = took[static_cast<size_t>((clients * 99 + 99) / 100 - 1)];
        failed = bad;
        noAnswer = unanswered;
    }
    // 200 logins in a wall time of 4 seconds give 50 per second and 20 ms for each.
    state.counters["logins_per_s"] = clients / wall;
    state.counters["ms_per_login"] = wall * 1000 / clients; // the machine's cost of one
    state.counters["p99_ms"] = p99 * 1000;
    state.counters["failed"] = failed;
    state.counters["no_answer"] = noAnswer; // of the failed: the connection was closed
}
BENCHMARK(BM_InstancesConcurrentLogins)
    ->ArgNames({"pg", "instances"})
    ->ArgsProduct({{0, 1}, {1, 2, 3}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A client that opens a connection and sends a request one byte every few seconds.
class TDripClient {
public:
    // Uses a bare socket because the request has to leave byte by byte. If connecting fails the
    // descriptor is closed and set to -1, which turns Drip and the destructor into no-ops.
    explicit TDripClient(int port) {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(FSocket);
            FSocket = -1;
        }
    }
    ~TDripClient() {
        if (FSocket >= 0)
            ::close(FSocket);
    }
    bool Ok() const { return FSocket >= 0; }
    // Sends the next single byte. The request is 55 bytes long, so at one byte every three seconds
    // it takes over two and a half minutes, far beyond the 30 seconds the measured login may take.
    void Drip() {
        static const char request[] =
            "GET /client.do?act=login&p=%7B%7D HTTP/1.1\r\nHost: x\r\n\r\n";
        // The 1 taken off sizeof leaves out the terminating zero. MSG_NOSIGNAL keeps a connection
        // closed by the service from ending the benchmark with SIGPIPE.
        if (FSocket >= 0 && FSent < sizeof request - 1)
            (void)::send(FSocket, request + FSent++, 1, MSG_NOSIGNAL);
    }

private:
    int FSocket = -1;
    size_t FSent = 0;
};

void BM_LoginBesideSlowClients(benchmark::State& state) {
    const int slow = static_cast<int>(state.range(0));
    TLoadService svc;
    if (!svc.Ok()) {
        state.SkipWithError("the service did not start");
        return;
    }
    // The same login without slow clients, taken first as the reference for extra_ms.
    const double alone = svc.OneLogin();
    double beside = 0;
    int result = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TDripClient>> drips;
        for (int i = 0; i < slow; ++i) {
            drips.push_back(std::make_unique<TDripClient>(svc.Port()));
            // One byte goes out at once, so the service holds a begun request and not just an idle
            // connection.
            drips.back()->Drip();
        }
        std::atomic<bool> stop{false};
        std::thread dripper([&] {
            while (!stop) {
                // The three-second wait is cut into 30 naps that look at the stop flag, so the
                // join below waits about a tenth of a second at most.
                for (int i = 0; i < 30 && !stop; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                for (auto& d : drips)
                    d->Drip();
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // all are connected
        const auto start = Clock::now();
        result = Call(svc.Port(), QStringLiteral("login"), 30);
        beside = Seconds(Clock::now() - start);
        state.SetIterationTime(beside);
        // The dripper uses the clients and the flag by reference, so it must be stopped and joined
        // before they go out of scope.
        stop = true;
        dripper.join();
    }
    state.counters["alone_ms"] = alone * 1000;
    state.counters["beside_ms"] = beside * 1000;
    state.counters["extra_ms"] = (beside - alone) * 1000; // goal: at most 1000
    // Tells a real login from a timeout, which would otherwise show up as just a long beside_ms.
    state.counters["answered"] = result == 1 ? 1 : 0;
}
BENCHMARK(BM_LoginBesideSlowClients)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A login with a wrong name must cost what one with a wrong password does, or the time of
// the answer tells which names have accounts.
void BM_WrongNameAgainstWrongPassword(benchmark::State& state) {
    TLoadService svc;
    if (!svc.Ok()) {
        state.SkipWithError("the service did not start");
        return;
    }
    // Both series send this same digest, so the name is the one thing that differs between them.
    const QString wrong = StrToMD5(QStringLiteral("not-the-password"));
    auto median = [&](const QString& user) {
        std::vector<double> t;
        for (int i = 0; i < 9; ++i) {
            const auto start = Clock::now();
            // Both kinds of login must be refused with the same code, -3; another result voids the
            // series. The value is written -1.0 because both returns of the lambda must deduce
            // double.
            if (Call(svc.Port(), QStringLiteral("login"), 60, user, wrong) != -3)
                return -1.0;
            t.push_back(Seconds(Clock::now() - start));
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    double name = 0, password = 0;
    for (auto _ : state) {
        name = median(QStringLiteral("nobody@example.com"));
        password = median(User);
        state.SetIterationTime(name + password);
    }
    state.counters["wrong_name_ms"] = name * 1000;
    state.counters["wrong_password_ms"] = password * 1000;
    // A failed password series is -1, so the test also keeps that case from giving a meaningless
    // ratio; it shows 0 instead.
    state.counters["ratio"] = password > 0 ? name / password : 0; // goal: close to 1
}
BENCHMARK(BM_WrongNameAgainstWrongPassword)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
