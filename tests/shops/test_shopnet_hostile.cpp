// The shop search crawler against a counter that never advances and a list that never ends.
#include "shops/shopnetproxy.h"
#include "tools/hostile/hostile.h"
#include "tools/sim/simserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each test installs one fault on the search host, then lets Run drive a crawler and collect its
// pages, errors and done signals in the fields below. The market has only five shops, less than
// one page of 40, so the larger page totals come from the fault.
class HostileSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance())
            App = std::make_unique<QCoreApplication>(Argc, Argv);
    }
    static void TearDownTestSuite() { App.reset(); }

    void SetUp() override {
        Sim::TServerOptions o;
        o.data.shops = 5;
        o.data.buyers = 20;
        sim = std::make_unique<Sim::TSimServer>(o);
        ASSERT_TRUE(sim->start());
        web.proxy = sim->proxy();
    }

    // The hook works on sim, so each test keeps the returned object in a local variable while its
    // search runs.
    std::unique_ptr<Hostile::THostileHook> Serve(Hostile::TFault fault) {
        Hostile::TOptions o;
        o.fault = fault;
        o.host = ShopSearchHost().toStdString();
        return std::make_unique<Hostile::THostileHook>(*sim, o);
    }

    // Runs a search; stops it on done or after `failures` failures.
    void Run(TShopNetProxyObj& c, int failures) {
        const auto blocking = Qt::BlockingQueuedConnection;
        QObject context;
        QObject::connect(
            &c, &TShopNetProxyObj::ShopPage, &context,
            [this](int total, int current) { pages.emplace_back(current, total); }, blocking);
        QObject::connect(
            &c, &TPagedCrawler::NetFail, &context,
            [&, failures] {
                // The crawler is blocked during this call, so LastError() still belongs to the
                // failure being reported. Stopping here is what ends a search that would go on
                // asking for the same page.
                errors << c.LastError();
                if (errors.size() >= failures)
                    c.Stop();
            },
            blocking);
        QObject::connect(
            &c, &TPagedCrawler::Done, &context,
            [&] {
                ++done;
                c.Stop();
            },
            blocking);
        c.start();
        QElapsedTimer t;
        t.start();
        // The event loop has to run for the blocked crawler to go on, and 20 seconds bound a
        // search that fails to stop.
        while (!c.isFinished() && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        ASSERT_TRUE(c.isFinished());
    }

    static int Argc;
    static char* Argv[1];
    static std::unique_ptr<QCoreApplication> App;
    std::unique_ptr<Sim::TSimServer> sim;
    TWebSettings web;
    std::vector<std::pair<int, int>> pages;
    QStringList errors;
    int done = 0;
};

int HostileSearch::Argc = 1;
char* HostileSearch::Argv[1] = {const_cast<char*>("test_shops_hostile")};
std::unique_ptr<QCoreApplication> HostileSearch::App;

} // namespace

TEST_F(HostileSearch, ACounterThatNeverAdvancesIsReportedAsFailures) {
    const auto hook = Serve(Hostile::TFault::StuckCounter);
    TShopNetProxyObj crawler(web);
    Run(crawler, 3);
    // Page 1 is read once; every later answer is page 1 again, a failure each time.
    EXPECT_EQ(pages, (std::vector<std::pair<int, int>>{{1, 5}}));
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0], QStringLiteral("page 2 of the shop search was asked for, page 1 arrived"));
    EXPECT_EQ(done, 0);
    // A failed page does not move the index: after three failures the crawler is still asking for
    // page 2.
    EXPECT_EQ(crawler.PageIndex(), 2);
}

TEST_F(HostileSearch, APageWithoutItsCounterIsAFailure) {
    const auto hook = Serve(Hostile::TFault::NotAPage);
    TShopNetProxyObj crawler(web);
    Run(crawler, 2);
    // ShopPage is not sent for an answer without a counter, so no page is recorded.
    EXPECT_TRUE(pages.empty());
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0], QStringLiteral("page 1 of the shop search carries no page counter"));
}

TEST_F(HostileSearch, AListThatNeverEndsIsDoneAtThePageCeiling) {
    struct Case {
        int maxPages;
        int expected;
    } cases[] = {{3, 3}, {Defaults::MaxPages, 100}};
    const auto hook = Serve(Hostile::TFault::EndlessPages);
    for (const Case& c : cases) {
        // These fields belong to the fixture and would add up over the two cases. errors is not
        // cleared, as it has to stay empty throughout.
        pages.clear();
        done = 0;
        // Set before the crawler is built, because the settings are handed over in its
        // constructor.
        web.maxPages = c.maxPages;
        TShopNetProxyObj crawler(web);
        Run(crawler, 1);
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(done, 1);
        ASSERT_EQ(static_cast<int>(pages.size()), c.expected);
        // The total always claims one page more than the current one, (3, 4) or (100, 101), so it
        // is the ceiling that ends the search and not the counter. It ends as done, without a
        // failure.
        EXPECT_EQ(pages.back(), std::make_pair(c.expected, c.expected + 1));
    }
}
