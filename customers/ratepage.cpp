#include "customers/ratepage.h"

#include "core/pagetext.h"
#include "core/swregex.h"
#include "web/endpoints.h"

#include <algorithm>
#include <limits>

std::atomic<int32_t> RateWatershed{0};

namespace {

// Hostile pages may carry any number; narrow fields keep the nearest value they can hold.
template <typename T> T Clamp(int64_t v) {
    return static_cast<T>(
        std::clamp<int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

const TSWRegex& RateListPattern() {
    static const TSWRegex re(QStringLiteral("TB.rateList.*?=(.*)"));
    return re;
}

const TSWRegex& MaskPattern() {
    static const TSWRegex re(QStringLiteral("[^\\*]\\*+[^\\*]"));
    return re;
}

const TSWRegex& RatePicPattern() {
    static const TSWRegex re(QStringLiteral("b_(\\w+_\\d).gif"));
    return re;
}

} // namespace

namespace RatePage {

QString RateListUrl(int64_t userId, int32_t shopType, int32_t pageIndex) {
    return QStringLiteral("http://%1/member_rate.htm?user_id=%2&from=rate&isSeller=1&rater=0"
                          "&content=1&direction=0&identity=%3&&page=%4&current_page=%5")
        .arg(RateHost())
        .arg(userId)
        .arg(shopType)
        .arg(pageIndex)
        .arg(pageIndex);
}

bool IsMaskedNick(const QString& nick) {
    return nick.size() >= 3 && MaskPattern().Match(nick).has_value();
}

int16_t GradeFromRatePic(const QString& url) {
    if (url.isEmpty())
        return 0;
    const auto m = RatePicPattern().Match(url);
    if (!m)
        return 0;
    return static_cast<int16_t>(CreditGradeFromName(m->Group(1)));
}

std::optional<QString> CutRateList(const QString& page) {
    // Every CR LF removed, on the UTF-8 the pattern reads anyway (the pair is ASCII there).
    QByteArray text = page.toUtf8();
    char* out = text.data();
    const char* in = text.constData();
    const char* end = in + text.size();
    for (; in < end; ++in) {
        if (*in == '\r' && in + 1 < end && in[1] == '\n')
            ++in;
        else
            *out++ = *in;
    }
    text.truncate(out - text.constData());
    const auto m = RateListPattern().Match(TRegexSubject::FromUtf8(std::move(text)));
    if (!m)
        return std::nullopt;
    return m->Group(1);
}

TTradeRecord TradeFromJson(const TJsonValue& rating) {
    // The members looked up in one pass (the first of a repeated name, as by path).
    enum { Id, UserId, Nick, Pic, Sum, Title, Link, Vip, Price, Date, Result, Count };
    static constexpr QStringView names[Count] = {u"id",
                                                 u"displayUserNumId",
                                                 u"displayUserNick",
                                                 u"displayRatePic",
                                                 u"dispalyRateSum",
                                                 u"auctionTitle",
                                                 u"auctionLink",
                                                 u"userVipLevel",
                                                 u"auctionPrice",
                                                 u"rateDate",
                                                 u"rateResult"};
    const TJsonValue* f[Count] = {};
    if (rating.isObject()) {
        for (const auto& [key, value] : rating.members()) {
            for (int k = 0; k < Count; ++k) {
                if (!f[k] && key == names[k]) {
                    f[k] = &value;
                    break;
                }
            }
        }
    }
    auto integer = [&f](int k) -> int64_t { return f[k] ? f[k]->toInt() : 0; };
    auto text = [&f](int k) { return f[k] ? f[k]->toText() : QString(); };
    TTradeRecord t;
    t.recordId = integer(Id);
    t.userId = integer(UserId);
    t.taobaoID = PageText::Clean(text(Nick));
    t.creditGrade = GradeFromRatePic(text(Pic));
    t.creditCores = Clamp<int32_t>(integer(Sum));
    t.auctionTitle = PageText::Clean(text(Title));
    t.auctionLink = PageText::Clean(text(Link));
    t.vipGrade = Clamp<int16_t>(integer(Vip));
    t.rateCash = f[Price] ? f[Price]->toReal() : 0;
    t.rateTime = PageText::Clean(text(Date));
    t.rateResult = Clamp<int32_t>(integer(Result));
    return t;
}

TRatePageResult ParseRatePage(const QString& page, int32_t& watershed, int maxRatings) {
    TRatePageResult r;
    const std::optional<QString> script = CutRateList(page);
    if (!script) {
        r.unreadable = QStringLiteral("the page carries no rating list");
        return r;
    }
    const std::optional<TJsonValue> root = LenientJson::Parse(*script);
    if (!root) {
        r.unreadable = QStringLiteral("the rating list is not readable");
        return r;
    }
    if (watershed == 0)
        watershed = Clamp<int32_t>(GetJsonInt(*root, u"rateList.watershed"));
    r.currentPageNum = Clamp<int32_t>(GetJsonInt(*root, u"rateList.currentPageNum"));
    r.maxPage = Clamp<int32_t>(GetJsonInt(*root, u"rateList.maxPage"));

    const TJsonValue* list = GetJsonArray(*root, u"rateList.rateListDetail");
    r.read = true;
    if (!list || !list->isArray()) {
        r.unreadable = QStringLiteral("the rating list holds no ratings array");
        return r;
    }

    r.hasList = true;
    const size_t take =
        std::min(list->items().size(), static_cast<size_t>(std::max(0, maxRatings)));
    if (list->items().size() > take)
        r.cutAt = static_cast<int32_t>(take);
    r.batch.datas.reserve(static_cast<qsizetype>(take));
    for (size_t i = 0; i < take; ++i) {
        const TJsonValue& item = list->items()[i];
        TTradeRecord t = TradeFromJson(item);
        if (IsMaskedNick(t.taobaoID))
            continue;
        r.nicks += t.taobaoID;
        r.nicks += QLatin1Char(';');
        r.batch.datas.append(std::move(t));
    }
    r.batch.count = static_cast<int32_t>(r.batch.datas.size());
    r.stop = r.maxPage > watershed || r.currentPageNum == r.maxPage;
    return r;
}

QString CutText(int32_t cutAt) {
    return QStringLiteral("本页评价超过%1条，只读取前%1条").arg(cutAt);
}

void ApplyOnlineStates(TTradeRecordList& batch, const TWWStateList& states) {
    if (states.state.size() != batch.datas.size())
        return;
    for (qsizetype i = 0; i < batch.datas.size(); ++i)
        batch.datas[i].online = states.state.at(i).state == 1 ? 1 : 0;
}

void StampShop(TTradeRecordList& batch, const TShop& shop) {
    for (TTradeRecord& t : batch.datas) {
        t.shopName = shop.shopName;
        t.shopId = shop.shopId;
        t.industry = shop.industry;
        t.industryCn = shop.industryCn;
        t.shopTaobaoID = shop.taobaoID;
        t.shopUrl = shop.shopUrl;
    }
}

} // namespace RatePage
