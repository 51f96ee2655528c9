// The customer screens, filled from the simulated marketplace and a fresh account database.
#include "app/gallery/gallery.h"
#include "core/smsystem.h"
#include "customers/contactstore.h"
#include "customers/customermanage.h"
#include "customers/netcusttrade.h"
#include "customers/ratepage.h"
#include "store/classstore.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"
#include "tools/sim/simpages.h"
#include "tools/sim/simserver.h"
#include "ui/customers/custclass.h"
#include "ui/customers/custindex.h"
#include "ui/customers/custmanage.h"
#include "ui/customers/customer.h"
#include "ui/customers/custsearch.h"
#include "ui/customers/custsupersearch.h"
#include "ui/dbgrideh.h"
#include "ui/placeholder.h"
#include "ui/smimgbtn.h"
#include "ui/uiseams.h"
#include "ui/uisystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace {

// Keeps the event loop turning while it waits, since the network replies and timers that make done
// true are delivered there. The condition is tested before the clock, so one that already holds
// returns true without waiting; after ms milliseconds the answer is false.
bool Until(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// The simulator on an ephemeral port and an account database of its own.
struct TCustScene {
    // Declared first so that it is destroyed last: the simulator and the database go before the
    // folder that holds data.db is removed.
    QTemporaryDir dir;
    TSWUniDriver db;
    std::unique_ptr<Sim::TSimServer> sim;
    TWebSettings web;
    TSWSystem::TMessageBoxHandler previous;

    // To be called once, straight after construction. The box handler is swapped before any step
    // that can fail, so after a false the destructor still puts back the right one.
    bool Open() {
        // Nobody answers boxes in the gallery.
        previous = TSWSystem::SetMessageBoxHandler(
            [](const QString&, int, const QString&) { return int(TSWSystem::IDOK); });
        RateWatershed = 0;
        // Both paths must be set before the connection is opened. The database file lies in the
        // scene's temporary folder, apart from the program folder.
        db.SetProgramFolder(TSWSystem::GetAppPath());
        db.SetConnectionString(dir.filePath(QStringLiteral("data.db")));
        Sim::TServerOptions o;
        o.data.shops = 40;
        o.data.buyers = 300;
        o.data.onlinePercent = 35;
        sim = std::make_unique<Sim::TSimServer>(o);
        // The checks run from left to right and stop at the first failure: the tables are created
        // only on an open connection, and the simulator starts only when the database is ready.
        if (!dir.isValid() || !db.Conntect() || !db.InitDatabase() || !sim->start())
            return false;
        // Read after the start, because the port is not known earlier. The frames are given web
        // and so send their requests to the simulator.
        web.proxy = sim->proxy();
        return true;
    }
    ~TCustScene() { TSWSystem::SetMessageBoxHandler(std::move(previous)); }

    // Finds a shop whose ratings fill exactly the given number of pages, the last one possibly in
    // part. With 20 ratings to a page, 5 pages would mean 81 to 100 ratings. The result is null
    // when no shop fits, and is meant for use while the simulator lives.
    const Sim::TShop* ShopWithPages(int pages) const {
        for (const Sim::TShop& s : sim->market().Shops()) {
            const int n = static_cast<int>(s.ratings.size());
            if (n > (pages - 1) * Sim::RatingsPerPage && n <= pages * Sim::RatingsPerPage)
                return &s;
        }
        return nullptr;
    }
    // Turns the simulator's shop into the program's own type, as if a search had found it. The
    // goods become one string with spaces between them; the ratings stay behind, for the crawl to
    // fetch.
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
};

// Rows count from 0. This toggles, so it ticks a row only if the row was not ticked before.
void TickRows(TDBGridEh* grid, std::initializer_list<int> rows) {
    for (int row : rows)
        grid->ToggleRow(row);
}

} // namespace

TROVEX_GALLERY_SCENE("customers-search") {
    TCustScene scene;
    if (!scene.Open()) {
        g.Fail(QStringLiteral("customers-search: no simulator or database"));
        return;
    }
    TFamCustomerSearch entry(nullptr, scene.web);
    entry.resize(760, 460);
    // The hint shows while the entry does not have the focus.
    entry.show();
    // Lets the show take effect before the focus is moved from the entry to the frame around it.
    QApplication::processEvents();
    entry.setFocus();
    g.Save(g.Shot(&entry), QStringLiteral("customers-search-placeholder.png"));
    // The lookup's first page answers slowly: the entry shows it is verifying.
    scene.sim->setFaultHost(QString());
    // Must be set before Search sends its request, or the answer could come at normal speed and
    // the verifying state would be gone from the picture.
    scene.sim->setFault(Sim::TFault::Slow, {1, 0});
    TPlaceholder::Of(entry.edtKey)->SetText(scene.sim->market().Shops().first().nick);
    entry.Search();
    // Taken right after Search, without waiting for the answer, as that state lasts only until the
    // answer arrives.
    g.Save(g.Shot(&entry), QStringLiteral("customers-search-verifying.png"));
}

TROVEX_GALLERY_SCENE("customers-results") {
    TCustScene scene;
    // Shops are looked up only after a successful Open, since before that there may be no
    // simulator to ask. The one null test then covers both failures.
    const Sim::TShop* s = scene.Open() ? scene.ShopWithPages(5) : nullptr;
    if (s == nullptr) {
        g.Fail(QStringLiteral("customers-results: no simulator or shop"));
        return;
    }
    TFamCustomerIndex index(nullptr, &scene.db, scene.web);
    index.resize(900, 560);
    index.show();
    index.FindCustomers(TCustScene::ShopOf(*s));
    TFamCustomer* r = index.Customer();
    // Waits for 30 rows so that the grid is well filled while the crawl is still going on. A
    // timeout is reported, yet the scene carries on and saves its pictures.
    if (!Until([r] { return r->Model()->Customer()->RecordCount() >= 30; }))
        g.Fail(QStringLiteral("customers-results: the crawl brought nothing"));
    r->SearchClicked(); // paused, so that the picture holds still
    r->SearchClicked();
    g.Save(g.Shot(&index), QStringLiteral("customers-results-crawling.png"));
    // The crawler is gone when the crawl has ended; the ticks and the detail below need a list
    // that no longer changes.
    if (!Until([r] { return !r->HasCrawler(); }))
        g.Fail(QStringLiteral("customers-results: the crawl did not end"));
    TickRows(r->DBGridCust, {0, 2, 3, 6});
    // Makes the third row current, one of the ticked ones, so that the detail has a customer to
    // show.
    r->DBGridCust->setCurrentIndex(r->DBGridCust->model()->index(2, 1));
    g.Save(g.Shot(&index), QStringLiteral("customers-results-done-detail.png"));

    // Saved into a class, then listed on the management page.
    TClassStore classes(&scene.db, TClassStore::TKind::Customers);
    // The record is kept in a variable because its classId is needed below, after AddClass has
    // run, to save customers into the class and to find its button.
    TClassRec regular{0, QStringLiteral("回头客"), 0};
    classes.AddClass(regular);
    TClassRec other{0, QStringLiteral("大额买家"), 0};
    classes.AddClass(other);
    r->Model()->SelectAll(true);
    index.ShowManagePage();
    TFamCustomerManage* m = index.CustManage();
    // The store asks for the customers through a callback: it hands over visit, and the model
    // calls that for its customers in turn. No list has to be built in between.
    TCustomerStore(&scene.db).SaveBatch(regular.classId, [&](const TCustomerStore::TVisit& visit) {
        r->Model()->ForEachCustomer(true, visit);
    });
    // The panel is rebuilt after the classes were added, so that ClassButton can find the button
    // of the new one.
    m->RebuildClassPanel();
    m->LoadClass(m->ClassButton(regular.classId));
    // LoadClass fills the list but no click has happened, so the button is shown as pressed by
    // hand.
    m->ClassButton(regular.classId)->SetState(TButtonState::btMouseDown);
    TickRows(m->DBGridCust, {1, 2});
    m->DBGridCust->setCurrentIndex(m->DBGridCust->model()->index(3, 1));
    g.Save(g.Shot(&index), QStringLiteral("customers-manage-class.png"));

    TFmCustClass chooser(nullptr, &scene.db);
    TClassRec current{ClassIds::All, UnclassifiedName, 0};
    chooser.SetCurClass(current);
    g.Save(g.Shot(&chooser), QStringLiteral("customers-class-chooser.png"));

    TFmCustSuperSearch filter;
    filter.setEnableShop(false);
    // Starts from the filter of the results frame and adds to it; preset is a copy, so the frame
    // keeps its own filter.
    TCustSearch preset = r->CustFilter();
    preset.rank.flag(5) = preset.rank.flag(6) = true;
    preset.vipGrade.flag(2) = true;
    preset.cashFrom = 50;
    filter.setCustSearch(preset);
    g.Save(g.Shot(&filter), QStringLiteral("customers-super-search.png"));
}

// Working the list: the contact columns with a flagged row and a note, the status line after
// "联系下一个", and the filter's contact rows.
TROVEX_GALLERY_SCENE("customers-contacts") {
    TCustScene scene;
    if (!scene.Open()) {
        g.Fail(QStringLiteral("customers-contacts: no simulator or database"));
        return;
    }
    TCustomerManageObj store(&scene.db);
    const QStringList nicks = {QStringLiteral("小鱼儿"), QStringLiteral("tb_lucy88"),
                               QStringLiteral("阿福"),   QStringLiteral("sunny_day"),
                               QStringLiteral("王小二"), QStringLiteral("kiki猫"),
                               QStringLiteral("老陈家"), QStringLiteral("momo2012")};
    // Gives each customer one trade with values that vary by index. For i = 5: record 9005, user
    // 705, credit grade 7, VIP grade 1, the 25th of February, 92.5 in cash and, as the only one, a
    // negative rating. The days run from 20 to 27, so the dates stay valid.
    for (int i = 0; i < nicks.size(); ++i) {
        TTradeRecord t;
        t.recordId = 9000 + i;
        t.userId = 700 + i;
        t.taobaoID = nicks.at(i);
        t.creditGrade = static_cast<int16_t>(2 + i % 6);
        t.vipGrade = static_cast<int16_t>(i % 4);
        t.rateTime = QStringLiteral("2012.02.%1 10:00:00").arg(20 + i);
        t.rateCash = 30 + 12.5 * i;
        t.auctionTitle = QStringLiteral("春季新款 %1").arg(i + 1);
        t.shopId = 42;
        t.shopTaobaoID = QStringLiteral("同行小店");
        t.rateResult = i == 5 ? -1 : 1;
        TTradeRecordList list;
        list.datas << t;
        // The count is set by hand and has to match the number of records put in datas.
        list.count = 1;
        TCustomer c;
        c.userId = t.userId;
        c.taobaoID = t.taobaoID;
        store.DoAddCustomer(c, list);
    }
    TContactStore contacts(&scene.db);
    // The contacts are dated back from the present, so the pictures show the same number of days
    // whenever the gallery runs. Customer 700 has two contacts, the later one 3 days ago, and 702
    // has one 40 days ago.
    const QDateTime now = QDateTime::currentDateTime();
    contacts.Record(700, now.addDays(-12));
    contacts.Record(700, now.addDays(-3));
    contacts.Record(702, now.addDays(-40));
    // Customer 703 gets both a flag and a note, 701 only a note, so the columns show the two marks
    // together and apart.
    contacts.SetFlag({703}, true);
    contacts.SetNote(701, QStringLiteral("要发票，周末联系"));
    contacts.SetNote(703, QStringLiteral("说过不要再发消息"));

    // Nothing opens in the gallery.
    const TSWSystem::TOpenUrlHandler previous =
        TSWSystem::SetOpenUrlHandler([](const QUrl&) { return true; });
    // Built after the contacts, flags and notes are stored, so that loading the class finds them.
    TFamCustomerManage page(nullptr, &scene.db, scene.web);
    page.resize(1280, 520);
    page.show();
    page.LoadClass(page.ClassButton(ClassIds::All));
    page.ClassButton(ClassIds::All)->SetState(TButtonState::btMouseDown);
    TickRows(page.DBGridCust, {0, 1, 2, 3, 4});
    page.DBGridCust->setCurrentIndex(page.DBGridCust->model()->index(6, 1));
    g.Save(g.Shot(&page), QStringLiteral("customers-contacts-columns.png"));
    // The replaced handler opens nothing and answers true, so each click goes on as if the address
    // had been opened. The picture shows the page after the second click.
    page.btnNext->click();
    page.btnNext->click();
    g.Save(g.Shot(&page), QStringLiteral("customers-contacts-next.png"));
    // Put back once the last click is done. There is no return between the swap and this line, so
    // no path skips it.
    TSWSystem::SetOpenUrlHandler(previous);

    TFmCustSuperSearch filter;
    filter.setEnableShop(true);
    filter.setShowPeers(true);
    TCustSearch preset;
    // A limit of 30 days lies between the two contacts stored above, 3 and 40 days ago. The values
    // only fill the dialog; the list is not filtered by them.
    preset.notContactedDays = 30;
    preset.excludeFlagged = true;
    preset.excludeNegative = true;
    filter.setCustSearch(preset);
    g.Save(g.Shot(&filter), QStringLiteral("customers-contacts-filter.png"));
}
