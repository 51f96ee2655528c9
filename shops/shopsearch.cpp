#include "shops/shopsearch.h"

#include "core/pagetext.h"
#include "core/textcodec.h"
#include "shops/shoppatterns.h"

#include <algorithm>
#include <limits>

namespace PatternText {

// Puts a backslash before every ASCII character that is not a letter or digit, so that a regular
// expression takes it literally: "a-b.c" becomes "a\-b\.c". Characters from 128 up pass unchanged.
// Twice the length is the worst case, hence the reserve.
QString Escaped(const QString& value) {
    QString out;
    out.reserve(value.size() * 2);
    for (QChar c : value) {
        const bool plain = c.unicode() >= 128 || (c >= u'a' && c <= u'z') ||
                           (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!plain)
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Everything but the dots stays literal: "my-host.com" becomes "my\-host.com", where the dot
// matches any one character.
QString DotsUnescaped(const QString& value) {
    QString out = Escaped(value);
    out.replace(QStringLiteral("\\."), QStringLiteral("."));
    return out;
}

// The whole text must be a number: empty text, "12a" or a value out of range gives 0, not the
// digits read so far.
qint64 ToInt64(const QString& text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok ? v : 0;
}

// As ToInt64, but the range is that of int, so "3000000000" gives 0.
int ToInt32(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace PatternText

namespace ShopQuery {

// Flags count from 0 and grades from 1: flags 0 and 4 give "1,5". Without a flag the result is
// empty, and BuildQuery then leaves the parameter out.
QString BuildRateSumList(const TRank& rank) {
    QStringList grades;
    for (int k = 0; k < TRank::Count; ++k)
        if (rank.flag(k))
            grades << QString::number(k + 1);
    return grades.join(QLatin1Char(','));
}

// The keyword, its three scope flags, the category and the page offset apply in both modes. Area,
// online, mall and grades are used only when byKey is false; in key mode they are ignored even if
// set.
QString BuildQuery(const TShopSearch& search, bool byKey, int pageIndex) {
    QString q = QStringLiteral("cattype=1");
    if (!search.keyWord.isEmpty())
        q += QStringLiteral("&q=") + TextCodec::FormEncodeGbk(search.keyWord);
    if (search.byShop)
        q += QStringLiteral("&title=title");
    if (search.byOwner)
        q += QStringLiteral("&nick=nick");
    if (search.byWare)
        q += QStringLiteral("&tag=tag");
    if (byKey) {
        // 0 and negative ids mean no category, as in ShopRows::MatchIndustry.
        if (search.classId > 0)
            q += QStringLiteral("&cat=") + QString::number(search.classId);
    } else {
        if (!search.area.isEmpty())
            q += QStringLiteral("&loc=") + TextCodec::FormEncodeGbk(search.area);
        if (search.classId > 0)
            q += QStringLiteral("&cat=") + QString::number(search.classId);
        if (search.online)
            q += QStringLiteral("&olu=yes");
        if (search.isMall)
            q += QStringLiteral("&filterShopType1=1");
        const QString rates = BuildRateSumList(search.rank);
        if (!rates.isEmpty())
            q += QStringLiteral("&ratesum=") + rates;
    }
    // The offset counts the shops before the page: page 1 gives 0 and page 3 gives 2 *
    // ShopsPerPage. Page 0 or a negative one sends no offset at all. The product is computed in 64
    // bits so that a large page number does not overflow int.
    if (pageIndex > 0)
        q += QStringLiteral("&s=") + QString::number((qint64(pageIndex) - 1) * ShopsPerPage);
    return q;
}

// The query is appended as it is, so its values must already be encoded, as BuildQuery does.
QString SearchUrl(const QString& shopSearchHost, const QString& query) {
    return QStringLiteral("http://") + shopSearchHost + QStringLiteral("/browse/shop_search.htm?") +
           query;
}

} // namespace ShopQuery

namespace {

QString P(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The pieces between matches, before the first and after the last, as TSWRegex::Split.
QStringList SplitPieces(const TPrefixPattern& pattern, const QString& text) {
    const TRegexSubject subject(text);
    const QByteArray& s = subject.Utf8();
    QStringList pieces;
    qsizetype last = 0;
    for (const auto& [start, end] : pattern.MatchAllBounds(subject)) {
        pieces << QString::fromUtf8(s.constData() + last, start - last);
        last = end;
    }
    pieces << QString::fromUtf8(s.constData() + last, s.size() - last);
    return pieces;
}

// toNumber of group g's text (trimmed of 0..32); read from the bytes when they are at most
// maxDigits ASCII digits, which every number gives the same.
template <typename ToNumber>
auto GroupNumber(const TRegexSubject& subject, const TRegexSpans& m, int g, int maxDigits,
                 ToNumber toNumber) -> decltype(toNumber(QString())) {
    using Number = decltype(toNumber(QString()));
    if (2 * g + 1 >= m.size() || m[2 * g] < 0)
        return toNumber(QString());
    const auto* data = reinterpret_cast<const unsigned char*>(subject.Utf8().constData());
    const unsigned char* b = data + m[2 * g];
    const unsigned char* e = data + m[2 * g + 1];
    while (b < e && *b <= 32)
        ++b;
    while (e > b && e[-1] <= 32)
        --e;
    if (b == e || e - b > maxDigits ||
        !std::all_of(b, e, [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return toNumber(TSWRegex::GroupText(subject, m[2 * g], m[2 * g + 1]));
    Number v = 0;
    for (; b < e; ++b)
        v = v * 10 + (*b - '0');
    return v;
}

// QString::trimmed().isEmpty() of UTF-8, without converting pieces that are plainly not blank.
bool IsBlank(const QByteArray& utf8) {
    // A visible ASCII character settles the answer at once. Bytes from 0x80 up may belong to a
    // Unicode space such as U+3000, so only text that holds them and is otherwise blank is
    // converted. An empty piece counts as blank.
    bool ascii = true;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80)
            ascii = false;
        else if (u != ' ' && (u < '\t' || u > '\r'))
            return false;
    }
    return ascii || QString::fromUtf8(utf8).trimmed().isEmpty();
}

} // namespace

TShopPageParser::TShopPageParser(const TEndpoints& endpoints)
    // Patterns that begin with a literal are tried only where it stands.
    : FPageInfo(P(R"~(<span\s+class="page-info">(\d+)/(\d+)</span>)~"), P("<span")),
      FTableLoop(P(R"~(<!--\s+表格内容循环.+-->)~"), P("<!--")),
      FItemSplit(P(R"~(</tr>\s+<tr>)~"), P("</tr>")),
      // <a.+href="([^"]+)".+title="([^"]+)"><img src="([^"]+)"
      FShopLink(P("<a"), {{P(R"~(href="([^"]+)")~"), P(R"~(href=")~")},
                          {P(R"~(title="([^"]+)"><img src="([^"]+)")~"), P(R"~(title=")~")}}),
      FShopId(P(R"~(http://shop(\d+).)~") + PatternText::DotsUnescaped(endpoints.MarketplaceDomain),
              P("http://shop")),
      FGoodsList(P(R"~(主营宝贝[^>]+>[^>]+>([^>]+)</a>)~"), P("主营宝贝")),
      FGoodsAmount(), // <p.+[^<]+<span>(.*)</span
      // <a.+href="http://RATE/user-rate-(\d+).htm">([^<]+)</a>
      // The host up to its first dot is literal in the pattern, so it joins the prefix.
      FRateLink(P("<a"),
                P(R"~(href="http://)~") + PatternText::DotsUnescaped(endpoints.RateHost) +
                    P(R"~(/user-rate-(\d+).htm">([^<]+)</a>)~"),
                P(R"~(href="http://)~") + endpoints.RateHost.section(QLatin1Char('.'), 0, 0)),
      FDataRank(P(R"~(data-rank="(.*?)")~"), P(R"~(data-rank=")~")),
      FArea(P(R"~(<td>\s+<p>(.+)</p>\s+</td>)~"), P("<td>")),
      // <ins.+商城店铺.+</ins>
      FMall(P("<ins"), {{P("商城店铺"), P("商城店铺")}, {P("</ins>"), P("</ins>")}}) {}

std::optional<TShopPageInfo> TShopPageParser::ParseShopPageInfo(const QString& page) const {
    return ParseShopPageInfo(TRegexSubject(page));
}

std::optional<TShopPageInfo> TShopPageParser::ParseShopPageInfo(const TRegexSubject& page) const {
    const auto m = FPageInfo.Match(page, 0, false);
    if (!m)
        return std::nullopt;
    // "3/100" gives 3 and 100, in page order; a number too large for int becomes 1.
    auto number = [](const QString& text) {
        bool ok = false;
        const int v = text.toInt(&ok, 10);
        // The next page is current + 1: keep that representable.
        return ok && v < std::numeric_limits<int>::max() ? v : 1;
    };
    return TShopPageInfo{number(m->Group(1)), number(m->Group(2))};
}

std::optional<QString> TShopPageParser::ExtractShopList(const QString& page) const {
    QStringList pieces = SplitPieces(FTableLoop, page);
    // Exactly two markers leave three pieces, the middle one being the list. With any other number
    // of markers it is unclear where the list lies, so there is no result.
    if (pieces.size() != 3)
        return std::nullopt;
    return pieces.at(1);
}

QStringList TShopPageParser::SplitShopItems(const QString& shopList) const {
    QStringList items;
    for (const QString& piece : SplitPieces(FItemSplit, shopList)) {
        // Blank pieces are skipped before the limit is tested, so they do not use up places.
        if (piece.trimmed().isEmpty())
            continue;
        items << piece;
        if (items.size() >= MaxItemsPerPage)
            break;
    }
    return items;
}

TShop TShopPageParser::ParseShopItem(const QString& item) const {
    return ParseShopItem(TRegexSubject(item));
}

TShop TShopPageParser::ParseShopItem(const TRegexSubject& subject) const {
    using namespace PatternText;
    TShop shop;
    TRegexSpans m;
    auto text = [&](int g) { return TSWRegex::GroupText(subject, m, g); };
    if (FShopLink.MatchSpans(subject, m)) {
        shop.shopUrl = text(1);
        shop.shopName = text(2);
        shop.logoUrl = text(3);
    }
    if (FShopId.MatchSpans(subject, 0, m))
        shop.shopId = GroupNumber(subject, m, 1, 18, ToInt64);
    if (FGoodsList.MatchSpans(subject, 0, m)) {
        QString goods = text(1);
        goods.replace(QStringLiteral("\r\n"), QStringLiteral("、"));
        goods.remove(QLatin1Char('\t'));
        shop.goodsList = goods;
    }
    if (FGoodsAmount.MatchSpans(subject, m))
        shop.goodsAmount = GroupNumber(subject, m, 1, 9, ToInt32);
    if (FRateLink.MatchSpans(subject, m)) {
        shop.userId = GroupNumber(subject, m, 1, 18, ToInt64);
        shop.taobaoID = text(2);
    }
    qint64 grade = 0;
    if (FDataRank.MatchSpans(subject, 0, m))
        grade = GroupNumber(subject, m, 1, 18, ToInt64);
    // Grades run 1..20; the marketplace's bound is 25. Anything outside 0..25 is no grade.
    shop.creditGrade = static_cast<int16_t>(grade < 0 || grade > 25 ? 0 : grade);
    if (FArea.MatchSpans(subject, 0, m))
        shop.area = text(1);
    shop.isB2C = FMall.MatchSpans(subject, m) ? 1 : 0;
    for (QString* text : {&shop.shopUrl, &shop.shopName, &shop.logoUrl, &shop.goodsList,
                          &shop.taobaoID, &shop.area})
        *text = PageText::Clean(*text);
    return shop;
}

TShopSearchPage TShopPageParser::ParseShopSearchPage(const QString& page,
                                                     const TShopSearch& search) const {
    TShopSearchPage result;
    // The page is converted to UTF-8 once; the list and its items are pieces of it, matched
    // in place as if each were a text of its own.
    const TRegexSubject whole(page);
    result.counter = ParseShopPageInfo(whole);
    if (!result.counter)
        return result;
    const auto loops = FTableLoop.MatchAllBounds(whole);
    if (loops.size() != 2)
        return result;
    const char* base = whole.Utf8().constData();
    const TRegexSubject list = TRegexSubject::FromUtf8(
        QByteArray::fromRawData(base + loops[0].second, loops[1].first - loops[0].second));
    const QByteArray& listBytes = list.Utf8();
    std::vector<TRegexSubject> items;
    qsizetype last = 0;
    auto addItem = [&](qsizetype from, qsizetype to) {
        const QByteArray piece = QByteArray::fromRawData(listBytes.constData() + from, to - from);
        if (!IsBlank(piece) && items.size() < MaxItemsPerPage)
            items.push_back(TRegexSubject::FromUtf8(piece));
    };
    for (const auto& [start, end] : FItemSplit.MatchAllBounds(list)) {
        addItem(last, start);
        last = end;
    }
    addItem(last, listBytes.size());
    if (items.empty())
        return result;
    result.hasItems = true;
    result.batch.shops.reserve(static_cast<qsizetype>(items.size()));
    for (const TRegexSubject& item : items) {
        TShop shop = ParseShopItem(item);
        shop.industry = search.classId;
        shop.industryCn = search.className;
        result.batch.shops.append(std::move(shop));
    }
    result.batch.count = static_cast<int32_t>(result.batch.shops.size());
    return result;
}

// Each nickname is followed by ";", the last one too: "a" and "b" give "a;b;". An empty nickname
// still adds its separator, so the positions stay those of the shops.
QString ShopNicknameList(const TShopList& batch) {
    QString text;
    for (const TShop& shop : batch.shops) {
        text += shop.taobaoID;
        text += QLatin1Char(';');
    }
    return text;
}

void ApplyShopOnlineStates(TShopList& batch, const TWWStateList& states) {
    // A nickname holding ";" would shift every later state: then nobody is marked.
    if (states.state.size() != batch.shops.size())
        return;
    // State i belongs to shop i. Any state other than 1 is stored as 0, replacing what the shop
    // held before.
    for (qsizetype i = 0; i < batch.shops.size(); ++i)
        batch.shops[i].online = states.state.at(i).state == 1 ? 1 : 0;
}
