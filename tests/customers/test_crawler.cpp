/*
 * Drives the rating crawler thread against a simulated marketplace that it reaches as its proxy,
 * then checks the order of messages, the parsed trades and the requests the server recorded. A
 * test picks a shop by its number of pages, connects a Receiver before starting the crawler, and
 * turns the event loop with RunUntil. The connections block the crawler until the UI thread has
 * run the slot, so a test that stopped turning the loop would hold the crawl. RateWatershed is
 * shared by the whole process and is therefore reset before each test. The last test carries the
 * collected trades on into the database and reads them back.
 */
#include "customers/customermanage.h"
#include "customers/netcustomerproxy.h"
#include "customers/netcusttrade.h"
#include "customers/ratepage.h"
#include "custtestdb.h"
#include "qtapptest.h"
#include "store/classstore.h"
#include "tools/sim/simpages.h"
#include "tools/sim/simserver.h"
#include "web/endpoints.h"
#include "web/httpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

// Initialised before main runs, so the Qt application environment is registered before the first
// test starts. googletest owns the pointer and deletes it.
const auto* const env = ::testing::AddGlobalTestEnvironment(new TQtAppEnvironment);

// Records the crawler's messages in order, on the UI thread.
class Receiver : public QObject {
public:
    // Construct it on the thread that turns the event loop, not on the crawler's: a blocking
    // queued connection deadlocks when sender and receiver share a thread.
    explicit Receiver(TNetCustomerProxyObj* c) : crawler(c) {
        connect(
            c, &TNetCustomerProxyObj::RatePage, this, [this] { log += QLatin1Char('P'); },
            Qt::BlockingQueuedConnection);
        connect(
            c, &TNetCustomerProxyObj::RateTrades, this,
            [this](const TTradeRecordList& l) {
                // Shows that the slot really crossed threads, which is why the tests may read log
                // and batches without a lock.
                EXPECT_EQ(QThread::currentThread(), thread());
                log += QLatin1Char('T');
                batches.append(l);
                // Runs after the log and batches are updated and while the crawler still waits in
                // its emit, so a Pause or Stop made here is in force before the crawler goes on.
                if (onTrades)
                    onTrades(l);
            },
            Qt::BlockingQueuedConnection);
        connect(
            c, &TPagedCrawler::Done, this, [this] { log += QLatin1Char('D'); },
            Qt::BlockingQueuedConnection);
        connect(
            c, &TPagedCrawler::NetFail, this, [this] { log += QLatin1Char('F'); },
            Qt::BlockingQueuedConnection);
    }
    TNetCustomerProxyObj* crawler;
    QString log;
    QVector<TTradeRecordList> batches;
    std::function<void(const TTradeRecordList&)> onTrades;
};

// Needs stars with another character on both sides: "a**b" is masked, "ab**" and "**ab" are not.
bool Masked(const QString& nick) {
    static const QRegularExpression re(QStringLiteral("[^*]\\*+[^*]"));
    return re.match(nick).hasMatch();
}

class Crawler : public ::testing::Test {
protected:
    void SetUp() override {
        // A value learned by an earlier test would otherwise stay in force and could cut this
        // test's crawl short.
        RateWatershed = 0;
        Endpoints::Reset();
        Sim::TServerOptions o;
        o.data.shops = 60;
        o.data.buyers = 400;
        o.data.onlinePercent = 40;
        o.faultHost = RateHost(); // transport faults strike the rating pages only
        server = std::make_unique<Sim::TSimServer>(o);
        ASSERT_TRUE(server->start());
        web.proxy = server->proxy();
    }

    // A shop with the given number of rating pages (and masked buyers when asked).
    const Sim::TShop* ShopWithPages(int pages, bool withMasked = false, int64_t skip = 0) const {
        // Gives null when no shop fits, so callers assert on the result before using it.
        for (const Sim::TShop& s : server->market().Shops()) {
            const int n = static_cast<int>(s.ratings.size());
            // Rounds up: one rating more than a full page makes two pages. An empty shop would
            // count as one page here, but the n == 0 test below drops it.
            const int p = std::max(1, (n + Sim::RatingsPerPage - 1) / Sim::RatingsPerPage);
            if (p != pages || s.userId == skip || n == 0)
                continue;
            bool masked = false;
            for (const Sim::TRating& r : s.ratings)
                masked |= Masked(server->market().Buyers().at(r.buyer).nick);
            // Without withMasked a shop may still have masked buyers; their absence is not
            // promised.
            if (masked || !withMasked)
                return &s;
        }
        return nullptr;
    }

    // Returned unstarted, so that a Receiver can be connected before the first message.
    std::unique_ptr<TNetCustomerProxyObj> Make(int64_t userId) {
        auto c = std::make_unique<TNetCustomerProxyObj>(web);
        c->SetShopType(1);
        c->SetUserId(userId);
        return c;
    }

    int RateRequests() const {
        int n = 0;
        // rfind with position 0 is a prefix test, so status queries are not counted, while
        // requests answered with a fault are.
        for (const Sim::TRequestRecord& r : server->requests())
            n += r.target.rfind("/member_rate.htm", 0) == 0;
        return n;
    }

    // The crawlers are locals of the test bodies, so they are gone before the fixture destroys the
    // server.
    std::unique_ptr<Sim::TSimServer> server;
    TWebSettings web;
};

} // namespace

TEST_F(Crawler, WalksEveryPageDroppingMaskedBuyersWithTheirOnlineState) {
    const Sim::TShop* shop = ShopWithPages(3, true);
    ASSERT_TRUE(shop);
    auto crawler = Make(shop->userId);
    Receiver rx(crawler.get());
    crawler->start();
    ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); }));
    EXPECT_EQ(rx.log, QStringLiteral("PTPTPTD"));
    // The index names the page to fetch next, so after pages 1 to 3 it stands at 4.
    EXPECT_EQ(crawler->PageIndex(), 4);
    EXPECT_EQ(RateWatershed.load(), 100);

    // Every unmasked rating, in the marketplace's order, with its values.
    QVector<TTradeRecord> got;
    for (const TTradeRecordList& b : rx.batches) {
        EXPECT_EQ(b.count, b.datas.size());
        got += b.datas;
    }
    const Sim::TMarket& m = server->market();
    // k walks the received trades while the loop walks the shop's ratings; it moves for unmasked
    // ratings only.
    int k = 0, masked = 0, online = 0;
    for (const Sim::TRating& r : shop->ratings) {
        const Sim::TBuyer& b = m.Buyers().at(r.buyer);
        // A masked rating does not advance k, so one that slipped through the crawler would shift
        // the comparisons after it and fail them.
        if (Masked(b.nick)) {
            ++masked;
            continue;
        }
        ASSERT_LT(k, got.size());
        const TTradeRecord& t = got.at(k++);
        EXPECT_EQ(t.recordId, r.id);
        EXPECT_EQ(t.userId, b.userId);
        EXPECT_EQ(t.taobaoID, b.nick);
        EXPECT_EQ(t.creditGrade, b.grade);
        EXPECT_EQ(t.vipGrade, b.vip);
        // The expected price takes the same two decimals as text: 9.999 becomes "10.00" and
        // compares as 10.
        EXPECT_DOUBLE_EQ(t.rateCash, QString::number(r.price, 'f', 2).toDouble());
        EXPECT_EQ(t.rateTime, r.date);
        EXPECT_EQ(t.auctionTitle, r.title);
        EXPECT_EQ(t.auctionLink, r.link);
        EXPECT_EQ(t.rateResult, r.result);
        // Catches a state that slid onto a neighbour when a masked buyer was dropped.
        EXPECT_EQ(t.online, m.Online(b.nick) ? 1 : 0) << t.taobaoID.toStdString();
        online += t.online;
    }
    // Nothing may be left over at the end, such as a duplicate or a masked trade.
    EXPECT_EQ(k, got.size());
    // This and the next check keep the test from passing on data without masked or online buyers.
    EXPECT_GT(masked, 0);
    EXPECT_GT(online, 0);

    // The requests: the rating list URL as the marketplace expects it, one status query a page.
    int rate = 0, status = 0;
    for (const Sim::TRequestRecord& r : server->requests()) {
        if (r.target.rfind("/member_rate.htm", 0) == 0) {
            ++rate;
            // rate was just raised, so it is the page number expected in this request; the second
            // arg fills both places of %2.
            EXPECT_EQ(r.target,
                      QStringLiteral("/member_rate.htm?user_id=%1&from=rate&isSeller=1&rater=0"
                                     "&content=1&direction=0&identity=1&&page=%2&current_page=%2")
                          .arg(shop->userId)
                          .arg(rate)
                          .toStdString());
            EXPECT_EQ(r.userAgent, THttpClient::DefaultUserAgent.toStdString());
            EXPECT_EQ(r.version, "HTTP/1.1");
            // A client that talks to a proxy puts the full URL in the request line.
            EXPECT_TRUE(r.absoluteForm);
        } else if (r.target.rfind("/muliuserstatus.aw", 0) == 0) {
            ++status;
        }
    }
    EXPECT_EQ(rate, 3);
    EXPECT_EQ(status, 3);
}

TEST_F(Crawler, WatershedIsLearnedOnceAndKeptForLaterCrawls) {
    const Sim::TShop* big = ShopWithPages(3);
    const Sim::TShop* two = ShopWithPages(2);
    // The null check is needed here because the assertion on big comes only afterwards.
    const Sim::TShop* bigToo = ShopWithPages(3, false, big ? big->userId : 0);
    ASSERT_TRUE(big && two && bigToo);
    server->setWatershed(big->userId, 2);

    // More pages than the watershed: the crawl ends after its first page.
    auto first = Make(big->userId);
    Receiver rx1(first.get());
    first->start();
    ASSERT_TRUE(RunUntil([&] { return first->isFinished(); }));
    // The shop has 3 pages and its own watershed is 2, so the first page is still delivered and
    // the crawl then ends as done, not as failed.
    EXPECT_EQ(rx1.log, QStringLiteral("PTD"));
    EXPECT_EQ(RateWatershed.load(), 2);

    // Later crawls keep 2 although their pages report 100.
    auto second = Make(bigToo->userId);
    Receiver rx2(second.get());
    second->start();
    ASSERT_TRUE(RunUntil([&] { return second->isFinished(); }));
    // With the 100 its pages report, this 3-page shop would have been walked to its end.
    EXPECT_EQ(rx2.log, QStringLiteral("PTD"));

    auto third = Make(two->userId);
    Receiver rx3(third.get());
    third->start();
    ASSERT_TRUE(RunUntil([&] { return third->isFinished(); }));
    // Two pages do not exceed a watershed of 2, so the limit itself is still allowed.
    EXPECT_EQ(rx3.log, QStringLiteral("PTPTD"));
    EXPECT_EQ(RateWatershed.load(), 2);
}

TEST_F(Crawler, FailedFetchesAreRetriedUntilThePageArrives) {
    const Sim::TShop* shop = ShopWithPages(1);
    ASSERT_TRUE(shop);
    // Two faults of one kind and one of the other give three failures, whichever strikes first,
    // since the log does not tell them apart.
    server->setFault(Sim::TFault::Http500, {2, 0});
    server->setFault(Sim::TFault::Drop, {1, 0});
    auto crawler = Make(shop->userId);
    Receiver rx(crawler.get());
    crawler->start();
    ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); }));
    EXPECT_EQ(rx.log, QStringLiteral("FFFPTD"));
    ASSERT_EQ(rx.batches.size(), 1);
    // Three failed requests and the good one; the dropped connection is counted too.
    EXPECT_EQ(RateRequests(), 4);
    ASSERT_FALSE(shop->ratings.isEmpty());
    // Failures left the index at 1, and only the page that arrived moved it on.
    EXPECT_EQ(crawler->PageIndex(), 2);
}

// Unlike a failed fetch, a page that arrives but can't be read is not asked for again: the crawl
// reports Done with no page message, and the index stays on that page. The shop has two pages, so
// Done here can't be the normal end.
TEST_F(Crawler, UnreadablePagesEndTheCrawlWithoutABatch) {
    const Sim::TShop* shop = ShopWithPages(2);
    ASSERT_TRUE(shop);
    struct Case {
        Sim::TFault fault;
        const char* what;
    } cases[] = {{Sim::TFault::NoMarker, "no marker"},
                 {Sim::TFault::BadJson, "bad json"},
                 {Sim::TFault::Truncate, "truncated"}};
    for (const auto& c : cases) {
        server->setFault(c.fault, {1, 0});
        auto crawler = Make(shop->userId);
        Receiver rx(crawler.get());
        crawler->start();
        ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); })) << c.what;
        EXPECT_EQ(rx.log, QStringLiteral("D")) << c.what;
        EXPECT_EQ(crawler->PageIndex(), 1) << c.what;
        // Clears the fault so that none of it is left to strike the next case.
        server->setFault(c.fault, {0, 0});
    }
}

// A status answer that is too short costs the online marks but not the trades: the batch still
// arrives.
TEST_F(Crawler, ShortStatusAnswerLeavesThePageOffline) {
    const Sim::TShop* shop = ShopWithPages(1);
    ASSERT_TRUE(shop);
    server->setFault(Sim::TFault::StatusShort, {1, 0});
    auto crawler = Make(shop->userId);
    Receiver rx(crawler.get());
    crawler->start();
    ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); }));
    ASSERT_EQ(rx.batches.size(), 1);
    for (const TTradeRecord& t : rx.batches.at(0).datas)
        EXPECT_EQ(t.online, 0);
}

TEST_F(Crawler, PauseHoldsBetweenPagesAndContinueGoesOn) {
    const Sim::TShop* shop = ShopWithPages(3);
    ASSERT_TRUE(shop);
    auto crawler = Make(shop->userId);
    Receiver rx(crawler.get());
    rx.onTrades = [&](const TTradeRecordList&) {
        // Limited to the first batch, or the crawl would pause again after Continue.
        if (rx.batches.size() == 1)
            crawler->Pause();
    };
    crawler->start();
    ASSERT_TRUE(RunUntil([&] { return rx.batches.size() == 1; }));
    EXPECT_TRUE(crawler->Paused());
    // Well beyond a pass: nothing is requested or sent while paused.
    RunUntil([] { return false; }, 300);
    // Still the single request for page 1, after 300 ms of turning the event loop.
    EXPECT_EQ(RateRequests(), 1);
    EXPECT_EQ(rx.log, QStringLiteral("PT"));
    // The index had already moved on when the pause took hold, so Continue starts at page 2 and
    // repeats nothing.
    EXPECT_EQ(crawler->PageIndex(), 2);

    crawler->Continue();
    ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); }));
    EXPECT_EQ(rx.log, QStringLiteral("PTPTPTD"));
}

TEST_F(Crawler, StopEndsAtOnceAlsoWhilePausedOrWaitingForAnAnswer) {
    const Sim::TShop* shop = ShopWithPages(3);
    ASSERT_TRUE(shop);
    {
        // Stopped while paused: no further page.
        auto crawler = Make(shop->userId);
        Receiver rx(crawler.get());
        rx.onTrades = [&](const TTradeRecordList&) { crawler->Pause(); };
        crawler->start();
        ASSERT_TRUE(RunUntil([&] { return crawler->Paused() && rx.batches.size() == 1; }));
        crawler->Stop();
        EXPECT_TRUE(crawler->WaitFinished(2000));
        // A stopped crawl sends no Done, which tells it apart from one that reached its end.
        EXPECT_EQ(rx.log, QStringLiteral("PT"));
        EXPECT_EQ(RateRequests(), 1);
    }
    {
        // Stopped while the marketplace takes its time: the request is dropped, no message.
        server->clearRequests();
        server->setFault(Sim::TFault::Slow, {1, 0});
        auto crawler = Make(shop->userId);
        Receiver rx(crawler.get());
        crawler->start();
        // Waits until the server has the request, so that Stop comes while the answer is still
        // outstanding.
        ASSERT_TRUE(RunUntil([&] { return RateRequests() == 1; }));
        QElapsedTimer t;
        t.start();
        crawler->Stop();
        EXPECT_TRUE(crawler->WaitFinished(1500));
        EXPECT_LT(t.elapsed(), 1500);
        // Delivers whatever is still queued for the UI thread, so a late message would show in the
        // log.
        QCoreApplication::processEvents();
        EXPECT_EQ(rx.log, QString());
    }
    {
        // Stopped from inside a message handler, and freed while a message may be in flight.
        auto crawler = Make(shop->userId);
        Receiver rx(crawler.get());
        // Stop is called on the UI thread while the crawler waits for this very slot, so it must
        // not wait for the crawler to finish.
        rx.onTrades = [&](const TTradeRecordList&) { crawler->Stop(); };
        crawler->start();
        ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); }));
        EXPECT_EQ(rx.log, QStringLiteral("PT"));
        auto freed = Make(shop->userId);
        Receiver rx2(freed.get());
        freed->start();
        // Waits for the first message only, so the crawler may be blocked sending the next one to
        // the thread that is about to destroy it.
        ASSERT_TRUE(RunUntil([&] { return !rx2.log.isEmpty(); }));
        freed.reset(); // stops and waits without a deadlock
    }
    // Stopped before it starts: nothing at all.
    server->clearRequests();
    auto idle = Make(shop->userId);
    // The stop has to survive start(): a start that cleared it would send a request.
    idle->Stop();
    idle->start();
    EXPECT_TRUE(idle->WaitFinished(1000));
    EXPECT_EQ(RateRequests(), 0);
}

TEST_F(Crawler, CollectedCustomersAreSavedIntoAClassAndReadBack) {
    const Sim::TShop* sim = ShopWithPages(2, true);
    ASSERT_TRUE(sim);
    TCustTestDb db;
    ASSERT_TRUE(db.Open());
    TNetCustTradeObj collected(&db.db);
    TShop shop;
    shop.userId = sim->userId;
    shop.shopId = sim->shopId;
    shop.shopName = sim->name;
    shop.taobaoID = sim->nick;

    auto crawler = Make(sim->userId);
    Receiver rx(crawler.get());
    rx.onTrades = [&](const TTradeRecordList& l) {
        // The list arrives const and carries no shop of its own choosing, so a copy is stamped
        // before it is collected.
        TTradeRecordList copy = l;
        RatePage::StampShop(copy, shop);
        collected.AddTradeRecord(copy);
    };
    crawler->start();
    ASSERT_TRUE(RunUntil([&] { return crawler->isFinished(); }));
    ASSERT_EQ(rx.log, QStringLiteral("PTPTD"));

    // A buyer may have rated several times: the set counts him once as a customer, while trades
    // counts each unmasked rating.
    std::set<int64_t> buyers;
    int trades = 0;
    for (const Sim::TRating& r : sim->ratings) {
        const Sim::TBuyer& b = server->market().Buyers().at(r.buyer);
        if (!Masked(b.nick)) {
            buyers.insert(b.userId);
            ++trades;
        }
    }
    ASSERT_EQ(collected.Customer()->RecordCount(), static_cast<int>(buyers.size()));

    // The store pulls the customers: it hands its visitor to the lambda, which passes it on to the
    // collection.
    const TSaveTally tally = TCustomerStore(&db.db).SaveBatch(
        QStringLiteral("同行客户"),
        [&](const TCustomerStore::TVisit& visit) { collected.ForEachCustomer(false, visit); });
    ASSERT_TRUE(tally.committed);
    ASSERT_EQ(tally.skipped, 0);
    const int32_t classId = tally.classId;
    ASSERT_GT(classId, 0);
    // A new model on the same database, so the counts come from the saved rows and not from what
    // was collected in memory.
    TCustomerManageObj saved(&db.db);
    EXPECT_EQ(saved.DoQueryCustomer(classId), static_cast<int>(buyers.size()));
    EXPECT_EQ(saved.Trades()->RecordCount(), trades);
    // Selecting by shopId also shows that the stamped shop reached the table.
    EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) as v from customer_trade where shopId=%1")
                            .arg(sim->shopId)),
              trades);
}
