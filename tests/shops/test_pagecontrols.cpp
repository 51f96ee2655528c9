// Control characters of hostile pages never reach a stored text: every text read from the
// shop search and the lookup pages loses C0 controls but tab and line breaks.
#include "core/pagetext.h"
#include "shops/findshop.h"
#include "shops/shopsearch.h"

#include <gtest/gtest.h>

namespace {

// fromUtf8 reads a C string up to its first NUL, so a NUL has to be joined on as QChar(0) where a
// text needs one.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// A text with NUL, BEL, ESC, US and DEL around a tab and a line feed.
const QString kDirty = QStringLiteral("a") + QChar(0) +
                       QStringLiteral("b\x07"
                                      "c\x1b"
                                      "d\te\nf\x1f"
                                      "g\x7f");
// DEL stays, because at 0x7f it lies outside the C0 range, which ends at 0x1f.
const QString kClean = QStringLiteral("abcd\te\nfg\x7f");

} // namespace

TEST(PageText, CleanRemovesC0ControlsButTabAndLineBreaks) {
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {kDirty, kClean},
        {QString(QChar(0)), QString()},
        {QStringLiteral("\r\n\t"), QStringLiteral("\r\n\t")},
        {U("卖家\x01小王"), U("卖家小王")},
        {QString(), QString()},
        {U("plain"), U("plain")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageText::Clean(c.in), c.out) << c.in.toStdString();
}

TEST(PageText, ShopSearchItemAndLookupPagesStoreCleanTexts) {
    const QString nick = U("ni") + QChar(0) + U("ck\x02");
    // Each of the six texts carries a control character of its own, so a field that is not cleaned
    // shows by itself. The literal is split between \x05 and B because B is a hex digit and would
    // be read as part of the escape.
    const QString item =
        U("<a class=\"logo\" href=\"http://shop7.taobao.com\x01\" title=\"店\x03名\"><img "
          "src=\"http://img/7.jpg\x04\" /></a>\r\n主营宝贝：<span><a href=\"#\">A\x05"
          "B</a>\r\n<a href=\"http://rate.taobao.com/user-rate-9.htm\">") +
        nick + U("</a>\r\n<td>\r\n <p>广东\x06深圳</p>\r\n</td>");
    const TShop s = TShopPageParser().ParseShopItem(item);
    EXPECT_EQ(s.shopUrl, U("http://shop7.taobao.com"));
    EXPECT_EQ(s.shopName, U("店名"));
    EXPECT_EQ(s.logoUrl, U("http://img/7.jpg"));
    EXPECT_EQ(s.goodsList, U("AB"));
    EXPECT_EQ(s.taobaoID, U("nick"));
    EXPECT_EQ(s.area, U("广东深圳"));

    const TShopLookupParser lookup;
    TShop r;
    // The link, name and area must still be found with a control character in them, and come out
    // without it.
    ASSERT_TRUE(lookup.ParseShopRatePage(
        U("<input name=\"shopIdHidden\" value=\"5\">\r\n<div id=\"shop-info\">\r\n<div "
          "class=\"title\">\r\n<a "
          "href=\"http://shop5.taobao.com\x0e\">卖\x0f家</a>\r\n<li>所在地区：浙江\x10杭州</li>"),
        r));
    EXPECT_EQ(r.shopUrl, U("http://shop5.taobao.com"));
    EXPECT_EQ(r.taobaoID, U("卖家"));
    EXPECT_EQ(r.area, U("浙江杭州"));
    TShop h;
    // The NUL stands inside the name; the text after it must survive, which a reader treating it
    // as the end would lose.
    ASSERT_TRUE(lookup.ParseShopHomePage(
        U("<meta a shopId=1 userid=2><title>首页-小") + QChar(0) + U("店--淘宝网</title>"), h));
    EXPECT_EQ(h.shopName, U("小店"));
}
