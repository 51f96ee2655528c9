#include "shops/findshop.h"

#include "core/pagetext.h"
#include "core/textcodec.h"
#include "shops/shopsearch.h"
#include "web/httpclient.h"

#include <limits>

namespace {

QString P(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString TrimControls(const QString& text) {
    qsizetype s = 0, e = text.size();
    while (s < e && text.at(s).unicode() <= 32)
        ++s;
    while (e > s && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(s, e - s);
}

} // namespace

TShopLookupParser::TShopLookupParser(const TEndpoints& ep)
    : FAnyAddress(P(R"~(^(http://)?[\w-]+\.()~") + PatternText::Escaped(ep.MarketplaceDomain) +
                  P("|") + PatternText::Escaped(ep.MallDomain) + P(R"~()(.*$))~")),
      FHomeAddress(P(R"~(^http://[\w-]+\.()~") + PatternText::Escaped(ep.MallDomain) + P("|") +
                   PatternText::Escaped(ep.MarketplaceDomain) + P(R"~()/?$)~")),
      FRateAddress(P(R"~(^(http://)?)~") + PatternText::Escaped(ep.RateHost) +
                   P(R"~(/user\-rate-.+$)~")),
      FListSplit(P(R"~(<ul class=\"list-view hlisting sell\">|</span></p></li>\s</ul>)~")),
      FStoreLink(P("http://") + PatternText::Escaped(ep.StoreHost) +
                 P(R"~(/shop/view_shop\.htm\?user_number_id=(\d+))~")),
      FShopIdHidden(P(R"~(<input.+name="shopIdHidden".+value="([^"]+)")~")),
      FShopInfo(P(R"~(<div id="shop-info">([^>]+>){1,3}\s*<a.+href="([^"]+)">(.+)</a>)~")),
      FArea(P(R"~(所在地区：?\s*(.+)\s*</li>)~")),
      FIsB2C(P(R"~(<input.+name="isB2C".+value="([^"]+)")~")),
      FGoodsAmount(P(R"~(宝贝数量.+>(\d+)</li>)~")), FCredit(P(R"~(<li>卖家信用：?\s*(\d+))~")),
      FMetaShopId(P(R"~(<meta.+shopId=(\d+))~")), FMetaUserId(P(R"~(<meta.+userid=(\d+))~")),
      FTitle(P(R"~(<title>\s*首页-(.+)(-.+-|--)\s*淘宝网\s*</title>)~")) {}

int TShopLookupParser::ClassifyShopKey(const QString& key) const {
    const TRegexSubject subject(TrimControls(key));
    if (!FAnyAddress.Match(subject))
        return ShopKeyKind::Nickname;
    int kind = ShopKeyKind::Other;
    if (FHomeAddress.Match(subject))
        kind = ShopKeyKind::ShopHome;
    if (FRateAddress.Match(subject))
        kind = ShopKeyKind::RatePage;
    return kind;
}

qint64 TShopLookupParser::ParseNickSearchPage(const QString& page) const {
    const QStringList pieces = FListSplit.Split(page);
    if (pieces.size() < 2)
        return 0;
    const QString first = pieces.at(1).section(QStringLiteral("</span></p></li>"), 0, 0);
    const auto m = FStoreLink.Match(first);
    if (!m)
        return 0;
    const qint64 id = PatternText::ToInt64(m->Group(1));
    return id > 0 ? id : 0;
}

int16_t SellerCreditGrade(int64_t points) {
    // The marketplace's published thresholds: the last points of grades 0 to 19.
    static constexpr int64_t kLast[] = {3,      10,     40,      90,      150,     250,     500,
                                        1000,   2000,   5000,    10000,   20000,   50000,   100000,
                                        200000, 500000, 1000000, 2000000, 5000000, 10000000};
    int16_t grade = 0;
    for (const int64_t last : kLast)
        if (points > last)
            ++grade;
    return grade;
}

bool TShopLookupParser::ParseShopRatePage(const QString& page, TShop& shop) const {
    const TRegexSubject subject(page);
    const auto hidden = FShopIdHidden.Match(subject);
    if (!hidden)
        return false;
    shop.shopId = PatternText::ToInt64(hidden->Group(1));
    if (const auto m = FShopInfo.Match(subject)) {
        shop.taobaoID = PageText::Clean(m->Group(3));
        shop.shopUrl = PageText::Clean(m->Group(2));
    }
    if (const auto m = FArea.Match(subject))
        shop.area = PageText::Clean(m->Group(1));
    shop.area.remove(QStringLiteral("&nbsp;"));
    const auto b2c = FIsB2C.Match(subject);
    shop.isB2C = b2c && b2c->Group(1).toLower() == QStringLiteral("true") ? 1 : 0;
    if (const auto m = FGoodsAmount.Match(subject))
        shop.goodsAmount = PatternText::ToInt32(m->Group(1));
    if (const auto m = FCredit.Match(subject)) {
        // All digits but past 64 bits: far above the last threshold.
        const QString digits = m->Group(1);
        const qint64 points = PatternText::ToInt64(digits);
        shop.creditGrade = SellerCreditGrade(
            points == 0 && digits.count(QLatin1Char('0')) != digits.size() ? INT64_MAX : points);
    }
    return true;
}

bool TShopLookupParser::ParseShopHomePage(const QString& page, TShop& shop) const {
    const TRegexSubject subject(page);
    shop.userId = 0;
    shop.shopId = 0;
    if (const auto m = FMetaShopId.Match(subject))
        shop.shopId = PatternText::ToInt64(m->Group(1));
    if (const auto m = FMetaUserId.Match(subject))
        shop.userId = PatternText::ToInt64(m->Group(1));
    if (const auto m = FTitle.Match(subject))
        shop.shopName = PageText::Clean(m->Group(1));
    return shop.shopId > 0 && shop.userId > 0;
}

TFindShopProxyObj::TFindShopProxyObj(const TWebSettings& settings, const TEndpoints& endpoints)
    : FEndpoints(endpoints), FParser(endpoints), FIdHttp(std::make_unique<THttpClient>(settings)) {
    FIdHttp->SetContentType(QStringLiteral("application/x-www-form-urlencoded"));
}

TFindShopProxyObj::~TFindShopProxyObj() = default;

void TFindShopProxyObj::Abort() {
    FIdHttp->Abort();
}

bool TFindShopProxyObj::Fetch(const QString& url, QString& page) {
    ++FRequests;
    const THttpResponse r = FIdHttp->Get(url);
    if (!r.ok) {
        FLastError =
            r.error.isEmpty() ? QStringLiteral("HTTP %1: %2").arg(r.status).arg(url) : r.error;
        return false;
    }
    page = TextCodec::FromGbk(r.body);
    return true;
}

QString TFindShopProxyObj::RatePageUrl() const {
    return QStringLiteral("http://") + FEndpoints.RateHost + QStringLiteral("/user-rate-") +
           QString::number(FShop.userId) + QStringLiteral(".htm");
}

bool TFindShopProxyObj::FindSellerIdByNick(const QString& nick) {
    const QString url = QStringLiteral("http://") + FEndpoints.ItemSearchHost +
                        QStringLiteral("/search_auction.htm?commend=all&sort=coefp&no_lf=1&cat=0"
                                       "&nick=") +
                        TextCodec::FormEncodeGbk(nick);
    QString page;
    if (!Fetch(url, page))
        return false;
    const qint64 id = FParser.ParseNickSearchPage(page);
    if (id <= 0) {
        FLastError = QStringLiteral("no shop of this seller in the item search");
        return false;
    }
    FShop.userId = id;
    return true;
}

bool TFindShopProxyObj::ReadShopRatePage(const QString& url) {
    QString page;
    if (!Fetch(url, page))
        return false;
    if (!FParser.ParseShopRatePage(page, FShop)) {
        FLastError = QStringLiteral("the rating page carries no shop id");
        return false;
    }
    return true;
}

bool TFindShopProxyObj::ReadShopHomePage(const QString& url) {
    if (url.isEmpty()) {
        FLastError = QStringLiteral("no shop address");
        return false;
    }
    QString page;
    if (!Fetch(url, page))
        return false;
    if (!FParser.ParseShopHomePage(page, FShop)) {
        FLastError = QStringLiteral("the shop page carries no shop id or seller id");
        return false;
    }
    return true;
}

bool TFindShopProxyObj::DoFindShop(const QString& key) {
    FLastError.clear();
    FRequests = 0;
    switch (FParser.ClassifyShopKey(key)) {
    case ShopKeyKind::Nickname:
        return FindSellerIdByNick(key) && ReadShopRatePage(RatePageUrl()) &&
               ReadShopHomePage(FShop.shopUrl);
    case ShopKeyKind::ShopHome:
        return ReadShopHomePage(key) && ReadShopRatePage(RatePageUrl());
    case ShopKeyKind::RatePage:
        return ReadShopRatePage(key) && ReadShopHomePage(FShop.shopUrl);
    default:
        FLastError = QStringLiteral("not a shop address");
        return false;
    }
}
