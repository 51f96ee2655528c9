#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "core/swobject.h"
#include "customers/harvestjournal.h"
#include "customers/harvestlock.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>
#include <memory>

class TNetCustomerProxyObj;
class TNetCustTradeObj;
class TSWUniDriver;

// Why the harvest of one peer ended.
enum class THarvestStop {
    Known,     // a page held a rating seen at an earlier harvest
    LastPage,  // the last rating page was read
    Watershed, // the marketplace shows no more pages of this seller
    Failed,    // the pages kept failing, or one could not be read: nothing saved
    Stopped,   // the user stopped the run: nothing saved, the peer stays to do
};
QString HarvestStopText(THarvestStop stop); // "known", "last page", ...

struct THarvestPeerResult {
    int index = 0; // 1-based place in the run
    int total = 0;
    TShop shop;
    int pages = 0;
    int newBuyers = 0;    // buyers not saved before
    int newTrades = 0;    // ratings not seen before
    int alreadySaved = 0; // buyers saved before: they stay in their class
    int skipped = 0;      // customers whose save failed
    THarvestStop stop = THarvestStop::LastPage;
    QString error;
};

struct THarvestSummary {
    int peers = 0;  // in the run
    int done = 0;   // saved in this session, with those done before a resume
    int failed = 0; // left to do because they failed
    int pages = 0;
    int newBuyers = 0;
    int newTrades = 0;
    int alreadySaved = 0;
    bool stopped = false;
    bool finished = false; // every peer of the run is done
};

// The new buyers of many saved peers: one peer at a time, its rating pages read with the
// rating crawler until a page holds a rating already seen (unless the run reads everything),
// its new buyers saved into one customer class (buyers saved before keep theirs) in one
// transaction together with what was seen, then a pause before the next peer. A run cut short
// continues with Resume. Drives the crawler from the UI thread; the receiver of the signals may
// show them.
class THarvestObj : public TSWObject {
    Q_OBJECT
public:
    static constexpr int DefaultPauseMs = 2000;
    static constexpr int MaxRetries = 5; // failures in a row before a peer counts as failed

    THarvestObj(TSWUniDriver* AConn, const TWebSettings& web, TSWObject* AOwner = nullptr);
    ~THarvestObj() override;

    void SetPauseMs(int ms) { FPauseMs = qMax(0, ms); }

    // The unfinished run a Resume would continue, if any.
    std::optional<THarvestJournal::TRun> PendingRun();
    // Takes the account's harvest lock without waiting (Start and Resume take it themselves);
    // a caller that asks first about the pending run takes it before, so that no other
    // program starts meanwhile. Busy or Failed set the last error. A run releases it at its
    // end; Release lets go of a lock taken for a run that did not start.
    THarvestLock::TTake Claim();
    void Release();
    // Starts a new run over the sellers in order. False (last error set) when nothing could
    // start: no peers, another harvest holds the account, or the database refused.
    bool Start(const QVector<int64_t>& sellers, int32_t intoClass, bool full);
    // Continues the unfinished run; false when there is none or another harvest holds the
    // account.
    bool Resume();

    bool Running() const { return FRunning; }
    bool Paused() const { return FPaused; }
    void Pause();
    void Continue();
    // Ends the run now: the current peer is not saved and stays to do.
    void Stop();

Q_SIGNALS:
    void PeerStarted(int index, int total, const TShop& shop);
    // After each page: the buyers found so far for this peer that were not saved before.
    void PeerProgress(int index, int total, const TShop& shop, int newBuyers);
    // A page failed; `count` failures in a row for this peer.
    void NetFail(int count);
    void PeerDone(const THarvestPeerResult& result);
    void Finished(const THarvestSummary& summary);

private:
    bool Begin(const THarvestJournal::TRun& run);
    void NextPeer();
    void StartPeer();
    void OnTrades(const TTradeRecordList& trades);
    void OnDone();
    void OnNetFail();
    // Runs after the crawler's handler has returned: ends the crawler, saves, moves on.
    void FinishPeer(THarvestStop stop, const QString& error);
    bool SavePeer(THarvestPeerResult& result);
    // Counts the buyers added to the views since the last call that are not saved yet.
    void CountNewBuyers();
    void End(bool stopped);

    TSWUniDriver* FConn = nullptr;
    TWebSettings FWeb;
    THarvestJournal FJournal;
    THarvestLock FLock;
    int FPauseMs = DefaultPauseMs;

    THarvestJournal::TRun FRun;
    int FNext = 0; // index into FRun.pending
    THarvestSummary FSummary;
    bool FRunning = false;
    bool FPaused = false;
    bool FWaitingNext = false; // between peers
    QTimer FPauseTimer;

    // The peer under way.
    std::unique_ptr<TNetCustomerProxyObj> FCrawler;
    std::unique_ptr<TNetCustTradeObj> FTrades;
    THarvestJournal::TPendingPeer FPeer;
    QSet<qint64> FSeen;
    QString FNewestKnown;  // newest rating time at the last harvest
    QString FNewestNow;    // newest rating time read now
    QVector<qint64> FRead; // record ids read now
    int FPages = 0;
    int FFailures = 0;
    QString FLastFailure; // why the last page failed
    bool FHitKnown = false;
    bool FFinishing = false;
    int FLooked = 0;    // buyers of the views already looked up
    int FNewBuyers = 0; // of those, not saved before
};
