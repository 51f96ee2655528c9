#pragma once

#include "tools/sim/simdata.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The pages of the simulated marketplace, as Unicode text; the server sends them as GBK.
namespace Sim {

struct TShopQuery {
    QString q;
    bool title = false, nick = false, tag = false;
    int64_t cat = 0;
    QString loc;
    bool online = false;
    bool mallOnly = false;
    QVector<int> grades; // empty: any
    int offset = 0;      // the "&s=" value
};

constexpr int ShopsPerPage = 40;
constexpr int RatingsPerPage = 20;

// Which shops a query finds, in listing order.
QVector<const TShop*> FindShops(const TMarket& market, const TShopQuery& query);

struct TPageFaults {
    bool noCounter = false; // shop search without "n/m"
    bool noMarker =
        false; // shop search without the table-loop comments, rating list without TB.rateList
    bool badJson = false; // rating list whose script value does not parse
};

QString ShopSearchPage(const TMarket& market, const TShopQuery& query, const TPageFaults& faults);
// nullopt for an unknown seller.
std::optional<QString> RateListPage(const TMarket& market, int64_t userId, int page, int watershed,
                                    const TPageFaults& faults);
std::optional<QString> SellerRatePage(const TMarket& market, int64_t userId);
QString ShopHomePage(const TShop& shop);
QString ItemSearchPage(const TMarket& market, const QString& nick);
// One "s<state>;" piece per account of the list, in order; one piece fewer when short.
QString StatusAnswer(const TMarket& market, const QString& accounts, bool shortByOne);
QString ChatPage(const QString& who);

// The buyer grade picture name ("red_3", "crown_5"), empty for grade 0.
QString RatePicName(int grade);
// A real picture for the shop's logo kind; undecodable bytes for TLogoKind::Broken.
QByteArray LogoBytes(const TShop& shop);
QString LogoContentType(const TShop& shop);

} // namespace Sim
