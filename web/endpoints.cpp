/*
 * Keeps one process-wide set of hosts behind a mutex and builds addresses from it. Get and Set
 * copy the whole set under the lock, and the host accessors go through Get, so a change shows at
 * their next call. The session functions at the end read SWGlobal instead and fall back to
 * defaults when it is null.
 */
#include "web/endpoints.h"

#include <mutex>

namespace {

// Created on first use, so it is ready even for calls made during static initialisation.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

TEndpoints& Values() {
    static TEndpoints v;
    return v;
}

} // namespace

namespace Endpoints {

TEndpoints Get() {
    std::lock_guard<std::mutex> g(Lock());
    return Values();
}

void Set(const TEndpoints& values) {
    std::lock_guard<std::mutex> g(Lock());
    Values() = values;
}

void Reset() {
    Set(TEndpoints{});
}

} // namespace Endpoints

QString RateHost() {
    return Endpoints::Get().RateHost;
}
QString StoreHost() {
    return Endpoints::Get().StoreHost;
}
QString ItemSearchHost() {
    return Endpoints::Get().ItemSearchHost;
}
QString ShopSearchHost() {
    return Endpoints::Get().ShopSearchHost;
}
QString MarketplaceDomain() {
    return Endpoints::Get().MarketplaceDomain;
}
QString MallDomain() {
    return Endpoints::Get().MallDomain;
}
QString ImStatusHost() {
    return Endpoints::Get().ImStatusHost;
}
QString ImChatHost() {
    return Endpoints::Get().ImChatHost;
}
QString QqChatHost() {
    return Endpoints::Get().QqChatHost;
}

QString BuyerRateUrl(int64_t userId) {
    return QStringLiteral("http://%1/rate.htm?userId=%2").arg(RateHost()).arg(userId);
}

QString ServiceBaseUrl() {
    return SWGlobal ? SWGlobal->Servlet() : Defaults::Servlet;
}

QString WebSiteUrl() {
    return SWGlobal ? SWGlobal->WebSite() : Defaults::WebSite;
}

TWebSettings CurrentWebSettings() {
    return SWGlobal ? SWGlobal->Web() : TWebSettings{};
}
