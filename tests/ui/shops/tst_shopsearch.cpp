// The peer search area driven as a person would: the entry, a search of several pages against
// the marketplace simulator, pause/continue/stop, filters, ticks, collect and export.
#include "shops/peerstore.h"
#include "shops/shopdataproxy.h"
#include "shopuitest.h"
#include "store/swdataset.h"
#include "tests/support/uitestseams.h"
#include "tools/hostile/hostile.h"
#include "tools/sim/simpages.h"
#include "ui/dbgrideh.h"
#include "ui/linklabel.h"
#include "ui/placeholder.h"
#include "ui/shops/shopclass.h"
#include "ui/shops/shopindex.h"
#include "ui/shops/shopmanage.h"
#include "ui/shops/shopresult.h"
#include "ui/shops/shopsearch.h"
#include "ui/shops/shopsupersearch.h"
#include "ui/smimgbtn.h"
#include "web/endpoints.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

// Lets both types travel in a QVariant, which is how QSignalSpy keeps signal arguments and
// value<T>() gets them back.
Q_DECLARE_METATYPE(TShop)
Q_DECLARE_METATYPE(TShopSearch)

namespace {
// The first entry of the category box; searching with it gives class id 0, which means no category
// bound.
const QString kAll = QStringLiteral("所有类目");
// A full page brings 40 shops, so 200 give five pages. The percentages and the row counts 40 and
// 80 in the tests depend on this number.
constexpr int kShops = 200; // five result pages
} // namespace

// A search starts in the entry frame, runs against the simulator and fills the results frame page
// by page while the test spins the event loop. Tests step in between pages by hooking the progress
// bar, and wait for the end with WaitIdle. The simulator and the database are shared by all tests,
// so cleanup() has to take back each fault, row and trigger a test leaves behind.
class TstShopSearch : public QObject {
    Q_OBJECT
    TShopUiSession env;
    // Declared after env, so the frames and a crawler still at work go before the simulator and
    // the database.
    std::unique_ptr<TFamShopIndex> index;

    // Null until the results page is first used, and the helpers here don't check for it: a test
    // has to start a search or show that page before calling them.
    TFamShop* Results() { return index->ResultsFrame(); }
    int Rows() { return Results()->Model()->Shops()->RecordCount(); }
    QString EndText(int rows) { return QStringLiteral("查找结束，已找到%1个同行").arg(rows); }

    // Types a keyword and a category into the entry and presses Enter there.
    void EnterSearch(const QString& key, const QString& category = kAll) {
        // Both fields hold hint texts, so the values go in through the placeholder objects. When
        // the key press returns, an accepted search has already started and the results frame
        // exists.
        TFamShopSearch* entry = index->SearchFrame();
        TPlaceholder::Of(entry->edtKey)->SetText(key);
        TPlaceholder::Of(entry->cbbClass)->SetText(category);
        QTest::keyClick(entry->edtKey, Qt::Key_Return);
    }
    // Runs `hook` inside the results screen's page handler for every page (page number).
    void OnPage(const std::function<void(int)>& hook) {
        // Call it after EnterSearch, when the results frame exists; pages arrive through the event
        // loop, so the first one isn't missed. With the results frame as receiver, the connection
        // ends with it. Since the signal fires when the value changes, a hook sees each page
        // number once, and it stays connected until cleanup() drops the frames.
        connect(Results()->pgbStep, &QProgressBar::valueChanged, Results(), hook);
    }
    // Asks for both conditions, because a paused search has State 1 and must not pass for a
    // finished one. Returns false on timeout, so callers wrap it in QVERIFY.
    bool WaitIdle(int timeoutMs = 20000) {
        return QTest::qWaitFor([this] { return !Results()->Crawling() && Results()->State() == 0; },
                               timeoutMs);
    }
    // Toggles the row's tick: a second click on the same row takes it off again, as
    // TicksAndTickAll checks.
    void Tick(int row) {
        TDBGridEh* grid = Results()->DBGridEh;
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // A finished search of every shop.
    void SearchAll() {
        // Every simulated shop matches this keyword, hence the full count below. A failed check
        // returns from this helper but not from the calling test.
        EnterSearch(QStringLiteral("店"));
        QVERIFY(WaitIdle());
        QCOMPARE(Rows(), kShops);
    }

private Q_SLOTS:
    void initTestCase() {
        // Registered before any signal carrying these types is recorded by a spy.
        qRegisterMetaType<TShop>();
        qRegisterMetaType<TShopSearch>();
        QVERIFY(env.Start(TShopUiSession::DefaultOptions(kShops)));
    }
    void init() {
        // A new area for each test, so no frame, hook or search result carries over.
        index = std::make_unique<TFamShopIndex>(env.Db());
        index->resize(1000, 640);
        index->show();
        QVERIFY(QTest::qWaitForWindowExposed(index.get()));
    }
    void cleanup() {
        // Goes first: it ends a search that may still be running before the faults are lifted and
        // the tables are emptied.
        index.reset();
        // An empty setting switches the fault off again. This also runs after a failed test, so
        // the next one finds a simulator that answers normally.
        env.sim->setFault(Sim::TFault::Slow, {});
        env.sim->setFault(Sim::TFault::Http500, {});
        env.sim->setFaultHost(QString());
        env.Db()->ExecuteCommand(QStringLiteral("delete from shop_base"));
        env.Db()->ExecuteCommand(QStringLiteral("delete from shop_class"));
        // Two tests create this trigger; left in place it would refuse saves in the tests after
        // them. "If exists" covers the tests that never made it.
        env.Db()->ExecuteCommand(QStringLiteral("drop trigger if exists refuse"));
    }

    void FramesAreCreatedOnFirstUseAndKept() {
        TFamShopSearch* entry = index->SearchFrame();
        QVERIFY(entry != nullptr && entry->isVisible());
        // The entry frame exists from the start, while the other two are made when their page is
        // first shown.
        QVERIFY(index->ResultsFrame() == nullptr && index->ManageFrame() == nullptr);
        index->ShowTab(2);
        TFamShopManage* manage = index->ManageFrame();
        QVERIFY(manage != nullptr && manage->isVisible() && !entry->isVisible());
        QCOMPARE(index->TabIndex(), 2);
        // Going back shows the entry again and must not create the results frame on the way.
        index->ShowTab(0);
        QCOMPARE(index->TabIndex(), 0);
        QVERIFY(entry->isVisible() && !manage->isVisible());
        QVERIFY(index->ResultsFrame() == nullptr);
        index->ShowTab(2);
        // The same pointer as before: the frame was hidden and shown again, not built anew.
        QCOMPARE(index->ManageFrame(), manage);
    }

    void EntryShowsItsHintsAndRefusesIncompleteInput_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("refusal");
        // Each row breaks one condition: no keyword, no category, or a category that isn't in the
        // list.
        QTest::newRow("no keyword") << "" << kAll << "请输入同行关键信息！";
        QTest::newRow("no category") << "裙"
                                     << ""
                                     << "请输入同行所属类别！";
        QTest::newRow("unknown category") << "裙"
                                          << "没有这类"
                                          << "您所选的类别不在有效范围内！";
    }
    void EntryShowsItsHintsAndRefusesIncompleteInput() {
        QFETCH(QString, key);
        QFETCH(QString, category);
        QFETCH(QString, refusal);
        TFamShopSearch* entry = index->SearchFrame();
        const QColor grey(128, 128, 128);
        // text() returns the hint itself, so an empty check on the field wouldn't notice missing
        // input; the grey text colour is what sets the hint apart for the user.
        QCOMPARE(entry->edtKey->text(), QStringLiteral("请输入您同行的主营宝贝或掌柜名或店铺名称"));
        QCOMPARE(entry->edtKey->palette().color(QPalette::Text), grey);
        QCOMPARE(entry->cbbClass->currentText(), QStringLiteral("请选择类别"));
        QCOMPARE(entry->cbbClass->itemText(0), kAll);
        TMessageBoxRecorder boxes;
        // Watches the signal that hands over a search; a refusal must neither emit it nor leave
        // the entry page.
        QSignalSpy shown(entry, &TFamShopSearch::ShowResults);
        EnterSearch(key, category);
        QCOMPARE(boxes.Texts(), QStringList({refusal}));
        QCOMPARE(shown.count(), 0);
        QCOMPARE(index->TabIndex(), 0);
    }

    // A category typed in another letter case is the entry; its id goes with the criteria.
    void EntryHandsOverTheCriteria() {
        TFamShopSearch* entry = index->SearchFrame();
        QSignalSpy shown(entry, &TFamShopSearch::ShowResults);
        // Cuts the link to the area, so the criteria reach the spy but no search is started. The
        // spy has its own connection and keeps recording.
        disconnect(entry, &TFamShopSearch::ShowResults, index.get(), nullptr);
        EnterSearch(QStringLiteral("裙"), QStringLiteral("zippo/瑞士军刀/眼镜"));
        QCOMPARE(shown.count(), 1);
        // Argument 1 carries the criteria; argument 2 is the number compared below.
        const auto s = shown.at(0).at(1).value<TShopSearch>();
        QCOMPARE(s.keyWord, QStringLiteral("裙"));
        // The lower-case "zippo" still finds its entry, whose id is 28.
        QCOMPARE(s.classId, 28);
        QVERIFY(s.byShop && s.byOwner && s.byWare);
        QCOMPARE(shown.at(0).at(2).toInt(), 0);
        // The first entry after a category search searches every category again.
        EnterSearch(QStringLiteral("裙"), kAll);
        QCOMPARE(shown.count(), 2);
        const auto all = shown.at(1).at(1).value<TShopSearch>();
        QCOMPARE(all.className, kAll);
        // The id has to go back to 0; a 28 left from the search before would narrow this one
        // unnoticed.
        QCOMPARE(all.classId, 0);
    }

    void KeywordSearchOfSeveralPages() {
        QStringList percents;
        EnterSearch(QStringLiteral("店"));
        QCOMPARE(index->TabIndex(), 1);
        // Reads the label inside the page handler, so each value is the one shown while that page
        // is taken in.
        OnPage([this, &percents](int) { percents << Results()->lblPer->text(); });
        QVERIFY(WaitIdle());
        // One step of 20% for each of the five pages.
        QCOMPARE(percents,
                 QStringList({QStringLiteral("20%"), QStringLiteral("40%"), QStringLiteral("60%"),
                              QStringLiteral("80%"), QStringLiteral("100%")}));
        QCOMPARE(Results()->lblTips->text(), EndText(kShops));
        QCOMPARE(Results()->lblKey->text(),
                 QStringLiteral("查找关键字\"店\"，店铺类别\"所有类目\"的同行"));
        // The button that pauses and continues a search offers a new one after the end.
        QCOMPARE(Results()->imgSearch->Caption(), QStringLiteral("重新查找"));
        QVERIFY(Results()->imgStop->isHidden());
        QVERIFY(!Results()->lblFilter->isHidden() && Results()->lblFilter->isEnabled());
        // In the marketplace's order.
        TSWDataSet* shops = Results()->Model()->Shops();
        // The first row is the simulator's first shop, so taking in pages didn't reorder them.
        QCOMPARE(shops->TextAt(0, shops->FieldIndex(QStringLiteral("taobaoID"))),
                 env.sim->market().Shops().first().nick);
    }

    void PauseContinueAndStopWhilePaused() {
        EnterSearch(QStringLiteral("店"));
        int pausedAt = 0;
        // Pauses at page 1 and again at page 2, so the search has to be continued once in between.
        OnPage([this, &pausedAt](int page) {
            if (page == 1 || page == 2) {
                Results()->SearchClicked(); // pause inside the page handler
                pausedAt = page;
            }
        });
        QTRY_COMPARE(pausedAt, 1);
        // Time enough for a crawler that ignored the pause to deliver page 2; the progress value
        // must still be 1 afterwards.
        QTest::qWait(400);
        QCOMPARE(Results()->pgbStep->value(), 1);
        // The page during which the pause was clicked is still taken in completely.
        QCOMPARE(Rows(), 40);
        QCOMPARE(Results()->State(), 1);
        QCOMPARE(Results()->imgSearch->Caption(), QStringLiteral("继续查找"));
        // The rows found so far can be collected during a pause, but not filtered.
        QVERIFY(Results()->btnCollect->isEnabled() && !Results()->lblFilter->isEnabled());
        QVERIFY2(Results()->lblTips->text().startsWith(QStringLiteral("已暂停")),
                 qPrintable(Results()->lblTips->text()));

        QTest::mouseClick(Results()->imgSearch, Qt::LeftButton); // continue, pauses at page 2
        QTRY_COMPARE(pausedAt, 2);
        // Page 2 adds its 40 shops before the second pause takes hold.
        QTRY_COMPARE(Rows(), 80);
        TMessageBoxRecorder boxes;
        boxes.answer = TSWSystem::IDNO;
        // Esc asks the same question as the stop button; "no" keeps the search.
        Results()->DBGridEh->setFocus();
        QTest::keyClick(Results()->DBGridEh, Qt::Key_Escape);
        QCOMPARE(boxes.Texts(),
                 QStringList({QStringLiteral("您还有同行未查完，确定停止本次查找吗？")}));
        QCOMPARE(Results()->State(), 1);
        // Emptied so that the next comparison sees the stop button's question alone.
        boxes.calls.clear();
        boxes.answer = TSWSystem::IDYES;
        QTest::mouseClick(Results()->imgStop, Qt::LeftButton);
        QCOMPARE(boxes.Texts(),
                 QStringList({QStringLiteral("您还有同行未查完，确定停止本次查找吗？")}));
        QVERIFY(WaitIdle(3000));
        // Stopping keeps the 80 rows already found and ends with the same text as a search that
        // ran through.
        QCOMPARE(Results()->lblTips->text(), EndText(80));
        QCOMPARE(Results()->SearchMode(), 0);
    }

    // Every row ticked while paused: once the search goes on and new shops arrive, the tick
    // title no longer says all are ticked, and the ticked count stays.
    void RowsArrivingAfterATickAllClearTheTickTitle() {
        EnterSearch(QStringLiteral("店"));
        bool paused = false;
        // The flag makes this a single pause, so the search runs to its end once it is continued.
        OnPage([this, &paused](int page) {
            if (page == 1 && !paused) {
                Results()->SearchClicked();
                paused = true;
            }
        });
        QTRY_VERIFY(paused);
        QTRY_COMPARE(Rows(), 40);
        TFamShop* r = Results();
        // A click in the header over the tick column ticks the 40 rows present at that moment.
        QTest::mouseClick(r->DBGridEh->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(r->DBGridEh->columnViewportPosition(0) + 10, 10));
        QCOMPARE(r->DBGridEh->TitleImage(), 1);
        QCOMPARE(r->Model()->RowSelect(), 40);
        QCOMPARE(r->State(), 1);
        QTest::mouseClick(r->imgSearch, Qt::LeftButton);
        QVERIFY(WaitIdle());
        QCOMPARE(Rows(), kShops);
        // 40 of 200 rows are ticked now, so the title goes back to 0 while the count stays at 40.
        QCOMPARE(r->DBGridEh->TitleImage(), 0);
        QCOMPARE(r->Model()->RowSelect(), 40);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("已选40个同行"));
    }

    // A list that shrinks while it is read (page 3 says it is of 2): the figures never pass
    // the whole, and the search ends there.
    void AListThatShrinksShowsNoMoreThanTheWhole() {
        Hostile::TOptions o;
        o.fault = Hostile::TFault::ShrinkingList;
        o.host = ShopSearchHost().toStdString();
        // The fault is tied to this object's lifetime, so it has to live until the search below
        // has ended.
        const Hostile::THostileHook hook(*env.sim, o);
        EnterSearch(QStringLiteral("店"));
        QStringList shown;
        OnPage([this, &shown](int) {
            // Records percentage, value and maximum together, since the maximum changes during the
            // search too.
            shown << QStringLiteral("%1 %2/%3")
                         .arg(Results()->lblPer->text())
                         .arg(Results()->pgbStep->value())
                         .arg(Results()->pgbStep->maximum());
        });
        QVERIFY(WaitIdle());
        QCOMPARE(Rows(), 3);
        // Pages 1 and 2 are counted against five. At page 3 the maximum drops to 3, giving 3/3 and
        // 100%; dividing by the reported 2 would give 150%.
        QCOMPARE(shown, (QStringList{QStringLiteral("20% 1/5"), QStringLiteral("40% 2/5"),
                                     QStringLiteral("100% 3/3")}));
        QCOMPARE(Results()->lblPer->text(), QStringLiteral("100%"));
        QCOMPARE(Results()->lblTips->text(), EndText(3));
    }

    // Inside a hand-over nothing that conflicts can be started; a stop there ends cleanly.
    void StopDuringABatch() {
        EnterSearch(QStringLiteral("店"));
        bool checked = false;
        TMessageBoxRecorder boxes;
        boxes.answer = TSWSystem::IDYES;
        OnPage([this, &checked](int page) {
            // Acts once, at page 2. The flag is set before the checks, so the test can prove
            // afterwards that this handler ran.
            if (page != 2 || checked)
                return;
            checked = true;
            TFamShop* r = Results();
            QVERIFY(!r->btnCollect->isEnabled() && !r->btnExport->isEnabled() &&
                    !r->btnCustomer->isEnabled() && !r->lblFilter->isEnabled());
            // A click on the header ticks all rows, so it is switched off as well while a page is
            // being taken in.
            QVERIFY(!r->DBGridEh->horizontalHeader()->sectionsClickable());
            QTest::mouseClick(r->btnCollect, Qt::LeftButton); // disabled: nothing happens
            QTest::mouseClick(r->imgStop, Qt::LeftButton);
        });
        QVERIFY(WaitIdle(5000));
        QVERIFY(checked);
        QCOMPARE(boxes.Texts(),
                 QStringList({QStringLiteral("您还有同行未查完，确定停止本次查找吗？")}));
        // Both counts are allowed, depending on whether the interrupted page still gets in. What
        // matters is that no part of a page stays and that the closing text gives the same number.
        QVERIFY(Rows() == 40 || Rows() == 80);
        QCOMPARE(Results()->lblTips->text(), EndText(Rows()));
    }

    void ASecondSearchIsRefused() {
        EnterSearch(QStringLiteral("店"));
        // A paused search still counts as a running one, and pausing keeps it from finishing
        // before the second is tried.
        OnPage([this](int page) {
            if (page == 1)
                Results()->SearchClicked();
        });
        QTRY_COMPARE(Results()->State(), 1);
        TMessageBoxRecorder boxes;
        TShopSearch other;
        other.keyWord = QStringLiteral("别的");
        // Calls the results frame directly, going past the entry page. The refusal must leave the
        // criteria and the 40 rows of the first search as they were.
        Results()->StartSearch(other, 0);
        QCOMPARE(boxes.Texts(), QStringList({QStringLiteral("当前已有搜索任务！")}));
        QCOMPARE(Results()->Criteria().keyWord, QStringLiteral("店"));
        QCOMPARE(Rows(), 40);
        boxes.answer = TSWSystem::IDYES;
        // Ends the paused search, which would otherwise never become idle.
        Results()->StopClicked();
        QVERIFY(WaitIdle(3000));
    }

    void NetworkFailuresAreCountedAndReset() {
        env.sim->setFaultHost(QStringLiteral("shopsearch"));
        // The first two requests to this host get an HTTP 500 and the later ones are answered, so
        // the search recovers by itself.
        env.sim->setFault(Sim::TFault::Http500, {2, 0});
        EnterSearch(QStringLiteral("店"));
        // -1 can't be mistaken for a count, so it would show that the handler never ran.
        int failsAtFirstPage = -1;
        QString tipsAtFirstPage;
        OnPage([&, this](int page) {
            // Read while the first page is taken in, because the count is back at 0 by the end of
            // the search.
            if (page == 1) {
                failsAtFirstPage = Results()->NetFailCount();
                tipsAtFirstPage = Results()->lblTips->text();
            }
        });
        QVERIFY(WaitIdle());
        QCOMPARE(failsAtFirstPage, 2);
        QCOMPARE(tipsAtFirstPage, QStringLiteral("网络故障第2次，正在重新连接..."));
        QCOMPARE(Results()->NetFailCount(), 0);
        // The two failures cost no rows: the refused requests were made again.
        QCOMPARE(Rows(), kShops);
    }

    void SearchAgainAndBackKeepTheResults() {
        SearchAll();
        QTest::mouseClick(Results()->imgSearch, Qt::LeftButton); // "重新查找"
        QCOMPARE(index->TabIndex(), 0);
        TFamShopSearch* entry = index->SearchFrame();
        QVERIFY(entry->isVisible() && entry->lblCancel->isVisible());
        // The entry comes back filled with the criteria of the search just shown.
        QCOMPARE(entry->edtKey->text(), QStringLiteral("店"));
        QCOMPARE(entry->cbbClass->currentText(), kAll);
        QTest::mouseClick(entry->lblCancel, Qt::LeftButton);
        QCOMPARE(index->TabIndex(), 1);
        QVERIFY(Results()->isVisible());
        // Going back shows the old rows without searching again.
        QCOMPARE(Rows(), kShops);
        QCOMPARE(Results()->lblTips->text(), EndText(kShops));
        // The main window's find tab shows the page shown last.
        index->ShowTab(2);
        index->ShowTab(0);
        QCOMPARE(index->TabIndex(), 1);
    }

    void FilterThroughTheAdvancedDialog() {
        SearchAll();
        // Origin holds the unfiltered rows, so the expected number comes from the data and not
        // from a fixed figure.
        TSWDataSet* origin = Results()->Model()->Origin();
        int online = 0;
        for (int r = 0; r < origin->RecordCount(); ++r)
            online += origin->Int64At(r, origin->FieldIndex(QStringLiteral("online"))) == 1;
        // Guards the test itself: with none or all of the shops online, a filter that did nothing
        // or dropped everything could pass.
        QVERIFY(online > 0 && online < kShops);
        QString caption;
        OnModal([&caption](QWidget* w) {
            auto* d = qobject_cast<TFmShopSuperSearch*>(w);
            caption = d->lblTitle->text();
            // The one criterion set here, so the filtered count has to equal the online shops
            // counted above.
            d->chkOnLine->setChecked(true);
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(Results()->lblFilter, Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("筛选同行"));
        QCOMPARE(Rows(), online);
        QCOMPARE(Results()->lblOperate->text(),
                 QStringLiteral("同行店铺筛选已完成，共找到%1个！").arg(online));
        QCOMPARE(Results()->State(), 0);
    }

    void TicksAndTickAll() {
        SearchAll();
        TFamShop* r = Results();
        for (int row : {0, 1, 2})
            Tick(row);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("已选3个同行"));
        // Ticking all on top of three ticked rows gives 200, so those three are neither toggled
        // off nor counted twice.
        QTest::mouseClick(r->DBGridEh->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(r->DBGridEh->columnViewportPosition(0) + 10, 10));
        QCOMPARE(r->DBGridEh->TitleImage(), 1);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("已选%1个同行").arg(kShops));
        // This row is already ticked, so the click takes the tick off: 199 remain and the title no
        // longer says all.
        Tick(1);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("已选%1个同行").arg(kShops - 1));
        QCOMPARE(r->DBGridEh->TitleImage(), 0);
        // Space toggles the current row.
        r->DBGridEh->setFocus();
        // Column 2 isn't the tick column, yet Space still ticks the row, which brings the count
        // back to 200.
        r->DBGridEh->setCurrentIndex(r->DBGridEh->model()->index(1, 2));
        QTest::keyClick(r->DBGridEh, Qt::Key_Space);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("已选%1个同行").arg(kShops));
    }

    // The shop the user is on stays current while later pages arrive, so Space ticks that
    // shop and no newer one.
    void TheCurrentShopStaysWhilePagesArrive() {
        EnterSearch(QStringLiteral("店"));
        // These pointers stay valid for the whole test, since the results frame lives until
        // cleanup().
        TSWDataSet* shops = Results()->Model()->Shops();
        TDBGridEh* grid = Results()->DBGridEh;
        const int nick = shops->FieldIndex(QStringLiteral("taobaoID"));
        QString chosen;
        // The lambda refers to locals of this test; waiting for the search to end below means no
        // page arrives after they are gone.
        OnPage([&](int page) {
            if (page != 2 || !chosen.isEmpty())
                return; // the first page's shops are in
            grid->setCurrentIndex(grid->model()->index(3, 1));
            chosen = shops->TextAt(3, nick);
        });
        QVERIFY(WaitIdle());
        QCOMPARE(Rows(), kShops);
        QVERIFY(!chosen.isEmpty());
        // Row 3, counted from 0, is still current in the dataset and in the grid after the
        // remaining pages were added.
        QCOMPARE(shops->RecNo(), 3);
        QCOMPARE(grid->currentIndex().row(), 3);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(Results()->lblOperate->text(), QStringLiteral("已选1个同行"));
        const int check = shops->FieldIndex(QStringLiteral("check"));
        // Checks each row: the chosen nick is ticked and no other, which a count of one alone
        // wouldn't show.
        for (int row = 0; row < Rows(); ++row)
            QCOMPARE(shops->Int64At(row, check) == 1, shops->TextAt(row, nick) == chosen);
    }

    // Five ticked rows go into a class created in the chooser, one save each, in grid order.
    void CollectFiveIntoANewClass() {
        SearchAll();
        // Makes the management frame beforehand, so the end of the test can check that an existing
        // panel gets the new class.
        index->ShowManagePage();
        index->ShowResultsPage();
        // Ticked out of order on purpose, as the saves are expected in grid order 1, 3, 4, 7, 12.
        for (int row : {7, 3, 1, 12, 4})
            Tick(row);
        // An unticked row is made current, so it shows whether collecting returns to it after
        // walking over the ticked ones.
        Results()->DBGridEh->setCurrentIndex(Results()->DBGridEh->model()->index(9, 1));
        TInputQueryAnswerer input;
        input.answers = {QStringLiteral("新同行")};
        OnModal([](QWidget* w) {
            auto* d = qobject_cast<TFmShopClass*>(w);
            // The name prompt is answered by the queued input, so the new class is the chosen one
            // when OK is clicked.
            QTest::mouseClick(d->btnNew, Qt::LeftButton);
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        TMessageBoxRecorder boxes;
        QTest::mouseClick(Results()->btnCollect, Qt::LeftButton);
        QCOMPARE(boxes.Texts(), QStringList({QStringLiteral("共收藏5个同行！")}));
        QCOMPARE(Results()->lblOperate->text(), QStringLiteral("共收藏5个同行"));
        QCOMPARE(Results()->State(), 0);
        QCOMPARE(Results()->Model()->Shops()->RecNo(), 9); // back on the row it was on

        TSWDataSet* shops = Results()->Model()->Shops();
        const int userCol = shops->FieldIndex(QStringLiteral("userId"));
        QList<qint64> expected;
        for (int row : {1, 3, 4, 7, 12})
            expected << shops->Int64At(row, userCol);
        QList<qint64> saved;
        // In rowid order the rows come back in the order they were inserted, which makes the order
        // of the saves visible.
        QVERIFY(env.Db()->BuildDS(QStringLiteral(
                    "select userId as v, classId from shop_base order by rowid")) == 5);
        for (int i = 0; i < 5; ++i) {
            saved << env.Db()->GetFieldValue(QStringLiteral("v")).toLongLong();
            // The class table was empty, so the new class has id 1.
            QCOMPARE(env.Db()->GetFieldValue(QStringLiteral("classId")).toInt(), 1);
            env.Db()->MoveNext();
        }
        env.Db()->CloseDS();
        QCOMPARE(saved, expected);
        TSMImgBtn* button = index->ManageFrame()->ClassButton(1);
        QVERIFY(button != nullptr);
        QCOMPARE(button->Caption(), QStringLiteral("新同行"));
    }

    // Collecting a peer saved in another class moves it, and the message says how many moved;
    // the management frame showing the class it left reads that class again.
    void CollectingMovesPeersOutOfOtherClassesAndSaysSo() {
        SearchAll();
        TSWDataSet* shops = Results()->Model()->Shops();
        TShop filed;
        // DataSetToModel copies the record the dataset stands on, so row 1 has to be made current
        // first.
        shops->MoveTo(1);
        QVERIFY(Results()->Model()->DataSetToModel(filed));
        // Stores this shop as unclassified before collecting, which makes it the one that has to
        // move.
        QVERIFY(TPeerStore(env.Db()).Save({filed}, ClassIds::Unclassified).committed);
        index->ShowManagePage();
        TFamShopManage* manage = index->ManageFrame();
        // The management frame now lists the class the shop is about to leave.
        manage->OnClassClick(manage->ClassButton(ClassIds::Unclassified));
        QCOMPARE(manage->Model()->ShopData()->RecordCount(), 1);
        index->ShowResultsPage();
        // Row 1 is the shop already stored and row 2 is new, hence two collected and one of them
        // moved in.
        Tick(1);
        Tick(2);
        TInputQueryAnswerer input;
        input.answers = {QStringLiteral("新同行")};
        OnModal([](QWidget* w) {
            auto* d = qobject_cast<TFmShopClass*>(w);
            QTest::mouseClick(d->btnNew, Qt::LeftButton);
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        TMessageBoxRecorder boxes;
        Results()->CollectTicked();
        QCOMPARE(boxes.Texts(),
                 QStringList({QStringLiteral("共收藏2个同行，其中1个从其他类别移入")}));
        QCOMPARE(boxes.calls.at(0).flags, int(TSWSystem::MB_ICONINFORMATION));
        // The management frame reads its class again from the event loop and not during the save.
        QCoreApplication::processEvents();
        QCOMPARE(manage->ListedClass().classId, ClassIds::Unclassified);
        QCOMPARE(manage->Model()->ShopData()->RecordCount(), 0);
    }

    // A class named in the chooser is made by the save: a save that keeps nothing leaves none.
    void AFailedSaveIntoANewClassLeavesNoClass() {
        SearchAll();
        index->ShowManagePage();
        index->ShowResultsPage();
        // In SQLite, raise(rollback) undoes the whole open transaction and not just the refused
        // insert, so a class added in that transaction goes too. Its text ends up in the message.
        QVERIFY(env.Db()->ExecuteCommand(
            QStringLiteral("create trigger refuse before insert on shop_base begin select "
                           "raise(rollback, 'disk full'); end")));
        Tick(0);
        Tick(1);
        TInputQueryAnswerer input;
        input.answers = {QStringLiteral("新同行")};
        OnModal([](QWidget* w) {
            auto* d = qobject_cast<TFmShopClass*>(w);
            QTest::mouseClick(d->btnNew, Qt::LeftButton);
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        QSignalSpy changed(Results(), &TFamShop::ClassChanged);
        TMessageBoxRecorder boxes;
        Results()->CollectTicked();
        // Neither peer is kept, so both count as failed, and the database's own text follows on a
        // second line.
        QCOMPARE(boxes.Texts(),
                 QStringList({QStringLiteral("共收藏0个同行，2个同行收藏失败！\ndisk full")}));
        // Nothing was stored, so no frame may be told to read a class again.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(env.Db()->BuildDS(QStringLiteral("select * from shop_class")), 0);
        env.Db()->CloseDS();
        QCOMPARE(index->ManageFrame()->ClassButtons().size(), 2); // 全部同行, 未分类
    }

    void AFailedSaveIsReported() {
        SearchAll();
        TSWDataSet* shops = Results()->Model()->Shops();
        const qint64 refused = shops->Int64At(1, shops->FieldIndex(QStringLiteral("userId")));
        // Refuses a single peer by its userId. raise(abort) undoes that one statement, so the
        // other saves can stand.
        QVERIFY(env.Db()->ExecuteCommand(
            QStringLiteral("create trigger refuse before insert on shop_base when new.userId=%1 "
                           "begin select raise(abort, 'refused'); end")
                .arg(refused)));
        for (int row : {0, 1, 2})
            Tick(row);
        // Takes the class the dialog offers at the start; which one it is doesn't matter here.
        OnModal([](QWidget* w) {
            QTest::mouseClick(qobject_cast<TFmShopClass*>(w)->btnOK, Qt::LeftButton);
        });
        TMessageBoxRecorder boxes;
        QVERIFY(index->ManageFrame() == nullptr);
        Results()->CollectTicked();
        // Saving goes through the store: no management frame is made for it.
        QVERIFY(index->ManageFrame() == nullptr);
        // Rows 0 and 2 are saved and row 1 is refused. One failure is enough to turn the box into
        // an error.
        QCOMPARE(boxes.Texts(), QStringList({QStringLiteral("共收藏2个同行，1个同行收藏失败！")}));
        QCOMPARE(boxes.calls.at(0).flags, int(TSWSystem::MB_ICONSTOP));
        QCOMPARE(Results()->lblOperate->text(), QStringLiteral("共收藏2个同行"));
    }

    void ExportOfTheTickedRows() {
        SearchAll();
        TMessageBoxRecorder boxes;
        // There are rows but no ticks, which is refused with a different text than an empty list
        // gets.
        Results()->ExportTicked();
        QCOMPARE(boxes.Last(), QStringLiteral("未勾选同行，不可执行导出操作！"));
        Tick(5);
        Tick(9);
        QTemporaryDir dir;
        TSaveFileAnswerer save;
        // Here the number is 1 and the file comes out as "peers.csv".
        save.answer = {dir.filePath(QStringLiteral("peers")), 1};
        QTest::mouseClick(Results()->btnExport, Qt::LeftButton);
        QCOMPARE(save.calls.at(0).caption, QStringLiteral("导出同行名单"));
        QCOMPARE(QFileInfo(save.calls.at(0).defaultName).fileName(), QStringLiteral("同行名单"));
        QCOMPARE(Results()->lblOperate->text(), QStringLiteral("恭喜您，导出成功，共导出2个同行"));
        QFile f(dir.filePath(QStringLiteral("peers.csv")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(f.readAll()).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
        // A heading line and one line for each of the two ticked rows; the empty piece after a
        // last line break is skipped.
        QCOMPARE(lines.size(), 3);
        TSWDataSet* shops = Results()->Model()->Shops();
        QVERIFY(lines.at(1).startsWith(
            shops->TextAt(5, shops->FieldIndex(QStringLiteral("taobaoID")))));
        QVERIFY(lines.at(2).startsWith(
            shops->TextAt(9, shops->FieldIndex(QStringLiteral("taobaoID")))));
        // The list must be whole again after the export, with no filter left on the dataset.
        QVERIFY(!shops->Filtered());
    }

    void FindCustomersAndTheShopPage() {
        SearchAll();
        TFamShop* r = Results();
        // Both commands below work on the current row and need no tick.
        r->DBGridEh->setCurrentIndex(r->DBGridEh->model()->index(3, 1));
        TSWDataSet* shops = r->Model()->Shops();
        QSignalSpy found(index.get(), &TFamShopIndex::FindCustomers);
        TMessageBoxRecorder boxes;
        // The first question is answered with no and the second with yes, so two clicks give one
        // signal.
        boxes.answers = {TSWSystem::IDNO, TSWSystem::IDYES};
        r->FindCustomersClicked();
        r->FindCustomersClicked();
        QCOMPARE(boxes.Last(), QStringLiteral("确定查找【") +
                                   shops->AsText(QStringLiteral("shopName")) +
                                   QStringLiteral("】同行客户吗？"));
        QCOMPARE(found.count(), 1);
        const auto shop = found.at(0).at(0).value<TShop>();
        QCOMPARE(shop.userId, shops->AsInt64(QStringLiteral("userId")));
        QCOMPARE(shop.taobaoID, shops->AsText(QStringLiteral("taobaoID")));

        // Records the address in place of opening it, so the test starts no browser.
        TUrlRecorder urls;
        r->OpenShopPage();
        QCOMPARE(urls.opened.size(), 1);
        QCOMPARE(urls.opened.at(0).toString(), shops->AsText(QStringLiteral("shopUrl")));
        // Swaps the shop's address for one with the file scheme; the count below stays at 1
        // because such an address isn't opened.
        shops->SetValueAt(3, shops->FieldIndex(QStringLiteral("shopUrl")),
                          QStringLiteral("file:///etc/passwd"));
        r->OpenShopPage();
        QCOMPARE(urls.opened.size(), 1);
    }

    // The area closed while the crawler waits for a slow page: it is stopped and waited for.
    void DestroyedWhileSearching() {
        env.sim->setFaultHost(QStringLiteral("shopsearch"));
        env.sim->setFault(Sim::TFault::Slow, {1, 0});
        EnterSearch(QStringLiteral("店"));
        QVERIFY(Results()->Crawling());
        // Gives the crawler time to send its request, so the area is destroyed while an answer is
        // outstanding.
        QTest::qWait(100);
        QElapsedTimer t;
        t.start();
        // Destroying the area has to end the crawler and return well within the limit, without
        // running the search to its end.
        index.reset();
        QVERIFY(t.elapsed() < 5000);
    }

    void EmptyListRefusals() {
        // Makes the results frame without a search; before this call Results() is null.
        index->ShowResultsPage();
        TMessageBoxRecorder boxes;
        // Each command has its own refusal, and an empty list is noticed before missing ticks are:
        // the texts speak of no data, not of nothing ticked.
        Results()->CollectTicked();
        Results()->ExportTicked();
        Results()->FindCustomersClicked();
        QCOMPARE(boxes.Texts(),
                 QStringList({QStringLiteral("无同行数据，不可执行收藏操作！"),
                              QStringLiteral("无同行数据，不可执行导出操作！"),
                              QStringLiteral("无同行记录，不可执行查找同行买家操作！")}));
    }
};

// Supplies main() with a QApplication; the .moc include below belongs to the Q_OBJECT class
// defined in this source file.
QTEST_MAIN(TstShopSearch)
#include "tst_shopsearch.moc"
