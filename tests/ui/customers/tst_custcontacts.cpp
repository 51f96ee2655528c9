// Working the saved customers: a chat is recorded as a contact, "勿扰" and the note from the
// menu, the filter's contact rows and "联系下一个", on real widgets and a real database.
#include "customers/contactstore.h"
#include "customers/customermanage.h"
#include "custuifixture.h"
#include "store/datasetmodel.h"
#include "store/dshelpers.h"
#include "store/swdataset.h"
#include "ui/customers/custactions.h"
#include "ui/customers/custmanage.h"
#include "ui/customers/custsupersearch.h"
#include "ui/dbgrideh.h"
#include "ui/smimgbtn.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QUrlQuery>

namespace {

// Unclassified buyers 1..5 ("b1".."b5"), one trade each; buyer 4's is rated negative.
void Seed(TSWUniDriver* db) {
    TCustomerManageObj store(db);
    for (int64_t uid = 1; uid <= 5; ++uid) {
        TTradeRecord t;
        // Record ids run from 101 to 105, one for each buyer, so no two trades share an id.
        t.recordId = 100 + uid;
        t.userId = uid;
        t.taobaoID = QStringLiteral("b%1").arg(uid);
        t.rateTime = QStringLiteral("2012.02.27 10:00:00");
        t.auctionTitle = QStringLiteral("item %1").arg(uid);
        t.shopId = 42;
        t.shopTaobaoID = QStringLiteral("peer");
        // Only buyer 4 gets -1, so leaving out negative ratings drops exactly one row of the five.
        t.rateResult = uid == 4 ? -1 : 1;
        TTradeRecordList list;
        list.datas << t;
        list.count = 1;
        TCustomer c;
        c.userId = uid;
        c.taobaoID = t.taobaoID;
        QVERIFY(store.DoAddCustomer(c, list));
    }
}

} // namespace

// Each test gets its own database, fixture and page, with the five seeded buyers loaded. Two row
// numberings are in play: the helpers work with dataset rows, while the grid has its own order
// once sorted. GridRow and DataRow convert between them.
class TestCustContacts : public QObject {
    Q_OBJECT

    std::unique_ptr<TCustUiFixture> f;
    // Holds a pointer to the fixture's database, so it has to be destroyed before f. Being
    // declared after f gives the same order when the members are destroyed.
    std::unique_ptr<TFamCustomerManage> page;

    TSWDataSet* Cust() const { return page->Model()->Customers(); }
    // Gives a dataset row, not a grid row; pass it through GridRow before asking the grid about
    // it.
    int RowOf(int64_t uid) const {
        return Cust()->Find(QStringLiteral("userId"), QVariant::fromValue<qint64>(uid));
    }
    // Finds the row anew by userId on each call, so it stays right after sorting, filtering or
    // reloading.
    QString Cell(int64_t uid, const char* field) const {
        return Cust()->TextAt(RowOf(uid), Cust()->FieldIndex(QLatin1String(field)));
    }
    int GridColumn(const char* field) const {
        return page->DBGridCust->DataModel()->ColumnOfField(QLatin1String(field));
    }
    // The nicknames the chats were opened with, in order.
    QStringList Chats() const {
        QStringList nicks;
        // Percent encoding is undone so that a nickname can be looked for as plain text.
        for (const QUrl& url : f->urls.opened)
            nicks << QUrl::fromPercentEncoding(url.toEncoded());
        return nicks;
    }
    // Tests that write through a TContactStore of their own call this afterwards, so that the page
    // reads the database again. The count holds because the class shown is the one with all
    // customers.
    void Load() {
        page->LoadClass(page->ClassButton(ClassIds::All));
        QCOMPARE(Cust()->RecordCount(), 5);
    }
    // Toggles instead of setting: a row that is already ticked would lose its tick.
    void Tick(std::initializer_list<int64_t> ids) {
        for (const int64_t id : ids)
            page->ToggleRow(RowOf(id));
    }
    void Trigger(QAction* action) {
        // Opening the menu by hand would emit this first. Without it the action would run without
        // whatever the page prepares when the menu is about to show.
        Q_EMIT page->pmSys->aboutToShow();
        action->trigger();
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<TCustUiFixture>();
        // Fewer shops and buyers than the fixture's defaults of 60 and 400: the customers under
        // test come from Seed, not from the simulated market.
        QVERIFY(f->Start(10, 40));
        Seed(&f->db.db);
        page = std::make_unique<TFamCustomerManage>(nullptr, &f->db.db, f->web);
        page->resize(1100, 560);
        page->show();
        Load();
    }
    void cleanup() {
        // The page goes first because it works on the database inside the fixture.
        page.reset();
        f.reset();
    }

    void theChatIsRecordedAndShownInTheColumns() {
        QAbstractItemModel* m = page->DBGridCust->model();
        QCOMPARE(m->headerData(GridColumn("lastContact"), Qt::Horizontal).toString(),
                 QStringLiteral("最近联系"));
        QCOMPARE(m->headerData(GridColumn("contacts"), Qt::Horizontal).toString(),
                 QStringLiteral("联系次数"));
        QCOMPARE(m->headerData(GridColumn("note"), Qt::Horizontal).toString(),
                 QStringLiteral("备注"));
        QVERIFY(Cust()->MoveTo(RowOf(2)));
        page->btnTalkWith->click();
        // The row is chosen again so that the menu's chat goes to buyer 2 even if the first chat
        // moved the current record.
        QVERIFY(Cust()->MoveTo(RowOf(2)));
        page->nTalk->trigger();
        QCOMPARE(f->urls.opened.size(), 2);
        QVERIFY(Chats().first().contains(QStringLiteral("b2")));
        // Each chat adds a row of its own instead of updating one, and the contacts column is the
        // number of those rows.
        QCOMPARE(f->Count(QStringLiteral("customer_contact where userId=2")), 2);
        QCOMPARE(Cell(2, "contacts"), QStringLiteral("2"));
        // Only the day is compared, as the exact second of the click isn't known here.
        QVERIFY(QDateTime::fromString(Cell(2, "lastContact"), TContactStore::TimeFormat).date() ==
                QDate::currentDate());
        QCOMPARE(Cell(1, "lastContact"), QString());
        // Sorted by the number of contacts, most first.
        page->DBGridCust->SortByColumn(GridColumn("contacts"), Qt::DescendingOrder);
        // After sorting, grid row 0 is no longer dataset row 0, so DataRow translates it before
        // the userId is read.
        QCOMPARE(Cust()->Int64At(page->DBGridCust->DataRow(0),
                                 Cust()->FieldIndex(QStringLiteral("userId"))),
                 2);
        // The record outlives a reload.
        Load();
        QCOMPARE(Cell(2, "contacts"), QStringLiteral("2"));
    }

    void aFlaggedBuyerIsGreyedAndAskedAbout() {
        QVERIFY(Cust()->MoveTo(RowOf(3)));
        Trigger(page->nFlag);
        QVERIFY(page->nFlag->isChecked());
        QCOMPARE(f->Count(QStringLiteral("customer_mark where userId=3 and doNotContact=1")), 1);
        QVERIFY(page->DBGridCust->RowGreyed(page->DBGridCust->GridRow(RowOf(3))));
        // Buyer 1 serves as the control: greying has to follow the flag and not cover the whole
        // grid.
        QVERIFY(!page->DBGridCust->RowGreyed(page->DBGridCust->GridRow(RowOf(1))));
        // "否" opens nothing and records nothing; "是" opens and records.
        f->boxes.answers = {TSWSystem::IDNO, TSWSystem::IDYES};
        // The answers are used up in order: this click gets the refusal, the next one the consent.
        page->btnTalkWith->click();
        QCOMPARE(f->boxes.Last(), QStringLiteral("该买家已标记为勿扰，是否仍要联系？"));
        QVERIFY(f->urls.opened.isEmpty());
        page->btnTalkWith->click();
        QCOMPARE(f->urls.opened.size(), 1);
        QCOMPARE(f->Count(QStringLiteral("customer_contact where userId=3")), 1);
        // Cleared for all ticked rows; set again for them.
        Tick({1, 3});
        // Buyer 3 is flagged and buyer 1 is not, so the command meets a mixed selection. The ticks
        // survive it, since the next command flags the same two rows without ticking them again.
        Trigger(page->nUnflagTicked);
        QCOMPARE(f->Count(QStringLiteral("customer_mark where doNotContact=1")), 0);
        Trigger(page->nFlagTicked);
        QCOMPARE(f->Count(QStringLiteral("customer_mark where doNotContact=1")), 2);
        // Read without a reload, so the flag has to reach the loaded rows as well as the database.
        QCOMPARE(Cell(1, "doNotContact"), QStringLiteral("1"));
        QCOMPARE(page->lblOperate->text(), QStringLiteral("2个客户已设为勿扰"));
    }

    void theNoteIsEditedShownAsTooltipAndFound() {
        QVERIFY(Cust()->MoveTo(RowOf(5)));
        // One answer for each opening of the input box. The first has blanks at both ends, which
        // must be trimmed before saving; the second is 501 characters, one over the limit.
        f->input.answers = {QStringLiteral("  只在周末联系  "), QString(501, QLatin1Char('x'))};
        Trigger(page->nNote);
        QCOMPARE(Cell(5, "note"), QStringLiteral("只在周末联系"));
        QCOMPARE(page->DBGridCust->RowToolTip(page->DBGridCust->GridRow(RowOf(5))),
                 QStringLiteral("只在周末联系"));
        QCOMPARE(page->DBGridCust->RowToolTip(page->DBGridCust->GridRow(RowOf(1))), QString());
        Trigger(page->nNote); // too long: refused, the note stays
        QCOMPARE(f->boxes.Last(), QStringLiteral("备注最多500个字！"));
        // The second input started from the saved, trimmed note, so a user edits the existing text
        // instead of typing it again.
        QCOMPARE(f->input.calls.last().shown, QStringLiteral("只在周末联系"));
        QCOMPARE(Cell(5, "note"), QStringLiteral("只在周末联系"));
        // The quick filter finds the note.
        page->edtKey->setFocus();
        page->edtKey->setText(QStringLiteral("周末"));
        page->QuickFilter();
        // The key occurs only in buyer 5's note, in no nickname or item title, so the one row left
        // proves that the quick filter searches notes.
        QCOMPARE(Cust()->RecordCount(), 1);
        QCOMPARE(Cell(5, "note"), QStringLiteral("只在周末联系"));
    }

    void theFilterRowsBoundTheContacts() {
        TContactStore store(&f->db.db);
        QVERIFY(store.Record(1, QDateTime::currentDateTime().addDays(-20)));
        QVERIFY(store.Record(2, QDateTime::currentDateTime()));
        QVERIFY(store.SetFlag({5}, true));
        Load();
        // One setting of the dialog's contact rows and the number of the five buyers that must
        // remain.
        struct TCase {
            bool never;
            int days; // 0: unticked
            bool flagged;
            bool negative;
            int shown;
        };
        // 1 twenty days ago, 2 today, 3 never, 4 never and negative, 5 never and flagged.
        const TCase cases[] = {{true, 0, false, false, 3},   {false, 10, false, false, 4},
                               {false, 30, false, false, 3}, {false, 0, true, false, 4},
                               {false, 0, false, true, 4},   {true, 0, true, true, 1}};
        // Ten days drops only buyer 2 and leaves 4, as buyer 1's contact is twenty days old;
        // thirty days drops 1 and 2 and leaves 3. Buyers never contacted pass both. The last case
        // keeps 3, 4 and 5 as never contacted, then loses 5 to the flag and 4 to the rating, which
        // leaves 1.
        for (const TCase& c : cases) {
            // The handler has to be in place before SuperFilter is called, because the modal
            // dialog holds up that call until it is closed.
            OnModal([c](QWidget* modal) {
                auto* dlg = qobject_cast<TFmCustSuperSearch*>(modal);
                QVERIFY(dlg->chkNeverContacted->isVisible());
                // The range covers the seeded trades of 27 February 2012, so the dates drop nobody
                // and the contact rows alone decide the count.
                dlg->dtpFromDate->setDate(QDate(2012, 1, 1));
                dlg->dtpEndDate->setDate(QDate(2012, 12, 31));
                dlg->chkNeverContacted->setChecked(c.never);
                dlg->chkNotContacted->setChecked(c.days > 0);
                if (c.days > 0)
                    dlg->spnDays->setValue(c.days);
                dlg->chkExcludeFlagged->setChecked(c.flagged);
                dlg->chkExcludeNegative->setChecked(c.negative);
                dlg->btnOK->click();
            });
            page->SuperFilter();
            // The count rises from 3 to 4 between the first two cases, so each filter has to start
            // from the full list, not from the rows left by the one before.
            QCOMPARE(Cust()->RecordCount(), c.shown);
        }
        QCOMPARE(page->lblOperate->text(), QStringLiteral("过滤完毕，共1个同行客户"));
        // The record keeps what was chosen for the next opening.
        bool kept = false;
        // Reads the state left by the last case, where everything but the number of days was
        // ticked, and cancels so that no new filter is applied. Capturing kept by reference works
        // because SuperFilter returns while it is still in scope.
        OnModal([&kept](QWidget* modal) {
            auto* dlg = qobject_cast<TFmCustSuperSearch*>(modal);
            kept = dlg->chkNeverContacted->isChecked() && dlg->chkExcludeFlagged->isChecked() &&
                   dlg->chkExcludeNegative->isChecked() && !dlg->chkNotContacted->isChecked();
            dlg->btnCancel->click();
        });
        page->SuperFilter();
        QVERIFY(kept);
    }

    // Five ticked buyers in the grid's order 5,4,3,2,1: 4 is flagged, 2 was contacted today.
    void contactNextGoesDownTheTickedRows() {
        TContactStore store(&f->db.db);
        QVERIFY(store.SetFlag({4}, true));
        QVERIFY(store.Record(2, QDateTime::currentDateTime()));
        Load();
        // Nicknames in descending order put buyer 5 in grid row 0 and buyer 1 in row 4, the
        // reverse of the seeding order. The walk has to follow what the user sees.
        page->DBGridCust->SortByColumn(GridColumn("taobaoID"), Qt::DescendingOrder);
        page->TickTitleClicked(true);
        QCOMPARE(page->Model()->RowSelect(), 5);
        const auto current = [this] { return Cust()->AsInt64(QStringLiteral("userId")); };
        page->btnNext->click();
        QCOMPARE(f->urls.opened.size(), 1);
        QCOMPARE(current(), 5);
        QCOMPARE(page->DBGridCust->currentIndex().row(), 0);
        // Two of five: buyer 5 just now, and buyer 2 from the record made above for today.
        QCOMPARE(page->lblOperate->text(), QStringLiteral("已联系2/5个已选客户"));
        page->btnNext->click();
        // Buyer 4 in grid row 1 is flagged and passed over without a question, so the walk lands
        // on row 2.
        QCOMPARE(current(), 3);
        QCOMPARE(page->DBGridCust->currentIndex().row(), 2);
        page->btnNext->click();
        // Buyer 2 was already contacted today and is skipped, which leaves buyer 1.
        QCOMPARE(current(), 1);
        // Buyers 5, 3, 1 and 2 make four. The flagged buyer 4 still counts in the total, so the
        // progress stops at 4/5.
        QCOMPARE(page->lblOperate->text(), QStringLiteral("已联系4/5个已选客户"));
        QCOMPARE(f->urls.opened.size(), 3);
        QVERIFY(f->boxes.calls.isEmpty()); // the flagged one was never asked about
        // Nobody left: nothing opens.
        page->btnNext->click();
        QCOMPARE(f->urls.opened.size(), 3);
        QCOMPARE(f->boxes.Last(), QStringLiteral("已选客户今天均已联系或已标记为勿扰！"));
        // Three chats from the button plus the record for buyer 2 made at the start.
        QCOMPARE(f->Count(QStringLiteral("customer_contact")), 4);
        QCOMPARE(f->Count(QStringLiteral("customer_contact where userId=4")), 0);
    }

    // A list without the flag column (the crawl's results) asks the database.
    void aListWithoutTheFlagAsksTheDatabase() {
        QVERIFY(TContactStore(&f->db.db).SetFlag({3}, true));
        std::unique_ptr<TSWDataSet> found =
            TSWSystem::CreateDS(f->db.db.GetConnection(), true, QStringLiteral("userId"));
        // Only two columns are selected, so the flag can't be read from the list itself. BuildDS
        // gives the number of rows, and the ordering by userId makes row n hold buyer n + 1.
        QVERIFY(TSWSystem::BuildDS(found.get(), QStringLiteral("select userId,taobaoID from "
                                                               "customer_base order by userId")) ==
                5);
        f->boxes.answers = {TSWSystem::IDNO};
        QVERIFY(found->MoveTo(2)); // buyer 3
        // Chat returns false when the question is declined, and nothing is opened or recorded.
        QVERIFY(!CustActions::Chat(found.get(), &f->db.db));
        QCOMPARE(f->boxes.Last(), QStringLiteral("该买家已标记为勿扰，是否仍要联系？"));
        QVERIFY(found->MoveTo(0)); // buyer 1: opened without a question, and recorded
        QVERIFY(CustActions::Chat(found.get(), &f->db.db));
        // Still the single question about buyer 3, so buyer 1 was opened without one.
        QCOMPARE(f->boxes.calls.size(), 1);
        QCOMPARE(f->urls.opened.size(), 1);
        QCOMPARE(f->Count(QStringLiteral("customer_contact where userId=1")), 1);
        QCOMPARE(f->Count(QStringLiteral("customer_contact where userId=3")), 0);
    }

    void contactNextWantsTicks() {
        // A fresh page has no ticks. The button must then ask for them and not fall back on the
        // current row.
        page->btnNext->click();
        QCOMPARE(f->boxes.Last(), QStringLiteral("请勾选您要联系的客户！"));
        QVERIFY(f->urls.opened.isEmpty());
    }
};

QTEST_MAIN(TestCustContacts)
#include "tst_custcontacts.moc"
