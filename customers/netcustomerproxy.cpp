#include "customers/netcustomerproxy.h"

#include "core/textcodec.h"
#include "customers/ratepage.h"
#include "web/httpclient.h"
#include "web/wwstate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <exception>

TNetCustomerProxyObj::TNetCustomerProxyObj(const TWebSettings& web, QObject* parent)
    : QThread(parent), FIdHttp(std::make_unique<THttpClient>(web)),
      FMaxRatings(std::max(1, web.maxRatings)), FMaxRatePages(std::max(1, web.maxRatePages)) {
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

QString TNetCustomerProxyObj::LastError() const {
    std::lock_guard<std::mutex> g(FErrorLock);
    return FLastError;
}

QString TNetCustomerProxyObj::UnreadPage() const {
    std::lock_guard<std::mutex> g(FErrorLock);
    return FUnreadPage;
}

void TNetCustomerProxyObj::Fail(const QString& reason) {
    {
        std::lock_guard<std::mutex> g(FErrorLock);
        FLastError = reason;
    }
    if (!FStop.load())
        Q_EMIT RateNetFail();
}

void TNetCustomerProxyObj::SetUnread(const QString& reason) {
    std::lock_guard<std::mutex> g(FErrorLock);
    FUnreadPage = reason;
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
    const int32_t requested = FPageIndex.load();
    const QString url = RatePage::RateListUrl(FUserId, FShopType, requested);
    const THttpResponse response = FIdHttp->Get(url);
    if (FStop.load())
        return true;
    if (!response.ok) {
        Fail(response.error);
        return false;
    }

    try {
        const QString text = TextCodec::FromGbk(response.body);
        int32_t watershed = RateWatershed.load();
        RatePage::TRatePageResult page = RatePage::ParseRatePage(text, watershed, FMaxRatings);
        {
            std::lock_guard<std::mutex> g(FLock);
            FLastPage = {page.hasList, page.currentPageNum, page.maxPage, page.cutAt};
        }
        if (watershed != 0) {
            int32_t unknown = 0;
            RateWatershed.compare_exchange_strong(unknown, watershed);
        }
        if (page.hasList && page.currentPageNum < requested) {
            Fail(QStringLiteral("rating page %1 was asked for, page %2 arrived")
                     .arg(requested)
                     .arg(page.currentPageNum));
            return false;
        }
        if (!page.unreadable.isEmpty())
            SetUnread(QStringLiteral("rating page %1: %2").arg(requested).arg(page.unreadable));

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
        // A list that claims ever more pages ends at the ceiling, as done.
        const bool ceiling = page.hasList && requested >= FMaxRatePages;
        if ((page.stop || ceiling) && !FStop.load()) {
            Q_EMIT RateDone();
            return true;
        }
        return FStop.load();
    } catch (const std::exception& e) {
        if (FStop.load())
            return true;
        SetUnread(
            QStringLiteral("rating page %1: %2").arg(requested).arg(QString::fromUtf8(e.what())));
        Fail(QString::fromUtf8(e.what()));
        Q_EMIT RateDone();
        return true;
    }
}
