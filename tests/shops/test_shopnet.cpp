/*
 * Runs the paged shop search and the single shop lookup over HTTP against a simulated server that
 * is set as the web proxy. The search crawler works in its own thread and hands pages, shops and
 * failures to a Receiver through blocking calls, so the test thread has to keep its event loop
 * running in RunUntil or the crawler stands still. A Receiver is attached before start() so that
 * no page is missed. Expected shops come from the simulator's own market through SimQuery and
 * Sim::FindShops, and the requests are checked against the server's log.
 */
#include "core/textcodec.h"
#include "shops/findshop.h"
#include "shops/shopnetproxy.h"
#include "tools/sim/simpages.h"
#include "tools/sim/simserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

class SimTest : public ::testing::Test {
protected:
    // Qt allows one application object in a process, and queued calls need it to be delivered, so
    // it is made once for the suite and only if none exists yet.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance())
            App = std::make_unique<QCoreApplication>(Argc, Argv);
    }
    // Before the exit handlers, which run after Qt's own globals are gone.
    static void TearDownTestSuite() { App.reset(); }

    void SetUp() override {
        // Slow answers only where a test asks for them, and then slower than any test runs.
        Sim::TServerOptions options;
        options.slowMs = 60000;
        StartServer(options);
    }

    void StartServer(const Sim::TServerOptions& options) {
        Server = std::make_unique<Sim::TSimServer>(options);
        ASSERT_TRUE(Server->start(0));
        // The proxy settings are read after start(), once the server is running. Crawlers and
        // finders take Web when they are built, so a test that changes a setting does so before
        // that.
        Web.proxy = Server->proxy();
        Web.connectTimeoutSec = 5;
        Web.totalTimeoutSec = 10;
    }

    // Runs the event loop until the condition holds; false on time-out.
    static bool RunUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
        // processEvents delivers the calls a crawler thread is blocked on, and the short sleep
        // keeps the loop from using a whole processor. The condition is tested before the time, so
        // one that already holds succeeds at once. A condition that is always false turns the
        // function into a timed wait that still handles events.
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

    // The shop search requests the server saw, as "query".
    std::vector<std::string> SearchQueries() const {
        // Keeps the order of arrival. rfind with position 0 tests only the start of the target, so
        // it acts as a "starts with" check, and the host is compared as well because the log
        // covers every host served.
        std::vector<std::string> out;
        const std::string prefix = "/browse/shop_search.htm?";
        for (const auto& r : Server->requests())
            if (r.host == Endpoints::Get().ShopSearchHost.toStdString() &&
                r.target.rfind(prefix, 0) == 0)
                out.push_back(r.target.substr(prefix.size()));
        return out;
    }

    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both must
    // outlive it and are static.
    static int Argc;
    static char* Argv[1];
    static std::unique_ptr<QCoreApplication> App;
    std::unique_ptr<Sim::TSimServer> Server;
    TWebSettings Web;
};

int SimTest::Argc = 1;
char* SimTest::Argv[1] = {const_cast<char*>("test_shops_net")};
std::unique_ptr<QCoreApplication> SimTest::App;

// What a results page receives from the crawler.
struct Receiver {
    // Lives in the test thread and serves as the context of each connection, which makes the
    // handlers below run in that thread.
    QObject context;
    std::vector<std::pair<int, int>> pages;
    QVector<TShop> shops;
    int done = 0;
    int netFails = 0;
    std::function<void()> onPage;

    void Attach(TShopNetProxyObj& c) {
        // The crawler waits until a handler returns, so the fields here need no lock and a Pause
        // or Stop made inside a handler takes effect before the crawler goes on. Such a connection
        // would deadlock if the signal came from the receiver's own thread.
        const auto blocking = Qt::BlockingQueuedConnection;
        QObject::connect(
            &c, &TShopNetProxyObj::ShopPage, &context,
            [this](int total, int current) {
                // The signal gives the total first, but pairs are stored as current page, then
                // total.
                pages.emplace_back(current, total);
                if (onPage)
                    onPage();
            },
            blocking);
        QObject::connect(
            &c, &TShopNetProxyObj::ShopFound, &context,
            [this](const TShopList& list) { shops += list.shops; }, blocking);
        QObject::connect(
            &c, &TPagedCrawler::NetFail, &context, [this] { ++netFails; }, blocking);
        // The results page ends the search on the first "done".
        QObject::connect(
            &c, &TPagedCrawler::Done, &context,
            [this, &c] {
                ++done;
                c.Stop();
            },
            blocking);
    }
};

// Puts a search into the simulator's terms, so that its answer can serve as the expected result.
// With byKey set, the area, online, mall and grade conditions are left out, as a keyword search
// does not send them.
Sim::TShopQuery SimQuery(const TShopSearch& s, bool byKey) {
    Sim::TShopQuery q;
    q.q = s.keyWord;
    q.title = s.byShop;
    q.nick = s.byOwner;
    q.tag = s.byWare;
    q.cat = s.classId;
    if (!byKey) {
        q.loc = s.area;
        q.online = s.online;
        q.mallOnly = s.isMall;
        // Flags count from 0 and grades from 1: red1 is flag 0 and grade 1, blue2 is flag 6 and
        // grade 7.
        for (int k = 0; k < TRank::Count; ++k)
            if (s.rank.flag(k))
                q.grades << k + 1;
    }
    return q;
}

} // namespace

TEST_F(SimTest, KeywordSearchWalksEveryPageThenIsDone) {
    TShopSearch search;
    search.keyWord = U("手机");
    search.byShop = search.byOwner = search.byWare = true;
    search.classId = 0;

    TShopNetProxyObj crawler(Web);
    crawler.SetByKey(true);
    crawler.SetShopSearch(search);
    Receiver rx;
    rx.Attach(crawler);
    crawler.start();
    ASSERT_TRUE(RunUntil([&] { return crawler.isFinished(); }));

    const auto expected = Sim::FindShops(Server->market(), SimQuery(search, true));
    ASSERT_FALSE(expected.isEmpty());
    // Rounds up to whole pages of 40: 80 shops make 119 / 40 = 2 pages, 81 make 120 / 40 = 3.
    const int total = int((expected.size() + 39) / 40);
    ASSERT_EQ(rx.shops.size(), expected.size());
    // Compares by position, so shops that arrive twice, out of order or on the wrong page are
    // noticed, not just missing ones.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const TShop& got = rx.shops.at(i);
        const Sim::TShop& want = *expected.at(i);
        EXPECT_EQ(got.userId, want.userId);
        EXPECT_EQ(got.taobaoID, want.nick);
        EXPECT_EQ(got.shopId, want.mall ? 0 : want.shopId); // mall shops live on the mall domain
        EXPECT_EQ(got.shopName, want.name);
        EXPECT_EQ(got.shopUrl, want.HomeUrl());
        EXPECT_EQ(got.creditGrade, want.grade);
        EXPECT_EQ(got.isB2C, want.mall ? 1 : 0);
        EXPECT_EQ(got.goodsList, want.goods.join(U("、")));
        EXPECT_EQ(got.goodsAmount, want.goodsAmount);
        EXPECT_EQ(got.area, want.Area());
        EXPECT_EQ(got.online, Server->market().Online(want.nick) ? 1 : 0);
    }
    EXPECT_EQ(rx.done, 1);
    EXPECT_EQ(rx.netFails, 0);
    ASSERT_EQ(int(rx.pages.size()), total);
    EXPECT_EQ(rx.pages.back(), (std::pair<int, int>{total, total}));

    std::vector<std::string> queries;
    // The keyword is sent as percent-encoded GBK, two bytes for each of its two characters.
    const std::string base = "cattype=1&q=%CA%D6%BB%FA&title=title&nick=nick&tag=tag";
    // The offset s counts shops, not pages, and the first page goes without it: page 2 asks for
    // s=40, page 3 for s=80.
    for (int p = 0; p < total; ++p)
        queries.push_back(p == 0 ? base : base + "&s=" + std::to_string(p * 40));
    EXPECT_EQ(SearchQueries(), queries);
}

TEST_F(SimTest, AllShopsOverSeveralPagesAndTheAdvancedQuery) {
    TShopNetProxyObj crawler(Web);
    crawler.SetByKey(false);
    TShopSearch all;
    all.classId = -1;
    crawler.SetShopSearch(all);
    Receiver rx;
    rx.Attach(crawler);
    crawler.start();
    ASSERT_TRUE(RunUntil([&] { return crawler.isFinished(); }));
    const int n = int(Server->market().Shops().size());
    // At least 81 shops are needed to fill two pages and start a third, so the walk really covers
    // several pages.
    ASSERT_GE(n, 81);
    EXPECT_EQ(rx.shops.size(), n);
    EXPECT_EQ(int(rx.pages.size()), (n + 39) / 40);

    // The log still holds the first search. It is emptied so that queries.front() is the first
    // request of the second one.
    Server->clearRequests();
    TShopSearch adv;
    adv.area = U("深圳");
    adv.online = adv.isMall = true;
    adv.rank.red1 = adv.rank.blue2 = true;
    adv.classId = 16;
    TShopNetProxyObj second(Web);
    second.SetByKey(false);
    second.SetShopSearch(adv);
    Receiver rx2;
    rx2.Attach(second);
    second.start();
    ASSERT_TRUE(RunUntil([&] { return second.isFinished(); }));
    const auto queries = SearchQueries();
    ASSERT_FALSE(queries.empty());
    // The area goes out as GBK, and the ticked grades red1 and blue2 become ratesum=1,7. The
    // keyword and its scope fields do not appear in this query.
    EXPECT_EQ(queries.front(),
              "cattype=1&loc=%C9%EE%DB%DA&cat=16&olu=yes&filterShopType1=1&ratesum=1,7");
    EXPECT_EQ(rx2.shops.size(), Sim::FindShops(Server->market(), SimQuery(adv, false)).size());
    EXPECT_EQ(rx2.done, 1);
}

TEST_F(SimTest, FailedPagesAreRequestedAgain) {
    // Faults are limited to the search host. Two server errors and one page without a counter make
    // the three failures expected below.
    Server->setFaultHost(Endpoints::Get().ShopSearchHost);
    Server->setFault(Sim::TFault::Http500, {2, 0});
    Server->setFault(Sim::TFault::NoCounter, {1, 0});
    TShopSearch search;
    search.classId = 16;
    TShopNetProxyObj crawler(Web);
    crawler.SetShopSearch(search);
    Receiver rx;
    rx.Attach(crawler);
    crawler.start();
    ASSERT_TRUE(RunUntil([&] { return crawler.isFinished(); }));
    // Each failure reported, a page without its counter too (it is not silently retried).
    EXPECT_EQ(rx.netFails, 3);
    EXPECT_EQ(rx.done, 1); // and the search still completes
    EXPECT_EQ(rx.shops.size(), Sim::FindShops(Server->market(), SimQuery(search, true)).size());
    // Each failure costs one more request and no page is skipped, so requests equal pages received
    // plus 3.
    EXPECT_EQ(SearchQueries().size(), rx.pages.size() + 3);
}

TEST_F(SimTest, PauseContinueAndStop) {
    TShopSearch all;
    all.classId = -1;
    TShopNetProxyObj crawler(Web);
    crawler.SetByKey(false);
    crawler.SetShopSearch(all);
    Receiver rx;
    rx.Attach(crawler);
    // Pause as soon as the first page arrives (between pages, as the screen does).
    rx.onPage = [&] {
        // Only the first page pauses the search; without the test on the size, the pages that come
        // after Continue would pause it again.
        if (rx.pages.size() == 1)
            crawler.Pause();
    };
    crawler.start();
    // Pause comes from the page signal, yet the 40 shops of that page still arrive: it holds back
    // the next request, not a page already read.
    ASSERT_TRUE(RunUntil([&] { return rx.shops.size() == 40; }));
    const size_t requests = SearchQueries().size();
    // Several pass intervals: nothing is requested while paused.
    RunUntil([] { return false; }, 6 * TPagedCrawler::PassIntervalMs);
    EXPECT_EQ(SearchQueries().size(), requests);
    EXPECT_EQ(rx.pages.size(), 1u);
    EXPECT_FALSE(crawler.isFinished());

    crawler.Continue();
    // More than one page may arrive before the loop looks again, so the test is for at least 2.
    ASSERT_TRUE(RunUntil([&] { return rx.pages.size() >= 2; }));
    crawler.Pause();
    // Stop while paused ends the thread; nothing arrives afterwards.
    crawler.Stop();
    crawler.WaitFinished();
    EXPECT_TRUE(crawler.isFinished());
    const size_t pages = rx.pages.size();
    RunUntil([] { return false; }, 3 * TPagedCrawler::PassIntervalMs);
    EXPECT_EQ(rx.pages.size(), pages);
    // Done means the list was walked to its end. A search ended by Stop does not report it.
    EXPECT_EQ(rx.done, 0);
}

TEST_F(SimTest, StopAbortsASlowRequest) {
    Server->setFault(Sim::TFault::Slow, {1, 0});
    // The server holds its answer for 60 seconds and the client would wait 120, so within the 10
    // seconds allowed below only Stop can end the thread.
    Web.totalTimeoutSec = 120;
    TShopNetProxyObj crawler(Web);
    Receiver rx;
    rx.Attach(crawler);
    crawler.start();
    // Waits until the server has logged the request, so that Stop meets a transfer under way and
    // not a crawler that has yet to ask.
    ASSERT_TRUE(RunUntil([&] { return !Server->requests().empty(); }));
    crawler.Stop();
    // Well before the server would answer or the client would give up.
    EXPECT_TRUE(RunUntil([&] { return crawler.isFinished(); }, 10000));
    // An aborted request is not a failure and must not be reported as one.
    EXPECT_EQ(rx.netFails, 0);
    EXPECT_TRUE(rx.shops.isEmpty());
    Server->stop();
}

TEST_F(SimTest, LookupRoads) {
    const Sim::TMarket& market = Server->market();
    const Sim::TShop* plain = nullptr;
    const Sim::TShop* mall = nullptr;
    // Takes the first ordinary shop and the first mall shop that have goods, because a lookup by
    // nickname begins with a search for the seller's goods.
    for (const Sim::TShop& s : market.Shops()) {
        if (!s.goods.isEmpty() && !s.mall && !plain)
            plain = &s;
        if (!s.goods.isEmpty() && s.mall && !mall)
            mall = &s;
    }
    ASSERT_TRUE(plain && mall);

    auto check = [&](const Sim::TShop& want, const QString& key, int requests) {
        TFindShopProxyObj finder(Web);
        ASSERT_TRUE(finder.DoFindShop(key))
            << key.toStdString() << " " << finder.GetLastError().toStdString();
        EXPECT_EQ(finder.RequestCount(), requests);
        const TShop& s = finder.Shop();
        EXPECT_EQ(s.userId, want.userId);
        // The lookup returns the real shopId for a mall shop too, where the search results give 0.
        EXPECT_EQ(s.shopId, want.shopId);
        EXPECT_EQ(s.taobaoID, want.nick);
        EXPECT_EQ(s.shopUrl, want.HomeUrl());
        EXPECT_EQ(s.shopName, want.name);
        // Province and city are joined without a separator here.
        EXPECT_EQ(s.area, want.province + want.city);
        EXPECT_EQ(s.isB2C, want.mall ? 1 : 0);
        EXPECT_EQ(s.goodsAmount, want.goodsAmount);
        // The points become the grade of the pictures, 0 to 20.
        EXPECT_EQ(s.creditGrade, SellerCreditGrade(want.creditPoints));
        // Guards the comparison above: it would also hold if points were missing and both sides
        // came to 0.
        EXPECT_GT(s.creditGrade, 0);
    };
    // A nickname takes three requests, the first being the goods search, while an address of the
    // shop or of its rating page takes two.
    check(*plain, plain->nick, 3);
    check(*mall, mall->nick, 3);
    check(*plain, plain->HomeUrl(), 2);
    // A closing slash on the address makes no difference to the lookup.
    check(*mall, mall->HomeUrl() + U("/"), 2);
    check(*plain,
          U("http://") + Endpoints::Get().RateHost + U("/user-rate-%1.htm").arg(plain->userId), 2);
    Server->clearRequests();
    check(*plain, Endpoints::Get().RateHost + U("/user-rate-%1.htm").arg(plain->userId), 2);
    // The nickname travels as form-encoded GBK.
    Server->clearRequests();
    check(*plain, plain->nick, 3);
    const auto reqs = Server->requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs.front().target,
              "/search_auction.htm?commend=all&sort=coefp&no_lf=1&cat=0&nick=" +
                  TextCodec::FormEncodeGbk(plain->nick).toStdString());
}

TEST_F(SimTest, LookupFailures) {
    {
        TFindShopProxyObj finder(Web);
        // A nickname that finds nothing ends the lookup after its first request.
        EXPECT_FALSE(finder.DoFindShop(U("没有这个掌柜 x")));
        EXPECT_EQ(finder.RequestCount(), 1);
    }
    {
        TFindShopProxyObj finder(Web);
        EXPECT_FALSE(
            finder.DoFindShop(U("http://") + Endpoints::Get().RateHost + U("/user-rate-1.htm")));
        EXPECT_EQ(finder.RequestCount(), 1);
    }
    {
        // One failed answer is enough to end the lookup: unlike the search crawler it does not ask
        // again, so the count stays at 1 and the error text is kept.
        Server->setFault(Sim::TFault::Http500, {1, 0});
        TFindShopProxyObj finder(Web);
        EXPECT_FALSE(finder.DoFindShop(Server->market().Shops().front().HomeUrl()));
        EXPECT_EQ(finder.RequestCount(), 1);
        EXPECT_FALSE(finder.GetLastError().isEmpty());
    }
}
