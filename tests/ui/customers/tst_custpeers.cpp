// The saved-customer page: the number of peers each buyer bought from, shown, sorted and
// bounded in the advanced filter.
#include "customers/customermanage.h"
#include "custuifixture.h"
#include "store/datasetmodel.h"
#include "store/swdataset.h"
#include "ui/customers/custmanage.h"
#include "ui/customers/custsupersearch.h"
#include "ui/dbgrideh.h"
#include "ui/smimgbtn.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Unclassified buyers 1, 2 and 3, who bought from one, two and three peers.
void Seed(TSWUniDriver* db) {
    // Buyer uid gets one trade from each of peers 0 to uid-1, so the peer counts are 1, 2 and 3.
    // The record ids run on across the buyers: 501 for buyer 1, 502 and 503 for buyer 2, 504 to
    // 506 for buyer 3.
    TCustomerManageObj store(db);
    int64_t rid = 500;
    for (int64_t uid = 1; uid <= 3; ++uid) {
        TTradeRecordList list;
        for (int64_t peer = 0; peer < uid; ++peer) {
            TTradeRecord t;
            t.recordId = ++rid;
            t.userId = uid;
            t.taobaoID = QStringLiteral("buyer%1").arg(uid);
            t.rateTime = QStringLiteral("2012.02.27 10:00:00");
            t.auctionTitle = QStringLiteral("item %1").arg(rid);
            t.shopId = 40 + peer;
            t.shopTaobaoID = QStringLiteral("peer%1").arg(peer);
            list.datas << t;
        }
        // The list carries its length in a field of its own, so it is set once the trades are all
        // in.
        list.count = static_cast<int32_t>(list.datas.size());
        TCustomer c;
        c.userId = uid;
        c.taobaoID = list.datas.first().taobaoID;
        QVERIFY(store.DoAddCustomer(c, list));
    }
}

} // namespace

class TestCustPeers : public QObject {
    Q_OBJECT

    std::unique_ptr<TCustUiFixture> f;
    // Declared after the fixture because the page works on the fixture's database and must be
    // destroyed first.
    std::unique_ptr<TFamCustomerManage> page;

    TSWDataSet* Cust() const { return page->Model()->Customers(); }
    // The userIds the grid shows, top to bottom.
    QList<int> Shown() const {
        QList<int> ids;
        const int col = Cust()->FieldIndex(QStringLiteral("userId"));
        // Walks the grid's rows and maps each to its dataset row through DataRow, so the result
        // follows the sorting and filtering on screen and not the stored order.
        for (int r = 0; r < page->DBGridCust->model()->rowCount(); ++r)
            ids << int(Cust()->Int64At(page->DBGridCust->DataRow(r), col));
        return ids;
    }
    int PeerColumn() const {
        return page->DBGridCust->DataModel()->ColumnOfField(QStringLiteral("peerCount"));
    }
    void ClickTitle(int section) {
        QHeaderView* h = page->DBGridCust->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(section) + 10, h->height() / 2));
    }

private Q_SLOTS:
    void init() {
        // The fixture must run and the buyers must be stored before the page is built and its
        // class loaded. The final count stops a test early if the seeding or the loading fell
        // short.
        f = std::make_unique<TCustUiFixture>();
        QVERIFY(f->Start());
        Seed(&f->db.db);
        page = std::make_unique<TFamCustomerManage>(nullptr, &f->db.db, f->web);
        page->resize(900, 560);
        page->show();
        page->LoadClass(page->ClassButton(ClassIds::All));
        QCOMPARE(Cust()->RecordCount(), 3);
    }
    void cleanup() {
        page.reset();
        f.reset();
    }

    void theColumnShowsAndSortsThePeerCount() {
        const int col = PeerColumn();
        // Zero is ruled out as well as a missing column, because column 0 holds the ticks.
        QVERIFY(col > 0);
        QAbstractItemModel* m = page->DBGridCust->model();
        QCOMPARE(m->headerData(col, Qt::Horizontal).toString(), QStringLiteral("同行数"));
        QStringList counts;
        for (int r = 0; r < 3; ++r)
            counts << m->index(r, col).data().toString();
        QCOMPARE(counts,
                 (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        // The first click sorts ascending and the second turns the order round, so buyer 3 with
        // three peers comes to the top.
        ClickTitle(col);
        ClickTitle(col); // the warmest buyers first
        QCOMPARE(Shown(), (QList<int>{3, 2, 1}));
        // A tick on the top row ticks buyer 3, and the page counts it.
        const QRect r = page->DBGridCust->visualRect(m->index(0, 0));
        QTest::mouseClick(page->DBGridCust->viewport(), Qt::LeftButton, {},
                          QPoint(r.center().x(), r.top() + 8));
        // The row is looked up by userId, not by grid position. After the descending sort the top
        // grid row is no longer the first seeded buyer, so this shows that the click reached the
        // right record.
        QCOMPARE(Cust()->Int64At(Cust()->Find(QStringLiteral("userId"), 3),
                                 Cust()->FieldIndex(QStringLiteral("check"))),
                 1);
        QCOMPARE(page->Model()->RowSelect(), 1);
    }

    void theAdvancedFilterBoundsThePeersAndKeepsIt() {
        ClickTitle(PeerColumn());
        // The handler is set before SuperFilter, which returns only after the dialog has closed.
        OnModal([](QWidget* modal) {
            auto* dlg = qobject_cast<TFmCustSuperSearch*>(modal);
            QVERIFY(dlg->spnPeers->isVisible());
            QCOMPARE(dlg->spnPeers->value(), 0);
            // A bound of 2 drops buyer 1 and keeps 2 and 3. The dates span all of 2012, so the
            // trades of 2012.02.27 stay inside and only the bound decides.
            dlg->spnPeers->setValue(2);
            dlg->dtpFromDate->setDate(QDate(2012, 1, 1));
            dlg->dtpEndDate->setDate(QDate(2012, 12, 31));
            dlg->btnOK->click();
        });
        page->SuperFilter();
        QCOMPARE(Shown(), (QList<int>{2, 3})); // the order chosen stays
        QCOMPARE(page->lblOperate->text(), QStringLiteral("过滤完毕，共2个同行客户"));
        // Starts at a value other than the expected 2, so the last comparison also fails if the
        // dialog never came up.
        int shown = -1;
        OnModal([&shown](QWidget* modal) {
            auto* dlg = qobject_cast<TFmCustSuperSearch*>(modal);
            shown = dlg->spnPeers->value();
            dlg->btnCancel->click();
        });
        page->SuperFilter();
        QCOMPARE(shown, 2);
    }

    // Where the buyers all come from one peer (the results page) the bound is not offered
    // and a record's bound passes through.
    void theBoundIsHiddenWhereItMeansNothing() {
        TFmCustSuperSearch dlg;
        TCustSearch s;
        // The dialog is used without a page here. The 3 has to survive setCustSearch, the
        // confirmation and custSearch even though its spin box is hidden.
        s.minPeers = 3;
        dlg.setCustSearch(s);
        OnModal([](QWidget* modal) {
            auto* d = qobject_cast<TFmCustSuperSearch*>(modal);
            QVERIFY(!d->spnPeers->isVisible());
            d->btnOK->click();
        });
        QVERIFY(dlg.ShowModal());
        QCOMPARE(dlg.custSearch().minPeers, 3);
    }
};

QTEST_MAIN(TestCustPeers)
#include "tst_custpeers.moc"
