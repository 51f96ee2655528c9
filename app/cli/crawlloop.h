#pragma once

#include "app/cli/clicontext.h"
#include "app/cli/stopsignals.h"
#include "web/pagedcrawler.h"

#include <QEventLoop>
#include <QThread>

// Runs a crawler thread on this thread's event loop until it signals that it is done, until
// the retry counter gives up on its network failures, or until a stop signal arrives. The
// crawler's data signals are connected by the caller (blocking) before this is called and
// tell the counter of every page that arrived. True when the crawl reached its end and its
// last page did not fail.
inline bool RunCrawl(TPagedCrawler& crawler, TRetryCounter& retries, TStopSignals& stop) {
    if (stop.Caught())
        return false;
    QEventLoop loop;
    bool done = false;
    QObject::connect(
        &crawler, &TPagedCrawler::NetFail, &loop,
        [&] {
            if (retries.Failed()) {
                crawler.Stop();
                loop.quit();
            }
        },
        Qt::BlockingQueuedConnection);
    QObject::connect(
        &crawler, &TPagedCrawler::Done, &loop,
        [&] {
            done = true;
            crawler.Stop();
            loop.quit();
        },
        Qt::BlockingQueuedConnection);
    QObject::connect(&stop, &TStopSignals::StopRequested, &loop, [&] {
        crawler.Stop();
        loop.quit();
    });
    QObject::connect(&crawler, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    crawler.start();
    loop.exec();
    crawler.Stop();
    return done && !retries.LastFailed();
}
