/*
 * Checks the shop lookup's steps on literal text: sorting a typed key into a kind, then reading
 * the item search, the seller rating page and the shop's home page. The two shop page readers fill
 * a record handed in by the caller and differ on failure: without a shop id the rating page leaves
 * it untouched, while the home page clears its ids and may still write one.
 */
#include "shops/findshop.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// The tests make variants of this page by text replacement, so shopIdHidden and 1523 must each
// occur here just once.
const char* kRatePage =
    "<html><head><title>x</title></head><body>\r\n"
    "<input type=\"hidden\" name=\"shopIdHidden\" value=\"556677\" />\r\n"
    "<input type=\"hidden\" name=\"isB2C\" value=\"TRUE\" />\r\n"
    "<div id=\"shop-info\">\r\n<div class=\"title\">\r\n<span>\r\n"
    "<a class=\"n\" href=\"http://shop556677.taobao.com\">O'Neil店</a>\r\n"
    "<ul>\r\n<li>所在地区：  浙江&nbsp;杭州 </li>\r\n"
    "<li>宝贝数量：<em>共</em>321</li>\r\n"
    "<li>卖家信用：1523 <img src=\"x.gif\"/></li>\r\n</ul></div></body></html>\r\n";

} // namespace

TEST(ShopLookupKey, Classification) {
    // Nickname is what remains when no address form fits, so the empty key and a host with one
    // level too many end there. A shop's home needs http and nothing after the host but a slash,
    // while the rating page is accepted without http but needs a number after user-rate-.
    const TShopLookupParser p;
    struct Case {
        const char* key;
        int kind;
    } cases[] = {
        {"http://abc.taobao.com", ShopKeyKind::ShopHome},
        {"http://abc.taobao.com/", ShopKeyKind::ShopHome},
        {"  http://my-shop.tmall.com/ ", ShopKeyKind::ShopHome},
        {"abc.taobao.com", ShopKeyKind::Other},
        {"http://abc.taobao.com/search.htm", ShopKeyKind::Other},
        {"http://item.taobao.com/item.htm?id=1", ShopKeyKind::Other},
        {"http://rate.taobao.com/user-rate-123.htm", ShopKeyKind::RatePage},
        {"rate.taobao.com/user-rate-123.htm", ShopKeyKind::RatePage},
        {"http://rate.taobao.com/user-rate-", ShopKeyKind::Other},
        {"http://a.b.taobao.com", ShopKeyKind::Nickname},
        {"掌柜甲", ShopKeyKind::Nickname},
        {"tb taobao", ShopKeyKind::Nickname},
        {"http://abcXtaobao.com", ShopKeyKind::Nickname},
        {"", ShopKeyKind::Nickname},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.ClassifyShopKey(U(c.key)), c.kind) << c.key;
}

TEST(ShopLookupPages, NickSearchTakesTheFirstItemsStoreLink) {
    const TShopLookupParser p;
    const QString page =
        U("<div><ul class=\"list-view hlisting sell\">\r\n"
          "<li><p><a href=\"http://store.taobao.com/shop/view_shop.htm?user_number_id=111\">a</a>"
          "<span>x</span></p></li>\r\n"
          "<li><p><a href=\"http://store.taobao.com/shop/view_shop.htm?user_number_id=222\">b</a>"
          "<span>y</span></p></li>\r\n</ul></div>");
    EXPECT_EQ(p.ParseNickSearchPage(page), 111);
    // The first item without a store link fails, even when a later one has one.
    QString noLink = page;
    // The second item keeps its link to 222, so a result of 222 would show the reader skipping on
    // to a different seller.
    noLink.replace(U("user_number_id=111"), U("other=111"));
    EXPECT_EQ(p.ParseNickSearchPage(noLink), 0);
    EXPECT_EQ(p.ParseNickSearchPage(U("<html>nothing</html>")), 0);
    EXPECT_EQ(p.ParseNickSearchPage(QString()), 0);
    // The host's dots are escaped: a look-alike host does not count.
    QString lookalike = page;
    lookalike.replace(U("store.taobao.com/shop/view_shop.htm?user_number_id=111"),
                      U("storeXtaobao.com/shop/view_shop.htm?user_number_id=111"));
    EXPECT_EQ(p.ParseNickSearchPage(lookalike), 0);
}

TEST(ShopLookupPages, RatePageFields) {
    const TShopLookupParser p;
    TShop s;
    ASSERT_TRUE(p.ParseShopRatePage(U(kRatePage), s));
    EXPECT_EQ(s.shopId, 556677);
    EXPECT_EQ(s.taobaoID, U("O'Neil店"));
    EXPECT_EQ(s.shopUrl, U("http://shop556677.taobao.com"));
    EXPECT_EQ(s.area, U("浙江杭州"));
    EXPECT_EQ(s.isB2C, 1);
    EXPECT_EQ(s.goodsAmount, 321);
    EXPECT_EQ(s.creditGrade, 8); // 1523 points: three diamonds
}

TEST(ShopLookupPages, RatePageOptionalAndMandatoryParts) {
    const TShopLookupParser p;
    // Without the hidden shop id nothing is read.
    QString noId = U(kRatePage);
    noId.replace(U("shopIdHidden"), U("other"));
    TShop s;
    s.area = U("kept");
    // A failed read leaves the caller's record as it was, so the area set above survives.
    EXPECT_FALSE(p.ParseShopRatePage(noId, s));
    EXPECT_EQ(s.area, U("kept"));
    EXPECT_EQ(s.shopId, 0);

    // Only the id: the optional fields keep what they had; &nbsp; is removed from the old area.
    TShop t;
    t.area = U("a&nbsp;b");
    t.goodsAmount = 9;
    ASSERT_TRUE(p.ParseShopRatePage(U("<input name=\"shopIdHidden\" value=\"5\">"), t));
    EXPECT_EQ(t.shopId, 5);
    EXPECT_EQ(t.area, U("ab"));
    EXPECT_EQ(t.goodsAmount, 9);
    EXPECT_EQ(t.isB2C, 0);

    // The points become the grade of the marketplace's thresholds, read as 64 bits.
    const struct {
        const char* points;
        int grade;
    } credits[] = {{"0", 0},         {"3", 0},           {"4", 1},
                   {"10", 1},        {"11", 2},          {"250", 5},
                   {"251", 6},       {"3997", 9},        {"5000", 9},
                   {"5001", 10},     {"10001", 11},      {"70000", 13},
                   {"500000", 15},   {"500001", 16},     {"10000000", 19},
                   {"10000001", 20}, {"4294967297", 20}, {"99999999999999999999999", 20},
                   {"000", 0}};
    // Several rows sit on both sides of a threshold: 250 points give 5 and 251 give 6. 4294967297
    // is 2^32 + 1, so 32 bits would cut it to 1 point and grade 0. The long row of nines does not
    // fit 64 bits either and must still give the top grade, not 0.
    for (const auto& c : credits) {
        QString page = U(kRatePage);
        page.replace(U("1523"), U(c.points));
        TShop b;
        ASSERT_TRUE(p.ParseShopRatePage(page, b));
        EXPECT_EQ(b.creditGrade, c.grade) << c.points;
    }
}

TEST(ShopLookupPages, HomePage) {
    const TShopLookupParser p;
    const QString page = U("<html><head>\r\n<meta name=\"microscope-data\" "
                           "content=\"pageId=1;shopId=556677;userid=1001;\">\r\n"
                           "<title>首页-数码-先锋-旗舰店-淘宝网</title></head></html>");
    TShop s;
    ASSERT_TRUE(p.ParseShopHomePage(page, s));
    EXPECT_EQ(s.shopId, 556677);
    EXPECT_EQ(s.userId, 1001);
    EXPECT_EQ(s.shopName, U("数码-先锋")); // greedy: up to the last dash-enclosed part
    TShop d;
    ASSERT_TRUE(
        p.ParseShopHomePage(U("<meta a shopId=1 userid=2><title>首页-小店--淘宝网</title>"), d));
    // The name runs from the first dash to the next to last one. In this title the last two dashes
    // are adjacent, so the name ends before them.
    EXPECT_EQ(d.shopName, U("小店"));

    // A shop id without a user id fails, and both ids are cleared first.
    TShop e;
    e.userId = 77;
    EXPECT_FALSE(p.ParseShopHomePage(U("<meta content=\"shopId=5\">"), e));
    // An old user id must not be paired with a new shop id, so it is cleared even though the read
    // fails; the shop id that was found stays written.
    EXPECT_EQ(e.userId, 0);
    EXPECT_EQ(e.shopId, 5);
}

TEST(ShopLookup, OtherAddressSendsNoRequest) {
    TFindShopProxyObj finder;
    EXPECT_FALSE(finder.DoFindShop(U("http://item.taobao.com/item.htm?id=1")));
    // A key of kind Other is refused before a request goes out, which also lets this run without a
    // server.
    EXPECT_EQ(finder.RequestCount(), 0);
}

TEST(ShopLookupPages, TruncatedAndHostilePagesNeverCrash) {
    const TShopLookupParser p;
    const QString page = U(kRatePage);
    for (qsizetype cut = 0; cut <= page.size(); cut += 7) {
        TShop s;
        (void)p.ParseShopRatePage(page.left(cut), s);
        (void)p.ParseShopHomePage(page.left(cut), s);
        (void)p.ParseNickSearchPage(page.left(cut));
    }
    // A long line that nearly matches the spanning patterns stays bounded.
    const QString hostile = U("<div id=\"shop-info\">") + QString(100000, QLatin1Char('x')) +
                            U("<input name=\"shopIdHidden\" value=\"1\">");
    TShop s;
    // The id lies beyond the long run, so giving up on the whole page would not pass: only the
    // shop-info part may fail to match.
    EXPECT_TRUE(p.ParseShopRatePage(hostile, s));
    EXPECT_EQ(s.shopId, 1);
}
