// The paged crawler base over a list of pages the simulator's hook serves: "N/T" for page N
// of T, a failure or a held answer where a test asks for one.
#include "core/supportlog.h"
#include "qtapptest.h"
#include "tools/sim/simserver.h"
#include "web/httpclient.h"
#include "web/pagedcrawler.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QWaitCondition>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <set>
#include <stdexcept>

namespace {

const auto* const env = ::testing::AddGlobalTestEnvironment(new TQtAppEnvironment);

// Reads "N/T" pages in turn; done after page T.
class TTestCrawler : public TPagedCrawler {
    Q_OBJECT
public:
    using TPagedCrawler::TPagedCrawler;
    ~TTestCrawler() override {
        Stop();
        WaitFinished();
    }
    std::atomic<int> throwOnPage{0};

Q_SIGNALS:
    void PageRead(int current, int total);

protected:
    TPass FetchPage() override {
        const THttpResponse r =
            Http().Get(QStringLiteral("http://paged.test/list?page=%1").arg(FNext));
        if (StopRequested())
            return TPass::Read;
        if (!r.ok)
            return Failed(r.error);
        const QList<QByteArray> parts = r.body.split('/');
        const int current = parts.value(0).toInt();
        const int total = parts.value(1).toInt();
        SetLastPage({true, current, total});
        if (current == throwOnPage)
            throw std::runtime_error("page broke");
        ++FNext;
        Q_EMIT PageRead(current, total);
        return current >= total ? TPass::Over : TPass::Read;
    }

private:
    int FNext = 1;
};

class PagedCrawler : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::TServerOptions options;
        options.data.shops = 1;
        options.data.buyers = 1;
        server = std::make_unique<Sim::TSimServer>(options);
        server->setHook([this](const Sim::TRequestRecord& rec, const std::string& path,
                               const httplib::Request& req, httplib::Response& res) {
            if (rec.host != "paged.test" || path != "/list")
                return false;
            const int n = ++requests;
            std::unique_lock<std::mutex> lock(gate);
            if (held.count(n)) {
                holding = n;
                released.wait_for(lock, std::chrono::seconds(30), [this] { return release; });
            }
            if (failing.count(n)) {
                res.status = 500;
                res.set_content("Internal Server Error", "text/plain");
            } else {
                res.set_content(req.get_param_value("page") + "/" + std::to_string(pages),
                                "text/plain");
            }
            return true;
        });
        ASSERT_TRUE(server->start());
        web.proxy = server->proxy();
        web.connectTimeoutSec = 5;
        web.totalTimeoutSec = 60;
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(gate);
            release = true;
        }
        released.notify_all();
        server->stop();
    }

    // The crawler's signals in order: R a page read, F a failure, D done; with the error
    // texts read in the failure handlers.
    void Attach(TTestCrawler& c) {
        const auto blocking = Qt::BlockingQueuedConnection;
        QObject::connect(
            &c, &TTestCrawler::PageRead, &context,
            [this](int, int) {
                log += QLatin1Char('R');
                if (onPage)
                    onPage();
            },
            blocking);
        QObject::connect(
            &c, &TPagedCrawler::NetFail, &context,
            [this, &c] {
                log += QLatin1Char('F');
                errors << c.LastError();
            },
            blocking);
        QObject::connect(
            &c, &TPagedCrawler::Done, &context, [this] { log += QLatin1Char('D'); }, blocking);
    }

    // Installs a pass pause that records the failures in a row it is asked for and does not
    // wait, so that the test depends on no timing.
    void RecordPauses(TTestCrawler& c) {
        c.SetPassPause([this](int failures) {
            std::lock_guard<std::mutex> lock(gate);
            pauses.push_back(failures);
            return 0;
        });
    }

    std::vector<int> Pauses() {
        std::lock_guard<std::mutex> lock(gate);
        return pauses;
    }

    std::unique_ptr<Sim::TSimServer> server;
    TWebSettings web;
    QObject context;
    QString log;
    QStringList errors;
    std::function<void()> onPage;

    int pages = 3;
    std::atomic<int> requests{0};
    std::mutex gate;       // guards what follows
    std::set<int> failing; // requests answered 500 (counted from 1)
    std::set<int> held;    // requests held until the test ends
    int holding = 0;
    bool release = false;
    std::condition_variable released;
    std::vector<int> pauses;
};

} // namespace

TEST(PagedCrawlerPause, DoublesFromThePassIntervalToTheCeiling) {
    const struct {
        int failures;
        int pauseMs;
    } cases[] = {{0, 50},   {1, 50},   {2, 100},  {3, 200},  {4, 400},     {5, 800},
                 {6, 1600}, {7, 3200}, {8, 5000}, {9, 5000}, {1000, 5000}, {-1, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(TPagedCrawler::RetryPauseMs(c.failures), c.pauseMs) << c.failures;
}

TEST_F(PagedCrawler, WalksToTheLastPageThenEndsByItself) {
    TTestCrawler crawler(web);
    Attach(crawler);
    RecordPauses(crawler);
    crawler.start();
    ASSERT_TRUE(RunUntil([&] { return crawler.isFinished(); }));
    EXPECT_EQ(log, QStringLiteral("RRRD"));
    EXPECT_EQ(requests.load(), 3);
    const TPagedCrawler::TPageInfo last = crawler.LastPage();
    EXPECT_TRUE(last.hasList);
    EXPECT_EQ(last.current, 3);
    EXPECT_EQ(last.total, 3);
    EXPECT_TRUE(crawler.LastError().isEmpty());
    // A pass interval after each page but the last.
    EXPECT_EQ(Pauses(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(crawler.WaitFinished(0));
}

TEST_F(PagedCrawler, FailuresInARowGrowThePauseAndAPageReadBringsItBack) {
    pages = 4;
    failing = {2, 3, 4, 6, 7};
    TTestCrawler crawler(web);
    Attach(crawler);
    RecordPauses(crawler);
    crawler.start();
    ASSERT_TRUE(RunUntil([&] { return crawler.isFinished(); }));
    EXPECT_EQ(log, QStringLiteral("RFFFRFFRRD"));
    EXPECT_EQ(Pauses(), (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 0}));
    // The default pauses for that run: 50 ms doubling while the page keeps failing.
    std::vector<int> ms;
    for (int failures : Pauses())
        ms.push_back(TPagedCrawler::RetryPauseMs(failures));
    EXPECT_EQ(ms, (std::vector<int>{50, 50, 100, 200, 50, 50, 100, 50}));
    ASSERT_EQ(errors.size(), 5);
    for (const QString& e : errors)
        EXPECT_EQ(e, QStringLiteral("The server answered with HTTP status 500."));
    // The last error stays after the pages that followed it.
    EXPECT_EQ(crawler.LastError(), errors.last());
    EXPECT_EQ(crawler.FailuresInRow(), 0);
    EXPECT_EQ(crawler.LastPage().current, 4);
}

// The log for support says when a crawl started, each failure, and how it ended.
TEST_F(PagedCrawler, TheSupportLogTellsStartFailuresAndEnd) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("trovex.log"));
    ASSERT_TRUE(SupportLog::Open(path, SupportLog::TLevel::Info));
    pages = 2;
    failing = {2};
    {
        TTestCrawler crawler(web);
        RecordPauses(crawler);
        crawler.start();
        ASSERT_TRUE(RunUntil([&] { return crawler.isFinished(); }));
    }
    SupportLog::Close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    const qsizetype started = log.indexOf(QStringLiteral("crawl: TTestCrawler started"));
    const qsizetype failed = log.indexOf(
        QStringLiteral("crawl: TTestCrawler failed: The server answered with HTTP status 500."));
    const qsizetype ended = log.indexOf(QStringLiteral("crawl: TTestCrawler ended after page 2"));
    EXPECT_GE(started, 0) << log.toStdString();
    EXPECT_GT(failed, started) << log.toStdString();
    EXPECT_GT(ended, failed) << log.toStdString();
}

TEST_F(PagedCrawler, AnExceptionInThePageIsAFailureWithItsText) {
    TTestCrawler crawler(web);
    crawler.throwOnPage = 2;
    Attach(crawler);
    RecordPauses(crawler);
    crawler.start();
    ASSERT_TRUE(RunUntil([&] { return errors.size() >= 2; }));
    crawler.Stop();
    EXPECT_TRUE(crawler.WaitFinished());
    EXPECT_TRUE(log.startsWith(QStringLiteral("RFF")));
    EXPECT_EQ(errors.first(), QStringLiteral("page broke"));
    EXPECT_EQ(crawler.LastPage().current, 2);
    EXPECT_FALSE(log.contains(QLatin1Char('D')));
}

TEST_F(PagedCrawler, PauseHoldsBetweenPagesAndContinueGoesOn) {
    TTestCrawler crawler(web);
    Attach(crawler);
    RecordPauses(crawler);
    onPage = [&] {
        if (log == QStringLiteral("R"))
            crawler.Pause();
    };
    crawler.start();
    ASSERT_TRUE(RunUntil([&] { return Pauses().size() == 1; }));
    EXPECT_TRUE(crawler.Paused());
    // Many passes' worth of events: nothing is requested or signalled while paused.
    RunUntil([] { return false; }, 10 * TPagedCrawler::PassIntervalMs);
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(log, QStringLiteral("R"));
    EXPECT_FALSE(crawler.isFinished());

    crawler.Continue();
    ASSERT_TRUE(RunUntil([&] { return crawler.isFinished(); }));
    EXPECT_EQ(log, QStringLiteral("RRRD"));
}

TEST_F(PagedCrawler, PausedBeforeItStartsItRequestsNothingUntilContinued) {
    TTestCrawler crawler(web);
    Attach(crawler);
    RecordPauses(crawler);
    crawler.Pause();
    crawler.start();
    RunUntil([] { return false; }, 5 * TPagedCrawler::PassIntervalMs);
    EXPECT_EQ(requests.load(), 0);
    crawler.Continue();
    ASSERT_TRUE(RunUntil([&] { return crawler.isFinished(); }));
    EXPECT_EQ(log, QStringLiteral("RRRD"));
}

TEST_F(PagedCrawler, StopDuringAPageAbortsItAndSignalsNothingMore) {
    held = {2};
    TTestCrawler crawler(web);
    Attach(crawler);
    RecordPauses(crawler);
    crawler.start();
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard<std::mutex> lock(gate);
        return holding == 2;
    }));
    crawler.Stop();
    EXPECT_TRUE(crawler.StopRequested());
    // The held answer would come only at the end of the test: the abort ends the wait.
    EXPECT_TRUE(crawler.WaitFinished());
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringLiteral("R"));
    EXPECT_TRUE(crawler.LastError().isEmpty());
    EXPECT_EQ(crawler.LastPage().current, 1);
}

TEST_F(PagedCrawler, StopWhilePausedAndBeforeStartEndTheThread) {
    {
        TTestCrawler crawler(web);
        Attach(crawler);
        onPage = [&] { crawler.Pause(); };
        crawler.start();
        ASSERT_TRUE(RunUntil([&] { return !log.isEmpty(); }));
        crawler.Stop();
        EXPECT_TRUE(crawler.WaitFinished());
        EXPECT_EQ(log, QStringLiteral("R"));
        EXPECT_EQ(requests.load(), 1);
    }
    {
        TTestCrawler idle(web);
        EXPECT_TRUE(idle.WaitFinished(0)); // never started: nothing to wait for
        idle.Stop();
        idle.start();
        EXPECT_TRUE(idle.WaitFinished());
        EXPECT_EQ(requests.load(), 1);
    }
}

TEST_F(PagedCrawler, WaitFinishedDeliversABlockedSignalAndTimesOut) {
    held = {2};
    TTestCrawler crawler(web);
    Attach(crawler);
    crawler.start();
    // The worker blocks in the first page's signal until a wait delivers it; it cannot end
    // while page 2 is held, so every wait runs out.
    QElapsedTimer t;
    t.start();
    while (log.isEmpty() && t.elapsed() < 20000)
        EXPECT_FALSE(crawler.WaitFinished(20));
    EXPECT_EQ(log, QStringLiteral("R"));
    crawler.Stop();
    EXPECT_TRUE(crawler.WaitFinished());
}

#include "test_pagedcrawler.moc"
