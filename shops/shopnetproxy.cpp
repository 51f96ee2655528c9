#include "shops/shopnetproxy.h"

#include "core/textcodec.h"
#include "web/httpclient.h"
#include "web/wwstate.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <exception>

TShopNetProxyObj::TShopNetProxyObj(const TWebSettings& settings, const TEndpoints& endpoints,
                                   QObject* parent)
    : QThread(parent), FEndpoints(endpoints), FParser(endpoints),
      FIdHttp(std::make_unique<THttpClient>(settings)), FMaxPages(std::max(1, settings.maxPages)) {}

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

QString TShopNetProxyObj::LastError() const {
    std::lock_guard<std::mutex> lock(FErrorLock);
    return FLastError;
}

void TShopNetProxyObj::Fail(const QString& reason) {
    {
        std::lock_guard<std::mutex> lock(FErrorLock);
        FLastError = reason;
    }
    if (!FStop)
        Q_EMIT ShopNetFail();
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
        } catch (const std::exception& e) {
            Fail(QString::fromUtf8(e.what()));
        }
        if (!Sleep(PassIntervalMs))
            break;
    }
}

void TShopNetProxyObj::FetchShopSearchPage() {
    // The marketplace lists no more than FMaxPages pages: a longer list ends as done.
    if (FPageIndex > FPages || FPageIndex > FMaxPages) {
        if (!FStop)
            Q_EMIT ShopDone();
        return;
    }
    const int requested = std::max(1, FPageIndex.load());
    const QString url = ShopQuery::SearchUrl(FEndpoints.ShopSearchHost, NextQuery());
    const THttpResponse r = FIdHttp->Get(url);
    if (FStop)
        return;
    if (!r.ok) {
        Fail(r.error);
        return;
    }
    TShopSearchPage page = FParser.ParseShopSearchPage(TextCodec::FromGbk(r.body), FShopSearch);
    if (!page.counter) {
        Fail(QStringLiteral("page %1 of the shop search carries no page counter").arg(requested));
        return;
    }
    if (page.counter->current < requested) {
        Fail(QStringLiteral("page %1 of the shop search was asked for, page %2 arrived")
                 .arg(requested)
                 .arg(page.counter->current));
        return;
    }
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
