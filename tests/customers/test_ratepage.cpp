/*
 * Checks how a seller's rating page becomes trade records: building the address, cutting the list
 * out of the script, reading it, and deciding whether a further page is due. The watershed is
 * passed by reference and outlives a single page: the first page that states one sets it, and
 * later pages are judged against it. Online states, matched by position, and the shop's details
 * are put on the finished batch afterwards.
 */
#include "customers/ratepage.h"
#include "web/endpoints.h"

#include <gtest/gtest.h>

using namespace RatePage;

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// A rating page as the marketplace writes it: script around one line holding the list.
QString Page(const char* json) {
    // With CR LF pairs joined, as CutRateList joins them, the list's line also holds TB.other and
    // the closing tags. A page built here therefore reads only if the text after the first
    // complete value is ignored.
    return U("<html><head><script>\r\nvar TB = TB || {};\r\nTB.rateList = ") + U(json) +
           U(";\r\nTB.other = 1;\r\n</script></head><body>x</body></html>");
}

} // namespace

TEST(RatePage, UrlCarriesSellerIdentityAndPageTwice) {
    Endpoints::Reset();
    // The user id needs more than 32 bits, so passing it through a 32-bit integer would change it.
    // The text is compared exactly, doubled ampersand included.
    EXPECT_EQ(RateListUrl(123456789012LL, 1, 7),
              U("http://rate.taobao.com/member_rate.htm?user_id=123456789012&from=rate&isSeller=1"
                "&rater=0&content=1&direction=0&identity=1&&page=7&current_page=7"));
}

TEST(RatePage, MaskedNicknames) {
    // A star marks a masked name only with other characters on both sides of it: x*y counts, while
    // ab** and *a* do not. ParseRatePage drops the buyers this rule matches.
    struct Case {
        const char* nick;
        bool masked;
    } cases[] = {{"a***b", true}, {"x*y", true},   {"***", false}, {"**ab", false},
                 {"ab**", false}, {"abc", false},  {"", false},    {"买**家", true},
                 {"t**", false},  {"a*b*c", true}, {"*a*", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsMaskedNick(U(c.nick)), c.masked) << c.nick;
}

TEST(RatePage, GradeFromRatePicture) {
    // The colour gives a base and the digit is added to it: red 0, blue 5, cap 10, crown 15. So
    // crown_5 is 15 + 5 = 20, and BLUE_2 is 5 + 2 = 7 despite its capitals. An unknown colour, a
    // missing b_ or the digit 6 gives 0, as does an empty address.
    struct Case {
        const char* url;
        int grade;
    } cases[] = {{"http://pics/newrank/b_red_3.gif", 3},
                 {"http://pics/newrank/b_crown_5.gif", 20},
                 {"http://pics/b_BLUE_2.gif", 7},
                 {"http://pics/b_gold_1.gif", 0},
                 {"", 0},
                 {"http://pics/red_3.gif", 0},
                 {"http://pics/b_cap_1xgif", 11}, // the dot before gif is any character
                 {"b_red_6.gif", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GradeFromRatePic(U(c.url)), c.grade) << c.url;
}

TEST(RatePage, CutTakesRestOfTheMarkerLineAfterJoiningCrLf) {
    // CR LF pairs go, so a list broken over CRLF lines is read whole; a lone LF ends it.
    EXPECT_EQ(CutRateList(U("x TB.rateList = {\"a\":\r\n1};\nnext")).value(), U("{\"a\":1};"));
    // The marker may be the start of a longer name; the value begins after the equals sign.
    EXPECT_EQ(CutRateList(U("TB.rateListData.v=[1]")).value(), U("[1]"));
    EXPECT_FALSE(CutRateList(U("<html>no list here</html>")).has_value());
    EXPECT_FALSE(CutRateList(QString()).has_value());
}

TEST(RatePage, ReadsEveryMemberAndDropsMaskedBuyers) {
    // The records mix notations: quoted, single-quoted and bare names, and user ids as text or
    // number. The second buyer's name is masked, so two records are expected from three.
    const QString page = Page(
        R"({"rateList":{"watershed":100,"currentPageNum":1,"maxPage":3,"rateListDetail":[)"
        R"({"id":9000000001,"displayUserNumId":"77001","displayUserNick":"张三'","displayRatePic":"http://p/b_blue_1.gif",)"
        R"("dispalyRateSum":321,"auctionTitle":"女装 连衣裙","auctionLink":"http://item/1","userVipLevel":3,)"
        R"("auctionPrice":"25.50","rateDate":"2012.02.27 23:59:00","rateResult":1},)"
        R"({'id':9000000002,displayUserNumId:77002,displayUserNick:'l***y',auctionPrice:3},)"
        R"({"id":9000000003,"displayUserNumId":77003,"displayUserNick":"bob","auctionPrice":12,"userVipLevel":true}]}})");
    int32_t watershed = 0;
    const TRatePageResult r = ParseRatePage(page, watershed);
    EXPECT_TRUE(r.read);
    EXPECT_TRUE(r.hasList);
    EXPECT_FALSE(r.stop);
    EXPECT_EQ(watershed, 100);
    EXPECT_EQ(r.currentPageNum, 1);
    EXPECT_EQ(r.maxPage, 3);
    ASSERT_EQ(r.batch.count, 2);
    ASSERT_EQ(r.batch.datas.size(), 2);
    // A semicolon closes each name, the last one too, and the apostrophe passes through unescaped.
    EXPECT_EQ(r.nicks, U("张三';bob;"));

    TTradeRecord want;
    want.recordId = 9000000001LL;
    want.userId = 77001;
    want.taobaoID = U("张三'");
    want.creditGrade = 6;
    want.creditCores = 321;
    want.auctionTitle = U("女装 连衣裙");
    want.auctionLink = U("http://item/1");
    want.vipGrade = 3;
    want.rateCash = 25.5;
    want.rateTime = U("2012.02.27 23:59:00");
    want.rateResult = 1;
    // Compares the whole record, so a field not set in want must still hold its default.
    EXPECT_EQ(r.batch.datas.at(0), want);
    EXPECT_EQ(r.batch.datas.at(1).userId, 77003);
    EXPECT_EQ(r.batch.datas.at(1).vipGrade, 1);
    EXPECT_EQ(r.batch.datas.at(1).creditGrade, 0);
}

TEST(RatePage, APageOfOnlyMaskedBuyersIsReadWithAnEmptyBatch) {
    const QString page =
        Page(R"({"rateList":{"watershed":100,"currentPageNum":1,"maxPage":2,"rateListDetail":[)"
             R"({"id":1,"displayUserNumId":5,"displayUserNick":"a***b"},)"
             R"({"id":2,"displayUserNumId":6,"displayUserNick":"x*y"}]}})");
    int32_t watershed = 0;
    const TRatePageResult r = ParseRatePage(page, watershed);
    EXPECT_TRUE(r.read);    // the next page is due
    EXPECT_TRUE(r.hasList); // a batch follows, and the status service is still asked
    EXPECT_FALSE(r.stop);
    EXPECT_EQ(r.batch.count, 0);
    EXPECT_TRUE(r.batch.datas.isEmpty());
    EXPECT_TRUE(r.nicks.isEmpty());
}

TEST(RatePage, StopRulesAndWatershed) {
    // Reading goes on only with a rating array present, currentPageNum below maxPage and maxPage
    // not above the watershed. An unknown watershed is 0, so 2 pages already exceed it. The known
    // watershed of 5 stays although the page says 50: 9 pages stop at 5 but would go on at 50. In
    // the truncated case it stays 0 even though its member comes before the break, so a text that
    // does not parse whole changes nothing.
    struct Case {
        const char* what;
        const char* json;
        int32_t watershedBefore;
        int32_t watershedAfter;
        // read means the JSON parsed; hasList means rateListDetail was an array, even an empty
        // one.
        bool read, hasList, stop;
    } cases[] = {
        {"middle page",
         R"({"rateList":{"watershed":5,"currentPageNum":1,"maxPage":2,"rateListDetail":[]}})", 0, 5,
         true, true, false},
        {"last page",
         R"({"rateList":{"watershed":5,"currentPageNum":2,"maxPage":2,"rateListDetail":[]}})", 0, 5,
         true, true, true},
        {"more pages than watershed",
         R"({"rateList":{"watershed":5,"currentPageNum":1,"maxPage":9,"rateListDetail":[]}})", 0, 5,
         true, true, true},
        {"known watershed is kept",
         R"({"rateList":{"watershed":50,"currentPageNum":1,"maxPage":9,"rateListDetail":[]}})", 5,
         5, true, true, true},
        {"no watershed on page",
         R"({"rateList":{"currentPageNum":1,"maxPage":2,"rateListDetail":[]}})", 0, 0, true, true,
         true},
        {"no array", R"({"rateList":{"watershed":5,"currentPageNum":1,"maxPage":2}})", 0, 5, true,
         false, true},
        {"array of another kind", R"({"rateList":{"watershed":5,"maxPage":2,"rateListDetail":{}}})",
         0, 5, true, false, true},
        {"not json", "<b>busy</b>", 0, 0, false, false, true},
        {"truncated json",
         R"({"rateList":{"watershed":5,"currentPageNum":1,"maxPage":2,"rateListDetail":[{"id":1)",
         0, 0, false, false, true},
        {"empty", "", 0, 0, false, false, true},
    };
    for (const auto& c : cases) {
        int32_t w = c.watershedBefore;
        const TRatePageResult r = ParseRatePage(Page(c.json), w);
        EXPECT_EQ(w, c.watershedAfter) << c.what;
        EXPECT_EQ(r.read, c.read) << c.what;
        EXPECT_EQ(r.hasList, c.hasList) << c.what;
        EXPECT_EQ(r.stop, c.stop) << c.what;
    }
    int32_t w = 0;
    EXPECT_FALSE(ParseRatePage(U("<html>login required</html>"), w).read);
}

TEST(RatePage, HostileValuesStayInRangeAndNeverCrash) {
    int32_t w = 0;
    const TRatePageResult r = ParseRatePage(
        Page(
            R"({"rateList":{"watershed":99999999999,"currentPageNum":-1,"maxPage":1e300,)"
            R"("rateListDetail":[7,null,"x",[],{"userVipLevel":70000,"dispalyRateSum":-99999999999,)"
            R"("displayUserNick":{"a":1},"auctionPrice":"abc","id":"12x"}]}})"),
        w);
    // 99999999999 does not fit 32 bits and is held at the largest value; a plain cast would keep
    // only the low bits.
    EXPECT_EQ(w, std::numeric_limits<int32_t>::max());
    ASSERT_EQ(r.batch.count, 5); // elements of another kind read as empty records
    const TTradeRecord& t = r.batch.datas.at(4);
    EXPECT_EQ(t.vipGrade, std::numeric_limits<int16_t>::max());
    EXPECT_EQ(t.creditCores, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(t.rateCash, 0);
    // Text that is not wholly a number gives 0, so 12x is not read as 12.
    EXPECT_EQ(t.recordId, 0);

    // Deep nesting, binary garbage and a marker with nothing after it.
    QString deep = U("TB.rateList=") + QString(100000, QLatin1Char('['));
    // Nesting this deep could exhaust the stack of a reader that recurses without a limit; it has
    // to end as an unread page.
    EXPECT_FALSE(ParseRatePage(deep, w).read);
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>(i * 37);
    EXPECT_FALSE(ParseRatePage(QString::fromLatin1(junk), w).read);
    EXPECT_FALSE(ParseRatePage(U("TB.rateList="), w).read);
}

TEST(RatePage, OnlineStatesApplyOnlyWhenOnePerRecord) {
    TTradeRecordList batch;
    batch.datas.resize(2);
    batch.count = 2;
    TWWStateList states;
    states.state = {{U("a"), 1}, {U("b"), 2}};
    states.count = 2;
    ApplyOnlineStates(batch, states);
    // The states carry names that the records do not have, so the match is by position. State 1
    // becomes online 1 and state 2 becomes 0.
    EXPECT_EQ(batch.datas.at(0).online, 1);
    EXPECT_EQ(batch.datas.at(1).online, 0);

    TShop shop;
    shop.shopName = U("同行's店");
    shop.shopId = 9;
    shop.industry = 16;
    shop.industryCn = U("女装");
    shop.taobaoID = U("peer");
    shop.shopUrl = U("http://shop9.taobao.com");
    StampShop(batch, shop);
    EXPECT_EQ(batch.datas.at(1).shopName, shop.shopName);
    EXPECT_EQ(batch.datas.at(1).shopTaobaoID, U("peer"));
    EXPECT_EQ(batch.datas.at(0).industryCn, U("女装"));
    EXPECT_EQ(batch.datas.at(0).online, 1);

    TTradeRecordList fresh;
    fresh.datas.resize(2);
    fresh.count = 2;
    states.state = {{U("a"), 1}};
    // states.count still says 2 while the list holds one entry, so it is the length of the list
    // that keeps a state from landing on the wrong buyer.
    ApplyOnlineStates(fresh, states);
    EXPECT_EQ(fresh.datas.at(0).online, 0);
}

TEST(RatePage, TheFirstOfARepeatedMemberNameCountsAndNamesKeepTheirCase) {
    int32_t w = 0;
    const TRatePageResult r = ParseRatePage(
        Page(R"({"rateList":{"rateListDetail":[{"id":1,"id":2,"ID":3,"displayUserNick":"ann",)"
             R"("displayUserNick":"bob","auctionPrice":"4.5","AuctionPrice":9}]}})"),
        w);
    ASSERT_EQ(r.batch.count, 1);
    const TTradeRecord& t = r.batch.datas.at(0);
    EXPECT_EQ(t.recordId, 1);
    EXPECT_EQ(t.taobaoID, QStringLiteral("ann"));
    EXPECT_EQ(t.rateCash, 4.5);
}

// A page listing more ratings than [web] maxratings is read up to the limit and says so.
TEST(RatePage, APageCutAtTheRatingLimitSaysSo) {
    const QString page =
        Page(R"({"rateList":{"watershed":1,"currentPageNum":1,"maxPage":1,"rateListDetail":[)"
             R"({"displayUserNick":"a1"},{"displayUserNick":"a2"},{"displayUserNick":"a3"},)"
             R"({"displayUserNick":"a4"},{"displayUserNick":"a5"}]}})");
    struct Case {
        int maxRatings;
        // cutAt holds the limit when ratings were left out and 0 otherwise: with five ratings a
        // limit of 4 gives 4, and a limit of exactly 5 gives 0.
        int32_t count, cutAt;
    } cases[] = {{3, 3, 3}, {4, 4, 4}, {5, 5, 0}, {1000, 5, 0}};
    for (const Case& c : cases) {
        int32_t w = 0;
        const TRatePageResult r = ParseRatePage(page, w, c.maxRatings);
        EXPECT_EQ(r.batch.count, c.count) << c.maxRatings;
        EXPECT_EQ(r.cutAt, c.cutAt) << c.maxRatings;
    }
    EXPECT_EQ(CutText(20), U("本页评价超过20条，只读取前20条"));
}
