// The customer search page and its crawl against the simulator: lookups, pages, failures,
// pause, continue and stop.
#include "custresultsbase.h"

// Drives the search and results pages by clicks and direct calls, and compares what they show with
// the simulator's data. The crawler runs on a thread of its own, so a test either waits for a
// condition with WaitFor or hooks the crawler's signals through a blocking connection, which holds
// the crawler while the test looks at the screen.
class TestCustCrawl : public TCustResultsBase {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so request counts, faults
    // and the rating watershed do not carry over from one to the next.
    void init() { Init(); }
    void cleanup() { Cleanup(); }

    // The search page is filled with the skin's colour, as the other pages are, not with the
    // plain grey of the platform: around the entry and between its controls.
    void theSearchPageWearsTheSkinColour() {
        TFamCustomerSearch* entry = index->CustSearch();
        QVERIFY(entry->isVisible());
        QVERIFY(entry->autoFillBackground());
        QCOMPARE(entry->palette().color(entry->backgroundRole()), SkinPalette::Background());
        // Guards the pixel checks below: if the platform's window colour equalled the skin's, they
        // would pass on an unpainted page too.
        QVERIFY(QApplication::palette().color(QPalette::Window) != SkinPalette::Background());
        // The image is in device pixels, so the logical points below are multiplied by the pixel
        // ratio: at ratio 2, point (2, 2) is read at pixel (4, 4).
        const QImage shot = entry->grab().toImage();
        const QRect box = entry->pnlContainer->geometry();
        // Two points lie near opposite corners of the page, the third just inside the lower left
        // corner of the container that holds the entry.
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
        // The hint is the edit's real text, so the search has to tell it from a typed key;
        // checking for an empty edit would not be enough.
        QCOMPARE(entry->edtKey->text(), TFamCustomerSearch::Hint);
        QSignalSpy found(entry, &TFamCustomerSearch::FindCustomers);
        QTest::mouseClick(entry->imgSearch, Qt::LeftButton);
        QCOMPARE(f->boxes.Texts(), QStringList{QStringLiteral("请输入同行店铺网址！")});
        QCOMPARE(f->boxes.calls.first().flags, int(TSWSystem::MB_ICONINFORMATION));
        // The refusal comes before a lookup starts: no signal is sent, and the new simulator has
        // not seen a single request.
        QVERIFY(!entry->Looking());
        QCOMPARE(found.count(), 0);
        QVERIFY(f->sim->requests().empty());
    }

    void lookupResolvesThePeer_data() {
        // Picks the form of the key built in the test: 0 the shop's home address, 1 a rating page
        // address made from its user id, 2 the seller's nickname. The same shop must be found from
        // each.
        QTest::addColumn<int>("kind");
        QTest::newRow("shop address") << 0;
        QTest::newRow("rating page address") << 1;
        QTest::newRow("seller nickname") << 2;
    }
    void lookupResolvesThePeer() {
        QFETCH(int, kind);
        // One rating page keeps the crawl that follows the lookup short.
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
        // A second search during the lookup must do nothing; the single FindCustomers signal
        // counted below proves it.
        entry->Search();
        QVERIFY(WaitFor([&] { return !entry->Looking(); }));
        QCOMPARE(found.count(), 1);
        // The signal carries the shop as a QVariant. Its id and nickname must be the simulator's,
        // whichever form of the key was entered.
        const TShop shop = found.first().first().value<TShop>();
        QCOMPARE(shop.userId, s->userId);
        QCOMPARE(shop.taobaoID, s->nick);
        QCOMPARE(entry->lblTips->text(), TFamCustomerSearch::Tips);
        QVERIFY(entry->edtKey->isEnabled());
        QVERIFY(f->boxes.calls.isEmpty());
        // The index showed the results and started the crawl there.
        QCOMPARE(index->TabIndex(), 1);
        QVERIFY(Results()->isVisible());
        // The crawl started by the lookup is waited out, so the test does not end with it running.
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
        // A failed lookup leaves the index on its first tab and does not even create the results
        // page.
        QVERIFY(index->Customer() == nullptr);
    }

    void crawlOfSeveralPagesEndsWithTheCount() {
        // Asks for a shop with at least one masked buyer; without one, the check further down that
        // no masked nickname is listed would prove nothing.
        const Sim::TShop* s = f->ShopWithPages(3, true);
        QVERIFY(s);
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        TFamCustomer* r = Results();
        QCOMPARE(r->lblKey->text(), QStringLiteral("正在搜索\"%1\"同行客户...").arg(s->nick));
        // No events are processed between the call and these checks, so they see the page as the
        // start of the crawl left it, before a batch has been handled.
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
        // Rows are appended behind the current record: with more than 20 buyers in, the record
        // number is still 0.
        QCOMPARE(r->Model()->Customer()->RecNo(), 0);
        QVERIFY(r->Model()->Trades()->RecordCount() >= 1);
        QVERIFY(WaitFor([r] { return !r->HasCrawler(); }));
        // Worked out from the simulator's ratings, not from the screen: a buyer who rated twice
        // counts once and masked buyers do not count, which is the rule the crawl has to follow.
        const int buyers = f->BuyersOf(*s);
        QCOMPARE(r->lblTips->text(), QStringLiteral("搜索结束，共找到%1个同行客户").arg(buyers));
        QCOMPARE(r->lblKey->text(), QStringLiteral("同行\"%1\"的客户搜索完毕").arg(s->nick));
        QCOMPARE(r->imgSearch->Caption(), QStringLiteral("重新查找"));
        QVERIFY(!r->imgStop->isVisible());
        QVERIFY(r->lblFilter->isVisible());
        QCOMPARE(r->UIState(), int(TFamCustomer::Idle));
        QVERIFY(r->btnCollect->isEnabled());
        // Three pages cost three requests: the crawl knows the last page and does not ask for a
        // fourth.
        QCOMPARE(RateRequests(), 3);
        TSWDataSet* cust = r->Model()->Customer();
        QCOMPARE(cust->RecordCount(), buyers);
        for (const QString& nick : Nicks(cust))
            QVERIFY2(!TCustUiFixture::Masked(nick), qPrintable(nick));
        // The current buyer's trades show in its detail panel, stamped with the peer.
        QCOMPARE(r->DBGridCust->DetailHeight(), 70);
        // Moves to the second buyer. The trades must follow the current row, which the equal user
        // ids below show.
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
        // Place and size after a finished crawl, the reference for the checks after the second
        // crawl, the export and the save.
        const QRect gridPlace = grid->geometry();
        grid->setCurrentIndex(grid->model()->index(2, 1));
        // DetailBandFault lists what is wrong, so an empty string means that row 2 alone is taller
        // and the detail grid lies right under its plain height.
        QCOMPARE(DetailBandFault(grid), QString());

        // The second crawl fills the list afresh, so the band has to leave the row it was under
        // and end up below whichever row is current now.
        QVERIFY(Crawl(*s));
        QCOMPARE(grid->geometry(), gridPlace);
        // Row 3 becomes the current one below, so at least four rows are needed.
        QVERIFY(grid->model()->rowCount() > 3);
        QCOMPARE(DetailBandFault(grid), QString());

        grid->setCurrentIndex(grid->model()->index(3, 1));
        // Ticks a single buyer, which is why the export and the save below both report 1. The
        // click may move the current row to row 0, so row 3 is made current again after it.
        ClickTick(grid, 0);
        grid->setCurrentIndex(grid->model()->index(3, 1));
        QTemporaryDir dir;
        f->saves.answer = {dir.filePath(QStringLiteral("found.txt")), 2};
        QTest::mouseClick(r->btnExport, Qt::LeftButton);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("恭喜您，导出成功，共导出1个同行客户"));
        QCOMPARE(grid->geometry(), gridPlace);
        // The export walks the data but must put the current row back where it was.
        QCOMPARE(grid->currentIndex().row(), 3);
        QCOMPARE(DetailBandFault(grid), QString());

        // Prepared before the click, because the chooser is modal and the click does not return
        // until it has been answered.
        AnswerChooser(f->input, QStringLiteral("回头客"));
        QTest::mouseClick(r->btnCollect, Qt::LeftButton);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("共收藏同行客户1个"));
        QCOMPARE(grid->geometry(), gridPlace);
        QCOMPARE(DetailBandFault(grid), QString());
    }

    // A page listing more ratings than [web] maxratings says so in the status line while it
    // is read, and the end of the crawl still says it.
    void aPageCutAtTheRatingLimitSaysSo() {
        // The index made by Init goes first, so that the limit is in the web settings before the
        // new index and its pages exist.
        index.reset();
        f->web.maxRatings = 5;
        index = std::make_unique<TFamCustomerIndex>(nullptr, &f->db.db, f->web);
        index->show();
        const Sim::TShop* s = f->ShopWithPages(2);
        QVERIFY(s);
        // Creates the results page before the crawl, so that there is an object whose
        // CrawlStarting signal can be connected.
        index->ShowResultsPage();
        TFamCustomer* r = Results();
        QStringList seen;
        connect(r, &TFamCustomer::CrawlStarting, this, [&](TNetCustomerProxyObj* crawler) {
            // The crawler exists only from CrawlStarting on, so its signals are connected here.
            // The slot runs on the UI thread while the crawler's thread is held, so the status
            // line cannot move on to a later page before it is read.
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
        // Two pages with at most 5 ratings read from each give at most 10 buyers.
        QVERIFY(r->Model()->Customer()->RecordCount() <= 10);
    }

    // A rating page that cannot be read ends the crawl as a failure, not as a finished one:
    // the status line and the error box say so with the crawler's reason, what was found
    // before stays listed.
    void anUnreadablePageIsShownAsAFailure_data() {
        QTest::addColumn<int>("fault");
        // Chooses which page breaks: false spoils page 1, so nothing is found; true lets page 1
        // through and spoils page 2, so the buyers of page 1 have to stay listed.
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
        // Declared at function level so that the hook outlives the lambdas and stays in place
        // until the crawl has ended.
        std::unique_ptr<Hostile::THostileHook> hook;
        const auto install = [&] { hook = std::make_unique<Hostile::THostileHook>(*f->sim, o); };
        if (afterFirstPage) {
            index->ShowResultsPage();
            // Installed while the crawler waits for the first page to be taken.
            connect(Results(), &TFamCustomer::CrawlStarting, this,
                    [&](TNetCustomerProxyObj* crawler) {
                        // Has to be a blocking connection: with a plain queued one the crawler
                        // could ask for page 2 before the hook is in place, and the crawl would
                        // end normally.
                        connect(
                            crawler, &TNetCustomerProxyObj::RateTrades, this,
                            [&](const TTradeRecordList&) {
                                // A later batch must not replace the hook, since the hits counted
                                // so far would go with it.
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
        // Proves that the fault struck. Without this check, a crawl that ended for another reason
        // could be mistaken for the one under test.
        QVERIFY(hook && hook->Hits() >= 1);
        // With page 1 read, its distinct unmasked buyers are expected; otherwise none.
        const int found = afterFirstPage ? f->BuyersOf(*s, 1) : 0;
        QCOMPARE(r->Model()->Customer()->RecordCount(), found);
        QCOMPARE(r->lblTips->text(),
                 QStringLiteral("评价页无法读取，搜索中断，共找到%1个同行客户").arg(found));
        QCOMPARE(r->lblKey->text(), QStringLiteral("同行\"%1\"的客户搜索未完成").arg(s->nick));
        QCOMPARE(f->boxes.calls.size(), 1);
        QCOMPARE(f->boxes.calls.first().flags, int(TSWSystem::MB_ICONSTOP));
        // The reason names the page that failed: 2 when the first was read, else 1. Just the start
        // is compared, because what follows the colon depends on the fault.
        const QString reason = QStringLiteral("评价页无法读取，搜索中断！\nrating page %1: ")
                                   .arg(afterFirstPage ? 2 : 1);
        QVERIFY2(f->boxes.Last().startsWith(reason), qPrintable(f->boxes.Last()));
        // A failed crawl leaves the page idle and ready for a new search, as a finished one does.
        QCOMPARE(r->UIState(), int(TFamCustomer::Idle));
        QCOMPARE(r->imgSearch->Caption(), QStringLiteral("重新查找"));
        QVERIFY(r->lblFilter->isVisible());
    }

    void secondCrawlOfTheSameShopKeepsTheWatershed() {
        const Sim::TShop* s = f->ShopWithPages(3);
        QVERIFY(s);
        // A watershed of 2 ends the crawl of this three page shop after page 1: one request, the
        // buyers of page 1, and RateWatershed set to 2.
        f->sim->setWatershed(s->userId, 2);
        QVERIFY(Crawl(*s));
        const int first = Results()->Model()->Customer()->RecordCount();
        QCOMPARE(first, f->BuyersOf(*s, 1));
        // RateWatershed is a global that outlives the fixture. Start() sets it to 0, so the 2
        // comes from this crawl and not from an earlier test.
        QCOMPARE(RateWatershed.load(), 2);
        QCOMPARE(RateRequests(), 1);
        // Again: the list starts afresh and ends at the same page.
        QVERIFY(Crawl(*s));
        // The same count as before, not twice as many, shows that the list was cleared. The
        // request total goes from 1 to 2 because the second crawl asks for one page as well.
        QCOMPARE(Results()->Model()->Customer()->RecordCount(), first);
        QCOMPARE(RateRequests(), 2);
    }

    void pauseThenStopEndsAtOnce() {
        // Six pages leave plenty unread, so that the stop cannot be confused with a natural end.
        const Sim::TShop* s = f->ShopWithPages(6);
        QVERIFY(s);
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        TFamCustomer* r = Results();
        // Pressed before the event loop runs again, so no batch has been handled yet. While a
        // crawl runs, the search button pauses it.
        QTest::mouseClick(r->imgSearch, Qt::LeftButton);
        QCOMPARE(r->imgSearch->Caption(), QStringLiteral("继续搜索"));
        QCOMPARE(r->UIState(), int(TFamCustomer::Paused));
        QVERIFY(r->btnExport->isEnabled());
        QVERIFY(!r->lblFilter->isEnabled());
        // Lets a request already on its way finish. The count taken afterwards is at most 1 and
        // serves as the reference for the check at the end.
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
        // Checked without waiting: when the crawl is paused, confirming the stop ends it before
        // the click returns.
        QVERIFY(!r->HasCrawler());
        QCOMPARE(r->UIState(), int(TFamCustomer::Idle));
        QCOMPARE(r->lblTips->text(), QStringLiteral("搜索结束，共找到%1个同行客户")
                                         .arg(r->Model()->Customer()->RecordCount()));
        QVERIFY(r->imgSearch->isEnabled());
        QTest::qWait(200);
        // A crawler still alive after the stop would have asked for another page during the wait.
        QCOMPARE(RateRequests(), requests);
    }

    void continueResumesTheCrawl() {
        const Sim::TShop* s = f->ShopWithPages(2);
        QVERIFY(s);
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        TFamCustomer* r = Results();
        // The same handler serves both presses: the first pauses the running crawl, the second
        // resumes it.
        r->SearchClicked();
        QCOMPARE(r->UIState(), int(TFamCustomer::Paused));
        r->SearchClicked();
        // After a resume the caption reads differently from that of a newly started crawl, which
        // is 暂停查找.
        QCOMPARE(r->imgSearch->Caption(), QStringLiteral("暂停搜索"));
        QCOMPARE(r->UIState(), int(TFamCustomer::Crawling));
        QVERIFY(WaitFor([r] { return !r->HasCrawler(); }));
        // The count for the whole shop shows that the pause neither lost a page nor listed one
        // twice.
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
        // With interval 0 the timer fires whenever the event loop turns, including inside the
        // batch handler while that lets events run. That is how code on the same thread can catch
        // InHandler() as true.
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] {
            if (!armed && r->InHandler()) {
                armed = true;
                // The 1 limits the fault to one request, as {2, 0} gives two failures in the retry
                // test. Page 1 has already been answered, so the fault falls on page 2.
                f->sim->setFault(Sim::TFault::Slow, {1, 0});
            }
        });
        probe.start();
        // Two requests mean that page 2 has been asked for. Its answer is held back by the fault,
        // which leaves time to pause and start the export.
        QVERIFY(WaitFor([&] { return armed && RateRequests() == 2; }));
        probe.stop();
        QVERIFY(r->HasCrawler());
        QTest::mouseClick(r->imgSearch, Qt::LeftButton);
        QCOMPARE(r->UIState(), int(TFamCustomer::Paused));
        QVERIFY(!r->lblFilter->isEnabled());
        // One ticked row, so the export has exactly one buyer to write.
        ClickTick(r->DBGridCust, 0);

        // The save-file question stays open until the last page has come and the crawl ended.
        QTemporaryDir dir;
        bool endedInside = false;
        // Stays -1 if the save question is never asked, which the comparison with Exporting below
        // would catch.
        int stateInside = -1;
        const TSWSystem::TSaveFileHandler previous = TSWSystem::SetSaveFileHandler(
            [&](const QString&, const QString&, const QStringList&, int) {
                stateInside = r->UIState();
                // Waiting here runs the event loop inside the question, so the last batch and the
                // end of the crawl are handled while the page is still exporting.
                endedInside = WaitFor([r] { return !r->HasCrawler(); });
                return TSWSystem::TSaveFileAnswer{dir.filePath(QStringLiteral("buyers")), 1};
            });
        QTest::mouseClick(r->btnExport, Qt::LeftButton);
        // Put back straight after the click, because the replacement refers to local variables of
        // this function.
        TSWSystem::SetSaveFileHandler(previous);
        QCOMPARE(stateInside, int(TFamCustomer::Exporting));
        QVERIFY(endedInside);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("恭喜您，导出成功，共导出1个同行客户"));
        QCOMPARE(r->UIState(), int(TFamCustomer::Idle));
        QVERIFY(r->lblFilter->isVisible() && r->lblFilter->isEnabled());
        QCOMPARE(r->imgSearch->Caption(), QStringLiteral("重新查找"));
        // The page that was under way when the pause came is still taken into the list, so no
        // buyer is missing.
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
        // Read after the quiet wait, so it covers the rows that the click on the title has ticked.
        const int ticked = cust->RecordCount();
        // 1 is the title image when all rows are ticked, 0 when they are not.
        QCOMPARE(r->DBGridCust->TitleImage(), 1);
        QCOMPARE(r->Model()->RowSelect(), ticked);
        QTest::mouseClick(r->imgSearch, Qt::LeftButton);
        QVERIFY(WaitFor([r] { return !r->HasCrawler(); }));
        // More rows have to arrive, or the title would rightly stay ticked and the test would show
        // nothing.
        QVERIFY(cust->RecordCount() > ticked);
        QCOMPARE(r->DBGridCust->TitleImage(), 0);
        // The new buyers come in unticked, so the count stays at what the title click ticked.
        QCOMPARE(r->Model()->RowSelect(), ticked);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("已选%1个同行客户").arg(ticked));
    }

    // Failures are counted since the last batch: 1, 2, a batch, then 1 again.
    void retryCounterRestartsWithEveryBatch() {
        const Sim::TShop* s = f->ShopWithPages(2);
        QVERIFY(s);
        // The first two requests fail, so the counter reaches 2 before page 1 arrives.
        f->sim->setFault(Sim::TFault::Http500, {2, 0});
        index->ShowResultsPage();
        TFamCustomer* r = Results();
        QStringList seen;
        // Filled alongside the status texts, one entry per failure or batch, so the two lists line
        // up by index.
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
                    // Read after the screen has handled the batch, so the counter is already back
                    // at 0 here.
                    counts << r->RetryCount();
                    // Arms one more failure after the first batch only. Page 2 then fails once,
                    // and its message must say 1, not 3.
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
        // Just the first four entries are compared; the batch of page 2 comes after them, and it
        // is what brings the final counter back to 0.
        QCOMPARE(counts.mid(0, 4), (QList<int>{1, 2, 0, 1}));
        QCOMPARE(r->RetryCount(), 0);
    }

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
                // The rows at the moment of the press. The final count must equal this, so no
                // later batch may add to the list.
                rowsWhenPressed = r->Model()->Customer()->RecordCount();
                // Called from inside the batch handler, the case under test: the stop has to be
                // remembered and its question put off until the handler is done.
                r->StopClicked();
                // True if the question came up within the call itself, that is, in the middle of a
                // batch.
                boxInside = !f->boxes.calls.isEmpty();
            }
        });
        probe.start();
        QVERIFY(WaitFor([r] { return !r->HasCrawler(); }));
        QVERIFY(pressed);
        QVERIFY(!boxInside);
        // The press was put off, not dropped, and the question came up exactly once.
        QCOMPARE(f->boxes.Texts(),
                 QStringList{QStringLiteral("您还有同行客户未查完，确定停止本次查找吗？")});
        // The batch under way was added whole, and the crawl stopped before the last page.
        QCOMPARE(r->Model()->Customer()->RecordCount(), rowsWhenPressed);
        // Fewer requests than the shop's four pages: the crawl was cut short and did not run to
        // its end.
        QVERIFY(RateRequests() < 4);
        QCOMPARE(r->UIState(), int(TFamCustomer::Idle));
    }

    void secondRequestWhileALookupOrACrawlRunsIsRefused() {
        // The crawled shop has three pages so that its crawl is likely to be still running when
        // the lookup of the other one comes back.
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
        // When the lookup of b succeeds, its shop reaches a results page that is busy with a, and
        // the refusal box appears.
        QVERIFY(WaitFor([&] {
            return f->boxes.Texts().contains(
                QStringLiteral("当前已有搜索任务，不可执行新的搜索操作！"));
        }));
        QCOMPARE(Results()->Shop().userId, a->userId);
        // And again while the crawl still runs.
        f->boxes.calls.clear();
        // The crawl of a may have ended by now, and then a request for b would be accepted; so the
        // second refusal is checked only while the crawl still runs.
        if (Results()->HasCrawler()) {
            index->FindCustomers(TCustUiFixture::ShopOf(*b));
            QCOMPARE(f->boxes.Texts(),
                     QStringList{QStringLiteral("当前已有搜索任务，不可执行新的搜索操作！")});
        }
        QVERIFY(WaitFor([this] { return !Results()->HasCrawler(); }));
        // Just the buyers of a: neither refused request added rows or restarted the list.
        QCOMPARE(Results()->Model()->Customer()->RecordCount(), f->BuyersOf(*a));
    }

    void crawlGoesOnWhileHiddenAndStopsWhenDestroyed() {
        const Sim::TShop* s = f->ShopWithPages(3);
        QVERIFY(s);
        index->FindCustomers(TCustUiFixture::ShopOf(*s));
        // Hiding the window must not pause the crawl; the full count below shows that the pages
        // kept coming in.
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
        // Waits for the status text as well as the rows, so the first batch has reached the status
        // line and the crawl is in the middle of the shop.
        QVERIFY(WaitFor([this] {
            return Results()->Model()->Customer()->RecordCount() > 0 &&
                   Results()->lblTips->text().startsWith(QStringLiteral("已找到"));
        }));
        index.reset();
        // Taken once the index is gone. If the crawler outlived its page, the count would grow
        // during the wait.
        const int requests = RateRequests();
        QTest::qWait(300);
        QCOMPARE(RateRequests(), requests);
        // 3 requests for the first shop and 6 for the big one would make 9; fewer shows that the
        // second crawl was cut short.
        QVERIFY(requests < 3 + 6);
    }
};

// Supplies a main() that creates the application object the widgets need. The moc file follows
// because a class with Q_OBJECT declared in a source file needs its generated code included there.
QTEST_MAIN(TestCustCrawl)
#include "tst_custcrawl.moc"
