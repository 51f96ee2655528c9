// The customer results page over a crawl's rows: filter, ticks, saves into classes, export
// and the actions that need rows or ticks.
#include "custresultsbase.h"

class TestCustResults : public TCustResultsBase {
    Q_OBJECT

private Q_SLOTS:
    void init() { Init(); }
    void cleanup() { Cleanup(); }

    void searchAgainPrefillsAndBackRestoresTheResults() {
        const Sim::TShop* s = f->ShopWithPages(1);
        QVERIFY(s && Crawl(*s));
        TFamCustomer* r = Results();
        const int rows = r->Model()->Customer()->RecordCount();
        // In the idle state this button starts no crawl but leads back to the entry page with the
        // last peer filled in.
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
        // Taken before going back, so that the comparison at the end shows that cancelling only
        // brought the old results up again and did not crawl a second time.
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
        // A copy of the preset criteria, against which the dialog's fields are compared.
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
        // Returns once the handler has cancelled the dialog; the full number of buyers shows that
        // no filter was applied.
        r->FilterClicked();
        QCOMPARE(r->Model()->Customer()->RecordCount(), f->BuyersOf(*s));

        // The preset as it is, over every date, keeps every buyer of the peer.
        OnModal([](QWidget* modal) {
            auto* dlg = qobject_cast<TFmCustSuperSearch*>(modal);
            // The preset covers only 30 days, so the start date is moved far back to keep older
            // ratings from being dropped.
            dlg->dtpFromDate->setDate(QDate(2000, 1, 1));
            dlg->btnOK->click();
        });
        r->FilterClicked();
        QCOMPARE(r->Model()->Customer()->RecordCount(), f->BuyersOf(*s));

        // Online buyers of any date and item.
        OnModal([](QWidget* modal) {
            auto* dlg = qobject_cast<TFmCustSuperSearch*>(modal);
            // The word and the dates are opened wide so that the online tick alone decides which
            // buyers stay.
            dlg->edtWare->clear();
            dlg->dtpFromDate->setDate(QDate(2000, 1, 1));
            dlg->chkOnline->setChecked(true);
            dlg->btnOK->click();
        });
        r->FilterClicked();
        // The expected buyers come straight from the simulator: those who rated this shop, have an
        // unmasked nickname and are online. A buyer with several ratings enters the set once.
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
        // The page keeps the confirmed criteria, not just their effect on the list.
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
        // Remembers where row 3 stands while row 0 has its panel open. If a tick moved the current
        // row, the panel would move too and this position would change.
        const int below = r->DBGridCust->rowViewportPosition(3);
        for (int row : {0, 2, 3})
            ClickTick(r->DBGridCust, row);
        QCOMPARE(r->Model()->Customer()->RecNo(), 0);
        // Row 0 is still the tall one, with the 70 pixels of the trades panel added to the normal
        // height.
        QCOMPARE(r->DBGridCust->rowHeight(0), TDBGridEh::RowHeight + 70);
        QCOMPARE(r->DBGridCust->rowViewportPosition(3), below);
        QCOMPARE(r->Model()->RowSelect(), 3);
        QCOMPARE(r->lblOperate->text(), QStringLiteral("已选3个同行客户"));
        // Space flips the current row.
        r->DBGridCust->setFocus();
        r->DBGridCust->setCurrentIndex(r->DBGridCust->model()->index(2, 1));
        QTest::keyClick(r->DBGridCust, Qt::Key_Space);
        // Row 2 was ticked by the clicks above, so the first Space takes the count from 3 to 2 and
        // the second brings it back to 3.
        QCOMPARE(r->Model()->RowSelect(), 2);
        QTest::keyClick(r->DBGridCust, Qt::Key_Space);
        QCOMPARE(r->Model()->RowSelect(), 3);
        ClickTitle(r->DBGridCust);
        QCOMPARE(r->Model()->RowSelect(), all);
        QCOMPARE(r->DBGridCust->TitleImage(), 1);
        // Unticking one row while all are ticked resets the title.
        ClickTick(r->DBGridCust, 1);
        QCOMPARE(r->DBGridCust->TitleImage(), 0);
        // Two clicks are needed: one row is unticked and the title shows 0, so the first click
        // ticks all rows again and only the second clears them.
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
        // Counted before the save, so that the new class shows as exactly one button more.
        const int buttons = m->ClassButtons().size();

        for (int row : {0, 1, 4})
            ClickTick(r->DBGridCust, row);
        // Collects the ids before saving, so that the stored trades can be checked against the
        // buyers that were ticked.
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
        // The id is given by the database, so it is looked up by name and then used to find the
        // button and the stored buyers.
        const int classId = int(f->db.Scalar(
            QStringLiteral("select classId as v from customer_class where className='回头客'")));
        QVERIFY(classId >= 1);
        QVERIFY(m->ClassButton(classId) != nullptr);
        // Each ticked buyer with every trade collected from it.
        QCOMPARE(f->Count(QStringLiteral("customer_base where classId=%1").arg(classId)), 3);
        // One trade is expected for each rating a ticked buyer gave this shop; a buyer with two
        // ratings counts twice, while customer_base holds that buyer once.
        int expectTrades = 0;
        for (const Sim::TRating& rt : s->ratings) {
            const Sim::TBuyer& b = f->sim->market().Buyers().at(rt.buyer);
            if (!TCustUiFixture::Masked(b.nick) && ticked.contains(b.userId))
                ++expectTrades;
        }
        QCOMPARE(f->Count(QStringLiteral("customer_trade")), expectTrades);
        // The same number again, now limited to the peer's nickname, shows that every stored trade
        // carries it.
        QCOMPARE(f->Count(QStringLiteral("customer_trade where shopTaobaoID='%1'").arg(s->nick)),
                 expectTrades);

        // Save one: the current buyer with the trades under it, into an existing class.
        f->boxes.calls.clear();
        // Row 2 was not among the ticked rows 0, 1 and 4, so this buyer is saved because the row
        // is current and not because of a tick.
        r->DBGridCust->setCurrentIndex(r->DBGridCust->model()->index(2, 1));
        const int64_t current = r->Model()->Customer()->AsInt64(QStringLiteral("userId"));
        const int shown = r->Model()->Trades()->RecordCount();
        // With no new name the existing class is picked from the list, so no second class is made.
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
        // Lists all customers while the database is still empty. The single record at the end can
        // therefore only come from a reload.
        m->LoadClass(m->ClassButton(ClassIds::All));
        QTRY_COMPARE(m->UIState(), int(TFamCustomerManage::Idle));
        const int buttons = m->ClassButtons().size();
        // The rows are written by direct commands, so the page learns nothing of them until
        // CustomersSaved is called.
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
        // Tells the index which class was filled; the panel has its new button at once, while the
        // listing is waited for.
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
        // Counts how often the results page announces a changed class: not after a cancel or a
        // failed save, and once after a save that holds.
        QSignalSpy changed(r, &TFamCustomer::ClassChanged);
        ClickTick(r->DBGridCust, 0);
        // The name is entered in the chooser and the chooser is then cancelled. The empty class
        // table shows that entering a name does not store it.
        AnswerChooser(f->input, QStringLiteral("新类"), QString(), true);
        r->CollectClicked();
        QCOMPARE(changed.count(), 0);
        QVERIFY(f->boxes.calls.isEmpty());
        QCOMPARE(f->Count(QStringLiteral("customer_class")), 0);

        // In SQLite raise(rollback) undoes the whole transaction and not just the failing insert.
        // A class row inserted earlier in that transaction goes with it, which is why the class
        // count below is 0.
        QVERIFY(f->db.db.ExecuteCommand(
            QStringLiteral("create trigger refuse before insert on customer_base begin select "
                           "raise(rollback,'disk full'); end")));
        AnswerChooser(f->input, QStringLiteral("新类"));
        r->CollectClicked();
        QCOMPARE(f->boxes.Texts(), QStringList{QStringLiteral(
                                       "共收藏同行客户0个，另有1个客户未能保存！\ndisk full")});
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f->Count(QStringLiteral("customer_class")), 0);
        // Two buttons are there without any stored class; the save that holds makes it three.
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
        // The new class stands at position 1, between the two buttons that were there before.
        QCOMPARE(index->CustManage()->ClassButtons().at(1)->Caption(), QStringLiteral("新类"));
    }

    void failingSaveIsReportedWithBothCounts() {
        const Sim::TShop* s = f->ShopWithPages(2);
        QVERIFY(s && Crawl(*s));
        TFamCustomer* r = Results();
        for (int row : {0, 1, 2})
            ClickTick(r->DBGridCust, row);
        // Reads the id of the second row before the save, for the trigger to refuse exactly this
        // buyer.
        const int64_t refused = r->Model()->Customer()->Int64At(
            1, r->Model()->Customer()->FieldIndex(QStringLiteral("userId")));
        // Here raise(abort) undoes only the statement that failed and leaves the transaction open,
        // so one refused buyer does not take the other two along: 2 saved and 1 not.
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
        // The refused buyer leaves no trades behind either, so there are no trades without their
        // customer.
        QCOMPARE(f->Count(QStringLiteral("customer_trade where userId=%1").arg(refused)), 0);

        // Save one of the refused buyer: an error, not "completed".
        f->boxes.calls.clear();
        r->DBGridCust->setCurrentIndex(r->DBGridCust->model()->index(1, 1));
        AnswerChooser(f->input, QString());
        // The trigger is still in place, so the same buyer is refused again, this time by the path
        // that saves a single row.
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
        // The name is given without an extension, yet the file is read back as buyers.csv, so the
        // export has to add it.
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
        // One heading and three buyers make four lines. The empty part after the last line end is
        // skipped by the split.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.first().contains(QStringLiteral("买家会员名")));
        for (const QString& nick : ticked) {
            // A nickname with a comma must be quoted in the file, or it would fall into two
            // columns. It is therefore looked for with its opening quote.
            const QString quoted = nick.contains(QLatin1Char(',')) ? QLatin1Char('"') + nick : nick;
            QVERIFY2(lines.join(QLatin1Char('\n')).contains(quoted), qPrintable(nick));
        }
        // Exporting must leave the listing as it was: no filter stays on and every buyer is still
        // shown.
        QVERIFY(!r->Model()->Customer()->Filtered());
        QCOMPARE(r->Model()->Customer()->RecordCount(), f->BuyersOf(*s));
    }

    void actionsOnAnEmptyListAreRefused_data() {
        // Each row names an action by a short key and gives the message expected from it; the test
        // turns the key into the matching call.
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
        // A results page that never crawled has neither buyers nor trades, so each action must
        // stop at its own message.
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
        // The message alone is not enough: no link may be opened and no file name asked for.
        QVERIFY(f->urls.opened.isEmpty());
        QVERIFY(f->saves.calls.isEmpty());
    }

    void actionsThatNeedTicksAskForThem() {
        const Sim::TShop* s = f->ShopWithPages(1);
        QVERIFY(s && Crawl(*s));
        // The list has buyers but none is ticked, so both actions give the same message, which
        // differs from the one for an empty list.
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
        // The button and the three menu entries are used one after the other, so the opened links
        // stand in this order: chat, chat, rating page, item.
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
        // The link of the current trade is replaced in the dataset, as if the page had delivered
        // it; the count staying at 4 shows that it was turned down.
        QVERIFY(trades->Edit());
        QVERIFY(
            trades->SetValue(QStringLiteral("auctionLink"), QStringLiteral("file:///etc/passwd")));
        QVERIFY(trades->Post());
        r->nNetWare->trigger();
        QCOMPARE(f->urls.opened.size(), 4);
        // A click on the online cell opens the chat too.
        const QRect cell = r->DBGridCust->visualRect(r->DBGridCust->model()->index(1, 3));
        // The current row includes the 70 pixel trades panel, so its centre lies about 35 pixels
        // below the middle of the cell line. Going up 30 pixels brings the click back onto the
        // cell.
        QTest::mouseClick(r->DBGridCust->viewport(), Qt::LeftButton, {},
                          cell.center() - QPoint(0, 30));
        QCOMPARE(f->urls.opened.size(), 5);
    }

    // ---- what must not interleave with a running handler ----------------------------------
};

QTEST_MAIN(TestCustResults)
#include "tst_custresults.moc"
