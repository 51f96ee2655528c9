#include "customers/harvest.h"
#include "customers/ratepage.h"
#include "custtestdb.h"
#include "qtapptest.h"
#include "tools/sim/simpages.h"
#include "tools/sim/simserver.h"
#include "web/endpoints.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

const auto* const env = ::testing::AddGlobalTestEnvironment(new TQtAppEnvironment);

bool Masked(const QString& nick) {
    return RatePage::IsMaskedNick(nick);
}

int Pages(const Sim::TShop& s) {
    const int n = static_cast<int>(s.ratings.size());
    return std::max(1, (n + Sim::RatingsPerPage - 1) / Sim::RatingsPerPage);
}

// What one run reported.
struct TRunLog {
    QVector<THarvestPeerResult> peers;
    QVector<int> started;        // indexes of PeerStarted
    std::map<int, int> progress; // index -> the last new-buyer count shown for that peer
    std::optional<THarvestSummary> summary;
};

class Harvest : public ::testing::Test {
protected:
    void SetUp() override {
        RateWatershed = 0;
        Endpoints::Reset();
        Sim::TServerOptions o;
        o.data.shops = 60;
        o.data.buyers = 300;
        o.faultHost = RateHost();
        server = std::make_unique<Sim::TSimServer>(o);
        ASSERT_TRUE(server->start());
        web.proxy = server->proxy();
        ASSERT_TRUE(db.Open());
        // Three saved peers with two or more rating pages each.
        for (const Sim::TShop& s : server->market().Shops()) {
            if (Pages(s) < 2 || peers.size() == 3)
                continue;
            peers.append(s.userId);
            ASSERT_TRUE(db.db.ExecuteCommand(
                QStringLiteral("insert into shop_base(userId,taobaoID,shopName,shopId,shopUrl,"
                               "classId) values(?,?,?,?,?,1)"),
                {QVariant::fromValue<qint64>(s.userId), s.nick, s.name,
                 QVariant::fromValue<qint64>(s.shopId), s.HomeUrl()}));
        }
        ASSERT_EQ(peers.size(), 3);
    }

    const Sim::TShop& Shop(int64_t userId) const { return *server->market().ShopByUser(userId); }

    std::unique_ptr<THarvestObj> Make(TRunLog& log) {
        auto h = std::make_unique<THarvestObj>(&db.db, web);
        h->SetPauseMs(0);
        QObject::connect(h.get(), &THarvestObj::PeerStarted,
                         [&log](int index, int, const TShop&) { log.started.append(index); });
        QObject::connect(h.get(), &THarvestObj::PeerProgress,
                         [&log](int index, int, const TShop&, int newBuyers) {
                             log.progress[index] = newBuyers;
                         });
        QObject::connect(h.get(), &THarvestObj::PeerDone,
                         [&log](const THarvestPeerResult& r) { log.peers.append(r); });
        QObject::connect(h.get(), &THarvestObj::Finished,
                         [&log](const THarvestSummary& s) { log.summary = s; });
        return h;
    }

    TRunLog RunToEnd(bool full = false, bool resume = false) {
        TRunLog log;
        auto h = Make(log);
        const bool started = resume ? h->Resume() : h->Start(peers, 7, full);
        EXPECT_TRUE(started) << h->GetLastError().toStdString();
        if (started) {
            EXPECT_TRUE(RunUntil([&] { return log.summary.has_value(); }));
        }
        return log;
    }

    // Rating pages requested per seller since the last clear.
    std::map<int64_t, int> RateRequests() const {
        std::map<int64_t, int> n;
        static const QRegularExpression user(QStringLiteral("user_id=(\\d+)"));
        for (const Sim::TRequestRecord& r : server->requests()) {
            if (r.target.rfind("/member_rate.htm", 0) != 0)
                continue;
            const auto m = user.match(QString::fromStdString(r.target));
            ++n[m.captured(1).toLongLong()];
        }
        return n;
    }

    // Unmasked ratings and buyers of a seller as the marketplace lists them.
    std::set<qint64> RatingIds(int64_t userId) const {
        std::set<qint64> ids;
        for (const Sim::TRating& r : Shop(userId).ratings)
            if (!Masked(server->market().Buyers().at(r.buyer).nick))
                ids.insert(r.id);
        return ids;
    }
    std::set<qint64> BuyerIds(int64_t userId) const {
        std::set<qint64> ids;
        for (const Sim::TRating& r : Shop(userId).ratings) {
            const Sim::TBuyer& b = server->market().Buyers().at(r.buyer);
            if (!Masked(b.nick))
                ids.insert(b.userId);
        }
        return ids;
    }
    std::set<qint64> Column(const QString& sql) {
        std::set<qint64> out;
        const int n = db.db.BuildDS(sql);
        for (int i = 0; i < n; ++i, db.db.MoveNext())
            out.insert(db.db.GetFieldValue(QStringLiteral("v")).toLongLong());
        db.db.CloseDS();
        return out;
    }

    std::unique_ptr<Sim::TSimServer> server;
    TWebSettings web;
    TCustTestDb db;
    QVector<int64_t> peers;
};

} // namespace

TEST_F(Harvest, FirstRunSavesEveryBuyerAndTheNextReadsOnlyWhatIsNew) {
    const TRunLog first = RunToEnd();
    ASSERT_TRUE(first.summary);
    EXPECT_TRUE(first.summary->finished);
    ASSERT_EQ(first.peers.size(), 3);
    std::set<qint64> trades, buyers;
    for (int i = 0; i < 3; ++i) {
        const THarvestPeerResult& r = first.peers.at(i);
        EXPECT_EQ(r.shop.userId, peers.at(i));
        EXPECT_EQ(r.stop, THarvestStop::LastPage);
        EXPECT_EQ(r.pages, Pages(Shop(peers.at(i))));
        const auto ids = RatingIds(peers.at(i));
        EXPECT_EQ(r.newTrades, static_cast<int>(ids.size()));
        trades.insert(ids.begin(), ids.end());
        const auto b = BuyerIds(peers.at(i));
        buyers.insert(b.begin(), b.end());
    }
    EXPECT_EQ(Column(QStringLiteral("select recordId as v from customer_trade")), trades);
    EXPECT_EQ(Column(QStringLiteral("select userId as v from customer_base where classId=7")),
              buyers);

    // 25 new ratings for the second peer: a whole first page of new ones, then known ones.
    const auto added = server->addRatings(peers.at(1), 25);
    ASSERT_EQ(added.size(), 25);
    std::set<qint64> addedIds, addedBuyers;
    for (const Sim::TRating& r : added) {
        const Sim::TBuyer& b = server->market().Buyers().at(r.buyer);
        if (!Masked(b.nick)) {
            addedIds.insert(r.id);
            if (!buyers.count(b.userId))
                addedBuyers.insert(b.userId);
        }
    }
    server->clearRequests();
    const TRunLog second = RunToEnd();
    ASSERT_TRUE(second.summary);
    EXPECT_TRUE(second.summary->finished);
    ASSERT_EQ(second.peers.size(), 3);
    const auto requests = RateRequests();
    EXPECT_EQ(requests.at(peers.at(0)), 1);
    EXPECT_EQ(requests.at(peers.at(1)), 2);
    EXPECT_EQ(requests.at(peers.at(2)), 1);
    EXPECT_EQ(second.peers.at(0).newTrades, 0);
    EXPECT_EQ(second.peers.at(2).newTrades, 0);
    EXPECT_EQ(second.peers.at(1).newTrades, static_cast<int>(addedIds.size()));
    EXPECT_EQ(second.peers.at(1).newBuyers, static_cast<int>(addedBuyers.size()));
    for (const THarvestPeerResult& r : second.peers)
        EXPECT_EQ(r.stop, THarvestStop::Known) << r.shop.taobaoID.toStdString();
    trades.insert(addedIds.begin(), addedIds.end());
    EXPECT_EQ(Column(QStringLiteral("select recordId as v from customer_trade")), trades);
}

TEST_F(Harvest, FullRunReadsEverythingAgainWithoutDuplicates) {
    ASSERT_TRUE(RunToEnd().summary);
    const auto trades = Column(QStringLiteral("select recordId as v from customer_trade"));
    const auto customers = Column(QStringLiteral("select userId as v from customer_base"));
    server->clearRequests();
    const TRunLog full = RunToEnd(true);
    ASSERT_TRUE(full.summary);
    EXPECT_TRUE(full.summary->finished);
    const auto requests = RateRequests();
    for (int64_t p : peers)
        EXPECT_EQ(requests.at(p), Pages(Shop(p)));
    // Every trade read again was saved before: none of them is new, nor any buyer.
    ASSERT_EQ(full.peers.size(), 3);
    for (const THarvestPeerResult& r : full.peers) {
        EXPECT_EQ(r.newTrades, 0) << r.shop.taobaoID.toStdString();
        EXPECT_EQ(r.newBuyers, 0) << r.shop.taobaoID.toStdString();
    }
    EXPECT_EQ(full.summary->newTrades, 0);
    EXPECT_EQ(Column(QStringLiteral("select recordId as v from customer_trade")), trades);
    EXPECT_EQ(Column(QStringLiteral("select userId as v from customer_base")), customers);
    EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) as v from customer_trade")),
              static_cast<int64_t>(trades.size()));
}

// A run whose program dies after the second peer continues with the third only.
TEST_F(Harvest, ARunCutShortResumesWithThePeersNotDone) {
    THarvestPeerResult before1, before2;
    {
        TRunLog log;
        auto h = Make(log);
        // The "crash" comes while it waits for the third peer.
        QObject::connect(h.get(), &THarvestObj::PeerDone, [&](const THarvestPeerResult&) {
            if (log.peers.size() == 2)
                h->SetPauseMs(60000);
        });
        ASSERT_TRUE(h->Start(peers, 7, false));
        ASSERT_TRUE(RunUntil([&] { return log.peers.size() == 2; }));
        EXPECT_FALSE(log.summary.has_value());
        before1 = log.peers.at(0);
        before2 = log.peers.at(1);
    } // gone without finishing, as after a kill
    server->clearRequests();
    const auto before = db.Scalar(QStringLiteral("select count(*) as v from customer_trade"));

    TRunLog log;
    auto h = Make(log);
    const auto pending = h->PendingRun();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->total, 3);
    ASSERT_EQ(pending->pending.size(), 1);
    EXPECT_EQ(pending->pending.first().shop.userId, peers.at(2));
    EXPECT_EQ(pending->intoClass, 7);
    ASSERT_TRUE(h->Resume());
    ASSERT_TRUE(RunUntil([&] { return log.summary.has_value(); }));
    EXPECT_EQ(log.started, QVector<int>{3});
    ASSERT_EQ(log.peers.size(), 1);
    EXPECT_EQ(log.peers.first().shop.userId, peers.at(2));
    EXPECT_TRUE(log.summary->finished);
    EXPECT_EQ(log.summary->done, 3);
    // The figures are the whole run's, the peers done before the resume included.
    const THarvestPeerResult& after = log.peers.first();
    EXPECT_GT(before1.newBuyers, 0);
    EXPECT_EQ(log.summary->newBuyers, before1.newBuyers + before2.newBuyers + after.newBuyers);
    EXPECT_EQ(log.summary->newTrades, before1.newTrades + before2.newTrades + after.newTrades);
    EXPECT_EQ(log.summary->pages, before1.pages + before2.pages + after.pages);
    EXPECT_EQ(log.summary->alreadySaved,
              before1.alreadySaved + before2.alreadySaved + after.alreadySaved);
    const auto requests = RateRequests();
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.count(peers.at(2)), 1u);
    EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) as v from customer_trade")),
              before + static_cast<int64_t>(RatingIds(peers.at(2)).size()));
    EXPECT_FALSE(h->PendingRun());
}

// Stopping keeps the current peer to do and saves nothing of it; failures in a row give up
// on a peer but not on the run.
TEST_F(Harvest, StopAndFailuresLeaveThePeerToDo) {
    {
        TRunLog log;
        auto h = Make(log);
        ASSERT_TRUE(h->Start(peers, 7, false));
        ASSERT_TRUE(RunUntil([&] { return log.started.size() == 1; }));
        h->Stop();
        ASSERT_TRUE(RunUntil([&] { return log.summary.has_value(); }));
        ASSERT_EQ(log.peers.size(), 1);
        EXPECT_EQ(log.peers.first().stop, THarvestStop::Stopped);
        EXPECT_TRUE(log.summary->stopped);
        EXPECT_FALSE(log.summary->finished);
        EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) as v from customer_trade")), 0);
        EXPECT_EQ(h->PendingRun()->pending.size(), 3);
    }
    // The first peer's pages fail five times in a row: it is given up, the others are done.
    Sim::TFaultSpec five;
    five.count = THarvestObj::MaxRetries;
    server->setFault(Sim::TFault::Http500, five);
    TRunLog log;
    auto h = Make(log);
    int failures = 0;
    QObject::connect(h.get(), &THarvestObj::NetFail, [&](int) { ++failures; });
    ASSERT_TRUE(h->Resume());
    ASSERT_TRUE(RunUntil([&] { return log.summary.has_value(); }));
    EXPECT_EQ(failures, THarvestObj::MaxRetries);
    ASSERT_EQ(log.peers.size(), 3);
    EXPECT_EQ(log.peers.at(0).stop, THarvestStop::Failed);
    EXPECT_EQ(log.peers.at(0).newTrades, 0);
    EXPECT_EQ(log.summary->failed, 1);
    EXPECT_FALSE(log.summary->finished);
    const auto pending = h->PendingRun();
    ASSERT_TRUE(pending);
    ASSERT_EQ(pending->pending.size(), 1);
    EXPECT_EQ(pending->pending.first().shop.userId, peers.at(0));
}

// A page that is not a readable rating list fails that peer with the crawler's reason; the
// others are done and nothing of the failed one is saved.
TEST_F(Harvest, AnUnreadablePageFailsThePeerWithItsReason) {
    Sim::TFaultSpec once;
    once.count = 1;
    server->setFault(Sim::TFault::BadJson, once);
    const TRunLog log = RunToEnd();
    ASSERT_TRUE(log.summary);
    ASSERT_EQ(log.peers.size(), 3);
    EXPECT_EQ(log.peers.at(0).stop, THarvestStop::Failed);
    EXPECT_FALSE(log.peers.at(0).error.isEmpty());
    EXPECT_EQ(log.peers.at(1).stop, THarvestStop::LastPage);
    EXPECT_EQ(log.summary->failed, 1);
    EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) as v from customer_trade where "
                                       "shopTaobaoID='%1'")
                            .arg(Shop(peers.at(0)).nick)),
              0);
}

// Buyers the seller filed by hand stay in their class: the harvest adds their new trades and
// counts them as already saved, and adds only the buyers it has not saved before.
TEST_F(Harvest, BuyersSavedBeforeStayInTheirClass) {
    const auto filed = BuyerIds(peers.at(0));
    ASSERT_GE(filed.size(), 2U);
    std::set<qint64> mine;
    for (qint64 b : filed) {
        if (mine.size() == 2)
            break;
        mine.insert(b);
        ASSERT_TRUE(db.db.ExecuteCommand(
            QStringLiteral("insert into customer_base(userId,taobaoID,classId) values(?,?,3)"),
            {QVariant::fromValue<qint64>(b), QStringLiteral("filed%1").arg(b)}));
    }
    const TRunLog run = RunToEnd();
    ASSERT_TRUE(run.summary);
    EXPECT_TRUE(run.summary->finished);
    EXPECT_EQ(Column(QStringLiteral("select userId as v from customer_base where classId=3")),
              mine);
    // Their trades with this peer were saved all the same.
    for (qint64 b : mine)
        EXPECT_FALSE(Column(QStringLiteral("select recordId as v from customer_trade where "
                                           "userId=%1 and shopId=%2")
                                .arg(b)
                                .arg(Shop(peers.at(0)).shopId))
                         .empty());
    std::set<qint64> all;
    for (int64_t p : peers) {
        const auto b = BuyerIds(p);
        all.insert(b.begin(), b.end());
    }
    int buyersNew = 0, already = 0;
    for (const THarvestPeerResult& r : run.peers) {
        buyersNew += r.newBuyers;
        already += r.alreadySaved;
    }
    EXPECT_EQ(run.peers.at(0).alreadySaved, 2);
    EXPECT_EQ(buyersNew, static_cast<int>(all.size()) - 2);
    // The live count is of the buyers not saved before, as the result then says.
    for (const THarvestPeerResult& r : run.peers)
        EXPECT_EQ(run.progress.at(r.index), r.newBuyers) << r.index;
    EXPECT_EQ(run.summary->newBuyers, buyersNew);
    EXPECT_EQ(run.summary->alreadySaved, already);
    EXPECT_EQ(Column(QStringLiteral("select count(*) as v from customer_base where classId=7")),
              std::set<qint64>{static_cast<qint64>(all.size()) - 2});
}

// One harvest per account at a time: a second one is refused with who holds the account
// while the first runs (also a Resume), and starts once the first has ended.
TEST_F(Harvest, ASecondHarvestOnTheAccountIsRefusedWhileTheFirstRuns) {
    TRunLog firstLog, secondLog;
    auto first = Make(firstLog);
    auto second = Make(secondLog);
    first->SetPauseMs(60000); // still running after its first peer
    ASSERT_TRUE(first->Start(peers, 7, false));
    ASSERT_TRUE(RunUntil([&] { return firstLog.peers.size() == 1; }));

    const QString holder = QStringLiteral("（%1，进程 %2）")
                               .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                               .arg(QCoreApplication::applicationPid());
    EXPECT_FALSE(second->Start(peers, 7, false));
    EXPECT_EQ(second->GetLastError(), QStringLiteral("另一个程序正在更新此账号的同行客户") +
                                          holder + QStringLiteral("，请等它结束后再试！"));
    EXPECT_FALSE(second->Resume());
    EXPECT_EQ(second->Claim(), THarvestLock::TTake::Busy);
    EXPECT_FALSE(second->Running());
    // The first run's journal is untouched by the refused ones.
    const auto pending = first->PendingRun();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->pending.size(), 2);

    first->Stop();
    ASSERT_TRUE(RunUntil([&] { return firstLog.summary.has_value(); }));
    ASSERT_TRUE(second->Resume()) << second->GetLastError().toStdString();
    ASSERT_TRUE(RunUntil([&] { return secondLog.summary.has_value(); }));
    EXPECT_TRUE(secondLog.summary->finished);
    EXPECT_EQ(secondLog.peers.size(), 2);
    // Ended: the lock is free for the next one.
    EXPECT_EQ(first->Claim(), THarvestLock::TTake::Taken);
}

// The lock of a holder that died (the system dropped its lock, its name is still in the file)
// is taken over; a lock taken for a run that did not start is let go.
TEST_F(Harvest, TheLockOfADeadHolderIsTakenOver) {
    const QString path = THarvestLock::PathFor(db.db.ConnectionString());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("harvest.lock"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(db.db.ConnectionString()).absolutePath());
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("2147483646\ntrovex-cli\n");
    }
    TRunLog log;
    auto h = Make(log);
    EXPECT_EQ(h->Claim(), THarvestLock::TTake::Taken) << h->GetLastError().toStdString();
    {
        QFile now(path);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readLine().trimmed().toLongLong(), QCoreApplication::applicationPid());
    }
    THarvestLock other(db.db.ConnectionString());
    EXPECT_EQ(other.Take(), THarvestLock::TTake::Busy);
    h->Release();
    EXPECT_EQ(other.Take(), THarvestLock::TTake::Taken);
    EXPECT_FALSE(h->Start(peers, 7, false));
    other.Release();

    // A folder the lock cannot be made in is named, not taken for another holder.
    THarvestLock nowhere(QStringLiteral("/nonexistent-folder/data.db"));
    EXPECT_EQ(nowhere.Take(), THarvestLock::TTake::Failed);
    EXPECT_TRUE(nowhere.Error().startsWith(QStringLiteral("/nonexistent-folder/harvest.lock: ")))
        << nowhere.Error().toStdString();
}
