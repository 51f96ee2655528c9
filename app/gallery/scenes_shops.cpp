// The peer screens with data from the marketplace simulator: the search entry, the results
// during a search and after it, the management frame with a class listed, the advanced search
// dialog in its three modes, the class chooser and the details dialog.
#include "app/gallery/gallery.h"
#include "core/apppath.h"
#include "core/smsystem.h"
#include "core/swglobal.h"
#include "shops/shopdataproxy.h"
#include "shops/shopmanage.h"
#include "store/classstore.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"
#include "tools/sim/simserver.h"
#include "ui/dbgrideh.h"
#include "ui/placeholder.h"
#include "ui/shops/shopclass.h"
#include "ui/shops/shopindex.h"
#include "ui/shops/shopmanage.h"
#include "ui/shops/shopresult.h"
#include "ui/shops/shopsearch.h"
#include "ui/shops/shopsupersearch.h"
#include "ui/shops/viewshop.h"
#include "ui/smimgbtn.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <functional>
#include <memory>

namespace {

// The search and the loading of the logo go on in the event loop, so waiting without processing
// events would never see them end. A false after the time limit lets the caller decide whether to
// stop or go on.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A session whose requests go to the simulator, a program folder with the category file,
// and an account database.
struct TShopScenesEnv {
    // Members are destroyed from the last to the first, so the database, the session and the
    // simulator are gone before the folder with their files is removed.
    QTemporaryDir folder;
    Sim::TSimServer sim;
    std::unique_ptr<TSWGlobal> session;
    TSWUniDriver db;
    // Saved at construction, before Start can replace SWGlobal, so the destructor restores the
    // right value even when Start fails early.
    TSWGlobal* previous = SWGlobal;

    // The order matters: the simulator runs first because its address goes into system.ini, and
    // the session is made last from a folder that already has its settings, category file and
    // grade pictures.
    bool Start() {
        if (!folder.isValid() || !sim.start(0))
            return false;
        QFile ini(folder.filePath(QStringLiteral("system.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        // The stream is a temporary and writes out its buffer at the end of this statement, before
        // the file is closed.
        QTextStream(&ini) << "[web]\nproxy=" << sim.proxy() << "\n";
        ini.close();
        // QFile::copy does not create folders, so the target must exist first.
        QDir(folder.path()).mkpath(QStringLiteral("xml"));
        QFile::copy(AppPath::ShareDir() + QStringLiteral("/xml/goodlist.xml"),
                    folder.filePath(QStringLiteral("xml/goodlist.xml")));
        const QString grades = QStringLiteral("resource/卖家信用");
        QDir(folder.path()).mkpath(grades);
        const QDir shipped(AppPath::ShareDir() + QLatin1Char('/') + grades);
        // Lists plain files only; folders inside the shipped one are not copied.
        for (const QString& name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name), folder.filePath(grades + QLatin1Char('/') + name));
        session = std::make_unique<TSWGlobal>(folder.path(), nullptr);
        SWGlobal = session.get();
        // The program folder here is the shipped one, while the database file itself is created in
        // the temporary folder.
        db.SetProgramFolder(AppPath::ShareDir());
        db.SetConnectionString(folder.filePath(QStringLiteral("data.db")));
        return db.Conntect() && db.InitDatabase();
    }
    // Runs before the members are destroyed, so SWGlobal no longer points to the session when that
    // is freed.
    ~TShopScenesEnv() { SWGlobal = previous; }
};

} // namespace

TROVEX_GALLERY_SCENE("shops") {
    TShopScenesEnv env;
    if (!env.Start()) {
        g.Fail(QStringLiteral("shops: no simulator or account database"));
        return;
    }

    TFamShopIndex index(&env.db);
    index.resize(1000, 620);
    g.Save(g.Shot(&index), QStringLiteral("shops-search-entry.png"));

    TFamShopSearch* entry = index.SearchFrame();
    TPlaceholder::Of(entry->edtKey)->SetText(QStringLiteral("店"));
    TPlaceholder::Of(entry->cbbClass)->SetText(QStringLiteral("所有类目"));
    bool during = false;
    // The context of the connection below. As it is declared after index and during, it is
    // destroyed before them, and the connection ends while everything the lambda refers to still
    // exists.
    QObject hook;
    // Search returns while the crawl goes on in the event loop, so the progress bar can still be
    // connected afterwards in time for page 2.
    entry->Search();
    TFamShop* results = index.ResultsFrame();
    QObject::connect(results->pgbStep, &QProgressBar::valueChanged, &hook, [&](int page) {
        // The flag is set before the shot, so that a second signal with the same page, even one
        // arriving during the shot, does not take the picture again.
        if (page == 2 && !during) {
            during = true;
            g.Save(g.Shot(&index), QStringLiteral("shops-results-searching.png"));
        }
    });
    // Both must hold: the crawl has stopped and the frame has returned to state 0. Either alone
    // could picture a frame that is still changing.
    if (!WaitFor([&] { return !results->Crawling() && results->State() == 0; })) {
        g.Fail(QStringLiteral("shops: the search did not end"));
        return;
    }
    for (int row : {1, 2, 4, 7})
        results->DBGridEh->ToggleRow(row);
    g.Save(g.Shot(&index), QStringLiteral("shops-results-done.png"));

    // Collect some peers into two classes, then list one.
    TClassStore classes(&env.db, TClassStore::TKind::Shops);
    TClassRec women{0, QStringLiteral("女装同行"), 1}, digital{0, QStringLiteral("数码同行"), 2};
    classes.AddClass(women);
    classes.AddClass(digital);
    TShopManageObj saver(&env.db);
    TSWDataSet* found = results->Model()->Shops();
    // Takes at most 60 of the peers found. Every third row, starting with row 0, goes to the
    // digital class and the rest to the other: of 60 rows, 20 and 40.
    for (int row = 0; row < qMin(60, found->RecordCount()); ++row) {
        // Moves the data set to the row first, because DataSetToModel takes no row number and
        // reads the current one.
        found->MoveTo(row);
        TShop shop;
        results->Model()->DataSetToModel(shop);
        shop.classId = row % 3 == 0 ? digital.classId : women.classId;
        saver.DoAddShop(shop, false);
    }
    index.ShowManagePage();
    TFamShopManage* manage = index.ManageFrame();
    // Run after the classes and peers are stored; the button used below belongs to a class that
    // the panel did not have before.
    manage->RebuildClassPanel();
    // Does by hand what a click would do: the button is shown as pressed, then the handler lists
    // its class.
    manage->ClassButton(women.classId)->SetState(TButtonState::btMouseDown);
    manage->OnClassClick(manage->ClassButton(women.classId));
    manage->DBGridEh->ToggleRow(0);
    manage->DBGridEh->ToggleRow(3);
    g.Save(g.Shot(&index), QStringLiteral("shops-manage.png"));

    const struct {
        int option;
        const char* file;
    } modes[] = {{0, "shops-supersearch-search.png"},
                 {1, "shops-supersearch-filter.png"},
                 {2, "shops-supersearch-manage.png"}};
    // A new dialog is built for each mode, so nothing carries over from one picture to the next.
    // Option 2 also gets a class to filter by and an area; option 0 is the only one without the
    // online condition.
    for (const auto& m : modes) {
        TFmShopSuperSearch dialog;
        dialog.SetFilterClass(m.option == 2 ? women.className : QString());
        dialog.SetOption(static_cast<int16_t>(m.option));
        TShopSearch s;
        s.keyWord = QStringLiteral("连衣裙");
        s.byWare = true;
        s.className = QStringLiteral("女装/女士精品");
        s.area = m.option == 2 ? QStringLiteral("杭州") : QString();
        s.rank.blue1 = s.rank.blue2 = s.rank.cap1 = true;
        s.online = m.option != 0;
        dialog.SetShopSearch(s);
        g.Save(g.Shot(&dialog), QString::fromLatin1(m.file));
    }

    TFmShopClass chooser(&env.db);
    // Chooses the second entry, as the index counts from 0. The classes added above are in the
    // database by now.
    chooser.cbbClass->setCurrentIndex(1);
    g.Save(g.Shot(&chooser), QStringLiteral("shops-class-chooser.png"));

    TFmViewShop details;
    details.SetData(manage->Model()->ShopData());
    // The logo arrives later through the event loop. The result is not used: if the logo is still
    // pending after 10 seconds, the dialog is pictured as it stands.
    WaitFor([&] { return details.LogoState() != TFmViewShop::TLogo::Pending; }, 10000);
    g.Save(g.Shot(&details), QStringLiteral("shops-details.png"));
}
