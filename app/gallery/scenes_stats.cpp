// The statistics dialog over a generated class of buyers.
#include "app/gallery/gallery.h"
#include "customers/custstats.h"
#include "ui/customers/custstatsform.h"

#include <QTabWidget>

// Buyers and their trades go into the builder one by one, and the dialog draws only from its
// result, so no database is needed.
TROVEX_GALLERY_SCENE("customers-stats") {
    TCustStatsBuilder b;
    // The fixed start value gives the same pictures on every run. The product wraps at 32 bits,
    // and callers drop the low 8 bits, which vary least in such a generator.
    uint32_t x = 7;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    const QStringList items = {
        QStringLiteral("羊毛围巾"), QStringLiteral("连衣裙"), QStringLiteral("加厚棉袜"),
        QStringLiteral("毛呢外套"), QStringLiteral("雪地靴"), QStringLiteral("针织帽"),
        QStringLiteral("手套"),     QStringLiteral("打底裤"), QStringLiteral("保暖内衣"),
        QStringLiteral("羽绒服"),   QStringLiteral("披肩")};
    for (int c = 0; c < 300; ++c) {
        TCustomer cust;
        cust.creditGrade = static_cast<int16_t>((next() >> 8) % 21);
        cust.vipGrade = static_cast<int16_t>((next() >> 8) % 7);
        b.AddCustomer(cust);
        // The limit is drawn again at each test. Zero always passes and four never does, so a
        // buyer has one to four trades.
        for (int t = 0; t < 1 + static_cast<int>((next() >> 8) % 4); ++t) {
            TTradeRecord trade;
            // Values 0 to 5 give July to December 2012, 6 to 11 January to June 2013: 8 becomes
            // 2013.03.15.
            const int m = static_cast<int>((next() >> 8) % 12);
            trade.rateTime = QStringLiteral("%1.%2.15 10:00:00")
                                 .arg(m < 6 ? 2012 : 2013)
                                 .arg(m < 6 ? m + 7 : m - 5, 2, 10, QLatin1Char('0'));
            trade.auctionTitle = items.at(static_cast<int>((next() >> 8) % items.size()));
            b.AddTrade(trade);
        }
    }
    TFmCustStats form(b.Result(), QStringLiteral("老客户"));
    g.Save(g.Shot(&form), QStringLiteral("customers-stats.png"));
    auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("tabCharts"));
    tabs->setCurrentIndex(2);
    g.Save(g.Shot(&form), QStringLiteral("customers-stats-months.png"));
    tabs->setCurrentIndex(3);
    g.Save(g.Shot(&form), QStringLiteral("customers-stats-items.png"));
}
