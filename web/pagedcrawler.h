#pragma once

#include "core/swglobal.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class THttpClient;

// A worker thread that walks a list of marketplace pages, one page per pass, and leaves the
// page fetch and parse to the crawler built on it.
//
// Receivers connect the signals with Qt::BlockingQueuedConnection from the thread that owns
// them (the UI thread): the worker waits until each one has been handled, so a batch passed
// by reference can be copied there.
//
// Passes are PassIntervalMs apart. A failed page is requested again without limit, after a
// pause that doubles with every failure in a row up to MaxRetryPauseMs, so an unreachable
// marketplace is not hammered; the first page read again brings the pause back down.
// Pause and continue take effect between pages. Stop works at any time, also while paused:
// it aborts the request in flight, and no signal is emitted after it. Never touches widgets
// or the database: the settings are copied in at creation.
class TPagedCrawler : public QThread {
    Q_OBJECT
public:
    static constexpr int PassIntervalMs = 50;
    static constexpr int MaxRetryPauseMs = 5000;
    // The pause before the next pass after `failures` failed pages in a row (0 after a page
    // was read): 50, 50, 100, 200, ... up to 5000 ms.
    static int RetryPauseMs(int failures);

    // What the last page received said of itself, so that a receiver can tell why the crawl
    // ended (the last page, a ceiling, or a page it could not read).
    struct TPageInfo {
        bool hasList = false; // the page carried its list
        int32_t current = 0;  // the number the page gave itself
        int32_t total = 0;    // the number of pages it claimed
        int32_t cutAt = 0;    // the page listed more items than this, only these were read
    };

    explicit TPagedCrawler(const TWebSettings& web, QObject* parent = nullptr);
    // Stops the crawler and waits for it (see WaitFinished). A crawler built on it does the
    // same in its own destructor, before its members go.
    ~TPagedCrawler() override;

    // Between pages: a page under way is finished first; Continue resumes with the page due.
    void Pause();
    void Continue();
    bool Paused() const { return FPaused.load(); }
    // Any thread; returns at once. No page is requested afterwards, a request in flight is
    // aborted, and nothing more is signalled.
    void Stop();
    bool StopRequested() const { return FStop.load(); }
    // Waits for the thread to end, at most timeoutMs (negative: as long as it takes). Called
    // on the receivers' thread it delivers their blocking signals meanwhile, so a worker
    // blocked in an emit cannot deadlock it. False when it did not end in time.
    bool WaitFinished(int timeoutMs = -1);

    // Why the last page failed (empty before any failure); read in the NetFail handler.
    QString LastError() const;
    TPageInfo LastPage() const;
    // Failed pages in a row (0 after a page was read).
    int FailuresInRow() const { return FFailures.load(); }

    // Set before start: the pause between passes from the failures in a row (RetryPauseMs
    // when unset). A test installs one that records the pauses and waits less.
    void SetPassPause(std::function<int(int failures)> pause) { FPassPause = std::move(pause); }

Q_SIGNALS:
    // A page failed; it will be requested again after the pause.
    void NetFail();
    // The crawl is over; the thread ends by itself after it.
    void Done();

protected:
    enum class TPass {
        Read,   // a page was read (or skipped): the next one follows
        Failed, // the page failed (reported by Failed): it is requested again
        Over,   // the crawl is over: Done is signalled and the thread ends
    };
    // One pass on the worker thread. An exception counts as a failed page.
    virtual TPass FetchPage() = 0;

    THttpClient& Http() { return *FIdHttp; }
    // Records the reason, signals NetFail unless stopped, and returns TPass::Failed.
    TPass Failed(const QString& reason);
    void SetLastPage(const TPageInfo& page);

    void run() final;

private:
    // Sleeps for ms, or less when stopped; then waits while paused. False when stopped.
    bool WaitBetweenPages(int ms);

    std::unique_ptr<THttpClient> FIdHttp;
    std::function<int(int)> FPassPause;
    std::atomic<int> FFailures{0};

    mutable std::mutex FLock;
    std::condition_variable FWake;
    QString FLastError;  // guarded by FLock
    TPageInfo FLastPage; // guarded by FLock
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FStop{false};
};
