#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "web/endpoints.h"
#include "web/pagedcrawler.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// The rating crawler: walks one seller's rating pages, one page per pass (see TPagedCrawler),
// and hands each page's trade records to the receiver. Receivers connect RatePage and
// RateTrades with Qt::BlockingQueuedConnection, as the base's NetFail and Done; the batch
// passed to RateTrades lives on the worker's side and the receiver copies what it keeps.
//
// A page whose number is behind the one asked for counts as failed (a list that never
// advances shows as failures); the crawl is done after maxRatePages pages whatever the pages
// claim, and reads at most maxRatings ratings of one page. LastPage tells what the last page
// said of itself.
class TNetCustomerProxyObj : public TPagedCrawler {
    Q_OBJECT
public:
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

    // Why the crawl ended on a page it could not read as a rating list; empty when it ended
    // on the last page, on the page ceiling or by Stop.
    QString UnreadPage() const;

Q_SIGNALS:
    // A page with a rating list was read; its batch follows.
    void RatePage();
    // One page's records (masked buyers dropped), valid only during the call.
    void RateTrades(const TTradeRecordList& trades);

protected:
    TPass FetchPage() override;

private:
    void SetUnread(const QString& reason);

    int32_t FShopType = 1;
    int64_t FUserId = 0;
    std::atomic<int32_t> FPageIndex{1};
    const int FMaxRatings;
    const int FMaxRatePages;

    mutable std::mutex FUnreadLock;
    QString FUnreadPage;
};
