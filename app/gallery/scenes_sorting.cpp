// Sorted grids and the buyers shared by several peers, on a fresh account database.
#include "app/gallery/gallery.h"
#include "core/smsystem.h"
#include "customers/customermanage.h"
#include "store/datasetmodel.h"
#include "store/swunidriver.h"
#include "tools/sim/simserver.h"
#include "ui/customers/custmanage.h"
#include "ui/customers/custsupersearch.h"
#include "ui/dbgrideh.h"
#include "ui/smimgbtn.h"
#include "ui/uisystem.h"

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

namespace {

// One row per buyer. The peers field says how many trades the buyer gets, one with each entry of
// Peers counted from the first, so it must lie between 1 and 4.
struct TBuyerSeed {
    const char* nick;
    int grade;
    int vip;
    int peers;
    const char* when;
};

// Buyers with Chinese nicknames who bought from one to four of the seller's peers.
const TBuyerSeed Seeds[] = {
    {"张小燕", 7, 2, 1, "2012.03.01 10:12:00"},  {"阿芳的小店", 3, 1, 3, "2012.11.20 09:00:00"},
    {"王大伟", 12, 4, 2, "2011.12.31 23:59:59"}, {"李娜娜", 4, 0, 4, "2012.03.02 08:15:00"},
    {"陈静", 16, 5, 1, "2012.01.15 08:30:00"},   {"赵敏敏", 1, 0, 2, "2012.06.06 06:06:06"},
    {"刘洋", 9, 3, 3, "2012.08.18 20:40:00"},    {"黄蓉", 6, 2, 1, "2012.05.21 13:14:00"},
    {"周杰", 11, 3, 2, "2012.10.01 12:00:00"},   {"吴倩", 2, 1, 1, "2012.09.09 09:09:09"},
    {"孙悟空", 18, 6, 4, "2012.07.07 07:07:07"}, {"马丽", 5, 1, 1, "2012.02.14 14:00:00"},
};

// The trade number indexes this list without a bounds check, and the same index gives the shop
// number, so buyers with two or more peers share the first two shops.
const char* const Peers[] = {"韩都衣舍", "裂帛", "茵曼", "七格格"};

} // namespace

// The seeds go into a new database through the store, then the real page reads them back, so the
// pictures show what a user would get after saving these buyers.
TROVEX_GALLERY_SCENE("sorting") {
    QTemporaryDir dir;
    TSWUniDriver db;
    db.SetProgramFolder(TSWSystem::GetAppPath());
    db.SetConnectionString(dir.filePath(QStringLiteral("data.db")));
    // The page's online refresher asks the simulated messenger, never the real one.
    Sim::TServerOptions o;
    o.data.shops = 4;
    o.data.buyers = 20;
    Sim::TSimServer sim(o);
    // The checks run from left to right and stop at the first failure. Leaving here is simple
    // because the message handler has not been replaced yet.
    if (!dir.isValid() || !db.Conntect() || !db.InitDatabase() || !sim.start()) {
        g.Fail(QStringLiteral("sorting: no database or simulator"));
        return;
    }
    TWebSettings web;
    // Read only after the simulator has started, and handed to the page below.
    web.proxy = sim.proxy();
    // Every message box is answered with OK, so that no scene waits for a click. The handler in
    // place before is kept and put back at the end.
    auto previous = TSWSystem::SetMessageBoxHandler(
        [](const QString&, int, const QString&) { return int(TSWSystem::IDOK); });

    {
        TCustomerStore(&db).SaveBatch(
            ClassIds::Unclassified, [&](const TCustomerStore::TVisit& visit) {
                // Both counters run on across the buyers, so no key repeats: the seeds add up to
                // 25 trades, numbered 7001 to 7025, for users 880001 to 880012.
                int64_t record = 7000;
                int64_t uid = 880000;
                for (const TBuyerSeed& s : Seeds) {
                    ++uid;
                    TTradeRecordList list;
                    for (int p = 0; p < s.peers; ++p) {
                        TTradeRecord t;
                        t.recordId = ++record;
                        t.userId = uid;
                        t.taobaoID = QString::fromUtf8(s.nick);
                        t.creditGrade = static_cast<int16_t>(s.grade);
                        t.vipGrade = static_cast<int16_t>(s.vip);
                        t.rateTime = QString::fromLatin1(s.when);
                        // The price rises by 20 with each peer: 王大伟, of grade 12, pays 51 at the
                        // first and 71 at the second.
                        t.rateCash = 39.0 + 20 * p + s.grade;
                        t.auctionTitle =
                            QStringLiteral("2012春装新款 修身连衣裙 %1号").arg(record % 97);
                        t.shopId = 300 + p;
                        t.shopTaobaoID = QString::fromUtf8(Peers[p]);
                        t.shopName = t.shopTaobaoID + QStringLiteral("旗舰店");
                        list.datas << t;
                    }
                    list.count = static_cast<int32_t>(list.datas.size());
                    TCustomer c;
                    c.userId = uid;
                    // Taking the first trade needs a list that is not empty, hence at least one
                    // peer per seed.
                    c.taobaoID = list.datas.first().taobaoID;
                    visit(c, list);
                }
            });
    }

    {
        // The page keeps to this block, so it is gone before the database and the settings it was
        // given.
        TFamCustomerManage page(nullptr, &db, web);
        page.resize(980, 560);
        page.show();
        page.LoadClass(page.ClassButton(ClassIds::All));
        // LoadClass is called without a click, so the button's pressed look is set by hand.
        page.ClassButton(ClassIds::All)->SetState(TButtonState::btMouseDown);
        TDBGridEh* grid = page.DBGridCust;
        const int peers = grid->DataModel()->ColumnOfField(QStringLiteral("peerCount"));
        // The warmest buyers first, two of them ticked, the top one's trades open.
        grid->SortByColumn(peers, Qt::DescendingOrder);
        // Rows are counted in sorted order, so the ticks come after the sort. By the seeds, 李娜娜
        // and 孙悟空 lead with four peers each.
        grid->ToggleRow(0);
        grid->ToggleRow(1);
        grid->setCurrentIndex(grid->model()->index(0, 1));
        g.Save(g.Shot(&page), QStringLiteral("sorting-customers-by-peers.png"));

        const int nick = grid->DataModel()->ColumnOfField(QStringLiteral("taobaoID"));
        grid->SortByColumn(nick, Qt::AscendingOrder);
        grid->setCurrentIndex(grid->model()->index(3, 1));
        g.Save(g.Shot(&page), QStringLiteral("sorting-customers-by-pinyin.png"));

        const int when = grid->DataModel()->ColumnOfField(QStringLiteral("rateTime"));
        // The seeds' dates put 阿芳的小店 (2012.11.20) at the top and 王大伟 (2011.12.31) at the bottom.
        grid->SortByColumn(when, Qt::DescendingOrder);
        g.Save(g.Shot(&page), QStringLiteral("sorting-customers-by-date.png"));
    }

    TFmCustSuperSearch filter;
    filter.setEnableShop(true);
    filter.setShowPeers(true);
    TCustSearch preset;
    // A null QTime with a valid date means midnight.
    preset.fromTime = QDateTime(QDate(2012, 1, 1), QTime());
    preset.endTime = QDateTime(QDate(2012, 12, 31), QTime());
    preset.minPeers = 2;
    filter.setCustSearch(preset);
    g.Save(g.Shot(&filter), QStringLiteral("sorting-super-search-peers.png"));

    TSWSystem::SetMessageBoxHandler(std::move(previous));
}
