#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "shops/shopsearch.h"
#include "web/endpoints.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class THttpClient;

// The shop search crawler: walks the marketplace's shop search result pages for one set of
// criteria, one page per pass, 50 ms apart, and hands each page's shops over.
//
// Receivers connect the four signals with Qt::BlockingQueuedConnection from the thread
// that owns them (the UI thread): the worker waits until each one has been handled, so the
// batch can be copied there. A receiver stops the crawler on the first ShopDone.
//
// Pause and continue take effect between pages. Stop works at any time, also while paused:
// it aborts the request in flight, and no signal is emitted after it. A failed page is
// requested again without limit; the client's time-outs bound each try. A page without its
// counter, or whose counter is behind the page asked for, counts as failed, so that a page
// that never advances shows as failures instead of a silent loop. The search is done after
// the last page or after maxPages pages, whichever comes first. Workers never touch the
// database or the session: the settings and endpoints are copied in at creation.
class TShopNetProxyObj : public QThread {
    Q_OBJECT
public:
    static constexpr int PassIntervalMs = 50;

    explicit TShopNetProxyObj(const TWebSettings& settings = CurrentWebSettings(),
                              const TEndpoints& endpoints = Endpoints::Get(),
                              QObject* parent = nullptr);
    // Stops the crawler and waits for it (see StopAndWait).
    ~TShopNetProxyObj() override;

    // Set before start.
    void SetByKey(bool byKey) { FByKey = byKey; }
    bool ByKey() const { return FByKey; }
    void SetShopSearch(const TShopSearch& search) { FShopSearch = search; }
    const TShopSearch& ShopSearch() const { return FShopSearch; }

    void SetPaused(bool paused);
    bool Paused() const { return FPaused.load(); }
    // Any thread; returns at once. The thread ends before its next page.
    void Stop();
    bool StopRequested() const { return FStop.load(); }
    // Stop, then wait for the thread to end. On the receivers' thread it keeps delivering
    // their blocking calls meanwhile, so a worker blocked in an emit cannot deadlock it.
    void StopAndWait();

    // Progress, readable from any thread.
    int PageIndex() const { return FPageIndex.load(); }
    int Pages() const { return FPages.load(); }
    // The query of the page that would be requested next.
    QString NextQuery() const;
    // Why the last page failed (empty before any failure); read in the ShopNetFail handler.
    QString LastError() const;

Q_SIGNALS:
    // A result page with a shop list was read (total pages, number of the page read).
    void ShopPage(int total, int current);
    // That page's shops, in page order; copy what you keep.
    void ShopFound(const TShopList& shops);
    // Every page has been read.
    void ShopDone();
    // A page failed; it will be requested again.
    void ShopNetFail();

protected:
    void run() override;

private:
    void FetchShopSearchPage();
    void Fail(const QString& reason);
    bool Sleep(int ms); // false when stopped meanwhile

    const TEndpoints FEndpoints;
    const TShopPageParser FParser;
    std::unique_ptr<THttpClient> FIdHttp;
    bool FByKey = true;
    TShopSearch FShopSearch;
    std::atomic<int> FPageIndex{-1};
    std::atomic<int> FPages{0};
    const int FMaxPages;

    mutable std::mutex FErrorLock;
    QString FLastError;

    std::mutex FLock;
    std::condition_variable FWake;
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FStop{false};
};
