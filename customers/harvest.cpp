/*
 * Runs a harvest peer by peer: a crawler reads the rating pages of one seller, the unseen trades
 * collect in a trade object, and the buyers are saved together with the journal entry that marks
 * the peer done. Start or Resume takes the lock and queues NextPeer; StartPeer connects the
 * crawler, whose handlers decide when to stop and queue FinishPeer, and that saves and starts the
 * pause timer for the next peer. FFinishing shuts out further crawler signals once the end of a
 * peer is decided. End closes the run and releases the lock.
 */
#include "customers/harvest.h"

#include "customers/customerstore.h"
#include "customers/netcustomerproxy.h"
#include "customers/netcusttrade.h"
#include "customers/ratepage.h"
#include "store/swunidriver.h"

QString HarvestStopText(THarvestStop stop) {
    switch (stop) {
    case THarvestStop::Known:
        return QStringLiteral("known");
    case THarvestStop::LastPage:
        return QStringLiteral("last page");
    case THarvestStop::Watershed:
        return QStringLiteral("watershed");
    case THarvestStop::Failed:
        return QStringLiteral("failed");
    case THarvestStop::Stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

THarvestObj::THarvestObj(TSWUniDriver* AConn, const TWebSettings& web, TSWObject* AOwner)
    : TSWObject(AOwner), FConn(AConn), FWeb(web), FJournal(AConn),
      FLock(AConn ? AConn->ConnectionString() : QString()) {
    FPauseTimer.setSingleShot(true);
    connect(&FPauseTimer, &QTimer::timeout, this, [this] {
        // When the pause timer fires while the run is paused, nothing starts; with this flag
        // cleared, Continue knows it has to start the peer itself.
        FWaitingNext = false;
        if (!FPaused)
            StartPeer();
    });
}

THarvestObj::~THarvestObj() {
    // The crawler delivers a signal it may be sending before it goes; nothing of it may
    // reach receivers that are being destroyed with our owner.
    FFinishing = true;
    blockSignals(true);
    FCrawler.reset();
}

std::optional<THarvestJournal::TRun> THarvestObj::PendingRun() {
    return FJournal.UnfinishedRun();
}

THarvestLock::TTake THarvestObj::Claim() {
    const THarvestLock::TTake take = FLock.Take();
    if (take == THarvestLock::TTake::Busy) {
        const QString holder = FLock.Holder();
        SetLastError(QStringLiteral("另一个程序正在更新此账号的同行客户") +
                     (holder.isEmpty() ? QString() : QStringLiteral("（%1）").arg(holder)) +
                     QStringLiteral("，请等它结束后再试！"));
    } else if (take == THarvestLock::TTake::Failed) {
        SetLastError(QStringLiteral("无法锁定同行客户更新：") + FLock.Error());
    }
    return take;
}

// Does nothing during a run, since the run needs the lock until End lets it go.
void THarvestObj::Release() {
    if (!FRunning)
        FLock.Release();
}

bool THarvestObj::Start(const QVector<int64_t>& sellers, int32_t intoClass, bool full) {
    if (FRunning)
        return false;
    if (sellers.isEmpty()) {
        SetLastError(QStringLiteral("没有可更新的同行！"));
        return false;
    }
    // Remembers whether the caller had already claimed the lock: if the run can't start, only a
    // lock taken here is released, and an earlier claim stays with the caller.
    const bool heldBefore = FLock.Held();
    if (Claim() != THarvestLock::TTake::Taken)
        return false;
    const auto runId = FJournal.StartRun(sellers, intoClass, full);
    const auto run = runId ? FJournal.Run(*runId) : std::nullopt;
    if (!run) {
        SetLastError(FJournal.GetLastError());
        if (!heldBefore)
            FLock.Release();
        return false;
    }
    return Begin(*run);
}

bool THarvestObj::Resume() {
    if (FRunning)
        return false;
    const bool heldBefore = FLock.Held();
    if (Claim() != THarvestLock::TTake::Taken)
        return false;
    const auto run = FJournal.UnfinishedRun();
    if (!run) {
        SetLastError(QStringLiteral("没有未完成的更新。"));
        if (!heldBefore)
            FLock.Release();
        return false;
    }
    return Begin(*run);
}

bool THarvestObj::Begin(const THarvestJournal::TRun& run) {
    FRun = run;
    FNext = 0;
    FSummary = {};
    FSummary.peers = run.total;
    // Peers finished before a resume count as done: with 10 in the run and 4 pending this starts
    // at 6, so the next peer is reported as number 7.
    FSummary.done = run.total - static_cast<int>(run.pending.size());
    // A resumed run reports the whole run: what the peers done before found too.
    FSummary.pages = run.done.pages;
    FSummary.newBuyers = run.done.newBuyers;
    FSummary.newTrades = run.done.newTrades;
    FSummary.alreadySaved = run.done.alreadySaved;
    FRunning = true;
    FPaused = false;
    // Started from the caller's handler: the first signals come once it has returned.
    QMetaObject::invokeMethod(
        this, [this] { NextPeer(); }, Qt::QueuedConnection);
    return true;
}

void THarvestObj::Pause() {
    if (!FRunning || FPaused)
        return;
    FPaused = true;
    if (FCrawler)
        FCrawler->Pause();
}

// With a crawler present its reading goes on. During the wait between peers nothing is needed, as
// the timer will start the next one. Otherwise the start was held back by the pause and is made
// here.
void THarvestObj::Continue() {
    if (!FRunning || !FPaused)
        return;
    FPaused = false;
    if (FCrawler)
        FCrawler->Continue();
    else if (!FWaitingNext)
        StartPeer();
}

void THarvestObj::Stop() {
    if (!FRunning)
        return;
    FPauseTimer.stop();
    FWaitingNext = false;
    if (FCrawler) {
        // The end of the peer is queued, not run here: Stop can be called by a receiver of our
        // signals, while a crawler handler is still on the stack and the crawler thread waits for
        // it to return.
        FCrawler->Stop();
        if (!FFinishing) {
            FFinishing = true;
            QMetaObject::invokeMethod(
                this, [this] { FinishPeer(THarvestStop::Stopped, QString()); },
                Qt::QueuedConnection);
        }
        return;
    }
    // No crawler means no peer is being read, so the run ends at once and no PeerDone is sent.
    End(true);
}

void THarvestObj::NextPeer() {
    if (!FRunning)
        return;
    if (FNext >= FRun.pending.size()) {
        End(false);
        return;
    }
    if (FPaused)
        return; // Continue starts it
    StartPeer();
}

void THarvestObj::StartPeer() {
    // The crawler test makes a second call harmless, for instance when Continue started the peer
    // before the queued NextPeer arrived.
    if (!FRunning || FCrawler || FNext >= FRun.pending.size())
        return;
    FPeer = FRun.pending.at(FNext);
    // A full run gets an empty set and an empty newest time, so no rating counts as known and the
    // reading goes to the end.
    FSeen = FRun.full ? QSet<qint64>() : FJournal.SeenRecords(FPeer.shop.userId);
    FNewestKnown = FRun.full ? QString() : FJournal.NewestRate(FPeer.shop.userId);
    FNewestNow.clear();
    FRead.clear();
    FPages = 0;
    FFailures = 0;
    FHitKnown = false;
    FFinishing = false;
    FLooked = 0;
    FNewBuyers = 0;
    // Each peer gets fresh views, so the buyers of one seller are never saved again with the next.
    FTrades = std::make_unique<TNetCustTradeObj>(FConn);
    if (!FTrades->IsReady()) {
        // No crawler exists yet, so FinishPeer can run directly; receivers get PeerDone for this
        // peer without a PeerStarted.
        FinishPeer(THarvestStop::Failed, FTrades->GetLastError());
        return;
    }
    FCrawler = std::make_unique<TNetCustomerProxyObj>(FWeb);
    FCrawler->SetShopType(1);
    FCrawler->SetUserId(FPeer.shop.userId);
    // The crawler thread blocks until the handler has returned, so pages are handled one by one.
    // This needs the signals to come from another thread than ours, and a handler must not wait
    // for the crawler to finish, as each would wait for the other.
    connect(FCrawler.get(), &TNetCustomerProxyObj::RateTrades, this, &THarvestObj::OnTrades,
            Qt::BlockingQueuedConnection);
    connect(FCrawler.get(), &TPagedCrawler::Done, this, &THarvestObj::OnDone,
            Qt::BlockingQueuedConnection);
    connect(FCrawler.get(), &TPagedCrawler::NetFail, this, &THarvestObj::OnNetFail,
            Qt::BlockingQueuedConnection);
    Q_EMIT PeerStarted(FSummary.done + FSummary.failed + 1, FSummary.peers, FPeer.shop);
    FCrawler->start();
}

void THarvestObj::OnTrades(const TTradeRecordList& trades) {
    if (FFinishing)
        return;
    ++FPages;
    // A page that arrives breaks the row of failures: four failures, one page and four more
    // failures don't reach MaxRetries.
    FFailures = 0;
    TTradeRecordList fresh;
    for (const TTradeRecord& t : trades.datas) {
        // Known ids are recorded too; the journal ignores those it already holds.
        FRead.append(t.recordId);
        // Times are compared as text, which follows the calendar because year, month and day are
        // zero-padded and come in that order: "2012.03.09" sorts before "2012.10.01".
        if (t.rateTime > FNewestNow)
            FNewestNow = t.rateTime;
        // Ratings come newest first: one already seen, or older than the newest seen last
        // time, means the rest of the list was read before.
        const bool known =
            FSeen.contains(t.recordId) || (!FNewestKnown.isEmpty() && t.rateTime < FNewestKnown);
        // The loop goes on after a known rating, so unseen ones further down the same page are
        // still kept. A rating with exactly the newest known time is judged by its id alone.
        if (known)
            FHitKnown = true;
        else
            fresh.datas.append(t);
    }
    fresh.count = static_cast<int32_t>(fresh.datas.size());
    RatePage::StampShop(fresh, FPeer.shop);
    FTrades->AddTradeRecord(fresh);
    CountNewBuyers();
    Q_EMIT PeerProgress(FSummary.done + FSummary.failed + 1, FSummary.peers, FPeer.shop,
                        FNewBuyers);
    if (FHitKnown && !FRun.full) {
        // Stop only asks the crawler to end; FinishPeer, which waits for it, is queued until this
        // handler has returned.
        FCrawler->Stop();
        FFinishing = true;
        QMetaObject::invokeMethod(
            this, [this] { FinishPeer(THarvestStop::Known, QString()); }, Qt::QueuedConnection);
    }
}

// Looks up only the rows added since the last call: with 20 looked up, 32 rows now and 5 of the 12
// new ones in the database, 7 are added. If the query fails none counts as saved, which affects
// only the progress figure, as the result takes its numbers from the save tally.
void THarvestObj::CountNewBuyers() {
    TSWDataSet* buyers = FTrades->Customer();
    const int col = buyers->FieldIndex(QStringLiteral("userId"));
    const int rows = buyers->RecordCount();
    if (col < 0 || rows <= FLooked)
        return;
    QStringList ids;
    for (int row = FLooked; row < rows; ++row)
        ids.append(QString::number(buyers->Int64At(row, col)));
    // Ids are numbers read from our own rows: nothing outside reaches the statement.
    const int saved = FConn->BuildDS(
        QStringLiteral("select count(*) as v from customer_base where userId in (%1)")
            .arg(ids.join(QLatin1Char(','))));
    const int known = saved == 1 ? FConn->GetFieldValue(QStringLiteral("v")).toInt() : 0;
    FConn->CloseDS();
    FNewBuyers += (rows - FLooked) - known;
    FLooked = rows;
}

void THarvestObj::OnDone() {
    if (FFinishing)
        return;
    FFinishing = true;
    const TPagedCrawler::TPageInfo last = FCrawler->LastPage();
    THarvestStop stop = THarvestStop::LastPage;
    QString error;
    const QString unread = FCrawler->UnreadPage();
    // A page that could not be read, or a last page without a list, fails the peer, so that a
    // partial reading is not recorded as complete.
    if (!unread.isEmpty() || !last.hasList) {
        stop = THarvestStop::Failed;
        error = unread.isEmpty() ? QStringLiteral("a rating page could not be read") : unread;
    } else if (last.current != last.total && last.total > RateWatershed.load()) {
        stop = THarvestStop::Watershed;
    }
    FCrawler->Stop();
    QMetaObject::invokeMethod(
        this, [this, stop, error] { FinishPeer(stop, error); }, Qt::QueuedConnection);
}

void THarvestObj::OnNetFail() {
    if (FFinishing)
        return;
    ++FFailures;
    FLastFailure = FCrawler->LastError();
    Q_EMIT NetFail(FFailures);
    // Below the limit the crawler is left running and only the count is reported.
    if (FFailures >= MaxRetries) {
        FFinishing = true;
        FCrawler->Stop();
        QMetaObject::invokeMethod(
            this,
            [this] {
                FinishPeer(THarvestStop::Failed,
                           QStringLiteral("%1 network failures in a row, the last: %2")
                               .arg(MaxRetries)
                               .arg(FLastFailure));
            },
            Qt::QueuedConnection);
    }
}

// The order matters: the crawler is ended first so that no page arrives during the save, the views
// are dropped only after it, and the counters are updated before PeerDone is sent.
void THarvestObj::FinishPeer(THarvestStop stop, const QString& error) {
    if (FCrawler) {
        FCrawler->Stop();
        FCrawler->WaitFinished(60000);
        FCrawler.reset();
    }
    THarvestPeerResult result;
    // Taken before the counters grow, so it equals the index given to PeerStarted.
    result.index = FSummary.done + FSummary.failed + 1;
    result.total = FSummary.peers;
    result.shop = FPeer.shop;
    result.pages = FPages;
    result.stop = stop;
    result.error = error;
    if (FHitKnown && stop != THarvestStop::Stopped && stop != THarvestStop::Failed)
        result.stop = THarvestStop::Known;

    const bool save = stop != THarvestStop::Stopped && stop != THarvestStop::Failed;
    if (save && !SavePeer(result)) {
        // A failed save was rolled back, so its buyers and trades count as zero, while the pages
        // read still count.
        result.stop = THarvestStop::Failed;
        result.newBuyers = 0;
        result.newTrades = 0;
        result.alreadySaved = 0;
    }
    FTrades.reset();
    if (result.stop == THarvestStop::Failed)
        ++FSummary.failed;
    else if (result.stop != THarvestStop::Stopped)
        ++FSummary.done;
    FSummary.pages += result.pages;
    FSummary.newBuyers += result.newBuyers;
    FSummary.newTrades += result.newTrades;
    FSummary.alreadySaved += result.alreadySaved;
    Q_EMIT PeerDone(result);

    // A failed peer doesn't end the run: it is passed over here, and since it was not marked done
    // a later Resume takes it up again.
    if (stop == THarvestStop::Stopped) {
        End(true);
        return;
    }
    ++FNext;
    if (FNext >= FRun.pending.size()) {
        End(false);
        return;
    }
    // Keeps Continue from cutting the pause short if the user pauses and continues during it.
    FWaitingNext = true;
    FPauseTimer.start(FPauseMs);
}

bool THarvestObj::SavePeer(THarvestPeerResult& result) {
    // Buyers saved before stay in the class the seller filed them in; the peer is marked
    // done in the same transaction.
    TCustomerStore::TOptions options;
    options.keepSavedClass = true;
    // Called by SaveBatch before the commit; returning false rolls the customers back too, so a
    // peer is never marked done without its buyers or saved without the mark.
    options.alsoInBatch = [this](const TSaveTally& tally, QString& error) {
        THarvestJournal::TFigures figures;
        figures.pages = FPages;
        // The tally counts earlier buyers as saved too: 30 saved of which 12 known makes 18 new.
        figures.newBuyers = tally.saved - tally.known;
        figures.newTrades = tally.trades;
        figures.alreadySaved = tally.known;
        if (FJournal.MarkPeerDone(FRun.runId, FPeer.pos, FPeer.shop.userId, FRead, FNewestNow,
                                  figures))
            return true;
        error = FJournal.GetLastError();
        return false;
    };
    TCustomerStore store(FConn);
    const TSaveTally tally = store.SaveBatch(
        FRun.intoClass,
        [this](const TCustomerStore::TVisit& visit) { FTrades->ForEachCustomer(false, visit); },
        options);
    if (!tally.committed) {
        result.error = tally.error;
        return false;
    }
    result.skipped = tally.skipped;
    result.newTrades = tally.newTrades;
    result.newBuyers = tally.saved - tally.known;
    result.alreadySaved = tally.known;
    return true;
}

void THarvestObj::End(bool stopped) {
    FRunning = false;
    FPaused = false;
    FSummary.stopped = stopped;
    // A run with a failed peer or one that was stopped stays unfinished in the journal, so
    // PendingRun offers it again.
    FSummary.finished = !stopped && FSummary.failed == 0 && FSummary.done == FSummary.peers;
    if (FSummary.finished)
        FJournal.FinishRun(FRun.runId);
    // Before the receivers hear of the end: one may start the next run at once.
    FLock.Release();
    Q_EMIT Finished(FSummary);
}
