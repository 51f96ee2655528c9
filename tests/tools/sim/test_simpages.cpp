// The simulator's pages must be read by the marketplace patterns the crawlers use.
#include "core/swregex.h"
#include "core/textcodec.h"
#include "tools/sim/simpages.h"
#include "tools/sim/simserver.h"
#include "web/httpclient.h"

#include <gtest/gtest.h>

namespace {

// Fetches the simulator's pages through its proxy, under the marketplace's own host names, and
// checks that the crawlers' patterns find in them what the simulated market holds. One server,
// built from a fixed seed, serves the whole suite: Fetch() gets and decodes a page, G() pulls one
// group out of it, and the result is compared with Market(). Faults and other server settings
// outlast a test, so a test that sets a fault has to use it up or clear it. The last test needs no
// server and covers the parsing of fault settings.
class SimPagesTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The 120 shops matter to the tests below: at 40
    // a page they fill three search pages.
    static void SetUpTestSuite() {
        Sim::TServerOptions o;
        o.data.seed = 7;
        o.data.shops = 120;
        o.data.buyers = 300;
        o.data.categoryFile = QStringLiteral(TROVEX_SOURCE_DIR "/share/xml/goodlist.xml");
        server = new Sim::TSimServer(o);
        ASSERT_TRUE(server->start());
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // Clears only the recorded requests; a fault still waiting from an earlier test would strike
    // the next one.
    void SetUp() override { server->clearRequests(); }

    static QString Fetch(const QString& url, long* status = nullptr) {
        TWebSettings s;
        // The proxy is what leads a marketplace address to the simulator; without it the request
        // would go out to the real host.
        s.proxy = server->proxy();
        THttpClient client(s);
        const THttpResponse r = client.Get(url);
        if (status)
            *status = r.status;
        // The pages are sent in GBK, so they are decoded before a pattern with Chinese characters
        // can match.
        return TextCodec::FromGbk(r.body);
    }
    static QString G(const char* pattern, const QString& text, int group = 1) {
        const auto m = TSWRegex(QString::fromUtf8(pattern)).Match(text);
        return m ? m->Group(group) : QStringLiteral("<none>");
    }
    static const Sim::TMarket& Market() { return server->market(); }

    static Sim::TSimServer* server;
};
Sim::TSimServer* SimPagesTest::server = nullptr;

TEST_F(SimPagesTest, SameSeedSameData) {
    // Repeats the options of SetUpTestSuite(). The two must be changed together, or the markets
    // differ for that reason alone.
    Sim::TOptions o;
    o.seed = 7;
    o.shops = 120;
    o.buyers = 300;
    o.categoryFile = QStringLiteral(TROVEX_SOURCE_DIR "/share/xml/goodlist.xml");
    const Sim::TMarket again(o);
    ASSERT_EQ(again.Shops().size(), Market().Shops().size());
    for (qsizetype i = 0; i < again.Shops().size(); ++i) {
        EXPECT_EQ(again.Shops()[i].nick, Market().Shops()[i].nick);
        EXPECT_EQ(again.Shops()[i].ratings.size(), Market().Shops()[i].ratings.size());
    }
    EXPECT_GT(Market().Categories().size(), 30);
    // The data must contain the awkward cases: a mall shop, and buyers' names that are masked with
    // ***, hold a space or hold an apostrophe.
    bool mall = false, masked = false, space = false, apostrophe = false;
    for (const Sim::TShop& s : Market().Shops())
        mall = mall || s.mall;
    for (const Sim::TBuyer& b : Market().Buyers()) {
        masked = masked || b.nick.contains(QStringLiteral("***"));
        space = space || b.nick.contains(QLatin1Char(' '));
        apostrophe = apostrophe || b.nick.contains(QLatin1Char('\''));
    }
    EXPECT_TRUE(mall && masked && space && apostrophe);
}

TEST_F(SimPagesTest, ShopSearchPageCounterListAndItems) {
    const QString page =
        Fetch(QStringLiteral("http://shopsearch.taobao.com/browse/shop_search.htm?cattype=1"));
    // Rounds up to whole pages: 120 shops give (120 + 39) / 40 = 3, so the counter reads 1/3,
    // while 121 shops would give 4.
    const int total = static_cast<int>((Market().Shops().size() + 39) / 40);
    EXPECT_EQ(G(R"re(<span\s+class="page-info">(\d+)/(\d+)</span>)re", page, 0),
              QStringLiteral("<span class=\"page-info\">1/%1</span>").arg(total));
    // The marker stands before and after the list, so the split gives three parts and the rows are
    // in the middle one.
    const QStringList parts = TSWRegex(QStringLiteral("<!--\\s+表格内容循环.+-->")).Split(page);
    ASSERT_EQ(parts.size(), 3);
    const QStringList items = TSWRegex(QStringLiteral("</tr>\\s+<tr>")).Split(parts[1]);
    ASSERT_EQ(items.size(), 40);
    for (int i = 0; i < items.size(); ++i) {
        // Without a filter the page lists the shops in the market's own order, so row i is shop i.
        const Sim::TShop& s = Market().Shops()[i];
        const QString& it = items[i];
        const auto m1 =
            TSWRegex(
                QStringLiteral(R"re(<a.+href="([^"]+)".+title="([^"]+)"><img src="([^"]+)")re"))
                .Match(it);
        ASSERT_TRUE(m1);
        EXPECT_EQ(m1->Group(1), s.HomeUrl());
        EXPECT_EQ(m1->Group(2), s.name);
        EXPECT_EQ(m1->Group(3), s.LogoUrl());
        // A mall shop's row has no address of the form shop<number>, so there the pattern must
        // find nothing.
        EXPECT_EQ(G("http://shop(\\d+).taobao.com", it),
                  s.mall ? QStringLiteral("<none>") : QString::number(s.shopId));
        // The page puts line breaks and tabs between the goods; they are brought into the joined
        // form before the comparison.
        QString goods = G("主营宝贝[^>]+>[^>]+>([^>]+)</a>", it);
        goods.replace(QStringLiteral("\r\n"), QStringLiteral("、")).remove(QLatin1Char('\t'));
        EXPECT_EQ(goods, s.goods.join(QStringLiteral("、")));
        EXPECT_EQ(G("<p.+[^<]+<span>(.*)</span", it), QString::number(s.goodsAmount));
        EXPECT_EQ(G(R"re(<a.+href="http://rate.taobao.com/user-rate-(\d+).htm">([^<]+)</a>)re", it),
                  QString::number(s.userId));
        EXPECT_EQ(
            G(R"re(<a.+href="http://rate.taobao.com/user-rate-(\d+).htm">([^<]+)</a>)re", it, 2),
            s.nick);
        EXPECT_EQ(G(R"re(data-rank="(.*?)")re", it), QString::number(s.grade));
        EXPECT_EQ(G(R"re(<td>\s+<p>(.+)</p>\s+</td>)re", it), s.Area());
        EXPECT_EQ(TSWRegex(QStringLiteral("<ins.+商城店铺.+</ins>")).Match(it).has_value(), s.mall);
    }
}

TEST_F(SimPagesTest, ShopSearchHonoursQueryKeysAndOffset) {
    Sim::TShopQuery q;
    q.loc = QStringLiteral("深圳");
    q.cat = Market().Shops().first().category;
    const auto expected = Sim::FindShops(Market(), q);
    for (const Sim::TShop* s : expected)
        EXPECT_TRUE(s->Area().contains(q.loc) && s->category == q.cat);
    // The percent codes are the characters of q.loc in GBK. arg() leaves them alone because none
    // of them has a digit right after the percent sign.
    const QString page = Fetch(QStringLiteral("http://shopsearch.taobao.com/browse/shop_search.htm?"
                                              "cattype=1&loc=%C9%EE%DB%DA&cat=%1")
                                   .arg(q.cat));
    // Rows are counted by the separators between them: n rows have n - 1 separators and give n
    // pieces. A page without rows still gives one piece, hence the 1.
    EXPECT_EQ(TSWRegex(QStringLiteral("</tr>\\s+<tr>")).Split(page).size(),
              expected.isEmpty() ? 1 : expected.size());

    // The key s counts shops, not pages: 40 skips the first page, so page 2 begins with the shop
    // at index 40.
    const QString second =
        Fetch(QStringLiteral("http://shopsearch.taobao.com/browse/shop_search.htm?cattype=1&s=40"));
    EXPECT_EQ(G(R"re(<span\s+class="page-info">(\d+)/(\d+)</span>)re", second),
              QStringLiteral("2"));
    EXPECT_TRUE(second.contains(Market().Shops()[40].nick));

    // Asks FindShops() directly, without a page. Either grade will do, but mall and online must
    // both hold.
    Sim::TShopQuery g;
    g.grades = {1, 7};
    g.mallOnly = true;
    g.online = true;
    for (const Sim::TShop* s : Sim::FindShops(Market(), g))
        EXPECT_TRUE((s->grade == 1 || s->grade == 7) && s->mall && Market().Online(s->nick));
}

TEST_F(SimPagesTest, RatingListIsOneScriptLineInLooseNotation) {
    const Sim::TShop* shop = nullptr;
    // Page 2 needs at least 40 ratings to be full at 20 a page. There is no break, so the last
    // shop that qualifies is taken.
    for (const Sim::TShop& s : Market().Shops())
        if (s.ratings.size() > 45)
            shop = &s;
    ASSERT_NE(shop, nullptr);
    server->setWatershed(shop->userId, 2);
    const QString url =
        QStringLiteral("http://rate.taobao.com/member_rate.htm?user_id=%1&from=rate&"
                       "isSeller=1&rater=0&content=1&direction=0&identity=1&&page=2&"
                       "current_page=2")
            .arg(shop->userId);
    QString page = Fetch(url);
    // The dot in the pattern stops at a line end, so the line breaks go first and the group can
    // take in the whole script.
    page.remove(QStringLiteral("\r\n"));
    const QString json = G("TB.rateList.*?=(.*)", page);
    // Keys without quotation marks and text in single ones are not strict JSON, so the list is
    // checked as text and not parsed.
    EXPECT_TRUE(json.startsWith(QStringLiteral("{rateList:{'watershed':2,currentPageNum:2,")));
    EXPECT_TRUE(json.contains(QStringLiteral("]}};</script>")));
    EXPECT_EQ(json.count(QStringLiteral("displayUserNick")), 20);
    // Page 1 holds the ratings 0 to 19, so index 20 is the first on page 2.
    const Sim::TRating& r = shop->ratings[20];
    EXPECT_TRUE(json.contains(QStringLiteral("{id:%1,").arg(r.id)));

    // The count of 1 is used up by the single fetch on the next line, so the fault set after it
    // starts from a clean state.
    server->setFault(Sim::TFault::NoMarker, {1, 0});
    EXPECT_EQ(G("TB.rateList.*?=(.*)", Fetch(url)), QStringLiteral("<none>"));
    server->setFault(Sim::TFault::BadJson, {1, 0});
    EXPECT_FALSE(G("TB.rateList.*?=(.*)", Fetch(url)).contains(QStringLiteral("]}};")));
}

TEST_F(SimPagesTest, SellerRateHomeAndItemSearchPages) {
    const Sim::TShop& s = Market().Shops()[3];
    const QString rate =
        Fetch(QStringLiteral("http://rate.taobao.com/user-rate-%1.htm").arg(s.userId));
    EXPECT_EQ(G(R"re(<input.+name="shopIdHidden".+value="([^"]+)")re", rate),
              QString::number(s.shopId));
    // Group 1 is the repeated part before the link, so the address is group 2 and the link text
    // group 3.
    EXPECT_EQ(G(R"re(<div id="shop-info">([^>]+>){1,3}\s*<a.+href="([^"]+)">(.+)</a>)re", rate, 2),
              s.HomeUrl());
    EXPECT_EQ(G(R"re(<div id="shop-info">([^>]+>){1,3}\s*<a.+href="([^"]+)">(.+)</a>)re", rate, 3),
              s.nick);
    // The page may set hard spaces in the place name; they are removed because the expected text
    // is province and city joined directly.
    EXPECT_EQ(G("所在地区：?\\s*(.+)\\s*</li>", rate).remove(QStringLiteral("&nbsp;")),
              s.province + s.city);
    EXPECT_EQ(G(R"re(<input.+name="isB2C".+value="([^"]+)")re", rate),
              s.mall ? QStringLiteral("true") : QStringLiteral("false"));
    EXPECT_EQ(G("宝贝数量.+>(\\d+)</li>", rate), QString::number(s.goodsAmount));
    EXPECT_EQ(G("<li>卖家信用：?\\s*(\\d+)", rate), QString::number(s.creditPoints));

    const QString home = Fetch(s.HomeUrl());
    EXPECT_EQ(G("<meta.+shopId=(\\d+)", home), QString::number(s.shopId));
    EXPECT_EQ(G("<meta.+userid=(\\d+)", home), QString::number(s.userId));
    EXPECT_EQ(G("<title>\\s*首页-(.+)(-.+-|--)\\s*淘宝网\\s*</title>", home), s.name);

    // The name goes into the query as form-encoded GBK, since it may hold Chinese characters that
    // cannot stand in a URL as they are.
    const QString search =
        Fetch(QStringLiteral("http://s.taobao.com/search_auction.htm?commend=all&"
                             "sort=coefp&no_lf=1&cat=0&nick=") +
              TextCodec::FormEncodeGbk(s.nick));
    // Splits at the opening of the list or at its end, so piece 0 is what comes before the list
    // and piece 1 begins with its first entry.
    const QStringList pieces =
        TSWRegex(
            QStringLiteral("<ul class=\\\"list-view hlisting sell\\\">|</span></p></li>\\s</ul>"))
            .Split(search);
    ASSERT_GE(pieces.size(), 2);
    const QString first = pieces[1].split(QStringLiteral("</span></p></li>")).first();
    EXPECT_EQ(
        G(R"re(http://store\.taobao\.com/shop/view_shop\.htm\?user_number_id=(\d+))re", first),
        QString::number(s.userId));
    long status = 0;
    // No shop has the user number 1, and a page for an unknown seller must be a 404 and not an
    // empty page.
    Fetch(QStringLiteral("http://rate.taobao.com/user-rate-1.htm"), &status);
    EXPECT_EQ(status, 404);
}

TEST_F(SimPagesTest, TransportFaultsStrikeTheirCount) {
    const QString url =
        QStringLiteral("http://shopsearch.taobao.com/browse/shop_search.htm?cattype=1");
    TWebSettings s;
    s.proxy = server->proxy();
    THttpClient client(s);
    // The count of 2 covers exactly the next two requests; the third must succeed without the
    // fault being reset.
    server->setFault(Sim::TFault::Http500, {2, 0});
    EXPECT_EQ(client.Get(url).status, 500);
    EXPECT_EQ(client.Get(url).status, 500);
    EXPECT_TRUE(client.Get(url).ok);

    server->setFault(Sim::TFault::Drop, {1, 0});
    THttpResponse r = client.Get(url);
    EXPECT_FALSE(r.ok);
    // A cut page still arrives with ok set, so a reader can tell only by the missing end tag that
    // it is not whole.
    server->setFault(Sim::TFault::Truncate, {1, 0});
    r = client.Get(url);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(TextCodec::FromGbk(r.body).contains(QStringLiteral("</html>")));

    server->setFault(Sim::TFault::NoCounter, {1, 0});
    EXPECT_FALSE(TextCodec::FromGbk(client.Get(url).body).contains(QStringLiteral("page-info")));
    // The second fetch has the counter again, which shows that the fault was spent on the first
    // one.
    EXPECT_TRUE(TextCodec::FromGbk(client.Get(url).body).contains(QStringLiteral("page-info")));
    server->setFault(Sim::TFault::NoMarker, {1, 0});
    EXPECT_FALSE(TextCodec::FromGbk(client.Get(url).body).contains(QStringLiteral("表格内容循环")));
    EXPECT_TRUE(TextCodec::FromGbk(client.Get(url).body).contains(QStringLiteral("表格内容循环")));

    // Restricted to a host, a fault leaves the others alone.
    server->setFaultHost(QStringLiteral("rate."));
    server->setFault(Sim::TFault::Http500, {1, 0});
    // This address is on the shopsearch host, which does not contain "rate.", so the fault is not
    // used up and stays set.
    EXPECT_TRUE(client.Get(url).ok);
    server->setFaultHost(QString());
    // Takes back the unused fault and the host filter above it, because the server is shared and
    // the next request to a rate page would be struck.
    server->setFault(Sim::TFault::Http500, {0, 0});
}

// A whole number is read as a count and a fraction as a rate. A rate above 1, such as 1.5, a
// negative number and plain text are refused.
TEST(FaultSpec, CountsAndRates) {
    Sim::TFaultSpec f;
    EXPECT_TRUE(Sim::TFaultSpec::Parse(QStringLiteral("3"), f));
    EXPECT_EQ(f.count, 3);
    EXPECT_TRUE(Sim::TFaultSpec::Parse(QStringLiteral("0.25"), f));
    EXPECT_DOUBLE_EQ(f.rate, 0.25);
    EXPECT_FALSE(Sim::TFaultSpec::Parse(QStringLiteral("1.5"), f));
    EXPECT_FALSE(Sim::TFaultSpec::Parse(QStringLiteral("-1"), f));
    EXPECT_FALSE(Sim::TFaultSpec::Parse(QStringLiteral("x"), f));
}

} // namespace
