#include "customers/netcustomerproxy.h"

#include "core/textcodec.h"
#include "customers/ratepage.h"
#include "web/httpclient.h"
#include "web/wwstate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <exception>

TNetCustomerProxyObj::TNetCustomerProxyObj(const TWebSettings& web, QObject* parent)
    : QThread(parent), FIdHttp(std::make_unique<THttpClient>(web)) {
    FIdHttp->SetUserAgent(THttpClient::DefaultUserAgent);
}

TNetCustomerProxyObj::~TNetCustomerProxyObj() {
    Stop();
    while (!WaitFinished(1000)) {
    }
}

void TNetCustomerProxyObj::Pause() {
    std::lock_guard<std::mutex> g(FLock);
    FPaused.store(true);
}

void TNetCustomerProxyObj::Continue() {
    {
        std::lock_guard<std::mutex> g(FLock);
        FPaused.store(false);
    }
    FWake.notify_all();
}

void TNetCustomerProxyObj::Stop() {
    {
        std::lock_guard<std::mutex> g(FLock);
        FStop.store(true);
    }
    FIdHttp->Abort();
    FWake.notify_all();
}

bool TNetCustomerProxyObj::WaitFinished(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    const bool deliver = QThread::currentThread() != this;
    while (!wait(QDeadlineTimer(10))) {
        // The worker may be blocked in a signal to a receiver of this thread.
        if (deliver)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (deadline.hasExpired())
            return isFinished();
    }
    return true;
}

void TNetCustomerProxyObj::WaitBetweenPages() {
    std::unique_lock<std::mutex> lk(FLock);
    FWake.wait_for(lk, std::chrono::milliseconds(PassDelayMs), [this] { return FStop.load(); });
    FWake.wait(lk, [this] { return FStop.load() || !FPaused.load(); });
}

TNetCustomerProxyObj::TPageInfo TNetCustomerProxyObj::LastPage() const {
    std::lock_guard<std::mutex> g(FLock);
    return FLastPage;
}

void TNetCustomerProxyObj::run() {
    {
        std::unique_lock<std::mutex> lk(FLock);
        FWake.wait(lk, [this] { return FStop.load() || !FPaused.load(); });
    }
    while (!FStop.load()) {
        if (FetchRatePage())
            break;
        WaitBetweenPages();
    }
}

bool TNetCustomerProxyObj::FetchRatePage() {
    const QString url = RatePage::RateListUrl(FUserId, FShopType, FPageIndex.load());
    const THttpResponse response = FIdHttp->Get(url);
    if (FStop.load())
        return true;
    if (!response.ok) {
        Q_EMIT RateNetFail();
        return false;
    }

    try {
        const QString text = TextCodec::FromGbk(response.body);
        int32_t watershed = RateWatershed.load();
        RatePage::TRatePageResult page = RatePage::ParseRatePage(text, watershed);
        {
            std::lock_guard<std::mutex> g(FLock);
            FLastPage = {page.hasList, page.currentPageNum, page.maxPage};
        }
        if (watershed != 0) {
            int32_t unknown = 0;
            RateWatershed.compare_exchange_strong(unknown, watershed);
        }

        if (page.hasList) {
            if (FStop.load())
                return true;
            Q_EMIT RatePage();
            // Asked also for an empty list, as the service expects one query per page.
            TWWStateList states;
            if (QueryWWState(*FIdHttp, page.nicks, states))
                RatePage::ApplyOnlineStates(page.batch, states);
            if (FStop.load())
                return true;
            Q_EMIT RateTrades(page.batch);
        }
        if (page.read)
            FPageIndex.fetch_add(1);
        if (page.stop && !FStop.load()) {
            Q_EMIT RateDone();
            return true;
        }
        return FStop.load();
    } catch (const std::exception&) {
        if (FStop.load())
            return true;
        Q_EMIT RateNetFail();
        Q_EMIT RateDone();
        return true;
    }
}
