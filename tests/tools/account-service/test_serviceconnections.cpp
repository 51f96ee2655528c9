// The account service against clients that send slowly, never finish, or all come at once.
#include "account/datasync.h"
#include "account/serviceprotocol.h"
#include "core/smencrypt.h"
#include "core/smsystem.h"
#include "tools/account-service/accountservice.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ServiceProtocol;
using namespace std::chrono_literals;

namespace {

const QString kVersion = QStringLiteral("v2.02");

class TService {
public:
    explicit TService(TAccountServiceOptions opt = {}, TPwHashCost cost = TPwHashCost::Minimum()) {
        opt.dbPath = FDir.filePath(QStringLiteral("service.db"));
        opt.pwhash = cost;
        opt.log = [this](const QString& line) {
            std::lock_guard<std::mutex> g(FLogLock);
            FLog << line;
        };
        FService = std::make_unique<TAccountService>(opt);
        FStarted = FService->Start();
    }
    bool Started() const { return FStarted; }
    int Port() const { return FService->Port(); }
    QString Url() const { return FService->BaseUrl(); }
    // The result codes of the requests of one action, in the order they were answered.
    std::vector<int> Answered(const QString& act) {
        std::lock_guard<std::mutex> g(FLogLock);
        std::vector<int> codes;
        for (const QString& line : FLog)
            if (line.contains(QStringLiteral(" act=") + act + QLatin1Char(' ')))
                codes.push_back(line.section(QStringLiteral(" r="), -1).toInt());
        return codes;
    }

    // The code of a register or login answer, over a connection of its own.
    int Enter(const QString& act, const QString& user,
              const QString& password = QStringLiteral("pw")) {
        const QString p = StrToMD5(password);
        const QString t = TimeStamp();
        TWebSettings web;
        web.totalTimeoutSec = 30;
        THttpClient http(web);
        return ReadAnswer(http.Get(BuildUrl(Url(), act,
                                            {{QStringLiteral("u"), user},
                                             {QStringLiteral("p"), p},
                                             {QStringLiteral("pt"), ProductTag},
                                             {QStringLiteral("v"), kVersion},
                                             {QStringLiteral("t"), t},
                                             {QStringLiteral("sign"),
                                              Sign({user, p, ProductTag, kVersion, t})}})))
            .code;
    }

private:
    QTemporaryDir FDir;
    std::unique_ptr<TAccountService> FService;
    bool FStarted = false;
    std::mutex FLogLock;
    QStringList FLog;
};

// A raw client connection.
class TRawClient {
public:
    explicit TRawClient(int port) : FFd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FConnected = ::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~TRawClient() { ::close(FFd); }
    bool Connected() const { return FConnected; }
    void Send(const std::string& bytes) {
        (void)::send(FFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Whether the service has closed the connection (read end or reset) without answering.
    bool ClosedByPeer() {
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char buf[256];
        const ssize_t n = ::recv(FFd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            FAnswered = true;
        return n <= 0;
    }
    bool Answered() const { return FAnswered; }

private:
    int FFd;
    bool FConnected = false;
    bool FAnswered = false;
};

} // namespace

// Each kind of unfinished request is cut at the deadline of the whole request, however
// steadily it keeps sending; none of them gets an answer.
TEST(ServiceConnections, UnfinishedRequestsAreClosedAtTheirDeadline) {
    TAccountServiceOptions opt;
    opt.limits.request = 300ms;
    TService svc(opt);
    ASSERT_TRUE(svc.Started());

    struct Case {
        const char* name;
        std::string first;
        std::string then; // sent every 20 ms until the connection is closed
    } cases[] = {
        {"silent", "", ""},
        {"one byte at a time", "GET /client.do?act=login&p=", "x"},
        {"a head that never ends", "GET /", std::string(4096, 'a')},
        {"headers that never end", "GET / HTTP/1.1\r\n", "X-Filler: yes\r\n"},
    };
    for (const Case& c : cases) {
        TRawClient client(svc.Port());
        ASSERT_TRUE(client.Connected());
        client.Send(c.first);
        bool closed = false;
        // Far beyond the deadline: an open connection here means there is none.
        for (int i = 0; i < 500 && !closed; ++i) {
            std::this_thread::sleep_for(20ms);
            closed = client.ClosedByPeer();
            if (!closed && !c.then.empty())
                client.Send(c.then);
        }
        EXPECT_TRUE(closed) << c.name;
        EXPECT_FALSE(client.Answered()) << c.name;
    }
}

// Many more slow clients than workers, and than connections the service keeps waiting: a
// normal login is answered all the same.
TEST(ServiceConnections, SlowClientsDoNotHoldUpALogin) {
    for (const size_t waiting : {size_t(1000), size_t(8)}) {
        TAccountServiceOptions opt;
        opt.limits.workers = 2;
        opt.limits.request = 60s; // they stay for the whole test
        opt.limits.maxWaiting = waiting;
        TService svc(opt);
        ASSERT_TRUE(svc.Started());
        ASSERT_EQ(svc.Enter(QStringLiteral("register"), QStringLiteral("ann")), 1);

        std::vector<std::unique_ptr<TRawClient>> slow;
        for (int i = 0; i < 40; ++i) {
            slow.push_back(std::make_unique<TRawClient>(svc.Port()));
            slow.back()->Send("GET /client.do?act=login&p=%7B");
        }
        // Over the cap the service closes the longest waiting; once it has closed all
        // but the cap's worth, every slow client is in and the login comes last.
        for (int tries = 0; tries < 500; ++tries) {
            size_t closed = 0;
            for (auto& c : slow)
                closed += c->ClosedByPeer() ? 1 : 0;
            if (closed >= slow.size() - std::min(waiting, slow.size()))
                break;
            std::this_thread::sleep_for(20ms);
        }
        std::atomic<bool> stop{false};
        std::thread drip([&] {
            while (!stop) {
                for (auto& c : slow)
                    c->Send("%20");
                std::this_thread::sleep_for(50ms);
            }
        });
        EXPECT_EQ(svc.Enter(QStringLiteral("login"), QStringLiteral("ann")), 1) << waiting;
        EXPECT_EQ(svc.Enter(QStringLiteral("login"), QStringLiteral("bob")), -3) << waiting;
        stop = true;
        drip.join();
    }
}

// A request that hashes a password does not make the others wait for it.
TEST(ServiceConnections, OtherRequestsAreAnsweredWhileAPasswordIsHashed) {
    std::atomic<bool> armed{false};
    std::promise<void> reached;
    TAccountServiceOptions opt;
    // The service reads its clock just before it looks up the account and hashes.
    opt.clock = [&] {
        if (armed.exchange(false))
            reached.set_value();
        return TSWSystem::DateTimeToUnixEx(QDateTime::currentDateTime());
    };
    TService svc(opt, TPwHashCost::Moderate()); // long enough to be caught in the middle
    ASSERT_TRUE(svc.Started());
    ASSERT_EQ(svc.Enter(QStringLiteral("register"), QStringLiteral("ann")), 1);

    armed = true;
    std::future<int> login = std::async(std::launch::async, [&] {
        return svc.Enter(QStringLiteral("login"), QStringLiteral("ann"));
    });
    reached.get_future().wait();
    std::this_thread::sleep_for(50ms);
    THttpClient http;
    EXPECT_EQ(
        ReadAnswer(http.Get(svc.Url() + QStringLiteral("/client.do?act=login&p=%7B%7D"))).code, -1);
    EXPECT_EQ(login.get(), 1);
    EXPECT_EQ(svc.Answered(QStringLiteral("login")), (std::vector<int>{-1, 1}))
        << "the refusal waited for the hash";
}

// The answer's time-out counts from its first byte: a request that took longer than that to
// handle (waiting for a hash slot under load) is still answered, not closed unanswered.
TEST(ServiceConnections, AnAnswerAfterASlowHandlerStillArrives) {
    std::atomic<bool> slow{false};
    TAccountServiceOptions opt;
    opt.limits.write = 100ms;
    opt.clock = [&] {
        if (slow)
            std::this_thread::sleep_for(150ms);
        return TSWSystem::DateTimeToUnixEx(QDateTime::currentDateTime());
    };
    TService svc(opt);
    ASSERT_TRUE(svc.Started());
    ASSERT_EQ(svc.Enter(QStringLiteral("register"), QStringLiteral("ann")), 1);
    slow = true;
    EXPECT_EQ(svc.Enter(QStringLiteral("login"), QStringLiteral("ann")), 1);
}

// Requests run in parallel now: two registrations of one name still make one account.
TEST(ServiceConnections, ParallelRegistrationsOfOneNameMakeOneAccount) {
    TService svc;
    ASSERT_TRUE(svc.Started());
    constexpr int n = 8;
    std::vector<std::future<int>> codes;
    for (int i = 0; i < n; ++i)
        codes.push_back(std::async(std::launch::async, [&] {
            return svc.Enter(QStringLiteral("register"), QStringLiteral("ann"));
        }));
    int created = 0, exists = 0;
    for (auto& f : codes) {
        const int r = f.get();
        created += r == 1;
        exists += r == -2;
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(exists, n - 1);
    EXPECT_EQ(svc.Enter(QStringLiteral("login"), QStringLiteral("ann")), 1);
    EXPECT_EQ(svc.Enter(QStringLiteral("login"), QStringLiteral("ann"), QStringLiteral("other")),
              -3);
}
