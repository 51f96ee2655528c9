/*
 * Fetches one page of a shop search per FetchPage call and passes on the shops with their online
 * state. The page counter in each answer steers the crawl: it sets the next page to ask for and
 * the total at which FetchPage reports the end. The settings' page limit, at least 1, caps this.
 * Stop requests are checked between the slow steps, so a stopped search emits no further batch.
 */
#include "shops/shopnetproxy.h"

#include "core/textcodec.h"
#include "web/httpclient.h"
#include "web/wwstate.h"

#include <algorithm>

TShopNetProxyObj::TShopNetProxyObj(const TWebSettings& settings, const TEndpoints& endpoints,
                                   QObject* parent)
    : TPagedCrawler(settings, parent), FEndpoints(endpoints), FParser(endpoints),
      FMaxPages(std::max(1, settings.maxPages)) {}

TShopNetProxyObj::~TShopNetProxyObj() {
    // Before the members the worker reads go.
    Stop();
    WaitFinished();
}

QString TShopNetProxyObj::NextQuery() const {
    return ShopQuery::BuildQuery(FShopSearch, FByKey, FPageIndex.load());
}

TPagedCrawler::TPass TShopNetProxyObj::FetchPage() {
    // The marketplace lists no more than FMaxPages pages: a longer list ends as done.
    if (FPageIndex > FPages || FPageIndex > FMaxPages)
        return TPass::Over;
    const int requested = std::max(1, FPageIndex.load());
    const QString url = ShopQuery::SearchUrl(FEndpoints.ShopSearchHost, NextQuery());
    const THttpResponse r = Http().Get(url);
    if (StopRequested())
        return TPass::Read;
    if (!r.ok)
        return Failed(r.error);
    TShopSearchPage page = FParser.ParseShopSearchPage(TextCodec::FromGbk(r.body), FShopSearch);
    if (!page.counter)
        return Failed(
            QStringLiteral("page %1 of the shop search carries no page counter").arg(requested));
    SetLastPage({page.hasItems, page.counter->current, page.counter->total});
    // Asked for page 7 but given page 3, the pass fails before FPageIndex is changed, so the index
    // still points at 7 and the crawl can't slip back over pages already read.
    if (page.counter->current < requested)
        return Failed(QStringLiteral("page %1 of the shop search was asked for, page %2 arrived")
                          .arg(requested)
                          .arg(page.counter->current));
    FPageIndex = page.counter->current + 1;
    FPages = page.counter->total;
    if (!page.hasItems || StopRequested())
        return TPass::Read;
    Q_EMIT ShopPage(page.counter->total, page.counter->current);

    TWWStateList states;
    // Online states are an extra: when their query fails, the batch still goes out with the states
    // the parser left in it.
    if (QueryWWState(Http(), ShopNicknameList(page.batch), states))
        ApplyShopOnlineStates(page.batch, states);
    if (!StopRequested())
        Q_EMIT ShopFound(page.batch);
    return TPass::Read;
}
