/*
 * Writes small system.ini files, builds a TSWGlobal on the folder of each and compares the
 * settings it reports with the row of a table. A row holds the ini text and the numbers expected
 * from it; the text is printed on failure, so the failing row can be told. The first test covers
 * the crawl ceilings, the second adds time-outs, body size, harvest pause and login option. Each
 * row has a folder of its own, so nothing carries over.
 */
#include "core/swglobal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CrawlSettings, CeilingsAreReadFromWebWithTheirDefaults) {
    struct Case {
        const char* web;
        int maxPages, maxRatings, maxRatePages;
    } cases[] = {
        {"", Defaults::MaxPages, Defaults::MaxRatings, Defaults::MaxRatePages},
        {"maxpages=7\nmaxratings=30\nmaxratepages=5\n", 7, 30, 5},
        // Nothing sensible: the default, never an unbounded crawl.
        {"maxpages=0\nmaxratings=-4\nmaxratepages=many\n", Defaults::MaxPages, Defaults::MaxRatings,
         Defaults::MaxRatePages},
    };
    // Pins the defaults themselves, since rows that compare with the constants would pass whatever
    // their values were.
    EXPECT_EQ(Defaults::MaxPages, 100);
    EXPECT_EQ(Defaults::MaxRatings, 1000);
    EXPECT_EQ(Defaults::MaxRatePages, 2000);
    for (const Case& c : cases) {
        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("system.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[web]\n") + c.web);
        ini.close();
        const TSWGlobal g(dir.path(), nullptr);
        EXPECT_EQ(g.Web().maxPages, c.maxPages) << c.web;
        EXPECT_EQ(g.Web().maxRatings, c.maxRatings) << c.web;
        EXPECT_EQ(g.Web().maxRatePages, c.maxRatePages) << c.web;
    }
}

// Every numeric setting lands in its range: too large is the largest sound value (2^32
// seconds would wrap to 0, no time-out at all), nothing sensible is the default.
TEST(CrawlSettings, NumbersAreBroughtIntoTheirRange) {
    // The large inputs would look sensible if cut to fewer bits: 4294967311 is 2^32 + 15 and would
    // become 15, yet 300 is expected; op=65537 would become 1 in 16 bits, yet 0 is expected. A
    // pause of 0 is kept, while a connect time-out of 0 gives the default.
    struct Case {
        const char* ini;
        int connect, lowSpeed, total;
        qint64 maxBody;
        int maxRatings, pauseMs;
        int16_t option;
    } cases[] = {
        {"[web]\ntotaltimeout=4294967296\nconnecttimeout=4294967311\nlowspeedtime=2147483648\n"
         "maxbody=9223372036854775807\nmaxratings=4294967297\n[harvest]\npausems=4294967296\n"
         "[user]\nop=65537\n",
         300, 3600, 86400, qint64(1) << 30, 100000000, 3600000, 0},
        {"[web]\ntotaltimeout=-1\nconnecttimeout=0\nlowspeedtime=x\nmaxbody=-5\n"
         "maxratings=0\n[harvest]\npausems=-1\n[user]\nop=1\n",
         Defaults::ConnectTimeoutSec, Defaults::LowSpeedTimeSec, Defaults::TotalTimeoutSec,
         Defaults::MaxBodyBytes, Defaults::MaxRatings, Defaults::HarvestPauseMs, 1},
        {"[web]\ntotaltimeout=1\nconnecttimeout=1\nlowspeedtime=1\nmaxbody=1\nmaxratings=1\n"
         "[harvest]\npausems=0\n",
         1, 1, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("system.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(c.ini);
        // Closing flushes QFile's buffer, so the text is on disk before TSWGlobal is built.
        ini.close();
        const TSWGlobal g(dir.path(), nullptr);
        EXPECT_EQ(g.Web().connectTimeoutSec, c.connect) << c.ini;
        EXPECT_EQ(g.Web().lowSpeedTimeSec, c.lowSpeed) << c.ini;
        EXPECT_EQ(g.Web().totalTimeoutSec, c.total) << c.ini;
        EXPECT_EQ(g.Web().maxBodyBytes, c.maxBody) << c.ini;
        EXPECT_EQ(g.Web().maxRatings, c.maxRatings) << c.ini;
        EXPECT_EQ(g.HarvestPauseMs(), c.pauseMs) << c.ini;
        EXPECT_EQ(g.LoginUser().option, c.option) << c.ini;
    }
}
