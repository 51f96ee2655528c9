/*
 * Renders the simulated marketplace's answers: shop search, rating lists, seller and shop pages,
 * item search, online status, chat and logo pictures. The builders keep no state between calls;
 * they read the market or shop they are given and assemble the text, the HTML pages ending with
 * Tail. ShopSearchPage cuts one page out of what FindShops returns. An unknown seller yields no
 * page from the two rating builders, leaving the reply to the caller, while item search has a page
 * for that case. The HTML declares GBK but is returned as QString, so the sender has to encode it.
 */
#include "tools/sim/simpages.h"

#include "web/endpoints.h"

#include <QBuffer>
#include <QImage>

namespace Sim {

namespace {

// Set up during static initialisation, so no page may be built from another file's static
// initialiser.
const QString CRLF = QStringLiteral("\r\n");

// Turns the ampersand, angle brackets and double quote into entities but leaves the apostrophe, so
// escaped text belongs in double-quoted attributes.
QString Esc(const QString& s) {
    return s.toHtmlEscaped();
}

// A string in the script notation: double quotes with the usual escapes.
QString JsStr(const QString& s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        // The backslash needs escaping as well, or a text ending in one would swallow the closing
        // quote. Other characters pass unchanged, so the text must hold no line breaks.
        if (c == u'"' || c == u'\\')
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// A single-quoted script string; only used for texts without quotes or backslashes.
QString JsSingle(const QString& s) {
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Ignores case, so a search for LILY finds lily_shop3.
bool Contains(const QString& text, const QString& part) {
    return text.contains(part, Qt::CaseInsensitive);
}

// Leaves body and html open for Tail to close. The title goes in as it is, so callers escape names
// first.
QString Head(const QString& title) {
    return QStringLiteral("<!DOCTYPE html>") + CRLF + QStringLiteral("<html>") + CRLF +
           QStringLiteral("<head>") + CRLF +
           QStringLiteral(
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />") +
           CRLF + QStringLiteral("<title>") + title + QStringLiteral("</title>") + CRLF +
           QStringLiteral("</head>") + CRLF + QStringLiteral("<body>") + CRLF;
}

QString Tail() {
    return QStringLiteral("</body>") + CRLF + QStringLiteral("</html>") + CRLF;
}

// Yields the cells of one row without the row's own tags, which ShopSearchPage writes.
QString ShopItem(const TShop& s) {
    QString t;
    t += QStringLiteral("<td class=\"logo\">") + CRLF;
    t += QStringLiteral(
             "<a class=\"shop-logo\" href=\"%1\" target=\"_blank\" title=\"%2\"><img src=\"%3\" "
             "width=\"80\" height=\"80\" /></a>")
             .arg(s.HomeUrl(), Esc(s.name), s.LogoUrl()) +
         CRLF;
    t += QStringLiteral("</td>") + CRLF;
    t += QStringLiteral("<td class=\"info\">") + CRLF;
    t += QStringLiteral(
             "<p class=\"main-goods\">主营宝贝：<span class=\"label\"><a href=\"%1/search.htm\" "
             "target=\"_blank\">")
             .arg(s.HomeUrl());
    // The marketplace lists the main goods one per line, indented with tabs.
    for (qsizetype i = 0; i < s.goods.size(); ++i) {
        if (i > 0)
            t += CRLF + QLatin1Char('\t');
        t += Esc(s.goods.at(i));
    }
    t += QStringLiteral("</a></span></p>") + CRLF;
    t += QStringLiteral("<p class=\"goods-count\">宝贝数：<span>%1</span>件</p>")
             .arg(s.goodsAmount) +
         CRLF;
    // The number in the link is the seller's userId, not the shopId; RateListPage and
    // SellerRatePage look shops up by it.
    t += QStringLiteral("<p class=\"seller\">掌柜：<a class=\"seller-nick\" "
                        "href=\"http://%1/user-rate-%2.htm\">%3</a></p>")
             .arg(::RateHost())
             .arg(s.userId)
             .arg(Esc(s.nick)) +
         CRLF;
    t += QStringLiteral("<span class=\"rank\" data-rank=\"%1\"></span>").arg(s.grade) + CRLF;
    if (s.mall)
        t +=
            QStringLiteral("<ins class=\"mall-mark\" title=\"天猫商城店铺\">商城店铺</ins>") + CRLF;
    t += QStringLiteral("</td>") + CRLF;
    t += QStringLiteral("<td>") + CRLF + QStringLiteral("  <p>") + Esc(s.Area()) +
         QStringLiteral("</p>") + CRLF + QStringLiteral("</td>") + CRLF;
    return t;
}

} // namespace

// Keeps the market's order, so successive pages of one search neither overlap nor skip. A shop has
// to pass each filter that is set; an empty or zero field filters nothing. The pointers lead into
// market and must not outlive it.
QVector<const TShop*> FindShops(const TMarket& market, const TShopQuery& query) {
    QVector<const TShop*> out;
    // No scope flag set means searching all three; with flags set, a hit in one of the chosen
    // scopes is enough.
    const bool anyScope = !query.title && !query.nick && !query.tag;
    for (const TShop& s : market.Shops()) {
        if (!query.q.isEmpty()) {
            bool hit = false;
            if (anyScope || query.title)
                hit = hit || Contains(s.name, query.q);
            if (anyScope || query.nick)
                hit = hit || Contains(s.nick, query.q);
            if (anyScope || query.tag)
                hit = hit || Contains(s.goods.join(QLatin1Char(' ')), query.q) ||
                      Contains(s.categoryName, query.q);
            if (!hit)
                continue;
        }
        if (query.cat > 0 && s.category != query.cat)
            continue;
        if (!query.loc.isEmpty() && !Contains(s.Area(), query.loc))
            continue;
        // The same test as in StatusAnswer, so a shop found as online is reported online there
        // too.
        if (query.online && !market.Online(s.nick))
            continue;
        if (query.mallOnly && !s.mall)
            continue;
        if (!query.grades.isEmpty() && !query.grades.contains(s.grade))
            continue;
        out.append(&s);
    }
    return out;
}

QString ShopSearchPage(const TMarket& market, const TShopQuery& query, const TPageFaults& faults) {
    const QVector<const TShop*> found = FindShops(market, query);
    // Rounds up, with one page as the least: at 20 shops a page, 41 found would give (41 + 19) /
    // 20 = 3 pages, and a search without hits still has one.
    const int total =
        std::max<int>(1, static_cast<int>((found.size() + ShopsPerPage - 1) / ShopsPerPage));
    const int offset = std::max(0, query.offset);
    // offset counts shops, not pages. One past the end is not pulled back: the table stays empty
    // and the counter shows a page above the total.
    const int current = offset / ShopsPerPage + 1;

    QString t = Head(QStringLiteral("店铺搜索 - 淘宝网"));
    t += QStringLiteral("<div id=\"shop-search\">") + CRLF;
    t += QStringLiteral("<div class=\"result-count\">共找到 <em>%1</em> 家店铺</div>")
             .arg(found.size()) +
         CRLF;
    if (!faults.noCounter)
        t += QStringLiteral("<div class=\"pager\"><span class=\"page-info\">%1/%2</span></div>")
                 .arg(current)
                 .arg(total) +
             CRLF;
    t += QStringLiteral("<table class=\"shop-list\">") + CRLF;
    if (!faults.noMarker)
        t += QStringLiteral("<!-- 表格内容循环 开始 -->") + CRLF;
    bool first = true;
    for (qsizetype i = offset; i < found.size() && i < offset + ShopsPerPage; ++i) {
        // Closes the row before this one; the last row is closed after the loop, and a page
        // without rows gets no stray end tag.
        if (!first)
            t += QStringLiteral("</tr>") + CRLF;
        t += QStringLiteral("<tr>") + CRLF;
        t += ShopItem(*found.at(i));
        first = false;
    }
    if (!first)
        t += QStringLiteral("</tr>") + CRLF;
    if (!faults.noMarker)
        t += QStringLiteral("<!-- 表格内容循环 结束 -->") + CRLF;
    t += QStringLiteral("</table>") + CRLF + QStringLiteral("</div>") + CRLF;
    return t + Tail();
}

// Four kinds of five steps each: grade 7 gives kind 6 / 5 = 1 and step 6 % 5 + 1 = 2, thus blue_2,
// and grade 20 gives crown_5. Buyers can have grade 0, which gets an empty string, and the rating
// list then writes an empty picture.
QString RatePicName(int grade) {
    static const char* kinds[] = {"red", "blue", "cap", "crown"};
    if (grade < 1 || grade > 20)
        return {};
    return QStringLiteral("%1_%2")
        .arg(QLatin1String(kinds[(grade - 1) / 5]))
        .arg((grade - 1) % 5 + 1);
}

// The ratings travel as a script assignment inside the HTML. A page past the last keeps its number
// and carries an empty list, as does page 1 of a seller without ratings.
std::optional<QString> RateListPage(const TMarket& market, int64_t userId, int page, int watershed,
                                    const TPageFaults& faults) {
    const TShop* shop = market.ShopByUser(userId);
    if (!shop)
        return std::nullopt;
    const int count = static_cast<int>(shop->ratings.size());
    const int maxPage = std::max(1, (count + RatingsPerPage - 1) / RatingsPerPage);
    // Without the lower bound, page 0 would make from negative and the loop would read before the
    // start of the ratings.
    const int current = std::max(1, page);

    QString json;
    // Script object notation, not strict JSON: some keys are bare and some strings single-quoted,
    // so a strict JSON parser refuses it.
    json += QStringLiteral(
                "{rateList:{'watershed':%1,currentPageNum:%2,\"maxPage\":%3,rateListDetail:[")
                .arg(watershed)
                .arg(current)
                .arg(maxPage);
    const int from = (current - 1) * RatingsPerPage;
    for (int i = from; i < count && i < from + RatingsPerPage; ++i) {
        const TRating& r = shop->ratings.at(i);
        const TBuyer& b = market.Buyers().at(r.buyer);
        // Compared with from, not 0: on page 2 the first entry has a higher index and still must
        // not follow a comma.
        if (i > from)
            json += QLatin1Char(',');
        const QString pic = RatePicName(b.grade);
        // Nicks go through JsStr because they can hold an apostrophe, as in tom's12, which would
        // end a single-quoted string. Titles are built from fixed words without quotes, so
        // JsSingle is enough. Prices keep two decimals: 12.5 is written 12.50.
        json += QStringLiteral("{id:%1,\"displayUserNumId\":%2,\"displayUserNick\":%3,"
                               "displayRatePic:%4,\"dispalyRateSum\":%5,auctionTitle:%6,"
                               "\"auctionLink\":%7,userVipLevel:%8,\"auctionPrice\":\"%9\",")
                    .arg(r.id)
                    .arg(b.userId)
                    .arg(JsStr(b.nick))
                    .arg(pic.isEmpty()
                             ? QStringLiteral("\"\"")
                             : JsSingle(QStringLiteral("http://pics.taobaocdn.com/newrank/b_%1.gif")
                                            .arg(pic)))
                    .arg(b.grade * 37 + 4)
                    .arg(JsSingle(r.title))
                    .arg(JsStr(r.link))
                    .arg(b.vip)
                    .arg(QString::number(r.price, 'f', 2));
        json += QStringLiteral("rateDate:%1,\"rateResult\":%2}").arg(JsStr(r.date)).arg(r.result);
    }
    json += QStringLiteral("]}}");
    // A brace followed by a comma does not parse, and a cut inside a string leaves that string
    // open. The assignment around the value stays whole, so a reader finds it and fails only on
    // its content.
    if (faults.badJson)
        json = json.left(json.size() / 2) + QStringLiteral("},{,");

    QString t = Head(QStringLiteral("%1 - 信用评价 - 淘宝网").arg(Esc(shop->nick)));
    t += QStringLiteral("<div id=\"rate-list\"></div>") + CRLF;
    t += QStringLiteral("<script type=\"text/javascript\">") + CRLF;
    // Without the marker the same value goes to another variable, so a search for TB.rateList
    // finds nothing although the data is there.
    t += (faults.noMarker ? QStringLiteral("var rateData = ") : QStringLiteral("TB.rateList = ")) +
         json + QLatin1Char(';') + CRLF;
    t += QStringLiteral("</script>") + CRLF;
    return t + Tail();
}

// Leads from a seller's userId to the shopId, which stands in the hidden field; isB2C carries the
// mall flag as the word true or false.
std::optional<QString> SellerRatePage(const TMarket& market, int64_t userId) {
    const TShop* s = market.ShopByUser(userId);
    if (!s)
        return std::nullopt;
    QString t = Head(QStringLiteral("%1 - 信用评价 - 淘宝网").arg(Esc(s->nick)));
    t += QStringLiteral("<form id=\"J_RateForm\">") + CRLF;
    t += QStringLiteral(
             "<input type=\"hidden\" name=\"shopIdHidden\" id=\"shopIdHidden\" value=\"%1\" />")
             .arg(s->shopId) +
         CRLF;
    t += QStringLiteral("<input type=\"hidden\" name=\"isB2C\" id=\"isB2C\" value=\"%1\" />")
             .arg(s->mall ? QStringLiteral("true") : QStringLiteral("false")) +
         CRLF;
    t += QStringLiteral("</form>") + CRLF;
    t += QStringLiteral("<div id=\"shop-info\">") + CRLF;
    t += QStringLiteral("  <div class=\"title\">") + CRLF;
    t += QStringLiteral("    <a target=\"_blank\" href=\"%1\">%2</a>")
             .arg(s->HomeUrl(), Esc(s->nick)) +
         CRLF;
    t += QStringLiteral("  </div>") + CRLF;
    t += QStringLiteral("  <ul class=\"info\">") + CRLF;
    // Province and city are escaped one by one, because escaping the joined text would turn the
    // space entity between them into visible characters.
    t += QStringLiteral("    <li>所在地区：%1&nbsp;%2</li>").arg(Esc(s->province), Esc(s->city)) +
         CRLF;
    t += QStringLiteral("    <li><span>宝贝数量：</span>%1</li>").arg(s->goodsAmount) + CRLF;
    t += QStringLiteral("    <li>卖家信用：%1</li>").arg(s->creditPoints) + CRLF;
    t += QStringLiteral("  </ul>") + CRLF + QStringLiteral("</div>") + CRLF;
    return t + Tail();
}

// Written out instead of calling Head, which has no place for a second meta tag before the title.
// That tag carries both the shopId and the seller's userId; pageId is the shopId plus 9, so the
// two are not interchangeable.
QString ShopHomePage(const TShop& s) {
    QString t = QStringLiteral("<!DOCTYPE html>") + CRLF + QStringLiteral("<html>") + CRLF +
                QStringLiteral("<head>") + CRLF;
    t += QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />") +
         CRLF;
    t += QStringLiteral(
             "<meta name=\"microscope-data\" content=\"pageId=%1;prototypeId=2;siteCategory=1;"
             "shopId=%2;userid=%3;\" />")
             .arg(s.shopId + 9)
             .arg(s.shopId)
             .arg(s.userId) +
         CRLF;
    // The mall writes its title without the middle part.
    t += (s.mall ? QStringLiteral("<title>首页-%1--淘宝网</title>").arg(Esc(s.name))
                 : QStringLiteral("<title>首页-%1-%2-淘宝网</title>")
                       .arg(Esc(s.name), Esc(s.categoryName))) +
         CRLF;
    t += QStringLiteral("</head>") + CRLF + QStringLiteral("<body>") + CRLF;
    t += QStringLiteral("<div class=\"shop-name\">%1</div>").arg(Esc(s.name)) + CRLF;
    return t + Tail();
}

// Needs the seller's exact nick, case included. The links of a hit carry the userId, which takes a
// reader from a nick to the rating pages.
QString ItemSearchPage(const TMarket& market, const QString& nick) {
    QString t = Head(QStringLiteral("淘宝搜索"));
    const TShop* s = market.ShopByNick(nick);
    if (!s || s->goods.isEmpty()) {
        t += QStringLiteral("<div class=\"no-result\">没有找到相关的宝贝</div>") + CRLF;
        return t + Tail();
    }
    t += QStringLiteral("<div id=\"list-content\">") + CRLF;
    t += QStringLiteral("<ul class=\"list-view hlisting sell\">") + CRLF;
    for (qsizetype i = 0; i < s->goods.size(); ++i) {
        // A bare line feed stands between items, unlike the CRLF after other parts of the page;
        // the last item gets its own after the loop.
        if (i > 0)
            t += QLatin1Char('\n');
        // Item ids give each shop a block of 100, far more than its goods: the second one of shop
        // 100002 is 100002 * 100 + 1 = 10000201.
        t += QStringLiteral(
                 "<li class=\"list-item\"><h3 class=\"summary\"><a href=\"http://item.taobao.com/"
                 "item.htm?id=%1\">%2</a></h3><p class=\"seller\"><a href=\"http://%3/shop/"
                 "view_shop.htm?user_number_id=%4\">%5</a><span class=\"loc\">%6</span></p></li>")
                 .arg(s->shopId * 100 + i)
                 .arg(Esc(s->goods.at(i)), StoreHost())
                 .arg(s->userId)
                 .arg(Esc(s->nick), Esc(s->Area()));
    }
    t += QLatin1Char('\n') + QStringLiteral("</ul>") + CRLF + QStringLiteral("</div>") + CRLF;
    return t + Tail();
}

// Answers by position, one piece per account in the order asked: a;b; splits into a, b and an
// empty rest, which is dropped, and gives for example s1;s0;. A blank name in the middle keeps its
// piece, or the answers after it would shift.
QString StatusAnswer(const TMarket& market, const QString& accounts, bool shortByOne) {
    QStringList names = accounts.split(QLatin1Char(';'));
    if (!names.isEmpty() && names.constLast().trimmed().isEmpty())
        names.removeLast();
    // Taken from the end, so the pieces that remain still match their accounts.
    if (shortByOne && !names.isEmpty())
        names.removeLast();
    QString out;
    for (const QString& n : names)
        out += market.Online(n) ? QStringLiteral("s1;") : QStringLiteral("s0;");
    return out;
}

// The name is escaped but not looked up, so one that is no account gets a page too.
QString ChatPage(const QString& who) {
    return Head(QStringLiteral("阿里旺旺")) +
           QStringLiteral("<p>正在与 %1 建立会话</p>").arg(Esc(who)) + CRLF + Tail();
}

QByteArray LogoBytes(const TShop& shop) {
    switch (shop.logo) {
    case TLogoKind::Gif: {
        // Written out as bytes because Qt's own image support reads GIF but does not write it. As
        // an array and not a string literal, its sizeof counts no closing zero.
        static const unsigned char gif[] = {
            'G',  'I', 'F', '8', '9', 'a',  1, 0, 1, 0,   0x80, 0, 0,   0xff, 0x66,
            0x00, 0,   0,   0,   '!', 0xf9, 4, 0, 0, 0,   0,    0, ',', 0,    0,
            0,    0,   1,   0,   1,   0,    0, 2, 2, 'D', 1,    0, ';'};
        return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
    }
    case TLogoKind::Jpeg:
    case TLogoKind::Png: {
        QImage img(16, 16, QImage::Format_RGB32);
        // The colour is the low 24 bits of the shopId times an odd factor, so a shop keeps its
        // colour from request to request and ids below 2^24 get different ones, before any JPEG
        // rounding.
        img.fill(QColor::fromRgb(
            static_cast<QRgb>(0xff000000u | ((shop.shopId * 2654435761u) & 0xffffffu))));
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, shop.logo == TLogoKind::Png ? "PNG" : "JPG");
        return bytes;
    }
    case TLogoKind::Broken:
        break;
    }
    // Starts like a JPEG and goes on as plain text, so a check of the first bytes may accept it
    // but decoding fails. The length is 4 + 20 = 24 bytes.
    return QByteArray("\xff\xd8\xff\xe0not a picture at all", 24);
}

QString LogoContentType(const TShop& shop) {
    switch (shop.logo) {
    case TLogoKind::Gif:
        return QStringLiteral("image/gif");
    case TLogoKind::Png:
        return QStringLiteral("image/png");
    // Broken is announced as JPEG too, in line with the jpg ending that LogoUrl gives it.
    default:
        return QStringLiteral("image/jpeg");
    }
}

} // namespace Sim
