/*
 * Fetches one rating page per pass, parses it, adds the buyers' online states and emits the
 * records. FPageIndex moves on after a page that was read, so a failed pass leaves the same number
 * for the next one. Stop is checked again after the network calls and before the signals, so that
 * a stopped crawl hands out nothing more.
 */
#include "customers/netcustomerproxy.h"

#include "core/textcodec.h"
#include "customers/ratepage.h"
#include "web/httpclient.h"
#include "web/wwstate.h"

#include <algorithm>
#include <exception>

// Limits of zero or less become 1, so at least one page and one rating are allowed.
TNetCustomerProxyObj::TNetCustomerProxyObj(const TWebSettings& web, QObject* parent)
    : TPagedCrawler(web, parent), FMaxRatings(std::max(1, web.maxRatings)),
      FMaxRatePages(std::max(1, web.maxRatePages)) {
    Http().SetUserAgent(THttpClient::DefaultUserAgent);
}

TNetCustomerProxyObj::~TNetCustomerProxyObj() {
    // Before the members the worker reads go.
    Stop();
    WaitFinished();
}

QString TNetCustomerProxyObj::UnreadPage() const {
    // FetchPage writes this text on the worker while another thread may ask for it.
    std::lock_guard<std::mutex> g(FUnreadLock);
    return FUnreadPage;
}

void TNetCustomerProxyObj::SetUnread(const QString& reason) {
    std::lock_guard<std::mutex> g(FUnreadLock);
    FUnreadPage = reason;
}

TPagedCrawler::TPass TNetCustomerProxyObj::FetchPage() {
    const int32_t requested = FPageIndex.load();
    const QString url = RatePage::RateListUrl(FUserId, FShopType, requested);
    const THttpResponse response = Http().Get(url);
    if (StopRequested())
        return TPass::Read;
    if (!response.ok)
        return Failed(response.error);

    try {
        const QString text = TextCodec::FromGbk(response.body);
        int32_t watershed = RateWatershed.load();
        RatePage::TRatePageResult page = RatePage::ParseRatePage(text, watershed, FMaxRatings);
        SetLastPage({page.hasList, page.currentPageNum, page.maxPage, page.cutAt});
        if (watershed != 0) {
            int32_t unknown = 0;
            // Stored only while RateWatershed is still 0, so a value set in the meantime stays.
            RateWatershed.compare_exchange_strong(unknown, watershed);
        }
        // Page 5 asked for and page 4 received fails before the signals, so old records are not
        // handed out again.
        if (page.hasList && page.currentPageNum < requested)
            return Failed(QStringLiteral("rating page %1 was asked for, page %2 arrived")
                              .arg(requested)
                              .arg(page.currentPageNum));
        if (!page.unreadable.isEmpty())
            SetUnread(QStringLiteral("rating page %1: %2").arg(requested).arg(page.unreadable));

        if (page.hasList) {
            if (StopRequested())
                return TPass::Read;
            Q_EMIT RatePage();
            // Asked also for an empty list, as the service expects one query per page.
            TWWStateList states;
            if (QueryWWState(Http(), page.nicks, states))
                RatePage::ApplyOnlineStates(page.batch, states);
            if (StopRequested())
                return TPass::Read;
            Q_EMIT RateTrades(page.batch);
        }
        if (page.read)
            FPageIndex.fetch_add(1);
        // A list that claims ever more pages ends at the ceiling, as done.
        const bool ceiling = page.hasList && requested >= FMaxRatePages;
        // Decided after the batch went out: with a ceiling of 3, page 3 is still delivered.
        return page.stop || ceiling ? TPass::Over : TPass::Read;
    } catch (const std::exception& e) {
        if (StopRequested())
            return TPass::Read;
        SetUnread(
            QStringLiteral("rating page %1: %2").arg(requested).arg(QString::fromUtf8(e.what())));
        // The failure is reported, but its result is dropped: a page that throws ends the crawl
        // instead of being fetched again.
        Failed(QString::fromUtf8(e.what()));
        return TPass::Over;
    }
}
