#include "shops/shopnetproxy.h"

#include "core/textcodec.h"
#include "web/httpclient.h"
#include "web/wwstate.h"

#include <QCoreApplication>
#include <chrono>
#include <exception>

TShopNetProxyObj::TShopNetProxyObj(const TWebSettings& settings, const TEndpoints& endpoints,
                                   QObject* parent)
    : QThread(parent), FEndpoints(endpoints), FParser(endpoints),
      FIdHttp(std::make_unique<THttpClient>(settings)) {}

TShopNetProxyObj::~TShopNetProxyObj() {
    StopAndWait();
}

void TShopNetProxyObj::SetPaused(bool paused) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FPaused = paused;
    }
    FWake.notify_all();
}

void TShopNetProxyObj::Stop() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FIdHttp->Abort();
    FWake.notify_all();
}

void TShopNetProxyObj::StopAndWait() {
    Stop();
    if (QThread::currentThread() == this)
        return;
    while (!wait(10))
        QCoreApplication::sendPostedEvents();
}

QString TShopNetProxyObj::NextQuery() const {
    return ShopQuery::BuildQuery(FShopSearch, FByKey, FPageIndex.load());
}

bool TShopNetProxyObj::Sleep(int ms) {
    std::unique_lock<std::mutex> lock(FLock);
    return !FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FStop.load(); });
}

void TShopNetProxyObj::run() {
    while (!FStop) {
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait(lock, [this] { return !FPaused.load() || FStop.load(); });
        }
        if (FStop)
            break;
        try {
            FetchShopSearchPage();
        } catch (const std::exception&) {
            if (!FStop)
                Q_EMIT ShopNetFail();
        }
        if (!Sleep(PassIntervalMs))
            break;
    }
}

void TShopNetProxyObj::FetchShopSearchPage() {
    if (FPageIndex > FPages) {
        if (!FStop)
            Q_EMIT ShopDone();
        return;
    }
    const QString url = ShopQuery::SearchUrl(FEndpoints.ShopSearchHost, NextQuery());
    const THttpResponse r = FIdHttp->Get(url);
    if (FStop)
        return;
    if (!r.ok) {
        Q_EMIT ShopNetFail();
        return;
    }
    TShopSearchPage page = FParser.ParseShopSearchPage(TextCodec::FromGbk(r.body), FShopSearch);
    // No counter: the same page is requested again, silently.
    if (!page.counter)
        return;
    FPageIndex = page.counter->current + 1;
    FPages = page.counter->total;
    if (!page.hasItems)
        return;
    Q_EMIT ShopPage(page.counter->total, page.counter->current);

    TWWStateList states;
    if (QueryWWState(*FIdHttp, ShopNicknameList(page.batch), states))
        ApplyShopOnlineStates(page.batch, states);
    if (!FStop)
        Q_EMIT ShopFound(page.batch);
}
