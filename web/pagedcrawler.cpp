/*
 * Runs a worker loop in which run() calls the derived FetchPage(), acts on the TPass it returns,
 * then sleeps in WaitBetweenPages() before the next pass. FLock guards the error text and page
 * info, and its condition variable lets Stop() and Continue() wake a sleeping worker. FStop is
 * checked after each fetch and each wait, so a stop takes precedence over whatever the page
 * returned.
 */
#include "web/pagedcrawler.h"

#include "core/supportlog.h"
#include "web/httpclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <exception>

int TPagedCrawler::RetryPauseMs(int failures) {
    int pause = PassIntervalMs;
    // Ending the loop at the cap also keeps the doubling from overflowing after many failures.
    // With 8 failures the pause reaches 6400 and is cut to 5000; with 0 or 1 the loop is skipped
    // and it stays 50.
    for (int i = 1; i < failures && pause < MaxRetryPauseMs; ++i)
        pause *= 2;
    return std::min(pause, MaxRetryPauseMs);
}

TPagedCrawler::TPagedCrawler(const TWebSettings& web, QObject* parent)
    : QThread(parent), FIdHttp(std::make_unique<THttpClient>(web)) {}

TPagedCrawler::~TPagedCrawler() {
    Stop();
    WaitFinished();
}

void TPagedCrawler::Pause() {
    std::lock_guard<std::mutex> lock(FLock);
    FPaused = true;
}

void TPagedCrawler::Continue() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FPaused = false;
    }
    FWake.notify_all();
}

void TPagedCrawler::Stop() {
    {
        // Set under the lock so that a worker between testing its wait condition and going to
        // sleep cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FIdHttp->Abort();
    FWake.notify_all();
}

bool TPagedCrawler::WaitFinished(int timeoutMs) {
    // A thread cannot wait for its own end, so a call from the worker gives up at once.
    if (QThread::currentThread() == this)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // Waits in slices of 10 ms so that queued slot calls are delivered between them.
    while (!wait(QDeadlineTimer(10))) {
        // The worker may be blocked in a signal to a receiver of this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (deadline.hasExpired())
            return isFinished();
    }
    return true;
}

QString TPagedCrawler::LastError() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FLastError;
}

TPagedCrawler::TPageInfo TPagedCrawler::LastPage() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FLastPage;
}

TPagedCrawler::TPass TPagedCrawler::Failed(const QString& reason) {
    {
        // The lock is released before the emit: a handler reading LastError() takes the same lock
        // while the worker is blocked waiting for it.
        std::lock_guard<std::mutex> lock(FLock);
        FLastError = reason;
    }
    SupportLog::Error(QStringLiteral("crawl"), QLatin1String(metaObject()->className()) +
                                                   QStringLiteral(" failed: ") + reason);
    if (!FStop)
        Q_EMIT NetFail();
    return TPass::Failed;
}

void TPagedCrawler::SetLastPage(const TPageInfo& page) {
    std::lock_guard<std::mutex> lock(FLock);
    FLastPage = page;
}

bool TPagedCrawler::WaitBetweenPages(int ms) {
    std::unique_lock<std::mutex> lock(FLock);
    // Continue() also notifies, but this condition tests FStop alone, so resuming does not shorten
    // the pause between passes.
    FWake.wait_for(lock, std::chrono::milliseconds(std::max(0, ms)),
                   [this] { return FStop.load(); });
    FWake.wait(lock, [this] { return FStop.load() || !FPaused.load(); });
    return !FStop;
}

void TPagedCrawler::run() {
    const std::function<int(int)> pause = FPassPause ? FPassPause : &TPagedCrawler::RetryPauseMs;
    const QString name = QLatin1String(metaObject()->className());
    SupportLog::Info(QStringLiteral("crawl"), name + QStringLiteral(" started"));
    struct TEnd {
        const QString& name;
        const TPagedCrawler& crawler;
        ~TEnd() {
            SupportLog::Info(QStringLiteral("crawl"),
                             name + QStringLiteral(" ended after page %1%2")
                                        .arg(crawler.LastPage().current)
                                        .arg(crawler.StopRequested() ? QStringLiteral(" (stopped)")
                                                                     : QString()));
        }
    } end{name, *this};
    // A zero wait still honours the flags, so a crawler paused or stopped before its start
    // requests no page.
    if (!WaitBetweenPages(0))
        return;
    for (;;) {
        TPass pass = TPass::Failed;
        try {
            pass = FetchPage();
        } catch (const std::exception& e) {
            pass = Failed(QString::fromUtf8(e.what()));
        }
        // Tested before the result is used, so an aborted request is not counted as a failure and
        // Done is not emitted after a stop.
        if (FStop)
            return;
        if (pass == TPass::Over) {
            Q_EMIT Done();
            return;
        }
        FFailures = pass == TPass::Failed ? FFailures + 1 : 0;
        if (!WaitBetweenPages(pause(FFailures)))
            return;
    }
}
