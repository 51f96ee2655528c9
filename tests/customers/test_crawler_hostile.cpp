// The rating crawler against hostile rating lists: every one ends, or keeps failing visibly,
// with a bounded batch.
#include "customers/netcustomerproxy.h"
#include "customers/ratepage.h"
#include "qtapptest.h"
#include "tools/hostile/hostile.h"
#include "tools/sim/simserver.h"
#include "web/endpoints.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Registered before main runs; googletest deletes it.
const auto* const env = ::testing::AddGlobalTestEnvironment(new TQtAppEnvironment);

// The messages of a crawl in order (P page, T trades, D done, F failure) and the batches.
class Receiver : public QObject {
public:
    // With stopAfterFailures at 0 the crawler is never stopped from here. A test whose page keeps
    // failing must give a number, because the crawler goes on retrying and would not finish by
    // itself.
    explicit Receiver(TNetCustomerProxyObj* c, int stopAfterFailures = 0) {
        const auto blocking = Qt::BlockingQueuedConnection;
        connect(
            c, &TNetCustomerProxyObj::RatePage, this, [this] { log += QLatin1Char('P'); },
            blocking);
        connect(
            c, &TNetCustomerProxyObj::RateTrades, this,
            [this](const TTradeRecordList& l) {
                log += QLatin1Char('T');
                // Keeps the count alone, as the tests look at how large a batch is and not at its
                // trades.
                sizes.append(l.count);
            },
            blocking);
        connect(
            c, &TPagedCrawler::Done, this, [this] { log += QLatin1Char('D'); }, blocking);
        connect(
            c, &TPagedCrawler::NetFail, this,
            [this, c, stopAfterFailures] {
                log += QLatin1Char('F');
                // Read while the crawler is still blocked in its emit, so the text belongs to this
                // failure and not to the next attempt.
                errors << c->LastError();
                // Stopping inside the slot keeps the log exact: with a limit of 3 there is no
                // fourth F.
                if (stopAfterFailures && errors.size() >= stopAfterFailures)
                    c->Stop();
            },
            blocking);
    }
    QString log;
    QVector<int> sizes;
    QStringList errors;
};

class HostileCrawl : public ::testing::Test {
protected:
    void SetUp() override {
        RateWatershed = 0;
        Endpoints::Reset();
        Sim::TServerOptions o;
        o.data.shops = 5;
        o.data.buyers = 50;
        sim = std::make_unique<Sim::TSimServer>(o);
        ASSERT_TRUE(sim->start());
        web.proxy = sim->proxy();
    }
    // The value is shared by the process, so it is not left behind for tests of other fixtures
    // either.
    void TearDown() override { RateWatershed = 0; }

    // Limits the fault to the rating page of the rating host. The caller must hold the returned
    // hook for the whole crawl, and it must go before sim, which it is built on; as a local of the
    // test it does.
    std::unique_ptr<Hostile::THostileHook> Serve(Hostile::TFault fault) {
        Hostile::TOptions o;
        o.fault = fault;
        o.host = RateHost().toStdString();
        o.path = "/member_rate.htm";
        return std::make_unique<Hostile::THostileHook>(*sim, o);
    }

    std::unique_ptr<TNetCustomerProxyObj> Make() {
        auto c = std::make_unique<TNetCustomerProxyObj>(web);
        c->SetUserId(12345);
        return c;
    }

    std::unique_ptr<Sim::TSimServer> sim;
    TWebSettings web;
};

} // namespace

TEST_F(HostileCrawl, APageBehindTheOneAskedForIsAFailureAndIsAskedForAgain) {
    const auto hook = Serve(Hostile::TFault::BehindRatings);
    auto crawler = Make();
    Receiver rx(crawler.get(), 3);
    crawler->start();
    ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); }));
    // Page 1 is what was asked for; page 2 never comes.
    EXPECT_EQ(rx.log, QStringLiteral("PTFFF"));
    // The index stays on the page that never came, so each retry asks for page 2 again.
    EXPECT_EQ(crawler->PageIndex(), 2);
    ASSERT_EQ(rx.errors.size(), 3);
    EXPECT_EQ(rx.errors[0], QStringLiteral("rating page 2 was asked for, page 1 arrived"));
    // A wrong page number counts as a failure to be retried, not as an unreadable page, so no
    // reason is recorded here.
    EXPECT_TRUE(crawler->UnreadPage().isEmpty());
}

TEST_F(HostileCrawl, AListThatNeverEndsIsDoneAtThePageCeiling) {
    // Set before Make, since the crawler takes its settings when it is constructed.
    web.maxRatePages = 4;
    const auto hook = Serve(Hostile::TFault::EndlessRatings);
    auto crawler = Make();
    Receiver rx(crawler.get());
    crawler->start();
    ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); }));
    EXPECT_EQ(rx.log, QStringLiteral("PTPTPTPTD"));
    // The ceiling is checked before fetching: no fifth page is requested and then thrown away.
    EXPECT_EQ(hook->Hits(), 4);
    // Reaching the ceiling is a normal end and leaves no reason behind.
    EXPECT_TRUE(crawler->UnreadPage().isEmpty());
}

TEST_F(HostileCrawl, APageOfAHundredThousandRatingsGivesAtMostTheCap) {
    struct Case {
        int cap;
        int expected;
    } cases[] = {{Defaults::MaxRatings, 1000}, {50, 50}};
    const auto hook = Serve(Hostile::TFault::ManyRatings);
    for (const Case& c : cases) {
        web.maxRatings = c.cap;
        auto crawler = Make();
        Receiver rx(crawler.get());
        crawler->start();
        ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); }));
        EXPECT_EQ(rx.log, QStringLiteral("PTD"));
        ASSERT_EQ(rx.sizes.size(), 1);
        // The surplus is cut off and the page still counts as read: the batch arrives with exactly
        // the cap, and the crawl ends as done.
        EXPECT_EQ(rx.sizes[0], c.expected);
    }
}

TEST_F(HostileCrawl, AnUnreadablePageEndsTheCrawlWithItsReason) {
    struct Case {
        Hostile::TFault fault;
        const char* reason;
    } cases[] = {
        {Hostile::TFault::DeepList, "rating page 1: the rating list is not readable"},
        {Hostile::TFault::GzipBody, "rating page 1: the page carries no rating list"},
        {Hostile::TFault::NotAPage, "rating page 1: the page carries no rating list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A new hook for each case; it is destroyed at the end of the pass, after the receiver and
        // the crawler, which were declared later.
        const auto hook = Serve(c.fault);
        auto crawler = Make();
        Receiver rx(crawler.get());
        crawler->start();
        ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); }));
        // Neither a page nor a failure is reported, so the reason below is the one sign that the
        // crawl did not end normally.
        EXPECT_EQ(rx.log, QStringLiteral("D"));
        EXPECT_EQ(crawler->UnreadPage(), QString::fromUtf8(c.reason));
    }
}

TEST_F(HostileCrawl, TransportFaultsAreFailuresWithTheirReason) {
    // Small limits keep the test short, as each fault in the list has to fail twice before its
    // crawl is stopped.
    web.totalTimeoutSec = 2;
    web.maxBodyBytes = 1024 * 1024;
    for (const Hostile::TFault fault :
         {Hostile::TFault::SlowDrip, Hostile::TFault::EndlessBody, Hostile::TFault::ShortBody,
          Hostile::TFault::TruncatedChunks, Hostile::TFault::RedirectLoopback}) {
        // The trace shows the enum's number, as the faults have no text here.
        SCOPED_TRACE(static_cast<int>(fault));
        const auto hook = Serve(fault);
        auto crawler = Make();
        Receiver rx(crawler.get(), 2);
        crawler->start();
        ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); }));
        EXPECT_EQ(rx.log, QStringLiteral("FF"));
        ASSERT_EQ(rx.errors.size(), 2);
        // The wording depends on the fault, so the check asks only that there is some.
        EXPECT_FALSE(rx.errors[0].isEmpty());
        // No attempt got through, so the crawl never left page 1.
        EXPECT_EQ(crawler->PageIndex(), 1);
    }
}
