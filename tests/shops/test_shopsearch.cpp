/*
 * Checks how a shop search becomes a query string and how a result page becomes shop records. Item
 * and Page build small pages; ParseShopItem reads one item, while ParseShopSearchPage needs the
 * page counter first and then collects the rows of the table into a batch. From a batch comes the
 * nickname list, and the online states that answer it are applied by position. A parser built with
 * other endpoints looks for their hosts instead.
 */
#include "shops/shopsearch.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// One result item the way the marketplace writes it: logo link, main goods over two lines,
// goods count, the seller's rating link, the grade, the mall mark and the area cell.
QString Item(int shopNo, const char* nick, int rank, bool mall) {
    // The numbers are derived from `shopNo` so that mixed-up fields show: 12345 gives goods count
    // 24690 and seller number 13345.
    QString t;
    t +=
        U("<td class=\"logo\">\r\n<a class=\"shop-logo\" href=\"http://shop%1.taobao.com\" "
          "target=\"_blank\" title=\"店铺%1\"><img src=\"http://img.example.com/%1.jpg\" /></a>\r\n"
          "</td>\r\n")
            .arg(shopNo);
    t += U("<td class=\"info\">\r\n<p class=\"main-goods\">主营宝贝：<span class=\"l\"><a "
           "href=\"#\">手机\r\n\t耳机</a></span></p>\r\n");
    t += U("<p class=\"goods-count\">宝贝数：<span>%1</span>件</p>\r\n").arg(shopNo * 2);
    // The nickname is filled in last, so a "%1" or "%2" inside it would stay as it is.
    t += U("<p class=\"seller\"><a class=\"nick\" "
           "href=\"http://rate.taobao.com/user-rate-%1.htm\">%2</a>"
           "</p>\r\n")
             .arg(shopNo + 1000)
             .arg(U(nick));
    t += U("<span class=\"rank\" data-rank=\"%1\"></span>\r\n").arg(rank);
    // The title lacks the mall words here, so the space before "</ins>" matters: the pattern
    // `<ins.+商城店铺.+</ins>` needs at least one character there.
    if (mall)
        t += U("<ins class=\"mall-mark\" title=\"天猫\">商城店铺 </ins>\r\n");
    t += U("</td>\r\n<td>\r\n  <p>广东 深圳</p>\r\n</td>\r\n");
    return t;
}

QString Page(const QString& counter, const QStringList& items, bool markers = true) {
    QString t =
        U("<html><body>\r\n<span class=\"page-info\">") + counter + U("</span>\r\n<table>\r\n");
    if (markers)
        t += U("<!-- 表格内容循环 开始 -->\r\n");
    for (qsizetype i = 0; i < items.size(); ++i) {
        // A row end goes before each row but the first, so three items give two "</tr>\r\n<tr>"
        // separators; the last row is closed after the loop.
        if (i > 0)
            t += U("</tr>\r\n");
        t += U("<tr>\r\n") + items.at(i);
    }
    if (!items.isEmpty())
        t += U("</tr>\r\n");
    if (markers)
        t += U("<!-- 表格内容循环 结束 -->\r\n");
    return t + U("</table></body></html>\r\n");
}

} // namespace

// The strings are compared whole, so the order of the keys is part of the check. The values are
// percent-encoded GBK bytes: 手机 becomes %CA%D6%BB%FA.
TEST(ShopQuery, WorkedExamplesAndKeyOrder) {
    TShopSearch phones;
    phones.keyWord = U("手机");
    phones.byShop = phones.byOwner = phones.byWare = true;
    const QString base = U("cattype=1&q=%CA%D6%BB%FA&title=title&nick=nick&tag=tag");
    EXPECT_EQ(ShopQuery::BuildQuery(phones, true, -1), base);
    // From page 2 on, `s` is 40 times the page number less one: 40 for page 2 and 80 for page 3.
    // Page numbers -1 and 0 add no `s`.
    EXPECT_EQ(ShopQuery::BuildQuery(phones, true, 2), base + U("&s=40"));
    EXPECT_EQ(ShopQuery::BuildQuery(phones, true, 3), base + U("&s=80"));

    TShopSearch adv;
    adv.area = U("深圳");
    adv.online = adv.isMall = true;
    adv.rank.red1 = adv.rank.blue2 = true;
    adv.classId = 16;
    const QString advanced =
        U("cattype=1&loc=%C9%EE%DB%DA&cat=16&olu=yes&filterShopType1=1&ratesum=1,7");
    EXPECT_EQ(ShopQuery::BuildQuery(adv, false, -1), advanced);
    // The keyword search leaves out area, online, mall and grades even when set.
    EXPECT_EQ(ShopQuery::BuildQuery(adv, true, -1), U("cattype=1&cat=16"));
    // A space travels as "+", ASCII stays.
    TShopSearch spaced;
    spaced.keyWord = U("ab c");
    EXPECT_EQ(ShopQuery::BuildQuery(spaced, true, 0), U("cattype=1&q=ab+c"));
}

TEST(ShopQuery, RateSumList) {
    TRank r;
    EXPECT_EQ(ShopQuery::BuildRateSumList(r), QString());
    // Numbers follow the order of the grades, five red ones before the blue, so `blue2` is 7.
    r.red1 = r.red2 = r.blue2 = true;
    EXPECT_EQ(ShopQuery::BuildRateSumList(r), U("1,2,7"));
    TRank all;
    // `flag` counts from 0 and the list from 1, so flag(0) shows up as 1 and flag(19) as 20.
    for (int k = 0; k < TRank::Count; ++k)
        all.flag(k) = true;
    EXPECT_EQ(ShopQuery::BuildRateSumList(all),
              U("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"));
}

TEST(ShopPage, ParsesEveryFieldOfAnItem) {
    const TShopPageParser parser;
    // The apostrophe in the nickname has to come through unchanged.
    const TShop s = parser.ParseShopItem(Item(12345, "掌柜'甲", 12, true));
    EXPECT_EQ(s.shopUrl, U("http://shop12345.taobao.com"));
    EXPECT_EQ(s.shopName, U("店铺12345"));
    EXPECT_EQ(s.logoUrl, U("http://img.example.com/12345.jpg"));
    EXPECT_EQ(s.shopId, 12345);
    EXPECT_EQ(s.goodsList, U("手机、耳机"));
    EXPECT_EQ(s.goodsAmount, 24690);
    EXPECT_EQ(s.userId, 13345);
    EXPECT_EQ(s.taobaoID, U("掌柜'甲"));
    EXPECT_EQ(s.creditGrade, 12);
    EXPECT_EQ(s.area, U("广东 深圳"));
    EXPECT_EQ(s.isB2C, 1);
    EXPECT_EQ(parser.ParseShopItem(Item(1, "x", 3, false)).isB2C, 0);
}

TEST(ShopPage, GoodsLineBreaksAndTabs) {
    const TShopPageParser parser;
    // "\r\n" turns into "、" and a tab is dropped, so in Item the break "\r\n\t" leaves a single
    // "、" between the two goods.
    const TShop s = parser.ParseShopItem(U("主营宝贝：<b><a href=\"#\">A\r\nB\tC</a>"));
    EXPECT_EQ(s.goodsList, U("A、BC"));
}

// 25 is the highest grade kept. 26 and above, a sign, letters, a missing attribute and a number
// too large all read as 0. The bare attribute is enough; no tag has to surround it.
TEST(ShopPage, DataRankBound) {
    const TShopPageParser parser;
    struct Case {
        const char* attr;
        int grade;
    } cases[] = {{"data-rank=\"20\"", 20},
                 {"data-rank=\"25\"", 25},
                 {"data-rank=\"26\"", 0},
                 {"data-rank=\"30\"", 0},
                 {"", 0},
                 {"data-rank=\"x\"", 0},
                 {"data-rank=\"-3\"", 0},
                 {"data-rank=\"99999999999999\"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(parser.ParseShopItem(U(c.attr)).creditGrade, c.grade) << c.attr;
}

// A number counts only if the whole text is one. Spaces around it, a sign and leading zeros are
// accepted, but "12x" and "1 2" give 0. Overflow gives 0 as well rather than a cut-off value:
// 2147483647 is kept, 2147483648 is not.
TEST(ShopPage, NumbersReadAsTheirWholeTexts) {
    const TShopPageParser parser;
    const struct {
        const char* text;
        int amount;
    } amounts[] = {{"1491", 1491},
                   {" 0012 ", 12},
                   {"+12", 12},
                   {"-7", -7},
                   {"12x", 0},
                   {"1 2", 0},
                   {"", 0},
                   {"999999999", 999999999},
                   {"2147483647", 2147483647},
                   {"2147483648", 0},
                   {"00000000000042", 42}};
    for (const auto& c : amounts)
        EXPECT_EQ(
            parser
                .ParseShopItem(
                    U("<p class=\"goods-count\">宝贝数：<span>%1</span>件</p>").arg(U(c.text)))
                .goodsAmount,
            c.amount)
            << c.text;
    // Seller numbers are 64 bits wide, so the limit lies at 9223372036854775807 and the next
    // number reads as 0.
    const struct {
        const char* digits;
        qint64 userId;
    } ids[] = {{"42", 42},
               {"123456789012345678", 123456789012345678},
               {"1234567890123456789", 1234567890123456789},
               {"9223372036854775807", 9223372036854775807},
               {"9223372036854775808", 0}};
    for (const auto& c : ids)
        EXPECT_EQ(
            parser
                .ParseShopItem(
                    U("<a href=\"http://rate.taobao.com/user-rate-%1.htm\">n</a>").arg(U(c.digits)))
                .userId,
            c.userId)
            << c.digits;
}

TEST(ShopPage, ItemWithOnlyTheRatingLinkInheritsNothing) {
    const TShopPageParser parser;
    TShopSearch search;
    search.classId = 16;
    search.className = U("女装/女士精品");
    const QString bare =
        U("<td><a href=\"http://rate.taobao.com/user-rate-42.htm\">孤独</a></td>\r\n");
    const auto page =
        parser.ParseShopSearchPage(Page(U("1/1"), {Item(7, "full", 5, true), bare}), search);
    ASSERT_TRUE(page.hasItems);
    ASSERT_EQ(page.batch.count, 2);
    // Comparing the whole record shows that nothing of the full item before it remains. Industry
    // number and name are set because they come from the search, not from the page.
    TShop expected;
    expected.userId = 42;
    expected.taobaoID = U("孤独");
    expected.industry = 16;
    expected.industryCn = U("女装/女士精品");
    EXPECT_EQ(page.batch.shops.at(1), expected);
    EXPECT_EQ(page.batch.shops.at(0).industry, 16);
    EXPECT_EQ(page.batch.shops.at(0).shopId, 7);
}

TEST(ShopPage, CounterTableAndItems) {
    const TShopPageParser parser;
    const TShopSearch search;
    const QStringList items{Item(1, "a", 1, false), Item(2, "b", 2, false), Item(3, "c", 3, false)};

    auto p = parser.ParseShopSearchPage(Page(U("2/5"), items), search);
    ASSERT_TRUE(p.counter);
    EXPECT_EQ(p.counter->current, 2);
    EXPECT_EQ(p.counter->total, 5);
    EXPECT_TRUE(p.hasItems);
    ASSERT_EQ(p.batch.count, 3);
    EXPECT_EQ(p.batch.shops.at(2).taobaoID, U("c"));

    // No counter: nothing read at all.
    QString noCounter = Page(U("2/5"), items);
    // Renaming the class hides the counter but leaves the table whole, so the missing items are
    // due to the counter alone.
    noCounter.replace(U("page-info"), U("pager"));
    p = parser.ParseShopSearchPage(noCounter, search);
    EXPECT_FALSE(p.counter);
    EXPECT_FALSE(p.hasItems);

    // Counter but no table-loop comments, or an empty table: counter only.
    p = parser.ParseShopSearchPage(Page(U("3/5"), items, false), search);
    ASSERT_TRUE(p.counter);
    EXPECT_EQ(p.counter->current, 3);
    EXPECT_FALSE(p.hasItems);
    p = parser.ParseShopSearchPage(Page(U("3/5"), {}), search);
    ASSERT_TRUE(p.counter);
    EXPECT_FALSE(p.hasItems);
    EXPECT_EQ(p.batch.count, 0);

    // Three comments are not a table.
    QString three = Page(U("1/1"), items);
    // Page writes two of these comments already. The table is accepted with exactly two, and a
    // third makes the item range unclear.
    three += U("<!-- 表格内容循环 again -->\r\n");
    EXPECT_FALSE(parser.ParseShopSearchPage(three, search).hasItems);

    // A counter that does not fit reads as 1.
    p = parser.ParseShopSearchPage(Page(U("99999999999/2147483647"), items), search);
    ASSERT_TRUE(p.counter);
    EXPECT_EQ(p.counter->current, 1);
    // The total, 2147483647, would fit by itself. One number that does not fit resets both.
    EXPECT_EQ(p.counter->total, 1);
}

TEST(ShopPage, HostilePagesStayBounded) {
    const TShopPageParser parser;
    const TShopSearch search;
    // Truncated in the middle of an item, and raw garbage.
    const QString full = Page(U("1/2"), {Item(1, "a", 1, true), Item(2, "b", 2, true)});
    // Cuts the page every 37 characters, in the middle of tags and numbers. The results are
    // dropped, as the point is that each call returns.
    for (qsizetype cut = 0; cut < full.size(); cut += 37)
        (void)parser.ParseShopSearchPage(full.left(cut), search);
    // Many tiny items: the batch is capped.
    QString many = U("<span class=\"page-info\">1/1</span><!-- 表格内容循环 a -->\n<tr>");
    for (int i = 0; i < 3000; ++i)
        many += U("x</tr>\n<tr>");
    // The second table comment; without it the page would give no items and the cap would not be
    // tested.
    many += U("<!-- 表格内容循环 b -->\n");
    const auto p = parser.ParseShopSearchPage(many, search);
    EXPECT_EQ(p.batch.count, TShopPageParser::MaxItemsPerPage);
    // Long lines without the closing parts of the patterns.
    const QString longLine = U("<a href=\"") + QString(200000, QLatin1Char('a'));
    // The value of `href` is never closed, so no field is filled and the record equals a default
    // one.
    EXPECT_EQ(parser.ParseShopItem(longLine), TShop());
}

TEST(ShopPage, OnlineStatesByPosition) {
    TShopList batch;
    batch.shops = {TShop(), TShop(), TShop()};
    batch.shops[0].taobaoID = U("a");
    batch.shops[2].taobaoID = U("c");
    batch.count = 3;
    // Each nickname is followed by ";", and the shop without one still adds its ";", so entry n of
    // the answer belongs to shop n.
    EXPECT_EQ(ShopNicknameList(batch), U("a;;c;"));
    TWWStateList states;
    states.state = {{U("a"), 1}, {QString(), 0}, {U("c"), 1}};
    states.count = 3;
    ApplyShopOnlineStates(batch, states);
    EXPECT_EQ(batch.shops[0].online, 1);
    EXPECT_EQ(batch.shops[1].online, 0);
    EXPECT_EQ(batch.shops[2].online, 1);
    // An answer that does not line up marks nobody.
    TShopList other = batch;
    // The copy was taken after the states had been applied, so the marks are cleared first to show
    // whether the next call sets any.
    for (auto& s : other.shops)
        s.online = 0;
    // Two states now face three shops, while `count` still says 3. The call has to leave all shops
    // unmarked rather than apply the two that remain.
    states.state.removeLast();
    ApplyShopOnlineStates(other, states);
    for (const auto& s : other.shops)
        EXPECT_EQ(s.online, 0);
}

TEST(ShopPage, EndpointsShapeThePatterns) {
    TEndpoints ep;
    ep.MarketplaceDomain = U("market.test");
    ep.RateHost = U("rate.market.test");
    const TShopPageParser parser(ep);
    // Shop link and rating link stand on one line, each found by its own pattern with the hosts
    // from `ep`.
    const TShop s = parser.ParseShopItem(
        U("http://shop9.market.test <a href=\"http://rate.market.test/user-rate-5.htm\">n</a>"));
    EXPECT_EQ(s.shopId, 9);
    EXPECT_EQ(s.userId, 5);
    // Their dots match any character, as written in the patterns.
    EXPECT_EQ(parser.ParseShopItem(U("http://shop9XmarketYtest")).shopId, 9);
}
