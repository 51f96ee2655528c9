#pragma once

#include "core/swglobal.h"

#include <QString>

// The hosts and domains of the marketplace and the messenger. They are values, not
// literals: a test or a private mirror may point them elsewhere before any request runs.
struct TEndpoints {
    QString RateHost = QStringLiteral("rate.taobao.com");
    QString StoreHost = QStringLiteral("store.taobao.com");
    QString ItemSearchHost = QStringLiteral("s.taobao.com");
    QString ShopSearchHost = QStringLiteral("shopsearch.taobao.com");
    QString MarketplaceDomain = QStringLiteral("taobao.com");
    QString MallDomain = QStringLiteral("tmall.com");
    QString ImStatusHost = QStringLiteral("amos.im.alisoft.com");
    QString ImChatHost = QStringLiteral("amos.im.alisoft.com");
    QString QqChatHost = QStringLiteral("wpa.qq.com");
};

namespace Endpoints {
// A copy of the current values (safe from any thread).
TEndpoints Get();
void Set(const TEndpoints& values);
void Reset();
} // namespace Endpoints

QString RateHost();
QString StoreHost();
QString ItemSearchHost();
QString ShopSearchHost();
QString MarketplaceDomain();
QString MallDomain();
QString ImStatusHost();
QString ImChatHost();
QString QqChatHost();
// A buyer's rating page, "查看买家档案" of the customer lists.
QString BuyerRateUrl(int64_t userId);
// [web] servlet and [web] website of the session, their defaults without one.
QString ServiceBaseUrl();
QString WebSiteUrl();

// The network settings of the session (defaults without one); copied into each client.
TWebSettings CurrentWebSettings();
