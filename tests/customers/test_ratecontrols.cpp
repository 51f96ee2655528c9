// A rating's texts lose the control characters a hostile page puts in them, whether raw or
// written as escapes; tab and line breaks stay.
#include "customers/ratepage.h"

#include <gtest/gtest.h>

TEST(RatePageTexts, ControlCharactersAreRemovedFromEveryText) {
    const QString page = QString::fromUtf8(
        "<script>\r\nTB.rateList = {rateList:{currentPageNum:1,maxPage:1,rateListDetail:["
        "{id:1,displayUserNick:\"bu\\u0000y\\u0007er\",auctionTitle:'ti\x01tle\\tA\\nB',"
        "auctionLink:\"http://i\\u001b/x\",rateDate:\"2012.12.28\\u0000\"}]}};\r\n");
    int32_t watershed = 0;
    const RatePage::TRatePageResult r = RatePage::ParseRatePage(page, watershed);
    ASSERT_EQ(r.batch.count, 1);
    const TTradeRecord& t = r.batch.datas.first();
    EXPECT_EQ(t.taobaoID, QStringLiteral("buyer"));
    EXPECT_EQ(t.auctionTitle, QStringLiteral("title\tA\nB"));
    EXPECT_EQ(t.auctionLink, QStringLiteral("http://i/x"));
    EXPECT_EQ(t.rateTime, QStringLiteral("2012.12.28"));
    // The status query asks for the nickname as it is stored.
    EXPECT_EQ(r.nicks, QStringLiteral("buyer;"));
}
