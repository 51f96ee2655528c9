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
