#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "shops/shopsearch.h"
#include "web/endpoints.h"
#include "web/pagedcrawler.h"

#include <atomic>

// The shop search crawler: walks the marketplace's shop search result pages for one set of
// criteria, one page per pass (see TPagedCrawler), and hands each page's shops over.
// Receivers connect ShopPage and ShopFound with Qt::BlockingQueuedConnection, as the base's
// NetFail and Done.
//
// A page without its counter, or whose counter is behind the page asked for, counts as
// failed, so that a page that never advances shows as failures instead of a silent loop. The
// search is done after the last page or after maxPages pages, whichever comes first. The
// settings and endpoints are copied in at creation.
class TShopNetProxyObj : public TPagedCrawler {
    Q_OBJECT
public:
    explicit TShopNetProxyObj(const TWebSettings& settings = CurrentWebSettings(),
                              const TEndpoints& endpoints = Endpoints::Get(),
                              QObject* parent = nullptr);
    ~TShopNetProxyObj() override;

    // Set before start.
    void SetByKey(bool byKey) { FByKey = byKey; }
    bool ByKey() const { return FByKey; }
    void SetShopSearch(const TShopSearch& search) { FShopSearch = search; }
    const TShopSearch& ShopSearch() const { return FShopSearch; }

    // Progress, readable from any thread.
    int PageIndex() const { return FPageIndex.load(); }
    int Pages() const { return FPages.load(); }
    // The query of the page that would be requested next.
    QString NextQuery() const;

Q_SIGNALS:
    // A result page with a shop list was read (total pages, number of the page read).
    void ShopPage(int total, int current);
    // That page's shops, in page order; copy what you keep.
    void ShopFound(const TShopList& shops);

protected:
    TPass FetchPage() override;

private:
    const TEndpoints FEndpoints;
    const TShopPageParser FParser;
    bool FByKey = true;
    TShopSearch FShopSearch;
    std::atomic<int> FPageIndex{-1};
    std::atomic<int> FPages{0};
    const int FMaxPages;
};
