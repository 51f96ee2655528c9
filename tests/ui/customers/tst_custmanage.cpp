// The customer management page on a real account database; the online refresher asks the
// simulated messenger.
#include "customers/customermanage.h"
#include "custuifixture.h"
#include "store/classstore.h"
#include "store/datasetmodel.h"
#include "store/swdataset.h"
#include "ui/classpanel.h"
#include "ui/customers/custclass.h"
#include "ui/customers/custmanage.h"
#include "ui/customers/custstatsform.h"
#include "ui/customers/custsupersearch.h"
#include "ui/dbgrideh.h"
#include "ui/placeholder.h"
#include "ui/smimgbtn.h"
#include "web/wwonline.h"
#include "web/wwstate.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

namespace {

// Builds one trade whose title and link follow from recordId, so 1001 gives "item 1001". The
// seller sets both shop names. The rate time is fixed at 27 February 2012, which lies inside the
// date ranges that the filter tests use.
TTradeRecord Trade(int64_t recordId, int64_t userId, const QString& nick, const QString& seller,
                   double cash) {
    TTradeRecord t;
    t.recordId = recordId;
    t.userId = userId;
    t.taobaoID = nick;
    t.creditGrade = 3;
    t.rateTime = QStringLiteral("2012.02.27 10:00:00");
    t.rateCash = cash;
    t.auctionTitle = QStringLiteral("item %1").arg(recordId);
    t.auctionLink = QStringLiteral("http://item.taobao.com/item.htm?id=%1").arg(recordId);
    t.shopName = seller + QStringLiteral(" shop");
    t.shopTaobaoID = seller;
    t.shopId = 42;
    return t;
}

// Clicks the tick in column 0, eight pixels below the top of the cell instead of at its middle.
// The row has to be on view, since the click goes to the viewport at the place where the cell is
// drawn.
void ClickTick(TDBGridEh* grid, int row) {
    const QRect r = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 8));
}

// Call this before the action that opens the chooser. pick is captured by value because the
// handler runs later, when the caller's string may be gone.
void AnswerChooser(const QString& pick) {
    OnModal([pick](QWidget* modal) {
        auto* dlg = qobject_cast<TFmCustClass*>(modal);
        dlg->cbbClass->setCurrentText(pick);
        dlg->btnOK->click();
    });
}

} // namespace

class TestCustManage : public QObject {
    Q_OBJECT

    std::unique_ptr<TCustUiFixture> f;
    std::unique_ptr<TFamCustomerManage> page;
    int32_t regulars = 0, spare = 0;

    // Class "老客户": 25 buyers with 4 trades each (buyers 100..124, sellers alpha and beta);
    // class "备用": empty; unclassified: 3 buyers with 2 trades.
    void Seed() {
        TClassStore classes(&f->db.db, TClassStore::TKind::Customers);
        TClassRec a{0, QStringLiteral("老客户"), 0}, b{0, QStringLiteral("备用"), 0};
        // AddClass writes the new id into the record it is given, which is why a and b are read
        // afterwards.
        QVERIFY(classes.AddClass(a) && classes.AddClass(b));
        regulars = a.classId;
        spare = b.classId;
        TCustomerManageObj store(&f->db.db);
        // The 28 customers are saved inside one transaction, and the page built after the commit
        // sees them together.
        QVERIFY(f->db.db.StartTransaction());
        int64_t rid = 1000;
        // Record ids run on across the buyers: rid is raised before use, so the first trade is
        // 1001 and the last 1000 + 25 * 4 + 3 * 2 = 1106. A buyer's amounts climb 10, 20, 30, 40,
        // which the cash filter test relies on. An odd uid buys from alpha, an even one from beta.
        const auto save = [&](int64_t uid, int trades, int32_t classId) {
            TTradeRecordList list;
            for (int i = 0; i < trades; ++i)
                list.datas << Trade(++rid, uid, QStringLiteral("buyer%1").arg(uid),
                                    uid % 2 ? QStringLiteral("alpha") : QStringLiteral("beta"),
                                    10.0 * (i + 1));
            list.count = trades;
            TCustomer c;
            c.userId = uid;
            // The nick is copied from the first trade, so trades must be at least 1.
            c.taobaoID = list.datas.first().taobaoID;
            c.classId = classId;
            // A failing QVERIFY returns from this lambda alone; the loops below go on, with the
            // test already marked as failed.
            QVERIFY(store.DoAddCustomer(c, list));
        };
        // 25 buyers with 4 trades give the 100 trades that the progress and statistics texts
        // count.
        for (int64_t uid = 100; uid < 125; ++uid)
            save(uid, 4, regulars);
        for (int64_t uid = 1; uid <= 3; ++uid)
            save(uid, 2, 0);
        QVERIFY(f->db.db.CommitTransaction());
    }

    TSWDataSet* Cust() const { return page->Model()->Customers(); }

    // Goes straight to LoadClass, without a mouse event on the button. The class must have a
    // button in the panel.
    void Load(int32_t classId) { page->LoadClass(page->ClassButton(classId)); }

    // Opens the class panel's context menu over a button (or empty space).
    void ContextMenuOver(TSMImgBtn* b) {
        QWidget* box = page->pnlClass->widget();
        const QPoint at = b ? b->geometry().center() : QPoint(5, box->height() - 2);
        // Emitting the request sets the menu up for the button under the point, as a right click
        // would. The menu is hidden at once, but its actions keep their enabled state and their
        // target class, so a test can read or trigger them afterwards.
        Q_EMIT box->customContextMenuRequested(at);
        page->pnlClass->pmClass->hide();
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<TCustUiFixture>();
        QVERIFY(f->Start());
        // The seed comes before the page, because the page's class buttons are made from the
        // stored classes.
        Seed();
        page = std::make_unique<TFamCustomerManage>(nullptr, &f->db.db, f->web);
        page->resize(900, 560);
        page->show();
    }
    void cleanup() {
        // The page goes first because it was built on the fixture's database and web object.
        page.reset();
        f.reset();
    }

    // A save made elsewhere is read again only when the page shows the class it changed (or
    // all buyers), once the saver's handler has returned.
    void aSaveElsewhereReloadsOnlyTheClassItChanged_data() {
        // An index is used in place of the class id: Qt Test calls the _data function before init,
        // when regulars and spare are not yet set.
        QTest::addColumn<int>("shown"); // 0 regulars, 1 spare, 2 all, 3 none
        QTest::addColumn<int>("rows");
        // Two buyers are saved into the empty class "备用": it goes from 0 rows to 2 and the full
        // list from 28 to 30, while "老客户" keeps its 25 and an empty page stays at 0.
        QTest::newRow("the class shown") << 1 << 2;
        QTest::newRow("another class") << 0 << 25;
        QTest::newRow("all buyers") << 2 << 30;
        QTest::newRow("nothing shown") << 3 << 0;
    }
    void aSaveElsewhereReloadsOnlyTheClassItChanged() {
        QFETCH(int, shown);
        QFETCH(int, rows);
        const int32_t classes[] = {regulars, spare, ClassIds::All, ClassIds::NothingChosen};
        const int32_t listed = classes[shown];
        if (listed != ClassIds::NothingChosen)
            Load(listed);
        const TSaveTally tally =
            TCustomerStore(&f->db.db).SaveBatch(spare, [](const TCustomerStore::TVisit& visit) {
                // New user ids, with record ids 5000 and 5010 that stay clear of the seeded 1001
                // to 1106.
                for (int64_t uid : {500, 501}) {
                    TTradeRecordList l;
                    l.datas << Trade(uid * 10, uid, QStringLiteral("new%1").arg(uid),
                                     QStringLiteral("alpha"), 5);
                    l.count = 1;
                    TCustomer c;
                    c.userId = uid;
                    c.taobaoID = l.datas.first().taobaoID;
                    visit(c, l);
                }
            });
        QVERIFY(tally.committed);
        const int before = Cust()->RecordCount();
        page->ClassSaved(spare);
        QCOMPARE(Cust()->RecordCount(), before); // not inside the saver's handler
        // Lets the event loop run the reload that ClassSaved queued; up to here the grid still had
        // the old count.
        QCoreApplication::processEvents();
        QCOMPARE(Cust()->RecordCount(), rows);
        QCOMPARE(page->CurrentClass().classId, listed);
    }

    // A harvest saving into the class shown reads it again: the detail grid goes to the
    // current row and the row it was under gets its plain height back.
    void aReloadAfterAHarvestLeavesNoEmptyBand() {
        Load(regulars);
        TDBGridEh* grid = page->DBGridCust;
        grid->setCurrentIndex(grid->model()->index(6, 1));
        QCOMPARE(DetailBandFault(grid), QString());
        const TSaveTally tally =
            TCustomerStore(&f->db.db).SaveBatch(regulars, [](const TCustomerStore::TVisit& visit) {
                TTradeRecordList l;
                l.datas << Trade(5000, 500, QStringLiteral("new500"), QStringLiteral("alpha"), 5);
                l.count = 1;
                TCustomer c;
                c.userId = 500;
                c.taobaoID = l.datas.first().taobaoID;
                visit(c, l);
            });
        QVERIFY(tally.committed);
        page->ClassSaved(regulars);
        QCoreApplication::processEvents();
        QCOMPARE(Cust()->RecordCount(), 26);
        QVERIFY(grid->currentIndex().row() != 6);
        QCOMPARE(DetailBandFault(grid), QString());
    }

    void startsEmptyWithTheClassButtons() {
        QCOMPARE(page->CurrentClass().classId, ClassIds::NothingChosen);
        QCOMPARE(Cust()->RecordCount(), 0);
        QCOMPARE(page->lblOperate->text(), QStringLiteral("共有0个同行客户"));
        QStringList captions;
        for (TSMImgBtn* b : page->ClassButtons()) {
            captions << b->Caption();
            QVERIFY(b->State() != TButtonState::btMouseDown);
            QCOMPARE(b->height(), 30);
        }
        // The stored classes stand between the two pseudo-classes, and a caption has no count
        // until its class has been loaded.
        QCOMPARE(captions, (QStringList{QStringLiteral("全部买家"), QStringLiteral("老客户"),
                                        QStringLiteral("备用"), QStringLiteral("未分类")}));
        QCOMPARE(page->UIState(), int(TFamCustomerManage::Idle));
    }

    // "统计" opens the figures of the customers shown (after the filter) over the loaded class.
    void statisticsOfTheCustomersShown() {
        TMessageBoxRecorder boxes;
        QTest::mouseClick(page->btnStats, Qt::LeftButton);
        QCOMPARE(boxes.Last(), QStringLiteral("没有客户记录可统计！"));
        Load(regulars);
        bool shown = false;
        OnModal([&](QWidget* modal) {
            auto* form = qobject_cast<TFmCustStats*>(modal);
            QVERIFY(form);
            // A QVERIFY in a handler that is not called cannot fail, so this flag proves that the
            // form did open.
            shown = true;
            auto* summary = form->findChild<QLabel*>(QStringLiteral("lblSummary"));
            QCOMPARE(summary->text(), QStringLiteral("老客户：共25个客户，100笔交易"));
            form->reject();
        });
        QTest::mouseClick(page->btnStats, Qt::LeftButton);
        QVERIFY(shown);
    }

    void loadingAClassShowsItsProgressAndCount() {
        QStringList texts;
        TCustomerManageObj* m = page->Model();
        // Connected after the page's own handlers: they have set the text already.
        connect(m, &TCustomerManageObj::AfterFetchRows, this,
                [&] { texts << page->lblOperate->text(); });
        connect(m, &TCustomerManageObj::AfterFetchRecordSet, this,
                [&] { texts << page->lblOperate->text(); });
        // AfterBuffed ends the load: the page must already be Idle by the time a later listener
        // hears of it.
        connect(m, &TCustomerManageObj::AfterBuffed, this, [&] {
            texts << page->lblOperate->text();
            QCOMPARE(page->UIState(), int(TFamCustomerManage::Idle));
        });
        QTest::mouseClick(page->ClassButton(regulars), Qt::LeftButton);
        // The 100 trades arrive in blocks of 40, so the steps read 40, 80 and then 100 for the
        // last 20. Comparing the whole list checks the order of the signals as well as the texts.
        QCOMPARE(texts, (QStringList{QStringLiteral("正在获取交易记录40/100"),
                                     QStringLiteral("正在获取交易记录80/100"),
                                     QStringLiteral("正在获取交易记录100/100"),
                                     QStringLiteral("已获取100笔交易记录，正在获取客户..."),
                                     QStringLiteral("共有25个同行客户")}));
        QCOMPARE(page->ClassButton(regulars)->Caption(), QStringLiteral("老客户(25)"));
        QCOMPARE(page->ClassButton(regulars)->toolTip(), QStringLiteral("老客户"));
        QCOMPARE(Cust()->RecordCount(), 25);
        QCOMPARE(page->CurrentClass().classId, regulars);
        // The trades of the current buyer, with the seller it bought from.
        page->DBGridCust->setCurrentIndex(page->DBGridCust->model()->index(2, 1));
        // The trades follow the current row: this buyer's 4, not the 100 of the class.
        QCOMPARE(page->Model()->Trades()->RecordCount(), 4);
        QCOMPARE(page->DBGridTrade->model()
                     ->headerData(3, Qt::Horizontal, TSWDataSetModel::FieldNameRole)
                     .toString(),
                 QStringLiteral("shopTaobaoID"));

        QTest::mouseClick(page->ClassButton(0), Qt::LeftButton);
        QCOMPARE(page->ClassButton(0)->Caption(), QStringLiteral("未分类(3)"));
        QCOMPARE(Cust()->RecordCount(), 3);
        QTest::mouseClick(page->ClassButton(ClassIds::All), Qt::LeftButton);
        QCOMPARE(page->ClassButton(ClassIds::All)->Caption(), QStringLiteral("全部买家(28)"));
    }

    void aFailedLoadEndsTheBusyStateWithAnError() {
        // Without the trade table the load fails at the database. The page must still return to
        // Idle and unlock the panel, or no other class could be picked afterwards; the button also
        // stays without a count.
        QVERIFY(f->db.db.ExecuteCommand(QStringLiteral("drop table customer_trade")));
        Load(regulars);
        QCOMPARE(page->UIState(), int(TFamCustomerManage::Idle));
        QVERIFY(page->pnlClass->isEnabled());
        QCOMPARE(f->boxes.calls.size(), 1);
        QCOMPARE(f->boxes.calls.first().flags, int(TSWSystem::MB_ICONSTOP));
        QVERIFY(f->boxes.Last().startsWith(QStringLiteral("查询客户失败！")));
        QCOMPARE(page->ClassButton(regulars)->Caption(), QStringLiteral("老客户"));
    }

    // Saved online, every one: the refresher marks each buyer as the service answers, offline
    // included.
    void refresherMarksTheOnlineBuyers() {
        QVERIFY(f->db.db.ExecuteCommand(QStringLiteral("update customer_base set online=1")));
        Load(regulars);
        QVERIFY(!page->Refresher()->Paused());
        // The simulated market is asked directly, which gives the answer the refresher has to
        // arrive at by itself.
        QSet<QString> expected;
        for (int row = 0; row < Cust()->RecordCount(); ++row) {
            const QString nick =
                Cust()->TextAt(row, Cust()->FieldIndex(QStringLiteral("taobaoID")));
            if (f->sim->market().Online(nick))
                expected << nick;
        }
        // Some but not all buyers must be online. They start out marked online, so if the market
        // had them all online, the final comparison would be true before the refresher had done
        // anything.
        QVERIFY(!expected.isEmpty());
        QVERIFY(expected.size() < Cust()->RecordCount());
        // Reads the data set afresh on each call, because the marks change while WaitFor is
        // polling.
        const auto online = [this] {
            QSet<QString> out;
            const int nick = Cust()->FieldIndex(QStringLiteral("taobaoID"));
            const int on = Cust()->FieldIndex(QStringLiteral("online"));
            for (int row = 0; row < Cust()->RecordCount(); ++row) {
                if (Cust()->Int64At(row, on) == 1)
                    out << Cust()->TextAt(row, nick);
            }
            return out;
        };
        QVERIFY(WaitFor([&] { return online() == expected; }));
    }

    void quickFilterByTheSeller() {
        Load(ClassIds::All);
        // The hint still shows: refused.
        QTest::keyClick(page->edtKey, Qt::Key_Return);
        QCOMPARE(f->boxes.Texts(), QStringList{QStringLiteral("请输入同行掌柜名！")});
        // Part of the name is enough: "alph" finds the buyers of alpha. SetText goes through the
        // placeholder object so that the text counts as entered and not as the hint.
        TPlaceholder::Of(page->edtKey)->SetText(QStringLiteral("alph"));
        QTest::keyClick(page->edtKey, Qt::Key_Return);
        // Odd buyers bought from alpha: 101..123 and 1, 3.
        QCOMPARE(Cust()->RecordCount(), 12 + 2);
        QCOMPARE(page->lblOperate->text(), QStringLiteral("过滤完毕，共14个同行客户"));
        QCOMPARE(page->UIState(), int(TFamCustomerManage::Idle));
        // Letter case counts.
        TPlaceholder::Of(page->edtKey)->SetText(QStringLiteral("ALPHA"));
        QTest::mouseClick(page->imgFilter, Qt::LeftButton);
        QCOMPARE(Cust()->RecordCount(), 0);
    }

    void advancedFilterWithTheSellerEditable() {
        Load(regulars);
        OnModal([](QWidget* modal) {
            auto* dlg = qobject_cast<TFmCustSuperSearch*>(modal);
            QVERIFY(dlg->edtKey->isEnabled());
            dlg->edtKey->setText(QStringLiteral("beta"));
            dlg->dtpFromDate->setDate(QDate(2012, 1, 1));
            dlg->dtpEndDate->setDate(QDate(2012, 12, 31));
            // Of the amounts 10, 20, 30 and 40 the last alone reaches 35, which is why the current
            // buyer is left with one trade out of four.
            dlg->edtCashFrom->setText(QStringLiteral("35"));
            dlg->btnOK->click();
        });
        page->SuperFilter();
        // Even buyers 100..124 (13) have one trade of 40 each.
        QCOMPARE(Cust()->RecordCount(), 13);
        QCOMPARE(page->Model()->Trades()->RecordCount(), 1);
        QCOMPARE(page->lblOperate->text(), QStringLiteral("过滤完毕，共13个同行客户"));
        // Cancelling changes nothing.
        OnModal(
            [](QWidget* modal) { qobject_cast<TFmCustSuperSearch*>(modal)->btnCancel->click(); });
        page->SuperFilter();
        QCOMPARE(Cust()->RecordCount(), 13);
    }

    void moveTickedCustomersToAnotherClass() {
        Load(regulars);
        page->MoveClicked();
        QCOMPARE(f->boxes.Last(), QStringLiteral("请勾选您要重新归类的客户！"));
        ClickTick(page->DBGridCust, 0);
        ClickTick(page->DBGridCust, 3);
        // Noted before the move, since row 0 belongs to another buyer once the ticked ones have
        // left the list.
        const int64_t first = Cust()->Int64At(0, Cust()->FieldIndex(QStringLiteral("userId")));
        // Into the class they are in: nothing changes.
        AnswerChooser(QStringLiteral("老客户"));
        // The refusal leaves the ticks in place, and the second move below works on the same two
        // customers.
        page->MoveClicked();
        QCOMPARE(f->boxes.Last(), QStringLiteral("目标类别无变化！"));
        QCOMPARE(Cust()->RecordCount(), 25);
        AnswerChooser(QStringLiteral("备用"));
        QTest::mouseClick(page->btnMoveClass, Qt::LeftButton);
        QCOMPARE(f->boxes.Last(), QStringLiteral("2个客户已被移动到新分类！"));
        QCOMPARE(page->lblOperate->text(), f->boxes.Last());
        QCOMPARE(Cust()->RecordCount(), 23);
        QCOMPARE(f->Count(QStringLiteral("customer_base where classId=%1").arg(spare)), 2);
        // The count alone would also be 2 if the wrong customers had moved, so one of them is
        // looked up by id.
        QCOMPARE(f->Count(QStringLiteral("customer_base where userId=%1 and classId=%2")
                              .arg(first)
                              .arg(spare)),
                 1);
        Load(spare);
        QCOMPARE(page->ClassButton(spare)->Caption(), QStringLiteral("备用(2)"));
    }

    // Listing all, moved customers stay listed (unticked, in their new class), and a filter
    // shows them once.
    void customersMovedWhileListingAllStayListed() {
        Load(ClassIds::All);
        const int all = Cust()->RecordCount();
        ClickTick(page->DBGridCust, 0);
        ClickTick(page->DBGridCust, 3);
        const int64_t first = Cust()->Int64At(0, Cust()->FieldIndex(QStringLiteral("userId")));
        AnswerChooser(QStringLiteral("备用"));
        QTest::mouseClick(page->btnMoveClass, Qt::LeftButton);
        QCOMPARE(f->boxes.Last(), QStringLiteral("2个客户已被移动到新分类！"));
        // Here the list does not shrink as it does when one class is shown: a moved buyer still
        // belongs to "全部买家".
        QCOMPARE(Cust()->RecordCount(), all);
        QCOMPARE(page->Model()->RowSelect(), 0);
        const int uid = Cust()->FieldIndex(QStringLiteral("userId"));
        const int cls = Cust()->FieldIndex(QStringLiteral("classId"));
        const int check = Cust()->FieldIndex(QStringLiteral("check"));
        for (int row = 0; row < Cust()->RecordCount(); ++row)
            QCOMPARE(Cust()->Int64At(row, check), 0);
        // The buyer is searched for by id, so the check does not depend on its row staying the
        // same.
        const int row = Cust()->Find(QStringLiteral("userId"), QVariant::fromValue<qint64>(first));
        QVERIFY(row >= 0);
        QCOMPARE(Cust()->Int64At(row, cls), int64_t(spare));
        QCOMPARE(f->Count(QStringLiteral("customer_base where userId=%1 and classId=%2")
                              .arg(first)
                              .arg(spare)),
                 1);
        // A filter that keeps everyone keeps each buyer once.
        OnModal([](QWidget* modal) {
            auto* dlg = qobject_cast<TFmCustSuperSearch*>(modal);
            dlg->dtpFromDate->setDate(QDate(2000, 1, 1));
            dlg->btnOK->click();
        });
        page->SuperFilter();
        QSet<int64_t> seen;
        // The comma expression adds the id and yields true, but && reaches it after the id has
        // proved new; a buyer listed twice fails at the first half.
        for (int r = 0; r < Cust()->RecordCount(); ++r)
            QVERIFY(!seen.contains(Cust()->Int64At(r, uid)) &&
                    (seen.insert(Cust()->Int64At(r, uid)), true));
        QVERIFY(seen.contains(first));
    }

    // Every figure follows the rows after a delete, a move and a filter: the class captions
    // (each class was listed once before, so each shows a count), the ticked count and the
    // tick-all title; a filter after a move or a delete brings no buyer back, and listing all
    // keeps moved buyers in their new class. Ticked rows 0 and 3 are buyers 100 and 103 of
    // 老客户, or, listing all (ordered by buyer), 1 of 未分类 and 100 of 老客户.
    void figuresFollowTheRows_data() {
        QTest::addColumn<bool>("all"); // listing all, else 老客户
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("status");
        const QString moved = QStringLiteral("2个客户已被移动到新分类！");
        const QString noneTicked = QStringLiteral("已选0个同行客户");
        const auto captions = [](int all, int regulars, int spare, int unclassified) {
            return QStringList{QStringLiteral("全部买家(%1)").arg(all),
                               QStringLiteral("老客户(%1)").arg(regulars),
                               QStringLiteral("备用(%1)").arg(spare),
                               QStringLiteral("未分类(%1)").arg(unclassified)};
        };
        const QStringList two{QStringLiteral("tick0"), QStringLiteral("tick3")};
        QTest::newRow("delete") << false << two + QStringList{QStringLiteral("delete")} << 23
                                << captions(26, 23, 0, 3) << noneTicked;
        QTest::newRow("delete every row")
            << false << QStringList{QStringLiteral("tickAll"), QStringLiteral("delete")} << 0
            << captions(3, 0, 0, 3) << noneTicked;
        QTest::newRow("move") << false << two + QStringList{QStringLiteral("move")} << 23
                              << captions(28, 23, 2, 3) << moved;
        QTest::newRow("filter") << false
                                << QStringList{QStringLiteral("tickAll"), QStringLiteral("filter")}
                                << 25 << captions(28, 25, 0, 3)
                                << QStringLiteral("过滤完毕，共25个同行客户");
        QTest::newRow("filter after a move")
            << false << two + QStringList{QStringLiteral("move"), QStringLiteral("filter")} << 23
            << captions(28, 23, 2, 3) << QStringLiteral("过滤完毕，共23个同行客户");
        QTest::newRow("filter after a delete")
            << false << two + QStringList{QStringLiteral("delete"), QStringLiteral("filter")} << 23
            << captions(26, 23, 0, 3) << QStringLiteral("过滤完毕，共23个同行客户");
        QTest::newRow("move listing all") << true << two + QStringList{QStringLiteral("move")} << 28
                                          << captions(28, 24, 2, 2) << moved;
        QTest::newRow("filter after a move listing all")
            << true << two + QStringList{QStringLiteral("move"), QStringLiteral("filter")} << 28
            << captions(28, 24, 2, 2) << QStringLiteral("过滤完毕，共28个同行客户");
        QTest::newRow("filter after a delete listing all")
            << true << two + QStringList{QStringLiteral("delete"), QStringLiteral("filter")} << 26
            << captions(26, 24, 0, 2) << QStringLiteral("过滤完毕，共26个同行客户");
    }
    void figuresFollowTheRows() {
        QFETCH(bool, all);
        QFETCH(QStringList, steps);
        QFETCH(int, rows);
        QFETCH(QStringList, captions);
        QFETCH(QString, status);
        const int32_t listed = all ? ClassIds::All : regulars;
        for (const int32_t other : {ClassIds::All, regulars, spare, int32_t(0)})
            if (other != listed)
                Load(other);
        Load(listed);
        const int uid = Cust()->FieldIndex(QStringLiteral("userId"));
        const int cls = Cust()->FieldIndex(QStringLiteral("classId"));
        QSet<int64_t> ticked;
        bool deleted = false, movedAway = false;
        for (const QString& step : steps) {
            if (step.startsWith(QStringLiteral("tick")) && step != QStringLiteral("tickAll")) {
                const int row = step.mid(4).toInt();
                ticked << Cust()->Int64At(row, uid);
                ClickTick(page->DBGridCust, row);
                QCOMPARE(page->lblOperate->text(),
                         QStringLiteral("已选%1个同行客户").arg(ticked.size()));
            } else if (step == QStringLiteral("tickAll")) {
                QHeaderView* header = page->DBGridCust->horizontalHeader();
                QTest::mouseClick(
                    header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
                for (int row = 0; row < Cust()->RecordCount(); ++row)
                    ticked << Cust()->Int64At(row, uid);
                QCOMPARE(page->DBGridCust->TitleImage(), 1);
            } else if (step == QStringLiteral("delete")) {
                f->boxes.answer = TSWSystem::IDYES;
                QTest::mouseClick(page->btnDelete, Qt::LeftButton);
                QCOMPARE(f->boxes.Last(), QStringLiteral("共删除买家%1个！").arg(ticked.size()));
                deleted = true;
            } else if (step == QStringLiteral("move")) {
                AnswerChooser(QStringLiteral("备用"));
                QTest::mouseClick(page->btnMoveClass, Qt::LeftButton);
                movedAway = true;
            } else if (step == QStringLiteral("filter")) {
                // Every buyer bought from a seller whose name holds an "a".
                TPlaceholder::Of(page->edtKey)->SetText(QStringLiteral("a"));
                QTest::mouseClick(page->imgFilter, Qt::LeftButton);
            }
        }
        QCOMPARE(Cust()->RecordCount(), rows);
        QStringList shown;
        for (TSMImgBtn* b : page->ClassButtons())
            shown << b->Caption();
        QCOMPARE(shown, captions);
        QCOMPARE(page->lblOperate->text(), status);
        QCOMPARE(page->Model()->RowSelect(), 0);
        QCOMPARE(page->DBGridCust->TitleImage(), 0);
        // Deleted buyers are gone; moved ones are gone from their class, or listed all, shown
        // in the new one.
        for (const int64_t id : std::as_const(ticked)) {
            const int row = Cust()->Find(QStringLiteral("userId"), QVariant::fromValue<qint64>(id));
            if (deleted || (movedAway && !all)) {
                QCOMPARE(row, -1);
            } else if (movedAway) {
                QVERIFY(row >= 0);
                QCOMPARE(Cust()->Int64At(row, cls), int64_t(spare));
            }
        }
    }

    void deleteTickedCustomersWithTheirTrades() {
        Load(0);
        QTest::mouseClick(page->btnDelete, Qt::LeftButton);
        QCOMPARE(f->boxes.Last(), QStringLiteral("请勾选您要删除的客户！"));
        // The class holds buyers 1, 2 and 3, and rows 1 and 2 are buyers 2 and 3, as the trade
        // query at the end assumes.
        ClickTick(page->DBGridCust, 1);
        ClickTick(page->DBGridCust, 2);
        // Answering No must delete nothing and keep the ticks, because the next call deletes the
        // same two without new clicks.
        f->boxes.answer = TSWSystem::IDNO;
        page->DeleteClicked();
        QCOMPARE(f->boxes.Last(), QStringLiteral("删除已选买家信息？"));
        QCOMPARE(f->Count(QStringLiteral("customer_base where classId=0")), 3);
        f->boxes.answer = TSWSystem::IDYES;
        page->DeleteClicked();
        QCOMPARE(f->boxes.Last(), QStringLiteral("共删除买家2个！"));
        QCOMPARE(Cust()->RecordCount(), 1);
        QCOMPARE(f->Count(QStringLiteral("customer_base where classId=0")), 1);
        QCOMPARE(f->Count(QStringLiteral("customer_trade where userId in (2,3)")), 0);
    }

    // The page's keys on the real page, the focus anywhere in it: Ctrl+A ticks every row, F5
    // reads the listed class again, Delete deletes the ticked rows after asking; the detail
    // grid stays under the current row without an empty band where it was.
    void keysTickAllReloadAndDelete() {
        QApplication::setActiveWindow(page.get());
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QTest::mouseClick(page->ClassButton(regulars), Qt::LeftButton);
        QCOMPARE(Cust()->RecordCount(), 25);
        TDBGridEh* grid = page->DBGridCust;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(page->Model()->RowSelect(), 25);
        QCOMPARE(grid->TitleImage(), 1);

        TTradeRecordList list;
        list.datas << Trade(9001, 500, QStringLiteral("buyer500"), QStringLiteral("alpha"), 5);
        list.count = 1;
        TCustomer c;
        c.userId = 500;
        c.taobaoID = QStringLiteral("buyer500");
        c.classId = regulars;
        QVERIFY(TCustomerManageObj(&f->db.db).DoAddCustomer(c, list));
        QTest::keyClick(page->btnExport, Qt::Key_F5);
        QCOMPARE(Cust()->RecordCount(), 26);
        QCOMPARE(page->Model()->RowSelect(), 0);
        QVERIFY(page->ClassButton(regulars)->Caption().endsWith(QStringLiteral("(26)")));

        ClickTick(grid, 0);
        ClickTick(grid, 1);
        grid->setCurrentIndex(grid->model()->index(6, 1));
        QCOMPARE(DetailBandFault(grid), QString());
        f->boxes.answer = TSWSystem::IDNO;
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(f->boxes.Last(), QStringLiteral("删除已选买家信息？"));
        QCOMPARE(Cust()->RecordCount(), 26);
        f->boxes.answer = TSWSystem::IDYES;
        QTest::keyClick(page->btnMoveClass, Qt::Key_Delete);
        QCOMPARE(f->boxes.Last(), QStringLiteral("共删除买家2个！"));
        QCOMPARE(Cust()->RecordCount(), 24);
        QCOMPARE(f->Count(QStringLiteral("customer_base where classId=%1").arg(regulars)), 24);
        QCOMPARE(DetailBandFault(grid), QString());
        grid->setCurrentIndex(grid->model()->index(0, 1));
        QCOMPARE(DetailBandFault(grid), QString());
    }

    void actionsOnTheEmptyViewAreRefused_data() {
        // No class is loaded after init, so the view is empty for these rows. The action column
        // has to match a key of the hash in the test, as value() gives a null member pointer for
        // an unknown one.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("chat") << "talk" << QStringLiteral("无客户可发起旺旺聊天！");
        QTest::newRow("buyer") << "buyer" << QStringLiteral("无客户档案记录！");
        QTest::newRow("item") << "item"
                              << QStringLiteral("无客户交易记录，不可执行查看网上商品详情操作！");
        QTest::newRow("delete") << "delete" << QStringLiteral("没有记录可删除！");
        QTest::newRow("move") << "move" << QStringLiteral("没有记录可删除！");
        QTest::newRow("export") << "export" << QStringLiteral("没有客户记录可导出！");
    }
    void actionsOnTheEmptyViewAreRefused() {
        QFETCH(QString, action);
        QFETCH(QString, text);
        const QHash<QString, void (TFamCustomerManage::*)()> actions = {
            {QStringLiteral("talk"), &TFamCustomerManage::TalkClicked},
            {QStringLiteral("buyer"), &TFamCustomerManage::LinkCustClicked},
            {QStringLiteral("item"), &TFamCustomerManage::NetWareClicked},
            {QStringLiteral("delete"), &TFamCustomerManage::DeleteClicked},
            {QStringLiteral("move"), &TFamCustomerManage::MoveClicked},
            {QStringLiteral("export"), &TFamCustomerManage::ExportClicked}};
        (page.get()->*actions.value(action))();
        // The list must hold this one text, so an action that warned twice or went on to another
        // message would fail too.
        QCOMPARE(f->boxes.Texts(), QStringList{text});
        QVERIFY(f->urls.opened.isEmpty());
    }

    void linksAndExportOfTheLoadedClass() {
        Load(regulars);
        page->DBGridCust->setCurrentIndex(page->DBGridCust->model()->index(4, 1));
        const QString nick = Cust()->AsText(QStringLiteral("taobaoID"));
        const int64_t uid = Cust()->AsInt64(QStringLiteral("userId"));
        page->nTalk->trigger();
        page->nLinkCust->trigger();
        page->nNetWare->trigger();
        // The links are compared in the order of the three triggers: chat by nick, rate page by
        // user id, then the link of the current trade.
        QCOMPARE(f->urls.opened,
                 (QList<QUrl>{
                     QUrl(MakeImChatUrl(nick)),
                     QUrl(QStringLiteral("http://%1/rate.htm?userId=%2").arg(RateHost()).arg(uid)),
                     QUrl(page->Model()->Trades()->AsText(QStringLiteral("auctionLink")))}));

        page->ExportClicked();
        QCOMPARE(f->boxes.Last(), QStringLiteral("未勾选同行客户，不可执行导出操作！"));
        ClickTick(page->DBGridCust, 0);
        // Row 4 is the current buyer, whose nick the file must contain. Buyer 101 is loaded but
        // not ticked and so must be missing.
        ClickTick(page->DBGridCust, 4);
        QTemporaryDir dir;
        f->saves.answer = {dir.filePath(QStringLiteral("list.txt")), 2};
        QTest::mouseClick(page->btnExport, Qt::LeftButton);
        QCOMPARE(f->saves.calls.first().caption, QStringLiteral("导出同行客户名单"));
        QCOMPARE(QFileInfo(f->saves.calls.first().defaultName).fileName(),
                 QStringLiteral("同行客户名单"));
        QCOMPARE(page->lblOperate->text(), QStringLiteral("恭喜您，导出成功，共导出2个同行客户"));
        QFile file(dir.filePath(QStringLiteral("list.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(nick));
        QVERIFY(text.contains(QStringLiteral("buyer100")));
        QVERIFY(!text.contains(QStringLiteral("buyer101")));
    }

    // An export hides nothing for good: the detail grid is back under the current row and no
    // empty band is left where it was, also when the export is cancelled or fails.
    void theDetailBandSurvivesAnExport_data() {
        QTest::addColumn<int>("how"); // 0 written, 1 cancelled, 2 failed
        QTest::newRow("written") << 0;
        QTest::newRow("cancelled") << 1;
        QTest::newRow("failed") << 2;
    }
    void theDetailBandSurvivesAnExport() {
        QFETCH(int, how);
        Load(regulars);
        TDBGridEh* grid = page->DBGridCust;
        grid->setCurrentIndex(grid->model()->index(3, 1));
        ClickTick(grid, 0);
        grid->setCurrentIndex(grid->model()->index(3, 1));
        QCOMPARE(DetailBandFault(grid), QString());
        const QRect gridBefore = grid->geometry();
        const QRect detailBefore = page->DBGridTrade->geometry();
        QTemporaryDir dir;
        f->saves.answer = {how == 1   ? QString()
                           : how == 2 ? dir.filePath(QStringLiteral("missing/x/list.txt"))
                                      : dir.filePath(QStringLiteral("list.txt")),
                           2};
        QTest::mouseClick(page->btnExport, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(grid->geometry(), gridBefore);
        QCOMPARE(grid->currentIndex().row(), 3);
        QCOMPARE(DetailBandFault(grid), QString());
        QCOMPARE(page->DBGridTrade->geometry(), detailBefore);
    }

    void classesAreAddedRenamedAndDeleted() {
        // The menu over a pseudo-class offers only "添加分类".
        ContextMenuOver(page->ClassButton(ClassIds::All));
        QVERIFY(!page->pnlClass->nModClass->isEnabled() && !page->pnlClass->nDelClass->isEnabled());
        QVERIFY(page->pnlClass->nNewClass->isEnabled());
        ContextMenuOver(page->ClassButton(0));
        QVERIFY(!page->pnlClass->nModClass->isEnabled());
        ContextMenuOver(page->ClassButton(regulars));
        QVERIFY(page->pnlClass->nModClass->isEnabled() && page->pnlClass->nDelClass->isEnabled());

        f->input.answers = {QStringLiteral("   "), QStringLiteral(" 新客户")};
        page->pnlClass->nNewClass->trigger();
        QCOMPARE(f->boxes.Last(), QStringLiteral("请输入新建的类别名称！"));
        page->pnlClass->nNewClass->trigger();
        QCOMPARE(f->input.calls.last().caption, QStringLiteral("新类别"));
        const int32_t added = spare + 1;
        QVERIFY(page->ClassButton(added));
        QCOMPARE(page->ClassButtons().at(3), page->ClassButton(added));
        QCOMPARE(page->ClassButtons().last()->Caption(), QStringLiteral("未分类"));
        QCOMPARE(f->db.Scalar(QStringLiteral("select showIndex as v from customer_class where "
                                             "className=' 新客户'")),
                 added);

        // Rename: spaces only are refused, leading spaces are kept.
        ContextMenuOver(page->ClassButton(regulars));
        f->input.answers = {QStringLiteral("  "), QStringLiteral(" 熟客")};
        page->pnlClass->nModClass->trigger();
        QCOMPARE(f->boxes.Last(), QStringLiteral("请输入类别名称！"));
        QCOMPARE(f->input.calls.last().shown, QStringLiteral("老客户"));
        page->pnlClass->nModClass->trigger();
        QCOMPARE(page->ClassButton(regulars)->Caption(), QStringLiteral(" 熟客"));
        QCOMPARE(f->Count(QStringLiteral("customer_class where className=' 熟客'")), 1);

        // Delete: its customers go to "未分类" (its caption counts them) and the view empties.
        Load(0);
        QCOMPARE(page->ClassButton(0)->Caption(), QStringLiteral("未分类(3)"));
        Load(regulars);
        ContextMenuOver(page->ClassButton(regulars));
        f->boxes.answer = TSWSystem::IDCANCEL;
        page->pnlClass->nDelClass->trigger();
        QCOMPARE(f->boxes.Last(),
                 QStringLiteral("类别删除后不可恢复，类别下客户会自动归到未分类，\n\r"
                                "确定删除 熟客？"));
        QCOMPARE(f->boxes.calls.last().flags,
                 int(TSWSystem::MB_OKCANCEL | TSWSystem::MB_ICONQUESTION));
        QVERIFY(page->ClassButton(regulars));
        f->boxes.answer = TSWSystem::IDOK;
        page->pnlClass->nDelClass->trigger();
        QTest::qWait(0);
        QVERIFY(page->ClassButton(regulars) == nullptr);
        QCOMPARE(page->CurrentClass().classId, ClassIds::NothingChosen);
        QCOMPARE(Cust()->RecordCount(), 0);
        QCOMPARE(f->Count(QStringLiteral("customer_class where classId=%1").arg(regulars)), 0);
        QCOMPARE(f->Count(QStringLiteral("customer_base where classId=0")), 28);
        QCOMPARE(page->ClassButton(0)->Caption(), QStringLiteral("未分类(28)"));
    }

    // When its customers cannot move to "未分类", the class stays, with its button and rows.
    void aFailedClassDeleteChangesNothing() {
        QTest::mouseClick(page->ClassButton(regulars), Qt::LeftButton);
        // The trigger makes SQLite reject a change of classId, so moving the customers fails while
        // deleting the class row by itself would still succeed. raise(abort) undoes just the
        // failing statement; whatever else the delete had done must be rolled back separately, and
        // the counts below check the outcome.
        QVERIFY(f->db.db.ExecuteCommand(
            QStringLiteral("create trigger refuse before update of classId on customer_base "
                           "begin select raise(abort, 'refused'); end")));
        ContextMenuOver(page->ClassButton(regulars));
        f->boxes.answer = TSWSystem::IDOK;
        page->pnlClass->nDelClass->trigger();
        QVERIFY(f->boxes.Last().startsWith(QStringLiteral("删除类别失败！")));
        QVERIFY(page->ClassButton(regulars));
        QCOMPARE(page->CurrentClass().classId, regulars);
        QCOMPARE(Cust()->RecordCount(), 25);
        QCOMPARE(f->Count(QStringLiteral("customer_class where classId=%1").arg(regulars)), 1);
        QCOMPARE(f->Count(QStringLiteral("customer_base where classId=%1").arg(regulars)), 25);
        // A right press on another class opens its menu; the loaded class stays pressed.
        QTest::mouseClick(page->ClassButton(spare), Qt::RightButton);
        QCOMPARE(page->ClassButton(regulars)->State(), TButtonState::btMouseDown);
        QVERIFY(page->ClassButton(spare)->State() != TButtonState::btMouseDown);
    }

    void aClassCreatedWhileMovingRebuildsThePanel() {
        Load(0);
        ClickTick(page->DBGridCust, 0);
        f->input.answers = {QStringLiteral("新来的")};
        OnModal([](QWidget* modal) {
            auto* dlg = qobject_cast<TFmCustClass*>(modal);
            QCOMPARE(dlg->lblOldClass->text(), QStringLiteral("原有分类：未分类"));
            dlg->btnNew->click();
            dlg->btnOK->click();
        });
        page->MoveClicked();
        // "全部买家", the two seeded classes, the new one and "未分类" make 5.
        QCOMPARE(page->ClassButtons().size(), 5);
        QCOMPARE(f->boxes.Last(), QStringLiteral("1个客户已被移动到新分类！"));
        // The rebuilt panel must still show the loaded class as pressed.
        QCOMPARE(page->ClassButton(0)->State(), TButtonState::btMouseDown);
    }
};

QTEST_MAIN(TestCustManage)
#include "tst_custmanage.moc"
