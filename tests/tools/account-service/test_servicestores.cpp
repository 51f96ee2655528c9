// Several service instances over one store, the store failing under them, and the limits a
// client meets: the state every instance shares lives in the database.
#include "account/serviceprotocol.h"
#include "core/smencrypt.h"
#include "tests/tools/account-service/pgserver.h"
#include "tools/account-service/accountservice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace ServiceProtocol;
using namespace std::chrono_literals;

namespace {

// Runs real account services over HTTP and checks that accounts, session keys, waiting messages
// and used signatures are shared through the database the services open. TCluster picks that
// database and owns the services, TCall builds a signed request and sends it with To(), and
// AllAtOnce spreads a batch of calls over the services from parallel threads. ThreeInstances runs
// its tests once for each store kind, while the plain tests build a cluster of their own. A
// cluster has to be started before a call can be sent to one of its services by index.
const QString kVersion = QStringLiteral("v2.02");

enum class TKind { Sqlite, Postgres };

// One database (a SQLite file or a fresh database of the tests' own PostgreSQL) and any
// number of services over it.
class TCluster {
public:
    // Only chooses the database; no service exists until Start(). A PostgreSQL server that did not
    // come up is kept as text in FError, so callers ask Ok() before they go on.
    explicit TCluster(TKind kind) {
        if (kind == TKind::Postgres) {
            // A database for each cluster keeps the tests apart on the shared server: several of
            // them register the same name "ann" and expect it to be free.
            FDatabase = TPgServer::Shared().NewDatabase();
            if (FDatabase.isEmpty())
                FError = QStringLiteral("the test PostgreSQL did not start: ") +
                         TPgServer::Shared().Error();
        } else {
            FDatabase = QStringLiteral("sqlite:") + FDir.filePath(QStringLiteral("service.db"));
        }
    }
    bool Ok() const { return FError.isEmpty(); }
    QString Error() const { return FError; }
    QString Database() const { return FDatabase; }

    TAccountServiceOptions Options() {
        TAccountServiceOptions opt;
        opt.database = FDatabase;
        opt.outbox = FDir.filePath(QStringLiteral("outbox"));
        // The tests register and log in dozens of times and each one hashes a password, so the
        // lowest cost keeps them short.
        opt.pwhash = TPwHashCost::Minimum();
        // Services answer requests on threads of their own and write to this one list, so a line
        // is added under the lock.
        opt.log = [this](const QString& line) {
            std::lock_guard<std::mutex> g(FLogLock);
            FLog << line;
        };
        return opt;
    }
    // Starts n services; false with the reason in Error().
    bool Start(int n, const TAccountServiceOptions* opt = nullptr) {
        for (int i = 0; i < n; ++i) {
            // The service is stored before it is started, so one that fails still counts in Size()
            // and its error can be read from back(). Services started earlier keep running after a
            // false.
            FServices.push_back(std::make_unique<TAccountService>(opt ? *opt : Options()));
            if (!FServices.back()->Start()) {
                FError = FServices.back()->LastError();
                return false;
            }
        }
        return true;
    }
    // The index is not checked: it must be below Size(), which is 0 before Start().
    TAccountService& operator[](size_t i) { return *FServices[i]; }
    size_t Size() const { return FServices.size(); }
    // Returns a copy taken under the lock, so a test can walk through it while the services go on
    // logging.
    QStringList Log() {
        std::lock_guard<std::mutex> g(FLogLock);
        return FLog;
    }

private:
    // Declared first and so destroyed last: the services are gone before the directory with their
    // SQLite file and outbox is removed.
    QTemporaryDir FDir;
    // FError takes the failure of the constructor or of Start(), so Ok() is false after either.
    QString FDatabase, FError;
    std::vector<std::unique_ptr<TAccountService>> FServices;
    std::mutex FLogLock;
    QStringList FLog;
};

// A signed request as the client makes it, sent over a connection of its own.
struct TCall {
    QString act;
    // The time and the signature are fixed when the call is built, not when it is sent. Sending
    // one TCall twice therefore repeats the very same request, while building it again makes a new
    // one.
    TParams params;

    // Serves register and login, which take the same parameters. The password travels as its MD5,
    // and Sign() gets the values in the order in which the parameters before it list them.
    static TCall Enter(const QString& act, const QString& user, const QString& password) {
        const QString p = StrToMD5(password);
        // Taken once and used twice, as a parameter and inside the signature; two separate
        // readings could differ and spoil the signature.
        const QString t = TimeStamp();
        return {act,
                {{QStringLiteral("u"), user},
                 {QStringLiteral("p"), p},
                 {QStringLiteral("pt"), ProductTag},
                 {QStringLiteral("v"), kVersion},
                 {QStringLiteral("t"), t},
                 {QStringLiteral("sign"), Sign({user, p, ProductTag, kVersion, t})}}};
    }
    // Both passwords go as MD5, and the session key is signed along with them. A change that
    // succeeds answers with a new key, which takes the place of the one sent here.
    static TCall Mpwd(const QString& user, const QString& key, const QString& oldPw,
                      const QString& newPw) {
        const QString p = StrToMD5(oldPw);
        const QString np = StrToMD5(newPw);
        const QString t = TimeStamp();
        return {QStringLiteral("mpwd"),
                {{QStringLiteral("u"), user},
                 {QStringLiteral("k"), key},
                 {QStringLiteral("p"), p},
                 {QStringLiteral("np"), np},
                 {QStringLiteral("t"), t},
                 {QStringLiteral("sign"), Sign({user, key, p, np, t})}}};
    }
    static TCall Keyed(const QString& act, const QString& user, const QString& key) {
        const QString t = TimeStamp();
        // Of the calls built here only verify carries the client version, and it has to be in the
        // signed list too; the other actions send and sign neither.
        if (act == u"verify")
            return {act,
                    {{QStringLiteral("u"), user},
                     {QStringLiteral("k"), key},
                     {QStringLiteral("pt"), ProductTag},
                     {QStringLiteral("v"), kVersion},
                     {QStringLiteral("t"), t},
                     {QStringLiteral("sign"), Sign({user, key, ProductTag, kVersion, t})}}};
        return {act,
                {{QStringLiteral("u"), user},
                 {QStringLiteral("k"), key},
                 {QStringLiteral("pt"), ProductTag},
                 {QStringLiteral("t"), t},
                 {QStringLiteral("sign"), Sign({user, key, ProductTag, t})}}};
    }
    // Someone who forgot the password has neither key nor password to show, so only the name and
    // the time are signed.
    static TCall Reset(const QString& user) {
        const QString t = TimeStamp();
        return {QStringLiteral("fpwd"),
                {{QStringLiteral("u"), user},
                 {QStringLiteral("t"), t},
                 {QStringLiteral("sign"), Sign({user, t})}}};
    }
    TAnswer To(const TAccountService& svc) const {
        TWebSettings web;
        // Bounds the whole request, so a service that never answers costs 30 seconds and does not
        // hang the test.
        web.totalTimeoutSec = 30;
        THttpClient http(web);
        return ReadAnswer(http.Get(BuildUrl(svc.BaseUrl(), act, params)));
    }
};

// The session key of a register or login answer.
QString KeyOf(const TAnswer& a) {
    // A refused call gives an empty key, so tests assert that the key is not empty before they
    // build further calls with it.
    return a.code == 1 ? a.Text(u"v") : QString();
}

// The codes of calls sent all at once, call i to service i % the cluster's size.
std::vector<TAnswer> AllAtOnce(TCluster& c, const std::vector<TCall>& calls) {
    // With three services, calls 0, 3 and 6 go to service 0, calls 1, 4 and 7 to service 1, and
    // calls 2 and 5 to service 2.
    std::vector<std::future<TAnswer>> futures;
    // The index is captured by value because the loop moves on while the threads run. The cluster
    // and the calls may be captured by reference, since each future is waited for before the
    // function returns.
    for (size_t i = 0; i < calls.size(); ++i)
        futures.push_back(std::async(std::launch::async,
                                     [&c, &calls, i] { return calls[i].To(c[i % c.Size()]); }));
    // Collected in the order of the calls, whichever finishes first, so answers[i] belongs to
    // calls[i].
    std::vector<TAnswer> out;
    for (auto& f : futures)
        out.push_back(f.get());
    return out;
}

int Count(const std::vector<TAnswer>& answers, int code) {
    return static_cast<int>(std::count_if(answers.begin(), answers.end(),
                                          [code](const TAnswer& a) { return a.code == code; }));
}

// GoogleTest puts this at the end of the test name, where only letters, digits and underscores are
// allowed.
std::string KindName(const ::testing::TestParamInfo<TKind>& info) {
    return info.param == TKind::Sqlite ? "Sqlite" : "Postgres";
}

// Three instances over one store, for each store.
class ThreeInstances : public ::testing::TestWithParam<TKind> {
protected:
    ThreeInstances() : c(GetParam()) {}
    // The checks stand here and not in the constructor because ASSERT_TRUE returns from the
    // function, which a constructor does not permit. A fatal failure in SetUp() also keeps the
    // test body from running.
    void SetUp() override {
        ASSERT_TRUE(c.Ok()) << c.Error().toStdString();
        ASSERT_TRUE(c.Start(3)) << c.Error().toStdString();
    }
    TCluster c;
};

} // namespace

TEST_P(ThreeInstances, ASessionFromOneIsGoodOnTheOthers) {
    const QString ann = QStringLiteral("ann@example.com");
    // The account is made on service 0, the key comes from service 1 and is used on service 2, so
    // a session held in the memory of one service would fail here.
    ASSERT_EQ(TCall::Enter(QStringLiteral("register"), ann, QStringLiteral("pw")).To(c[0]).code, 1);
    const QString key =
        KeyOf(TCall::Enter(QStringLiteral("login"), ann, QStringLiteral("pw")).To(c[1]));
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(TCall::Keyed(QStringLiteral("verify"), ann, key).To(c[2]).code, 1);
    ASSERT_TRUE(c[0].PostMessage(ann, QStringLiteral("support"), QStringLiteral("hello")));
    // A fetch answers 1 with the message in "v" and takes it out of the store; the next fetch,
    // through another service, finds nothing and answers 0.
    const TAnswer msg = TCall::Keyed(QStringLiteral("msg"), ann, key).To(c[2]);
    EXPECT_EQ(msg.code, 1);
    EXPECT_TRUE(msg.Text(u"v").contains(QStringLiteral("hello")));
    EXPECT_EQ(TCall::Keyed(QStringLiteral("msg"), ann, key).To(c[1]).code, 0) << "none left";
}

TEST_P(ThreeInstances, ParallelFetchesHandOutEachMessageOnce) {
    const QString ann = QStringLiteral("ann@example.com");
    const QString key =
        KeyOf(TCall::Enter(QStringLiteral("register"), ann, QStringLiteral("pw")).To(c[0]));
    ASSERT_FALSE(key.isEmpty());
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(c[0].PostMessage(ann, QStringLiteral("support"), QStringLiteral("m%1").arg(i)));
    std::vector<TCall> calls;
    // Eight fetches compete for five messages, so five should answer 1 and 8 - 5 = 3 should answer
    // 0.
    for (int i = 0; i < 8; ++i)
        calls.push_back(TCall::Keyed(QStringLiteral("msg"), ann, key));
    const std::vector<TAnswer> answers = AllAtOnce(c, calls);
    // A multiset keeps duplicates, so a message handed out twice makes the comparison fail; a
    // plain set would hide it.
    std::multiset<QString> handed;
    for (const TAnswer& a : answers)
        if (a.code == 1)
            handed.insert(QJsonDocument::fromJson(a.Text(u"v").toUtf8())
                              .object()
                              .value(QStringLiteral("qc"))
                              .toString());
    std::multiset<QString> all;
    for (int i = 0; i < 5; ++i)
        all.insert(QStringLiteral("m%1").arg(i));
    EXPECT_EQ(handed, all);
    EXPECT_EQ(Count(answers, 0), 3);
    // Asked of a service that did not take the messages in, so the count has to come from the
    // shared store.
    EXPECT_EQ(c[1].WaitingMessages(ann), 0);
}

TEST_P(ThreeInstances, ParallelRegistrationsOfOneNameMakeOneAccount) {
    std::vector<TCall> calls;
    // Each call brings a password of its own, pw0 to pw7, so the logins below can tell how many of
    // them the account accepts.
    for (int i = 0; i < 8; ++i)
        calls.push_back(TCall::Enter(QStringLiteral("register"), QStringLiteral("ann"),
                                     QStringLiteral("pw%1").arg(i)));
    const std::vector<TAnswer> answers = AllAtOnce(c, calls);
    EXPECT_EQ(Count(answers, 1), 1);
    EXPECT_EQ(Count(answers, -2), 7);
    int logins = 0;
    // The comparison binds tighter than the +=, so each login answered 1 adds one to the sum.
    for (int i = 0; i < 8; ++i)
        logins += TCall::Enter(QStringLiteral("login"), QStringLiteral("ann"),
                               QStringLiteral("pw%1").arg(i))
                      .To(c[2])
                      .code == 1;
    EXPECT_EQ(logins, 1);
}

// Of parallel changes from one old password, one wins; the rest find the password no longer
// right (-2), or, when they look after the winner, its new key in place of theirs (-3).
TEST_P(ThreeInstances, ParallelPasswordChangesLetOneWin) {
    const QString ann = QStringLiteral("ann");
    const QString key =
        KeyOf(TCall::Enter(QStringLiteral("register"), ann, QStringLiteral("old")).To(c[0]));
    ASSERT_FALSE(key.isEmpty());
    std::vector<TCall> calls;
    // All eight calls carry the same key and the same old password; only the new password differs,
    // which later shows whose change took hold.
    for (int i = 0; i < 8; ++i)
        calls.push_back(
            TCall::Mpwd(ann, key, QStringLiteral("old"), QStringLiteral("new%1").arg(i)));
    const std::vector<TAnswer> answers = AllAtOnce(c, calls);
    EXPECT_EQ(Count(answers, 1), 1);
    // Which of the two codes a loser gets depends on timing, so only their sum is fixed: 8 - 1 =
    // 7.
    EXPECT_EQ(Count(answers, -2) + Count(answers, -3), 7);
    // If answers[3] is the 1, then new3 must log in and the other seven passwords must get -3,
    // whichever service is asked.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(TCall::Enter(QStringLiteral("login"), ann, QStringLiteral("new%1").arg(i))
                      .To(c[i % 3])
                      .code,
                  answers[i].code == 1 ? 1 : -3)
            << i;
}

TEST_P(ThreeInstances, ReplayedRequestsAreRefusedOnEveryInstance) {
    const QString ann = QStringLiteral("ann");
    ASSERT_EQ(TCall::Enter(QStringLiteral("register"), ann, QStringLiteral("pw")).To(c[0]).code, 1);
    // Built once and sent four times, first to service 0 and then to each service in the loop.
    // Calling Enter() anew would make a fresh request and no replay.
    const TCall login = TCall::Enter(QStringLiteral("login"), ann, QStringLiteral("pw"));
    const QString key = KeyOf(login.To(c[0]));
    ASSERT_FALSE(key.isEmpty());
    const TCall mpwd = TCall::Mpwd(ann, key, QStringLiteral("pw"), QStringLiteral("pw2"));
    ASSERT_EQ(mpwd.To(c[1]).code, 1);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(login.To(c[i]).code, -5) << i;
        // The replayed change also carries an old password that is no longer right, yet -5 is
        // expected, so the signature has to be judged before the password.
        EXPECT_EQ(mpwd.To(c[i]).code, -5) << i;
    }
    // A newly signed login with the new password works, so the refused replays neither undid the
    // change nor shut the account.
    EXPECT_EQ(TCall::Enter(QStringLiteral("login"), ann, QStringLiteral("pw2")).To(c[2]).code, 1);
}

// GoogleTest joins tests and parameters when it starts up, so the TEST_P further down is run for
// both stores as well.
INSTANTIATE_TEST_SUITE_P(Stores, ThreeInstances, ::testing::Values(TKind::Sqlite, TKind::Postgres),
                         KindName);

// A signature is remembered until its time is up, and forgotten after: the table does not
// grow for ever.
TEST_P(ThreeInstances, SignaturesAreForgottenOnceTheirTimeIsUp) {
    // Opens the database a fourth time, beside the three services, and calls the store directly:
    // the current time is an argument there, so the test moves it without waiting.
    const std::unique_ptr<TAccountStore> store = MakeAccountStore(c.Database());
    QString error;
    ASSERT_TRUE(store->Open(&error)) << error.toStdString();
    // The arguments are the signature, the time until which it is kept, and the time now.
    EXPECT_EQ(store->RememberSignature(QStringLiteral("s"), 1000, 0), TStoreResult::Ok);
    // At 500 the entry is still kept until 1000, so the second use is a conflict.
    EXPECT_EQ(store->RememberSignature(QStringLiteral("s"), 1000, 500), TStoreResult::Conflict);
    // At 2000 the entry for "s" has run out, and these calls use names not seen before, so each is
    // accepted.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(store->RememberSignature(QStringLiteral("other%1").arg(i), 3000, 2000),
                  TStoreResult::Ok);
    EXPECT_EQ(store->RememberSignature(QStringLiteral("s"), 3000, 2000), TStoreResult::Ok);
}

// Instances starting together against an empty database make its schema once.
TEST(PostgresStore, InstancesStartingAtOnceMakeTheSchemaOnce) {
    // Used for its database and options only. Its Start() opens services one after the other, so
    // they would never race for the schema.
    TCluster c(TKind::Postgres);
    ASSERT_TRUE(c.Ok()) << c.Error().toStdString();
    std::vector<std::unique_ptr<TAccountService>> services;
    for (int i = 0; i < 4; ++i)
        services.push_back(std::make_unique<TAccountService>(c.Options()));
    std::vector<std::future<bool>> opened;
    for (auto& s : services)
        opened.push_back(std::async(std::launch::async, [&s] { return s->Open(); }));
    // get() waits for each thread, so all four services have finished opening before the query
    // below looks at the result.
    for (size_t i = 0; i < opened.size(); ++i)
        EXPECT_TRUE(opened[i].get()) << services[i]->LastError().toStdString();
    // Held in a variable because PQconnectdb() is given a bare pointer into it.
    const QByteArray conninfo = c.Database().toUtf8();
    PGconn* db = PQconnectdb(conninfo.constData());
    // One row with version 1 means the schema was recorded once; an instance recording it again
    // would raise the count. libpq hands the values over as text, hence the string comparison.
    PGresult* r = PQexec(db, "select count(*), max(version) from schema_version");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(db);
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "1");
    EXPECT_STREQ(PQgetvalue(r, 0, 1), "1");
    PQclear(r);
    PQfinish(db);
}

// The server stops under a steady load and comes back: requests meanwhile answer 0, the
// service stays up and reconnects, and everything answered 1 is still there.
TEST(PostgresStore, ARestartLosesNothingThatWasAnsweredOne) {
    TCluster c(TKind::Postgres);
    ASSERT_TRUE(c.Ok()) << c.Error().toStdString();
    ASSERT_TRUE(c.Start(3)) << c.Error().toStdString();
    const QString ann = QStringLiteral("ann");
    QString key =
        KeyOf(TCall::Enter(QStringLiteral("register"), ann, QStringLiteral("pw0")).To(c[0]));
    ASSERT_FALSE(key.isEmpty());

    std::atomic<bool> stop{false};
    // Guards registered, messages, password and key while the load threads run.
    std::mutex lock;
    std::vector<QString> registered;
    int messages = 0;
    QString password = QStringLiteral("pw0");
    std::vector<std::thread> load;
    for (int w = 0; w < 3; ++w)
        load.emplace_back([&, w] {
            // The counter makes each name new, such as u0_0 and then u0_1, so a registration is
            // never refused because of an earlier round.
            for (int i = 0; !stop; ++i) {
                const QString name = QStringLiteral("u%1_%2").arg(w).arg(i);
                if (TCall::Enter(QStringLiteral("register"), name, QStringLiteral("pw"))
                        .To(c[static_cast<size_t>(i % 3)])
                        .code == 1) {
                    // Only a registration answered 1 is noted, because only that one is promised
                    // to survive the restart.
                    std::lock_guard<std::mutex> g(lock);
                    registered.push_back(name);
                }
                if (c[static_cast<size_t>(w)].PostMessage(ann, QStringLiteral("s"), name)) {
                    std::lock_guard<std::mutex> g(lock);
                    ++messages;
                }
                // One worker alone changes the password: each change needs the key and password
                // left by the one before, so two workers would refuse each other.
                if (w == 0) {
                    const QString next = QStringLiteral("pw%1").arg(i + 1);
                    std::lock_guard<std::mutex> g(lock);
                    const TAnswer a = TCall::Mpwd(ann, key, password, next).To(c[2]);
                    // Password and key move on together and only on a 1. Round 0 goes from pw0 to
                    // pw1; if it is not answered 1, round 1 tries from pw0 to pw2 with the old
                    // key.
                    if (a.code == 1) {
                        password = next;
                        key = KeyOf(a);
                    }
                }
            }
        });
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(TPgServer::Shared().Stop()) << TPgServer::Shared().Error().toStdString();
    // With the server gone a request answers 0 (a server error), and the service stays up.
    EXPECT_EQ(TCall::Enter(QStringLiteral("login"), ann, QStringLiteral("x")).To(c[1]).code, 0);
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(TPgServer::Shared().Start()) << TPgServer::Shared().Error().toStdString();
    // The load goes on against the restarted server, so the services have to reconnect by
    // themselves while requests come in.
    std::this_thread::sleep_for(300ms);
    stop = true;
    // The checks below read the shared variables without the lock, so the threads must have ended
    // first.
    for (std::thread& t : load)
        t.join();

    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(registered.empty());
    // The length of the name picks the service: u0_5 has 4 characters and goes to service 1, u0_12
    // has 5 and goes to service 2.
    for (const QString& name : registered)
        EXPECT_EQ(TCall::Enter(QStringLiteral("login"), name, QStringLiteral("pw"))
                      .To(c[static_cast<size_t>(name.size() % 3)])
                      .code,
                  1)
            << name.toStdString();
    // The count must match exactly: fewer means that an accepted message was lost, more that one
    // reported as failed was stored.
    EXPECT_EQ(c[0].WaitingMessages(ann), messages);
    EXPECT_EQ(TCall::Enter(QStringLiteral("login"), ann, password).To(c[1]).code, 1);
}

// What one client may ask for: the limits answer 0 and say so in the log.
TEST(ServiceLimits, RegistrationsResetsAndFailedLoginsAreLimited) {
    TCluster c(TKind::Sqlite);
    TAccountServiceOptions opt = c.Options();
    // Starts with no limits, so only the three set below can refuse a call and each 0 can be put
    // down to one of them.
    opt.abuse = TAbuseLimits::None();
    // The first number is how many are let through: three registrations pass and the fourth is
    // refused.
    opt.abuse.registerPerAddress = {3, 0};
    opt.abuse.resetPerAccount = {2, 0};
    opt.abuse.failedLoginPerAccount = {3, 0};
    ASSERT_TRUE(c.Start(1, &opt)) << c.Error().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TCall::Enter(QStringLiteral("register"), QStringLiteral("a%1").arg(i),
                               QStringLiteral("pw"))
                      .To(c[0])
                      .code,
                  1);
    // The name a3 is still free, so the 0 comes from the address limit; a taken name would answer
    // -2.
    EXPECT_EQ(TCall::Enter(QStringLiteral("register"), QStringLiteral("a3"), QStringLiteral("pw"))
                  .To(c[0])
                  .code,
              0);

    EXPECT_EQ(TCall::Reset(QStringLiteral("a0")).To(c[0]).code, 1);
    EXPECT_EQ(TCall::Reset(QStringLiteral("a0")).To(c[0]).code, 1);
    EXPECT_EQ(TCall::Reset(QStringLiteral("a0")).To(c[0]).code, 0);
    EXPECT_EQ(TCall::Reset(QStringLiteral("a1")).To(c[0]).code, 1) << "another account";

    // These three are still judged, each with -3, and use up the count of a1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TCall::Enter(QStringLiteral("login"), QStringLiteral("a1"), QStringLiteral("no"))
                      .To(c[0])
                      .code,
                  -3);
    // The right password no longer gets a try; another account still logs in.
    EXPECT_EQ(TCall::Enter(QStringLiteral("login"), QStringLiteral("a1"), QStringLiteral("pw"))
                  .To(c[0])
                  .code,
              0);
    EXPECT_EQ(TCall::Enter(QStringLiteral("login"), QStringLiteral("a2"), QStringLiteral("pw"))
                  .To(c[0])
                  .code,
              1);

    // The client sees the same 0 for each limit, so only the log tells which one struck.
    const QStringList log = c.Log();
    for (const char* why : {"too many registrations from this address",
                            "too many resets for this account", "too many failed logins"})
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [why](const QString& line) {
            return line.contains(QLatin1String(why));
        })) << why;
}

// The client's rule for account names holds on the service too.
TEST(ServiceLimits, NamesTheClientRefusesAreRefused) {
    TCluster c(TKind::Sqlite);
    ASSERT_TRUE(c.Start(1)) << c.Error().toStdString();
    // The requests are properly signed, so a -1 is the verdict on the name. The last name has to
    // pass through the URL and the store with its quotation marks intact and end as a new account.
    const struct {
        QString name;
        int code;
    } cases[] = {
        {QStringLiteral("victim") + QChar(0) + QStringLiteral("admin"), -1},
        {QStringLiteral("a\nb"), -1},
        {QStringLiteral("a/b"), -1},
        {QStringLiteral("a\\b"), -1},
        {QStringLiteral(".hidden"), -1},
        {QString(256, QLatin1Char('a')), -1},
        // Quotation marks and ";" pass the client's rule, so the service takes them too.
        {QStringLiteral("o'neil;\"x\"@example.com"), 1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(
            TCall::Enter(QStringLiteral("register"), k.name, QStringLiteral("pw")).To(c[0]).code,
            k.code)
            << k.name.toStdString();
}
