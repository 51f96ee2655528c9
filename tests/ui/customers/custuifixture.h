#pragma once

// What the customer screen tests share: a real account database, the simulated marketplace
// on an ephemeral port, and the stand-ins for what a person answers.
#include "accounttestdb.h"
#include "customers/ratepage.h"
#include "tools/sim/simpages.h"
#include "tools/sim/simserver.h"
#include "ui/dbgrideh.h"
#include "uitestseams.h"
#include "web/endpoints.h"

#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>

struct TCustUiFixture {
    TAccountTestDb db;
    std::unique_ptr<Sim::TSimServer> sim;
    TWebSettings web;
    TMessageBoxRecorder boxes;
    TInputQueryAnswerer input;
    TUrlRecorder urls;
    TSaveFileAnswerer saves;

    bool Start(int shops = 60, int buyers = 400) {
        RateWatershed = 0;
        Endpoints::Reset();
        if (!db.Open())
            return false;
        Sim::TServerOptions o;
        o.data.shops = shops;
        o.data.buyers = buyers;
        o.data.onlinePercent = 40;
        o.faultHost = RateHost(); // transport faults strike the rating pages only
        sim = std::make_unique<Sim::TSimServer>(o);
        if (!sim->start())
            return false;
        web.proxy = sim->proxy();
        web.totalTimeoutSec = 10;
        return true;
    }

    static bool Masked(const QString& nick) { return RatePage::IsMaskedNick(nick); }

    // A shop with that many rating pages (with masked buyers when asked), not `skip`.
    const Sim::TShop* ShopWithPages(int pages, bool withMasked = false, int64_t skip = 0) const {
        for (const Sim::TShop& s : sim->market().Shops()) {
            const int n = static_cast<int>(s.ratings.size());
            const int p = std::max(1, (n + Sim::RatingsPerPage - 1) / Sim::RatingsPerPage);
            if (p != pages || s.userId == skip || n == 0)
                continue;
            bool masked = false;
            for (const Sim::TRating& r : s.ratings)
                masked |= Masked(sim->market().Buyers().at(r.buyer).nick);
            if (masked || !withMasked)
                return &s;
        }
        return nullptr;
    }

    // The distinct unmasked buyers of a shop's first `pages` pages.
    int BuyersOf(const Sim::TShop& s, int pages = 1000) const {
        QSet<int64_t> ids;
        for (int i = 0; i < s.ratings.size() && i < pages * Sim::RatingsPerPage; ++i) {
            const Sim::TBuyer& b = sim->market().Buyers().at(s.ratings.at(i).buyer);
            if (!Masked(b.nick))
                ids.insert(b.userId);
        }
        return static_cast<int>(ids.size());
    }

    static TShop ShopOf(const Sim::TShop& s) {
        TShop shop;
        shop.userId = s.userId;
        shop.taobaoID = s.nick;
        shop.shopId = s.shopId;
        shop.shopName = s.name;
        shop.shopUrl = s.HomeUrl();
        shop.goodsList = s.goods.join(QLatin1Char(' '));
        return shop;
    }

    int64_t Count(const QString& sql) {
        return db.Scalar(QStringLiteral("select count(*) as v from ") + sql);
    }
};

inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    return QTest::qWaitFor(done, ms);
}

// What is wrong with the band of the detail grid: it lies under the current row, which is
// as much taller as the band, and every other row has the plain height. Empty when right.
inline QString DetailBandFault(TDBGridEh* grid) {
    TDBGridEh* detail = grid->DetailGrid();
    const int current = grid->currentIndex().row();
    QStringList faults;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const int expected = TDBGridEh::RowHeight + (row == current ? grid->DetailHeight() : 0);
        if (grid->rowHeight(row) != expected)
            faults << QStringLiteral("row %1 is %2 high").arg(row).arg(grid->rowHeight(row));
    }
    if (current >= 0) {
        if (!detail->isVisible())
            faults << QStringLiteral("no detail under row %1").arg(current);
        else if (detail->y() != grid->rowViewportPosition(current) + TDBGridEh::RowHeight)
            faults << QStringLiteral("detail at %1, row %2 at %3")
                          .arg(detail->y())
                          .arg(current)
                          .arg(grid->rowViewportPosition(current));
    }
    return faults.join(u"; ");
}
