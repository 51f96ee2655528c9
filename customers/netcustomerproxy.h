#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "web/endpoints.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class THttpClient;

// The rating crawler: walks one seller's rating pages on its own thread, one page per pass,
// 50 ms apart, and hands each page's trade records to the receiver.
//
// Connect the four signals with Qt::BlockingQueuedConnection to a receiver on the UI thread:
// the worker then waits until the receiver has handled each one, so the batch passed to
// RateTrades lives on the worker's side and the receiver copies what it keeps.
//
// A page whose number is behind the one asked for counts as failed (a list that never
// advances shows as failures); the crawl is done after maxRatePages pages whatever the pages
// claim, and reads at most maxRatings ratings of one page.
//
// The owner frees the object; the destructor stops the crawl and waits for the thread while
// delivering a signal that may be in flight. Never touches widgets or the database.
class TNetCustomerProxyObj : public QThread {
    Q_OBJECT
public:
    static constexpr int PassDelayMs = 50;

    explicit TNetCustomerProxyObj(const TWebSettings& web = CurrentWebSettings(),
                                  QObject* parent = nullptr);
    ~TNetCustomerProxyObj() override;

    // Set before start.
    void SetShopType(int32_t shopType) { FShopType = shopType; }
    int32_t ShopType() const { return FShopType; }
    void SetUserId(int64_t userId) { FUserId = userId; }
    int64_t UserId() const { return FUserId; }
    // The page to fetch next: 1 at first, one more after every page read.
    int32_t PageIndex() const { return FPageIndex.load(); }

    // What the last page received said of itself, so that a receiver can tell why the
    // crawl ended (last page, watershed, or a page it could not read).
    struct TPageInfo {
        bool hasList = false;
        int32_t currentPageNum = 0;
        int32_t maxPage = 0;
        int32_t cutAt = 0; // the page listed more than [web] maxratings ratings (RatePage)
    };
    TPageInfo LastPage() const;

    // Between pages: a page under way is finished first; Continue resumes with the page due.
    void Pause();
    void Continue();
    bool Paused() const { return FPaused.load(); }
    // Any thread, any time, also while paused: no page is requested afterwards, a request in
    // flight is aborted, and nothing more is signalled.
    void Stop();
    bool Stopped() const { return FStop.load(); }
    // Why the last page failed (empty before any failure); read in the RateNetFail handler.
    QString LastError() const;
    // Why the crawl ended on a page it could not read as a rating list; empty when it ended
    // on the last page, on the page ceiling or by Stop.
    QString UnreadPage() const;

    // Waits for the thread to end, delivering to this thread's receivers the blocking signal
    // the worker may be sending meanwhile. False when it did not end in time.
    bool WaitFinished(int timeoutMs);

Q_SIGNALS:
    // A page with a rating list was read; its batch follows.
    void RatePage();
    // One page's records (masked buyers dropped), valid only during the call.
    void RateTrades(const TTradeRecordList& trades);
    // The crawl is over; the thread ends by itself after it.
    void RateDone();
    // Fetching the page failed; it is requested again after the pause.
    void RateNetFail();

protected:
    void run() override;

private:
    // One pass; true when the crawl is over.
    bool FetchRatePage();
    // Sleeps for the pass delay, or less when stopped; then waits while paused.
    void WaitBetweenPages();
    void Fail(const QString& reason);
    void SetUnread(const QString& reason);

    std::unique_ptr<THttpClient> FIdHttp;
    int32_t FShopType = 1;
    int64_t FUserId = 0;
    std::atomic<int32_t> FPageIndex{1};
    const int FMaxRatings;
    const int FMaxRatePages;

    mutable std::mutex FErrorLock;
    QString FLastError;
    QString FUnreadPage;

    mutable std::mutex FLock;
    std::condition_variable FWake;
    TPageInfo FLastPage; // guarded by FLock
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FStop{false};
};
