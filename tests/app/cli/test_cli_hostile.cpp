// trovex-cli against hostile marketplace answers: a crawl that cannot go on exits with 4 and
// says why; a list that never ends stops at the page ceiling as done.
#include "account/datasync.h"
#include "core/lenientjson.h"
#include "tools/account-service/accountservice.h"
#include "tools/hostile/hostile.h"
#include "tools/sim/simserver.h"
#include "web/endpoints.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Registered once for the whole suite. The name is also the name of the account's folder under the
// home, from which the kill test builds the database path.
const QString kUser = QStringLiteral("hostile.user@example.com");
const QString kPassword = QStringLiteral("s3cret pass");

// As long as the program has not ended normally, exitCode is -1, which matches neither the 0 nor
// the 4 the tests expect.
struct TRun {
    int exitCode = -1;
    int lines = 0; // results on stdout
    QString err;
};

// Runs the real trovex-cli against a simulated marketplace and an account service that live in the
// test process. Both servers are shared by the suite, while each test has its own home folder, so
// settings and account databases do not leak from one test to the next.
class CliHostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Sim::TServerOptions sim;
        // A fixed seed and fixed sizes describe the market; ANick() relies on there being at least
        // three shops.
        sim.data.seed = 11;
        sim.data.shops = 10;
        sim.data.buyers = 60;
        sSim = new Sim::TSimServer(sim);
        ASSERT_TRUE(sSim->start(0));

        sAccountDir = new QTemporaryDir;
        TAccountServiceOptions opts;
        opts.dbPath = sAccountDir->filePath(QStringLiteral("accounts.db"));
        // Each run of the command line is given the user and password, so the cheapest hash cost
        // keeps the logins short.
        opts.pwhash = TPwHashCost::Minimum();
        opts.log = [](const QString&) {};
        sAccounts = new TAccountService(opts);
        ASSERT_TRUE(sAccounts->Start()) << sAccounts->LastError().toStdString();
        // The account is made through the service's own URL, as a client would do it, before any
        // child process tries to log in with it.
        TDataSync sync(nullptr, sAccounts->BaseUrl());
        TUser user;
        ASSERT_TRUE(sync.UserRegister(kUser, kPassword, user, QStringLiteral("v2.02")))
            << sync.GetLastError().toStdString();
    }

    static void TearDownTestSuite() {
        // The service goes before the folder that holds its database, so the files are not removed
        // under a running service.
        delete sAccounts;
        delete sAccountDir;
        delete sSim;
    }

    // Replaces the whole file, so a test may call it again after SetUp. extraWeb is appended last
    // and therefore still belongs to the [web] section; each setting in it has to bring its own
    // line end.
    void WriteIni(const QString& extraWeb = {}) {
        QFile ini(FHome.filePath(QStringLiteral("system.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[web]\nservlet=%1\nproxy=%2\n%3")
                      .arg(sAccounts->BaseUrl(), sSim->proxy(), extraWeb)
                      .toUtf8());
    }

    void SetUp() override {
        // A fatal failure here, or in WriteIni, makes GoogleTest skip the test body.
        ASSERT_TRUE(FHome.isValid());
        WriteIni();
    }

    // Runs the command line to its end with this test's home and the shared user. The options for
    // home and user stand before the command and its arguments, and the password travels in the
    // environment.
    TRun Run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TROVEX_PASSWORD"), kPassword);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TROVEX_CLI), QStringList{QStringLiteral("--home"), FHome.path(),
                                                        QStringLiteral("--user"), kUser} +
                                                args);
        TRun run;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.err = QString::fromUtf8(p.readAllStandardError());
        // Empty pieces are skipped because the split leaves one after the last line end: "a\nb\n"
        // gives "a", "b" and "", which counts as 2.
        for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
            run.lines += !line.isEmpty();
        return run;
    }

    // Puts one fault on the shared simulator for the given host and path. The caller has to keep
    // the returned hook in a variable for the length of the run; the tests let it go out of scope
    // before they make the next one.
    static std::unique_ptr<Hostile::THostileHook> Serve(Hostile::TFault fault, const QString& host,
                                                        const char* path = "") {
        Hostile::TOptions o;
        o.fault = fault;
        o.host = host.toStdString();
        o.path = path;
        return std::make_unique<Hostile::THostileHook>(*sSim, o);
    }

    // The third shop, which exists because the simulator is set up with ten.
    QString ANick() const { return sSim->market().Shops().at(2).nick; }

    QTemporaryDir FHome;
    static Sim::TSimServer* sSim;
    static QTemporaryDir* sAccountDir;
    static TAccountService* sAccounts;
};

Sim::TSimServer* CliHostile::sSim = nullptr;
QTemporaryDir* CliHostile::sAccountDir = nullptr;
TAccountService* CliHostile::sAccounts = nullptr;

} // namespace

TEST_F(CliHostile, ACustomerCrawlEndingOnAnUnreadablePageExitsFourWithTheReason) {
    struct Case {
        Hostile::TFault fault;
        const char* reason;
    } cases[] = {
        {Hostile::TFault::DeepList, "the rating list is not readable"},
        {Hostile::TFault::GzipBody, "the page carries no rating list"},
        {Hostile::TFault::NotAPage, "the page carries no rating list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The fault is asked for on the rating pages only, since the run has to get through login
        // and the shop's look-up to report on rating page 1.
        const auto hook = Serve(c.fault, RateHost(), "/member_rate.htm");
        const TRun run = Run({QStringLiteral("find-customers"), ANick()});
        EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
        EXPECT_TRUE(
            run.err.contains(QStringLiteral("rating page 1: ") + QString::fromUtf8(c.reason)))
            << run.err.toStdString();
    }
}

// Here the program tries again before it gives up. The first two cases get past page 1 and stick
// when page 2 is wanted; the third already fails on page 1. The exit code is 4 in each.
TEST_F(CliHostile, CrawlsThatNeverAdvanceAreGivenUpWithTheReason) {
    struct Case {
        Hostile::TFault fault;
        QString host;
        const char* path;
        QStringList args;
        const char* reason;
    } cases[] = {
        {Hostile::TFault::BehindRatings,
         RateHost(),
         "/member_rate.htm",
         {QStringLiteral("find-customers"), ANick()},
         "rating page 2 was asked for, page 1 arrived"},
        {Hostile::TFault::StuckCounter,
         ShopSearchHost(),
         "",
         {QStringLiteral("find-peers"), QStringLiteral("--keyword"), QStringLiteral("x")},
         "page 2 of the shop search was asked for, page 1 arrived"},
        {Hostile::TFault::NotAPage,
         ShopSearchHost(),
         "",
         {QStringLiteral("find-peers"), QStringLiteral("--keyword"), QStringLiteral("x")},
         "page 1 of the shop search carries no page counter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto hook = Serve(c.fault, c.host, c.path);
        const TRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
        // The limit of five is part of the text, so a change to the number of tries has to be made
        // here too.
        EXPECT_TRUE(run.err.contains(QStringLiteral("giving up after 5 failures")));
    }
}

TEST_F(CliHostile, ListsThatNeverEndStopAtTheCeilingsOfTheSettings) {
    // Two different ceilings, 3 for the shop search and 4 for the ratings, so a mix-up of the two
    // settings would change the counts below.
    WriteIni(QStringLiteral("maxpages=3\nmaxratepages=4\n"));
    {
        const auto hook = Serve(Hostile::TFault::EndlessPages, ShopSearchHost());
        const TRun run =
            Run({QStringLiteral("find-peers"), QStringLiteral("--keyword"), QStringLiteral("x")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.lines, 3); // one shop a page
        // The hit count shows that the crawl asks for no page beyond the ceiling and fetches none
        // twice.
        EXPECT_EQ(hook->Hits(), 3);
    }
    {
        const auto hook = Serve(Hostile::TFault::EndlessRatings, RateHost(), "/member_rate.htm");
        const TRun run = Run({QStringLiteral("find-customers"), ANick()});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // With 4 pages of 20 ratings, 80 lines are expected; a buyer repeated across pages and
        // merged would lower the count.
        EXPECT_EQ(run.lines, 4 * 20); // distinct buyers, 20 a page
        EXPECT_EQ(hook->Hits(), 4);
    }
}

// kill -9 while a crawl with --out and --save runs: the old --out file is still whole, and
// the account database is sound with no part of the batch; a full run then replaces both.
TEST_F(CliHostile, AKilledCrawlLeavesTheOldOutFileAndNoPartOfTheBatch) {
    // A simulator of its own, larger than the shared one and slowed by 150 ms at a rate of 1.0, so
    // that the crawl lasts long enough to be killed in the middle.
    Sim::TServerOptions o;
    o.data.seed = 11;
    o.data.shops = 40;
    o.data.buyers = 400;
    o.slowMs = 150;
    o.faults[static_cast<int>(Sim::TFault::Slow)].rate = 1.0;
    Sim::TSimServer slow(o);
    ASSERT_TRUE(slow.start(0));
    {
        // Written here and not through WriteIni, because that one names the shared simulator as
        // the proxy.
        QFile ini(FHome.filePath(QStringLiteral("system.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[web]\nservlet=%1\nproxy=%2\n")
                      .arg(sAccounts->BaseUrl(), slow.proxy())
                      .toUtf8());
    }
    const Sim::TShop* busiest = &slow.market().Shops().first();
    for (const Sim::TShop& s : slow.market().Shops())
        if (s.ratings.size() > busiest->ratings.size())
            busiest = &s;
    // With 20 ratings a page, more than 40 mean at least three pages, so the crawl is not over
    // after its first answers.
    ASSERT_GT(busiest->ratings.size(), 2 * 20);

    const QString out = FHome.filePath(QStringLiteral("customers.jsonl"));
    const QByteArray old = "{\"old\":\"content\"}\n";
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const QString db =
        FHome.filePath(QStringLiteral("account/") + kUser + QStringLiteral("/data.db"));
    // Returns the number of customers saved under a class, or -1 when the database or the table
    // cannot be read, so an unreadable database is not taken for an empty one. The file is opened
    // for writing because SQLite may have to roll back what a killed process left; without the
    // create flag a missing file stays missing.
    auto readBack = [&db](QString* integrity) {
        int64_t saved = -1;
        sqlite3* h = nullptr;
        if (sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                *integrity =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            if (sqlite3_prepare_v2(h, "select count(*) from customer_base where classId>0", -1, &st,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                saved = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        // Runs after a failed open as well, since SQLite usually hands back a handle even then,
        // and closing a null one does nothing.
        sqlite3_close(h);
        return saved;
    };
    // Unlike Run, this returns as soon as the child is running, so the caller can kill it. The
    // killed runs and the full run share exactly the same arguments.
    auto start = [&](QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TROVEX_PASSWORD"), kPassword);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TROVEX_CLI),
                {QStringLiteral("--home"), FHome.path(), QStringLiteral("--user"), kUser,
                 QStringLiteral("find-customers"), busiest->nick, QStringLiteral("--out"), out,
                 QStringLiteral("--save"), QStringLiteral("回头客")});
        return p.waitForStarted(10000);
    };

    // Killed while logging in, while looking the shop up, and after pages have arrived.
    for (const char* after : {"", "shop ", "customers found"}) {
        SCOPED_TRACE(after);
        QProcess p;
        ASSERT_TRUE(start(p));
        QByteArray err;
        // Waits up to 300 times 100 ms, about 30 seconds. The text is gathered over the rounds
        // because a mark may arrive in two pieces. waitForReadyRead watches standard output, so
        // standard error is fetched after each wait whatever it returned.
        for (int i = 0; i < 300 && !err.contains(after); ++i) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        ASSERT_TRUE(err.contains(after)) << err.constData();
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(10000));
        // Proves that the signal hit a running crawl: one that had already finished would report a
        // normal exit, and the checks below would say nothing.
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
        // An early kill may come before the database is made, so its absence is accepted.
        if (QFile::exists(db)) {
            QString integrity;
            EXPECT_EQ(readBack(&integrity), 0);
            EXPECT_EQ(integrity, QStringLiteral("ok"));
        }
    }

    // The same command in the same home, so whatever the three killed runs left behind must not
    // stop it.
    QProcess full;
    ASSERT_TRUE(start(full));
    ASSERT_TRUE(full.waitForFinished(120000));
    ASSERT_EQ(full.exitCode(), 0) << full.readAllStandardError().constData();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_FALSE(written.contains("\"old\""));
    QString integrity;
    const int64_t saved = readBack(&integrity);
    EXPECT_EQ(integrity, QStringLiteral("ok"));
    EXPECT_GT(saved, 0);
    // Each customer is one line with its line end, so the file and the database must hold the same
    // number.
    EXPECT_EQ(written.count('\n'), saved);
}
