// The search entry and the collection results, driven through the index frame against the
// simulated marketplace and a real account database.
#include "customers/customermanage.h"
#include "customers/netcustomerproxy.h"
#include "customers/netcusttrade.h"
#include "custuifixture.h"
#include "store/swdataset.h"
#include "tools/hostile/hostile.h"
#include "ui/customers/custclass.h"
#include "ui/customers/custindex.h"
#include "ui/customers/custmanage.h"
#include "ui/customers/customer.h"
#include "ui/customers/custsearch.h"
#include "ui/customers/custsupersearch.h"
#include "ui/dbgrideh.h"
#include "ui/linklabel.h"
#include "ui/placeholder.h"
#include "ui/skinpalette.h"
#include "ui/smimgbtn.h"
#include "web/wwstate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

void ClickTick(TDBGridEh* grid, int row) {
    const QRect r = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 8));
}

void ClickTitle(TDBGridEh* grid) {
    QHeaderView* h = grid->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(0) + 10, 5));
}

QSet<QString> Nicks(TSWDataSet* ds) {
    QSet<QString> out;
    for (int row = 0; row < ds->RecordCount(); ++row)
        out.insert(ds->TextAt(row, ds->FieldIndex(QStringLiteral("taobaoID"))));
    return out;
}

// Answers the class chooser: creates `newName` first when given, then picks `pick` (or the
// class just created) and confirms; cancels when `cancel`.
void AnswerChooser(TInputQueryAnswerer& input, const QString& newName, const QString& pick = {},
                   bool cancel = false) {
    if (!newName.isEmpty())
        input.answers.append(newName);
    OnModal([newName, pick, cancel](QWidget* modal) {
        auto* dlg = qobject_cast<TFmCustClass*>(modal);
        QVERIFY(dlg != nullptr);
        if (!newName.isEmpty())
            dlg->btnNew->click();
        if (!pick.isEmpty())
            dlg->cbbClass->setCurrentText(pick);
        (cancel ? dlg->btnCancel : dlg->btnOK)->click();
    });
}

} // namespace

class TestCustResults : public QObject {
    Q_OBJECT

    std::unique_ptr<TCustUiFixture> f;
    std::unique_ptr<TFamCustomerIndex> index;

    TFamCustomer* Results() const { return index->Customer(); }

    int RateRequests() const {
        int n = 0;
        for (const Sim::TRequestRecord& r : f->sim->requests())
            n += r.target.rfind("/member_rate.htm", 0) == 0;
        return n;
    }

    // Crawls a shop through the index to its end.
    bool Crawl(const Sim::TShop& s) {
        index->FindCustomers(TCustUiFixture::ShopOf(s));
        return Results() && WaitFor([this] { return !Results()->HasCrawler(); });
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<TCustUiFixture>();
        QVERIFY(f->Start());
        index = std::make_unique<TFamCustomerIndex>(nullptr, &f->db.db, f->web);
        index->resize(900, 560);
        index->show();
    }
    void cleanup() {
        index.reset();
        f.reset();
    }

    // The search page is filled with the skin's colour, as the other pages are, not with the
    // plain grey of the platform: around the entry and between its controls.
    void theSearchPageWearsTheSkinColour() {
        TFamCustomerSearch* entry = index->CustSearch();
        QVERIFY(entry->isVisible());
        QVERIFY(entry->autoFillBackground());
        QCOMPARE(entry->palette().color(entry->backgroundRole()), SkinPalette::Background());
        QVERIFY(QApplication::palette().color(QPalette::Window) != SkinPalette::Background());
        const QImage shot = entry->grab().toImage();
        const QRect box = entry->pnlContainer->geometry();
        for (const QPoint p : {QPoint(2, 2), QPoint(entry->width() - 3, entry->height() - 3),
                               QPoint(box.left() + 2, box.bottom() - 2)})
            QVERIFY2(shot.pixelColor(p * shot.devicePixelRatio()) == SkinPalette::Background(),
                     qPrintable(QStringLiteral("%1,%2: %3")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(shot.pixelColor(p).name())));
    }

    void searchWithThePlaceholderIsRefused() {
        TFamCustomerSearch* entry = index->CustSearch();
        QVERIFY(entry->isVisible());
        QVERIFY(TPlaceholder::Of(entry->edtKey)->ShowsHint());
        QCOMPARE(entry->edtKey->text(), TFamCustomerSearch::Hint);
        QSignalSpy found(entry, &TFamCustomerSearch::FindCustomers);
        QTest::mouseClick(entry->imgSearch, Qt::LeftButton);
        QCOMPARE(f->boxes.Texts(), QStringList{QStringLiteral("请输入同行店铺网址！")});
        QCOMPARE(f->boxes.calls.first().flags, int(TSWSystem::MB_ICONINFORMATION));
        QVERIFY(!entry->Looking());
        QCOMPARE(found.count(), 0);
        QVERIFY(f->sim->requests().empty());
    }

    void lookupResolvesThePeer_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("shop address") << 0;
        QTest::newRow("rating page address") << 1;
        QTest::newRow("seller nickname") << 2;
    }
    void lookupResolvesThePeer() {
        QFETCH(int, kind);
        const Sim::TShop* s = f->ShopWithPages(1);
        QVERIFY(s);
        const QString key =
            kind == 0 ? s->HomeUrl()
            : kind == 1
                ? QStringLiteral("http://%1/user-rate-%2.htm").arg(RateHost()).arg(s->userId)
                : s->nick;
        TFamCustomerSearch* entry = index->CustSearch();
        QSignalSpy found(entry, &TFamCustomerSearch::FindCustomers);
        TPlaceholder::Of(entry->edtKey)->SetText(key);
        QTest::keyClick(entry->edtKey, Qt::Key_Return);
        QVERIFY2(f->boxes.calls.isEmpty(), qPrintable(f->boxes.Last()));
        // Off the UI thread: the entry says so and takes no second press meanwhile.
        QVERIFY(entry->Looking());
        QCOMPARE(entry->lblTips->text(), QStringLiteral("正在验证..."));
        QVERIFY(!entry->edtKey->isEnabled());
        QVERIFY(!entry->imgSearch->isEnabled());
        entry->Search();
        QVERIFY(WaitFor([&] { return !entry->Looking(); }));
        QCOMPARE(found.count(), 1);
        const TShop shop = found.first().first().value<TShop>();
        QCOMPARE(shop.userId, s->userId);
        QCOMPARE(shop.taobaoID, s->nick);
        QCOMPARE(entry->lblTips->text(), TFamCustomerSearch::Tips);
        QVERIFY(entry->edtKey->isEnabled());
        QVERIFY(f->boxes.calls.isEmpty());
        // The index showed the results and started the crawl there.
        QCOMPARE(index->TabIndex(), 1);
        QVERIFY(Results()->isVisible());
        QVERIFY(WaitFor([this] { return !Results()->HasCrawler(); }));
        QCOMPARE(Results()->Shop().userId, s->userId);
    }

    void unknownPeerIsReported() {
        TFamCustomerSearch* entry = index->CustSearch();
        TPlaceholder::Of(entry->edtKey)->SetText(QStringLiteral("没有这个掌柜zz"));
        entry->Search();
        QVERIFY(WaitFor([&] { return !entry->Looking(); }));
        QCOMPARE(f->boxes.Texts(), QStringList{QStringLiteral("请确认此同行是否存在？")});
        QCOMPARE(entry->lblTips->text(), TFamCustomerSearch::Tips);
        QCOMPARE(index->TabIndex(), 0);
        QVERIFY(index->Customer() == nullptr);
    }

    void crawlOfSeveralPagesEndsWithTheCount() {
        const Sim::TShop* s = f->ShopWithPages(3, true);
        QVERIFY(s);
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        TFamCustomer* r = Results();
        QCOMPARE(r->lblKey->text(), QStringLiteral("正在搜索\"%1\"同行客户...").arg(s->nick));
        QCOMPARE(r->UIState(), int(TFamCustomer::Crawling));
        QCOMPARE(r->imgSearch->Caption(), QStringLiteral("暂停查找"));
        QVERIFY(r->imgStop->isVisible());
        QVERIFY(!r->lblFilter->isVisible());
        QVERIFY(!r->btnCollect->isEnabled());
        // The filter is preset from the shop.
        QCOMPARE(r->CustFilter().shopKey, s->nick);
        QCOMPARE(r->CustFilter().shopId, s->shopId);
        // No item word: the peer's goods list is no auction title and would keep no buyer.
        QVERIFY(!TCustUiFixture::ShopOf(*s).goodsList.isEmpty());
        QVERIFY(r->CustFilter().ware.isEmpty());
        QCOMPARE(r->CustFilter().fromTime.date().daysTo(r->CustFilter().endTime.date()), 30);

        // The first buyer stays current while pages arrive; its trades show under it.
        QVERIFY(WaitFor([r] { return r->Model()->Customer()->RecordCount() > 20; }));
        QCOMPARE(r->Model()->Customer()->RecNo(), 0);
        QVERIFY(r->Model()->Trades()->RecordCount() >= 1);
        QVERIFY(WaitFor([r] { return !r->HasCrawler(); }));
        const int buyers = f->BuyersOf(*s);
        QCOMPARE(r->lblTips->text(), QStringLiteral("搜索结束，共找到%1个同行客户").arg(buyers));
        QCOMPARE(r->lblKey->text(), QStringLiteral("同行\"%1\"的客户搜索完毕").arg(s->nick));
        QCOMPARE(r->imgSearch->Caption(), QStringLiteral("重新查找"));
        QVERIFY(!r->imgStop->isVisible());
        QVERIFY(r->lblFilter->isVisible());
        QCOMPARE(r->UIState(), int(TFamCustomer::Idle));
        QVERIFY(r->btnCollect->isEnabled());
        QCOMPARE(RateRequests(), 3);
        TSWDataSet* cust = r->Model()->Customer();
        QCOMPARE(cust->RecordCount(), buyers);
        for (const QString& nick : Nicks(cust))
            QVERIFY2(!TCustUiFixture::Masked(nick), qPrintable(nick));
        // The current buyer's trades show in its detail panel, stamped with the peer.
        QCOMPARE(r->DBGridCust->DetailHeight(), 70);
        r->DBGridCust->setCurrentIndex(r->DBGridCust->model()->index(1, 1));
        QVERIFY(r->DBGridTrade->isVisible());
        TSWDataSet* trades = r->Model()->Trades();
        QVERIFY(trades->RecordCount() >= 1);
        QCOMPARE(trades->AsInt64(QStringLiteral("userId")),
                 cust->AsInt64(QStringLiteral("userId")));
        QCOMPARE(trades->AsText(QStringLiteral("shopTaobaoID")), s->nick);
    }

    // A harvest, an export and a save hide or move nothing for good: the grid keeps its place
    // and its size, the detail grid is back under the current row, and no empty band is left.
    void theDetailBandSurvivesAHarvestAndAnExport() {
        const Sim::TShop* s = f->ShopWithPages(3);
        QVERIFY(s);
        QVERIFY(Crawl(*s)); // the page is laid out as after a search
        TFamCustomer* r = Results();
        TDBGridEh* grid = r->DBGridCust;
        const QRect gridPlace = grid->geometry();
        grid->setCurrentIndex(grid->model()->index(2, 1));
        QCOMPARE(DetailBandFault(grid), QString());

        QVERIFY(Crawl(*s));
        QCOMPARE(grid->geometry(), gridPlace);
        QVERIFY(grid->model()->rowCount() > 3);
        QCOMPARE(DetailBandFault(grid), QString());

        grid->setCurrentIndex(grid->model()->index(3, 1));
        ClickTick(grid, 0);
        grid->setCurrentIndex(grid->model()->index(3, 1));
        QTemporaryDir dir;
        f->saves.answer = {dir.filePath(QStringLiteral("found.txt")), 2};
        QTest::mouseClick(r->btnExport, Qt::LeftButton);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("恭喜您，导出成功，共导出1个同行客户"));
        QCOMPARE(grid->geometry(), gridPlace);
        QCOMPARE(grid->currentIndex().row(), 3);
        QCOMPARE(DetailBandFault(grid), QString());

        AnswerChooser(f->input, QStringLiteral("回头客"));
        QTest::mouseClick(r->btnCollect, Qt::LeftButton);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("共收藏同行客户1个"));
        QCOMPARE(grid->geometry(), gridPlace);
        QCOMPARE(DetailBandFault(grid), QString());
    }

    // A page listing more ratings than [web] maxratings says so in the status line while it
    // is read, and the end of the crawl still says it.
    void aPageCutAtTheRatingLimitSaysSo() {
        index.reset();
        f->web.maxRatings = 5;
        index = std::make_unique<TFamCustomerIndex>(nullptr, &f->db.db, f->web);
        index->show();
        const Sim::TShop* s = f->ShopWithPages(2);
        QVERIFY(s);
        index->ShowResultsPage();
        TFamCustomer* r = Results();
        QStringList seen;
        connect(r, &TFamCustomer::CrawlStarting, this, [&](TNetCustomerProxyObj* crawler) {
            connect(
                crawler, &TNetCustomerProxyObj::RateTrades, this,
                [&](const TTradeRecordList&) { seen << r->lblTips->text(); },
                Qt::BlockingQueuedConnection);
        });
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        QVERIFY(WaitFor([r] { return !r->HasCrawler(); }));
        QVERIFY(!seen.isEmpty());
        QVERIFY2(seen.first().startsWith(QStringLiteral("已找到")), qPrintable(seen.first()));
        QVERIFY2(seen.first().endsWith(QStringLiteral(" 本页评价超过5条，只读取前5条")),
                 qPrintable(seen.first()));
        QCOMPARE(r->lblTips->text(),
                 QStringLiteral("搜索结束，共找到%1个同行客户（本页评价超过5条，"
                                "只读取前5条）")
                     .arg(r->Model()->Customer()->RecordCount()));
        QVERIFY(r->Model()->Customer()->RecordCount() <= 10);
    }

    // A rating page that cannot be read ends the crawl as a failure, not as a finished one:
    // the status line and the error box say so with the crawler's reason, what was found
    // before stays listed.
    void anUnreadablePageIsShownAsAFailure_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("afterFirstPage");
        QTest::newRow("a deep [ nest") << int(Hostile::TFault::DeepList) << false;
        QTest::newRow("a gzip body") << int(Hostile::TFault::GzipBody) << false;
        QTest::newRow("not a page") << int(Hostile::TFault::NotAPage) << false;
        QTest::newRow("not a page, after a page read") << int(Hostile::TFault::NotAPage) << true;
    }
    void anUnreadablePageIsShownAsAFailure() {
        QFETCH(int, fault);
        QFETCH(bool, afterFirstPage);
        const Sim::TShop* s = f->ShopWithPages(3);
        QVERIFY(s);
        Hostile::TOptions o;
        o.fault = static_cast<Hostile::TFault>(fault);
        o.host = RateHost().toStdString();
        o.path = "/member_rate.htm";
        std::unique_ptr<Hostile::THostileHook> hook;
        const auto install = [&] { hook = std::make_unique<Hostile::THostileHook>(*f->sim, o); };
        if (afterFirstPage) {
            index->ShowResultsPage();
            // Installed while the crawler waits for the first page to be taken.
            connect(Results(), &TFamCustomer::CrawlStarting, this,
                    [&](TNetCustomerProxyObj* crawler) {
                        connect(
                            crawler, &TNetCustomerProxyObj::RateTrades, this,
                            [&](const TTradeRecordList&) {
                                if (!hook)
                                    install();
                            },
                            Qt::BlockingQueuedConnection);
                    });
        } else {
            install();
        }
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        TFamCustomer* r = Results();
        QVERIFY(WaitFor([r] { return !r->HasCrawler(); }));
        QVERIFY(hook && hook->Hits() >= 1);
        const int found = afterFirstPage ? f->BuyersOf(*s, 1) : 0;
        QCOMPARE(r->Model()->Customer()->RecordCount(), found);
        QCOMPARE(r->lblTips->text(),
                 QStringLiteral("评价页无法读取，搜索中断，共找到%1个同行客户").arg(found));
        QCOMPARE(r->lblKey->text(), QStringLiteral("同行\"%1\"的客户搜索未完成").arg(s->nick));
        QCOMPARE(f->boxes.calls.size(), 1);
        QCOMPARE(f->boxes.calls.first().flags, int(TSWSystem::MB_ICONSTOP));
        const QString reason = QStringLiteral("评价页无法读取，搜索中断！\nrating page %1: ")
                                   .arg(afterFirstPage ? 2 : 1);
        QVERIFY2(f->boxes.Last().startsWith(reason), qPrintable(f->boxes.Last()));
        QCOMPARE(r->UIState(), int(TFamCustomer::Idle));
        QCOMPARE(r->imgSearch->Caption(), QStringLiteral("重新查找"));
        QVERIFY(r->lblFilter->isVisible());
    }

    void secondCrawlOfTheSameShopKeepsTheWatershed() {
        const Sim::TShop* s = f->ShopWithPages(3);
        QVERIFY(s);
        f->sim->setWatershed(s->userId, 2);
        QVERIFY(Crawl(*s));
        const int first = Results()->Model()->Customer()->RecordCount();
        QCOMPARE(first, f->BuyersOf(*s, 1));
        QCOMPARE(RateWatershed.load(), 2);
        QCOMPARE(RateRequests(), 1);
        // Again: the list starts afresh and ends at the same page.
        QVERIFY(Crawl(*s));
        QCOMPARE(Results()->Model()->Customer()->RecordCount(), first);
        QCOMPARE(RateRequests(), 2);
    }

    void pauseThenStopEndsAtOnce() {
        const Sim::TShop* s = f->ShopWithPages(6);
        QVERIFY(s);
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        TFamCustomer* r = Results();
        QTest::mouseClick(r->imgSearch, Qt::LeftButton);
        QCOMPARE(r->imgSearch->Caption(), QStringLiteral("继续搜索"));
        QCOMPARE(r->UIState(), int(TFamCustomer::Paused));
        QVERIFY(r->btnExport->isEnabled());
        QVERIFY(!r->lblFilter->isEnabled());
        QTest::qWait(300);
        const int requests = RateRequests();
        QVERIFY(requests <= 1);
        // "No" changes nothing.
        f->boxes.answer = TSWSystem::IDNO;
        QTest::mouseClick(r->imgStop, Qt::LeftButton);
        QCOMPARE(f->boxes.Last(), QStringLiteral("您还有同行客户未查完，确定停止本次查找吗？"));
        QCOMPARE(f->boxes.calls.last().flags,
                 int(TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION));
        QVERIFY(r->HasCrawler());
        f->boxes.answer = TSWSystem::IDYES;
        QTest::mouseClick(r->imgStop, Qt::LeftButton);
        QVERIFY(!r->HasCrawler());
        QCOMPARE(r->UIState(), int(TFamCustomer::Idle));
        QCOMPARE(r->lblTips->text(), QStringLiteral("搜索结束，共找到%1个同行客户")
                                         .arg(r->Model()->Customer()->RecordCount()));
        QVERIFY(r->imgSearch->isEnabled());
        QTest::qWait(200);
        QCOMPARE(RateRequests(), requests);
    }

    void continueResumesTheCrawl() {
        const Sim::TShop* s = f->ShopWithPages(2);
        QVERIFY(s);
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        TFamCustomer* r = Results();
        r->SearchClicked();
        QCOMPARE(r->UIState(), int(TFamCustomer::Paused));
        r->SearchClicked();
        QCOMPARE(r->imgSearch->Caption(), QStringLiteral("暂停搜索"));
        QCOMPARE(r->UIState(), int(TFamCustomer::Crawling));
        QVERIFY(WaitFor([r] { return !r->HasCrawler(); }));
        QCOMPARE(r->Model()->Customer()->RecordCount(), f->BuyersOf(*s));
    }

    // Paused while the last page is on its way, the crawl ends during an export: once the
    // export is over the page is in the crawl's state, idle, not "paused" with no crawl.
    void aCrawlEndingDuringAnExportFromPausedLeavesThePageIdle() {
        const Sim::TShop* s = f->ShopWithPages(2);
        QVERIFY(s);
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        TFamCustomer* r = Results();
        // The second page answers late: armed while the first one is handled, when the
        // crawler waits for the page and has not asked for the next.
        bool armed = false;
        QTimer probe;
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] {
            if (!armed && r->InHandler()) {
                armed = true;
                f->sim->setFault(Sim::TFault::Slow, {1, 0});
            }
        });
        probe.start();
        QVERIFY(WaitFor([&] { return armed && RateRequests() == 2; }));
        probe.stop();
        QVERIFY(r->HasCrawler());
        QTest::mouseClick(r->imgSearch, Qt::LeftButton);
        QCOMPARE(r->UIState(), int(TFamCustomer::Paused));
        QVERIFY(!r->lblFilter->isEnabled());
        ClickTick(r->DBGridCust, 0);

        // The save-file question stays open until the last page has come and the crawl ended.
        QTemporaryDir dir;
        bool endedInside = false;
        int stateInside = -1;
        const TSWSystem::TSaveFileHandler previous = TSWSystem::SetSaveFileHandler(
            [&](const QString&, const QString&, const QStringList&, int) {
                stateInside = r->UIState();
                endedInside = WaitFor([r] { return !r->HasCrawler(); });
                return TSWSystem::TSaveFileAnswer{dir.filePath(QStringLiteral("buyers")), 1};
            });
        QTest::mouseClick(r->btnExport, Qt::LeftButton);
        TSWSystem::SetSaveFileHandler(previous);
        QCOMPARE(stateInside, int(TFamCustomer::Exporting));
        QVERIFY(endedInside);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("恭喜您，导出成功，共导出1个同行客户"));
        QCOMPARE(r->UIState(), int(TFamCustomer::Idle));
        QVERIFY(r->lblFilter->isVisible() && r->lblFilter->isEnabled());
        QCOMPARE(r->imgSearch->Caption(), QStringLiteral("重新查找"));
        QCOMPARE(r->Model()->Customer()->RecordCount(), f->BuyersOf(*s));
        QVERIFY(r->btnCollect->isEnabled());
    }

    // Every row ticked while paused: once the crawl goes on and new buyers arrive, the tick
    // title no longer says all are ticked, and the ticked count stays.
    void rowsArrivingAfterATickAllClearTheTickTitle() {
        const Sim::TShop* s = f->ShopWithPages(3);
        QVERIFY(s);
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        TFamCustomer* r = Results();
        TSWDataSet* cust = r->Model()->Customer();
        QVERIFY(WaitFor([cust] { return cust->RecordCount() > 0; }));
        QTest::mouseClick(r->imgSearch, Qt::LeftButton);
        QCOMPARE(r->UIState(), int(TFamCustomer::Paused));
        QTest::qWait(300); // a page already asked for comes in meanwhile
        ClickTitle(r->DBGridCust);
        const int ticked = cust->RecordCount();
        QCOMPARE(r->DBGridCust->TitleImage(), 1);
        QCOMPARE(r->Model()->RowSelect(), ticked);
        QTest::mouseClick(r->imgSearch, Qt::LeftButton);
        QVERIFY(WaitFor([r] { return !r->HasCrawler(); }));
        QVERIFY(cust->RecordCount() > ticked);
        QCOMPARE(r->DBGridCust->TitleImage(), 0);
        QCOMPARE(r->Model()->RowSelect(), ticked);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("已选%1个同行客户").arg(ticked));
    }

    // Failures are counted since the last batch: 1, 2, a batch, then 1 again.
    void retryCounterRestartsWithEveryBatch() {
        const Sim::TShop* s = f->ShopWithPages(2);
        QVERIFY(s);
        f->sim->setFault(Sim::TFault::Http500, {2, 0});
        index->ShowResultsPage();
        TFamCustomer* r = Results();
        QStringList seen;
        QList<int> counts;
        bool armed = false;
        // Connected after the screen: runs once the screen has handled each message.
        connect(r, &TFamCustomer::CrawlStarting, this, [&](TNetCustomerProxyObj* crawler) {
            connect(
                crawler, &TPagedCrawler::NetFail, this,
                [&] {
                    seen << r->lblTips->text();
                    counts << r->RetryCount();
                },
                Qt::BlockingQueuedConnection);
            connect(
                crawler, &TNetCustomerProxyObj::RateTrades, this,
                [&](const TTradeRecordList&) {
                    seen << r->lblTips->text();
                    counts << r->RetryCount();
                    if (!armed) {
                        armed = true;
                        f->sim->setFault(Sim::TFault::Http500, {1, 0});
                    }
                },
                Qt::BlockingQueuedConnection);
        });
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        QVERIFY(WaitFor([r] { return !r->HasCrawler(); }));
        QVERIFY(seen.size() >= 4);
        QCOMPARE(seen.at(0), QStringLiteral("网络故障第1次，正在重新连接..."));
        QCOMPARE(seen.at(1), QStringLiteral("网络故障第2次，正在重新连接..."));
        QVERIFY(seen.at(2).startsWith(QStringLiteral("已找到")));
        QCOMPARE(seen.at(3), QStringLiteral("网络故障第1次，正在重新连接..."));
        QCOMPARE(counts.mid(0, 4), (QList<int>{1, 2, 0, 1}));
        QCOMPARE(r->RetryCount(), 0);
    }

    void searchAgainPrefillsAndBackRestoresTheResults() {
        const Sim::TShop* s = f->ShopWithPages(1);
        QVERIFY(s && Crawl(*s));
        TFamCustomer* r = Results();
        const int rows = r->Model()->Customer()->RecordCount();
        QTest::mouseClick(r->imgSearch, Qt::LeftButton);
        QCOMPARE(index->TabIndex(), 0);
        TFamCustomerSearch* entry = index->CustSearch();
        QVERIFY(entry->isVisible());
        QCOMPARE(entry->edtKey->text(), s->nick);
        QVERIFY(!TPlaceholder::Of(entry->edtKey)->ShowsHint());
        QVERIFY(entry->imgCancel->isVisible());
        QVERIFY(entry->lblCancel->isVisible());
        // The main window's tab comes back to the entry while it was shown last.
        index->ShowTab(0);
        QCOMPARE(index->TabIndex(), 0);
        const int requests = RateRequests();
        QTest::mouseClick(entry->imgCancel, Qt::LeftButton);
        QCOMPARE(index->TabIndex(), 1);
        QVERIFY(r->isVisible());
        QCOMPARE(r->Model()->Customer()->RecordCount(), rows);
        QVERIFY(!r->HasCrawler());
        QCOMPARE(RateRequests(), requests);
    }

    void filterDialogKeepsOrAppliesTheCriteria() {
        const Sim::TShop* s = f->ShopWithPages(3);
        QVERIFY(s && Crawl(*s));
        TFamCustomer* r = Results();
        const TCustSearch before = r->CustFilter();
        // Shown as preset, seller locked; cancelling keeps everything.
        OnModal([&](QWidget* modal) {
            auto* dlg = qobject_cast<TFmCustSuperSearch*>(modal);
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("同行客户高级筛选"));
            QVERIFY(!dlg->edtKey->isEnabled());
            QCOMPARE(dlg->edtKey->text(), s->nick);
            QCOMPARE(dlg->edtWare->text(), before.ware);
            dlg->btnCancel->click();
        });
        r->FilterClicked();
        QCOMPARE(r->Model()->Customer()->RecordCount(), f->BuyersOf(*s));

        // The preset as it is, over every date, keeps every buyer of the peer.
        OnModal([](QWidget* modal) {
            auto* dlg = qobject_cast<TFmCustSuperSearch*>(modal);
            dlg->dtpFromDate->setDate(QDate(2000, 1, 1));
            dlg->btnOK->click();
        });
        r->FilterClicked();
        QCOMPARE(r->Model()->Customer()->RecordCount(), f->BuyersOf(*s));

        // Online buyers of any date and item.
        OnModal([](QWidget* modal) {
            auto* dlg = qobject_cast<TFmCustSuperSearch*>(modal);
            dlg->edtWare->clear();
            dlg->dtpFromDate->setDate(QDate(2000, 1, 1));
            dlg->chkOnline->setChecked(true);
            dlg->btnOK->click();
        });
        r->FilterClicked();
        QSet<QString> online;
        for (int i = 0; i < s->ratings.size(); ++i) {
            const Sim::TBuyer& b = f->sim->market().Buyers().at(s->ratings.at(i).buyer);
            if (!TCustUiFixture::Masked(b.nick) && f->sim->market().Online(b.nick))
                online.insert(b.nick);
        }
        QVERIFY(!online.isEmpty());
        QCOMPARE(Nicks(r->Model()->Customer()), online);
        QCOMPARE(r->lblOperate->text(),
                 QStringLiteral("同行客户过滤已完成，共有%1个同行客户！").arg(online.size()));
        QCOMPARE(r->UIState(), int(TFamCustomer::Idle));
        QVERIFY(r->CustFilter().online);
        QVERIFY(r->CustFilter().ware.isEmpty());
    }

    void ticksByClickSpaceAndTitle() {
        const Sim::TShop* s = f->ShopWithPages(2);
        QVERIFY(s && Crawl(*s));
        TFamCustomer* r = Results();
        const int all = r->Model()->Customer()->RecordCount();
        QVERIFY(all > 4);
        // The first buyer is current with its trades open under it; ticks below change the
        // ticks only: the rows stay under the pointer.
        QCOMPARE(r->Model()->Customer()->RecNo(), 0);
        const int below = r->DBGridCust->rowViewportPosition(3);
        for (int row : {0, 2, 3})
            ClickTick(r->DBGridCust, row);
        QCOMPARE(r->Model()->Customer()->RecNo(), 0);
        QCOMPARE(r->DBGridCust->rowHeight(0), TDBGridEh::RowHeight + 70);
        QCOMPARE(r->DBGridCust->rowViewportPosition(3), below);
        QCOMPARE(r->Model()->RowSelect(), 3);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("已选3个同行客户"));
        // Space flips the current row.
        r->DBGridCust->setFocus();
        r->DBGridCust->setCurrentIndex(r->DBGridCust->model()->index(2, 1));
        QTest::keyClick(r->DBGridCust, Qt::Key_Space);
        QCOMPARE(r->Model()->RowSelect(), 2);
        QTest::keyClick(r->DBGridCust, Qt::Key_Space);
        QCOMPARE(r->Model()->RowSelect(), 3);
        ClickTitle(r->DBGridCust);
        QCOMPARE(r->Model()->RowSelect(), all);
        QCOMPARE(r->DBGridCust->TitleImage(), 1);
        // Unticking one row while all are ticked resets the title.
        ClickTick(r->DBGridCust, 1);
        QCOMPARE(r->DBGridCust->TitleImage(), 0);
        ClickTitle(r->DBGridCust);
        ClickTitle(r->DBGridCust);
        QCOMPARE(r->Model()->RowSelect(), 0);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("已选0个同行客户"));
    }

    void savesIntoAClassCreatedInTheChooser() {
        const Sim::TShop* s = f->ShopWithPages(3);
        QVERIFY(s && Crawl(*s));
        TFamCustomer* r = Results();
        // The management page exists already: its panel gains the new class.
        index->ShowManagePage();
        index->ShowResultsPage();
        TFamCustomerManage* m = index->CustManage();
        const int buttons = m->ClassButtons().size();

        for (int row : {0, 1, 4})
            ClickTick(r->DBGridCust, row);
        QSet<int64_t> ticked;
        r->Model()->ForEachCustomer(true, [&](const TCustomer& c, const TTradeRecordList&) {
            ticked.insert(c.userId);
            return true;
        });
        AnswerChooser(f->input, QStringLiteral("回头客"));
        QTest::mouseClick(r->btnCollect, Qt::LeftButton);
        QCOMPARE(f->input.calls.size(), 1);
        QCOMPARE(f->input.calls.first().caption, QStringLiteral("新加类别"));
        QCOMPARE(f->boxes.Texts(), QStringList{QStringLiteral("共收藏同行客户3个")});
        QCOMPARE(r->lblOperate->text(), QStringLiteral("共收藏同行客户3个"));
        QCOMPARE(m->ClassButtons().size(), buttons + 1);
        const int classId = int(f->db.Scalar(
            QStringLiteral("select classId as v from customer_class where className='回头客'")));
        QVERIFY(classId >= 1);
        QVERIFY(m->ClassButton(classId) != nullptr);
        // Each ticked buyer with every trade collected from it.
        QCOMPARE(f->Count(QStringLiteral("customer_base where classId=%1").arg(classId)), 3);
        int expectTrades = 0;
        for (const Sim::TRating& rt : s->ratings) {
            const Sim::TBuyer& b = f->sim->market().Buyers().at(rt.buyer);
            if (!TCustUiFixture::Masked(b.nick) && ticked.contains(b.userId))
                ++expectTrades;
        }
        QCOMPARE(f->Count(QStringLiteral("customer_trade")), expectTrades);
        QCOMPARE(f->Count(QStringLiteral("customer_trade where shopTaobaoID='%1'").arg(s->nick)),
                 expectTrades);

        // Save one: the current buyer with the trades under it, into an existing class.
        f->boxes.calls.clear();
        r->DBGridCust->setCurrentIndex(r->DBGridCust->model()->index(2, 1));
        const int64_t current = r->Model()->Customer()->AsInt64(QStringLiteral("userId"));
        const int shown = r->Model()->Trades()->RecordCount();
        AnswerChooser(f->input, QString(), QStringLiteral("回头客"));
        r->nCollect->trigger();
        QCOMPARE(f->boxes.Texts(), QStringList{QStringLiteral("收藏客户操作已完成！")});
        QCOMPARE(f->Count(QStringLiteral("customer_base where userId=%1 and classId=%2")
                              .arg(current)
                              .arg(classId)),
                 1);
        QCOMPARE(f->Count(QStringLiteral("customer_trade where userId=%1").arg(current)), shown);
    }

    // Customers saved elsewhere (the peers page's harvest): the management page made already
    // gains the class and reloads the listing of all.
    void customersSavedElsewhereShowOnTheManagementPage() {
        index->ShowManagePage();
        TFamCustomerManage* m = index->CustManage();
        m->LoadClass(m->ClassButton(ClassIds::All));
        QTRY_COMPARE(m->UIState(), int(TFamCustomerManage::Idle));
        const int buttons = m->ClassButtons().size();
        QVERIFY(f->db.db.ExecuteCommand(QStringLiteral(
            "insert into customer_class(className,showIndex) values('每周新客户',9)")));
        const int classId = int(f->db.Scalar(QStringLiteral(
            "select classId as v from customer_class where className='每周新客户'")));
        QVERIFY(f->db.db.ExecuteCommand(
            QStringLiteral("insert into customer_base(userId,taobaoID,classId) values(9001,"
                           "'harvested',%1)")
                .arg(classId)));
        QVERIFY(f->db.db.ExecuteCommand(
            QStringLiteral("insert into customer_trade(recordId,userId,taobaoID,rateTime) "
                           "values(77001,9001,'harvested','2013.01.05 10:00:00')")));
        index->CustomersSaved(classId);
        QCOMPARE(m->ClassButtons().size(), buttons + 1);
        QVERIFY(m->ClassButton(classId) != nullptr);
        QTRY_COMPARE(m->Model()->Customers()->RecordCount(), 1);
    }

    // A class named in the chooser is made by the save, in its transaction: a cancelled
    // chooser or a save that keeps nothing leaves no class; a save that holds makes it.
    void aClassNamedInTheChooserIsMadeByTheSave() {
        const Sim::TShop* s = f->ShopWithPages(1);
        QVERIFY(s && Crawl(*s));
        index->ShowManagePage();
        index->ShowResultsPage();
        TFamCustomer* r = Results();
        QSignalSpy changed(r, &TFamCustomer::ClassChanged);
        ClickTick(r->DBGridCust, 0);
        AnswerChooser(f->input, QStringLiteral("新类"), QString(), true);
        r->CollectClicked();
        QCOMPARE(changed.count(), 0);
        QVERIFY(f->boxes.calls.isEmpty());
        QCOMPARE(f->Count(QStringLiteral("customer_class")), 0);

        QVERIFY(f->db.db.ExecuteCommand(
            QStringLiteral("create trigger refuse before insert on customer_base begin select "
                           "raise(rollback,'disk full'); end")));
        AnswerChooser(f->input, QStringLiteral("新类"));
        r->CollectClicked();
        QCOMPARE(f->boxes.Texts(), QStringList{QStringLiteral(
                                       "共收藏同行客户0个，另有1个客户未能保存！\ndisk full")});
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f->Count(QStringLiteral("customer_class")), 0);
        QCOMPARE(index->CustManage()->ClassButtons().size(), 2);

        QVERIFY(f->db.db.ExecuteCommand(QStringLiteral("drop trigger refuse")));
        f->boxes.calls.clear();
        AnswerChooser(f->input, QStringLiteral("新类"));
        r->CollectClicked();
        QCOMPARE(f->boxes.Texts(), QStringList{QStringLiteral("共收藏同行客户1个")});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f->Count(QStringLiteral("customer_class")), 1);
        QCOMPARE(f->Count(QStringLiteral("customer_base")), 1);
        QCOMPARE(index->CustManage()->ClassButtons().size(), 3);
        QCOMPARE(index->CustManage()->ClassButtons().at(1)->Caption(), QStringLiteral("新类"));
    }

    void failingSaveIsReportedWithBothCounts() {
        const Sim::TShop* s = f->ShopWithPages(2);
        QVERIFY(s && Crawl(*s));
        TFamCustomer* r = Results();
        for (int row : {0, 1, 2})
            ClickTick(r->DBGridCust, row);
        const int64_t refused = r->Model()->Customer()->Int64At(
            1, r->Model()->Customer()->FieldIndex(QStringLiteral("userId")));
        QVERIFY(f->db.db.ExecuteCommand(
            QStringLiteral("create trigger refuse before insert on customer_base when "
                           "new.userId=%1 begin select raise(abort,'refused'); end")
                .arg(refused)));
        AnswerChooser(f->input, QString());
        r->CollectClicked();
        QCOMPARE(f->boxes.calls.size(), 1);
        QCOMPARE(f->boxes.calls.first().flags, int(TSWSystem::MB_ICONSTOP));
        QCOMPARE(f->boxes.Last(), QStringLiteral("共收藏同行客户2个，另有1个客户未能保存！"));
        QCOMPARE(r->lblOperate->text(), f->boxes.Last());
        QCOMPARE(f->Count(QStringLiteral("customer_base")), 2);
        QCOMPARE(f->Count(QStringLiteral("customer_trade where userId=%1").arg(refused)), 0);

        // Save one of the refused buyer: an error, not "completed".
        f->boxes.calls.clear();
        r->DBGridCust->setCurrentIndex(r->DBGridCust->model()->index(1, 1));
        AnswerChooser(f->input, QString());
        r->CollectOneClicked();
        QCOMPARE(f->boxes.Texts(), QStringList{QStringLiteral("收藏客户失败，该客户未能保存！")});
        QCOMPARE(f->boxes.calls.first().flags, int(TSWSystem::MB_ICONSTOP));
    }

    void exportWritesTheTickedRows() {
        const Sim::TShop* s = f->ShopWithPages(2);
        QVERIFY(s && Crawl(*s));
        TFamCustomer* r = Results();
        for (int row : {0, 2, 3})
            ClickTick(r->DBGridCust, row);
        QSet<QString> ticked;
        r->Model()->ForEachCustomer(true, [&](const TCustomer& c, const TTradeRecordList&) {
            ticked.insert(c.taobaoID);
            return true;
        });
        QTemporaryDir dir;
        f->saves.answer = {dir.filePath(QStringLiteral("buyers")), 1};
        QTest::mouseClick(r->btnExport, Qt::LeftButton);
        QCOMPARE(f->saves.calls.size(), 1);
        QCOMPARE(f->saves.calls.first().caption, QStringLiteral("导出同行客户"));
        QCOMPARE(QFileInfo(f->saves.calls.first().defaultName).fileName(),
                 QStringLiteral("同行客户"));
        QCOMPARE(r->lblOperate->text(), QStringLiteral("恭喜您，导出成功，共导出3个同行客户"));
        QFile file(dir.filePath(QStringLiteral("buyers.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.first().contains(QStringLiteral("买家会员名")));
        for (const QString& nick : ticked) {
            const QString quoted = nick.contains(QLatin1Char(',')) ? QLatin1Char('"') + nick : nick;
            QVERIFY2(lines.join(QLatin1Char('\n')).contains(quoted), qPrintable(nick));
        }
        QVERIFY(!r->Model()->Customer()->Filtered());
        QCOMPARE(r->Model()->Customer()->RecordCount(), f->BuyersOf(*s));
    }

    void actionsOnAnEmptyListAreRefused_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("chat") << "talk" << QStringLiteral("无客户可发起旺旺聊天！");
        QTest::newRow("buyer") << "buyer" << QStringLiteral("无客户档案记录！");
        QTest::newRow("item") << "item"
                              << QStringLiteral("无客户交易记录，不可执行查看网上商品详情操作！");
        QTest::newRow("save one") << "one" << QStringLiteral("无客户档案可收藏！");
        QTest::newRow("save") << "save" << QStringLiteral("同行客户数据，不可执行收藏操作！");
        QTest::newRow("export") << "export"
                                << QStringLiteral("未选择同行客户数据，不可执行导出操作！");
    }
    void actionsOnAnEmptyListAreRefused() {
        QFETCH(QString, action);
        QFETCH(QString, text);
        index->ShowResultsPage();
        TFamCustomer* r = Results();
        if (action == QLatin1String("talk"))
            r->TalkClicked();
        else if (action == QLatin1String("buyer"))
            r->LinkCustClicked();
        else if (action == QLatin1String("item"))
            r->NetWareClicked();
        else if (action == QLatin1String("one"))
            r->CollectOneClicked();
        else if (action == QLatin1String("save"))
            r->CollectClicked();
        else
            r->ExportClicked();
        QCOMPARE(f->boxes.Texts(), QStringList{text});
        QVERIFY(f->urls.opened.isEmpty());
        QVERIFY(f->saves.calls.isEmpty());
    }

    void actionsThatNeedTicksAskForThem() {
        const Sim::TShop* s = f->ShopWithPages(1);
        QVERIFY(s && Crawl(*s));
        Results()->CollectClicked();
        Results()->ExportClicked();
        QCOMPARE(f->boxes.Texts(), (QStringList{QStringLiteral("请先勾选客户档案！"),
                                                QStringLiteral("请先勾选客户档案！")}));
    }

    void linksOpenThroughTheCheck() {
        const Sim::TShop* s = f->ShopWithPages(1);
        QVERIFY(s && Crawl(*s));
        TFamCustomer* r = Results();
        r->DBGridCust->setCurrentIndex(r->DBGridCust->model()->index(1, 1));
        TSWDataSet* cust = r->Model()->Customer();
        const QString nick = cust->AsText(QStringLiteral("taobaoID"));
        const int64_t uid = cust->AsInt64(QStringLiteral("userId"));
        QTest::mouseClick(r->btnTalkWith, Qt::LeftButton);
        r->nTalk->trigger();
        r->nLinkCust->trigger();
        r->nNetWare->trigger();
        const QString item = r->Model()->Trades()->AsText(QStringLiteral("auctionLink"));
        QCOMPARE(f->urls.opened.size(), 4);
        QCOMPARE(f->urls.opened.at(0), QUrl(MakeImChatUrl(nick)));
        QCOMPARE(f->urls.opened.at(1), QUrl(MakeImChatUrl(nick)));
        QCOMPARE(f->urls.opened.at(2),
                 QUrl(QStringLiteral("http://%1/rate.htm?userId=%2").arg(RateHost()).arg(uid)));
        QCOMPARE(f->urls.opened.at(3), QUrl(item));
        // A link from the page that is not a web address is not opened.
        TSWDataSet* trades = r->Model()->Trades();
        QVERIFY(trades->Edit());
        QVERIFY(
            trades->SetValue(QStringLiteral("auctionLink"), QStringLiteral("file:///etc/passwd")));
        QVERIFY(trades->Post());
        r->nNetWare->trigger();
        QCOMPARE(f->urls.opened.size(), 4);
        // A click on the online cell opens the chat too.
        const QRect cell = r->DBGridCust->visualRect(r->DBGridCust->model()->index(1, 3));
        QTest::mouseClick(r->DBGridCust->viewport(), Qt::LeftButton, {},
                          cell.center() - QPoint(0, 30));
        QCOMPARE(f->urls.opened.size(), 5);
    }

    // ---- what must not interleave with a running handler ----------------------------------

    void stopPressedDuringABatchWaitsForIt() {
        const Sim::TShop* s = f->ShopWithPages(4);
        QVERIFY(s);
        f->boxes.answer = TSWSystem::IDYES;
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        TFamCustomer* r = Results();
        bool pressed = false, boxInside = false;
        int rowsWhenPressed = -1;
        QTimer probe;
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] {
            if (!pressed && r->InHandler()) {
                pressed = true;
                rowsWhenPressed = r->Model()->Customer()->RecordCount();
                r->StopClicked();
                boxInside = !f->boxes.calls.isEmpty();
            }
        });
        probe.start();
        QVERIFY(WaitFor([r] { return !r->HasCrawler(); }));
        QVERIFY(pressed);
        QVERIFY(!boxInside);
        QCOMPARE(f->boxes.Texts(),
                 QStringList{QStringLiteral("您还有同行客户未查完，确定停止本次查找吗？")});
        // The batch under way was added whole, and the crawl stopped before the last page.
        QCOMPARE(r->Model()->Customer()->RecordCount(), rowsWhenPressed);
        QVERIFY(RateRequests() < 4);
        QCOMPARE(r->UIState(), int(TFamCustomer::Idle));
    }

    void secondRequestWhileALookupOrACrawlRunsIsRefused() {
        const Sim::TShop* a = f->ShopWithPages(3);
        const Sim::TShop* b = f->ShopWithPages(1);
        QVERIFY(a && b);
        TFamCustomerSearch* entry = index->CustSearch();
        TPlaceholder::Of(entry->edtKey)->SetText(b->nick);
        entry->Search();
        QVERIFY(entry->Looking());
        // The peer screens hand over a shop while the lookup runs.
        index->FindCustomers(TCustUiFixture::ShopOf(*a));
        QVERIFY(Results()->HasCrawler());
        QVERIFY(WaitFor([&] {
            return f->boxes.Texts().contains(
                QStringLiteral("当前已有搜索任务，不可执行新的搜索操作！"));
        }));
        QCOMPARE(Results()->Shop().userId, a->userId);
        // And again while the crawl still runs.
        f->boxes.calls.clear();
        if (Results()->HasCrawler()) {
            index->FindCustomers(TCustUiFixture::ShopOf(*b));
            QCOMPARE(f->boxes.Texts(),
                     QStringList{QStringLiteral("当前已有搜索任务，不可执行新的搜索操作！")});
        }
        QVERIFY(WaitFor([this] { return !Results()->HasCrawler(); }));
        QCOMPARE(Results()->Model()->Customer()->RecordCount(), f->BuyersOf(*a));
    }

    void crawlGoesOnWhileHiddenAndStopsWhenDestroyed() {
        const Sim::TShop* s = f->ShopWithPages(3);
        QVERIFY(s);
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        index->hide();
        QVERIFY(WaitFor([this] { return !Results()->HasCrawler(); }));
        index->show();
        QCOMPARE(Results()->Model()->Customer()->RecordCount(), f->BuyersOf(*s));
        QCOMPARE(Results()->lblTips->text(),
                 QStringLiteral("搜索结束，共找到%1个同行客户").arg(f->BuyersOf(*s)));

        // Destroyed after its first batch: the crawl ends with it.
        const Sim::TShop* big = f->ShopWithPages(6);
        QVERIFY(big);
        index->FindCustomers(TCustUiFixture::ShopOf(*big));
        QVERIFY(WaitFor([this] {
            return Results()->Model()->Customer()->RecordCount() > 0 &&
                   Results()->lblTips->text().startsWith(QStringLiteral("已找到"));
        }));
        index.reset();
        const int requests = RateRequests();
        QTest::qWait(300);
        QCOMPARE(RateRequests(), requests);
        QVERIFY(requests < 3 + 6);
    }
};

QTEST_MAIN(TestCustResults)
#include "tst_custresults.moc"
