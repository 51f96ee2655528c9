// The seller's contacts with buyers, the "勿扰" flag and the note: their tables, how they
// outlive the buyer's rows, and the advanced filter's contact criteria.
#include "customers/contactstore.h"
#include "customers/customermanage.h"
#include "customers/customerstore.h"
#include "custtestdb.h"
#include "store/accountdb.h"
#include "store/swdataset.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Runs each test on its own account database, opened in SetUp; if that fails, the test body is not
// run. Contacts, flags and notes are keyed by buyer id and do not need the buyer's rows to exist.
class Contacts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.Open()) << t.db.LastDbError().toStdString(); }

    // Buyer `uid` with one trade per rating result (1 good, -1 negative).
    void Save(int64_t uid, std::initializer_list<int> results, int32_t classId = 0) {
        TTradeRecordList list;
        for (const int r : results) {
            // Count grows with each append, so the record ids stay distinct: buyer 7 with two
            // ratings gets 700 and 701. A hundred ratings or more would run into the ids of buyer
            // 8.
            TTradeRecord x = MakeTrade(uid * 100 + list.count, uid, QStringLiteral("b%1").arg(uid));
            x.rateResult = r;
            list.datas.append(x);
            list.count = static_cast<int32_t>(list.datas.size());
        }
        TCustomer c;
        c.userId = uid;
        c.taobaoID = QStringLiteral("b%1").arg(uid);
        c.classId = classId;
        TCustomerManageObj m(&t.db);
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(m.DoAddCustomer(c, list));
    }

    // Collects the buyer ids in the result that m currently holds. A set drops order and repeats,
    // so tests compare only which buyers are shown.
    std::set<int64_t> Shown(TCustomerManageObj& m) {
        std::set<int64_t> ids;
        TSWDataSet* ds = m.Customers();
        for (int r = 0; r < ds->RecordCount(); ++r)
            ids.insert(ds->Int64At(r, ds->FieldIndex(QStringLiteral("userId"))));
        return ids;
    }

    TCustTestDb t;
};

TEST_F(Contacts, TablesJoinAnOldDatabaseWithoutTouchingItsData) {
    Save(1, {1});
    Save(2, {1, 1});
    // Without the two tables the database looks like one made before contacts were kept, while its
    // buyers and trades remain.
    ASSERT_TRUE(t.db.ExecuteCommand(QStringLiteral("drop table if exists customer_contact")));
    ASSERT_TRUE(t.db.ExecuteCommand(QStringLiteral("drop table if exists customer_mark")));
    ASSERT_TRUE(TSWAccountDB::EnsureContactTables(t.db));
    ASSERT_TRUE(TSWAccountDB::EnsureContactTables(t.db)); // again: nothing changes
    EXPECT_EQ(t.Scalar(QStringLiteral("select count(*) as v from customer_base")), 2);
    // One trade of buyer 1 and two of buyer 2 make three.
    EXPECT_EQ(t.Scalar(QStringLiteral("select count(*) as v from customer_trade")), 3);
    EXPECT_EQ(t.Scalar(QStringLiteral("select count(*) as v from customer_contact")), 0);
    TContactStore store(&t.db);
    // With a contact stored, a further call to EnsureContactTables must leave that row alone; the
    // earlier calls only met empty tables.
    ASSERT_TRUE(store.Record(1));
    ASSERT_TRUE(TSWAccountDB::EnsureContactTables(t.db));
    EXPECT_EQ(store.Info(1).contacts, 1);
}

TEST_F(Contacts, RecordsOutliveMoveHarvestAndDelete) {
    Save(7, {1});
    TContactStore store(&t.db);
    // A fixed time lets the stored text be compared exactly further down.
    const QDateTime first(QDate(2026, 3, 1), QTime(9, 30));
    ASSERT_TRUE(store.Record(7, first));
    ASSERT_TRUE(store.SetFlag({7}, true));
    ASSERT_TRUE(store.SetNote(7, QStringLiteral("只要发票")));

    TCustomerManageObj m(&t.db);
    ASSERT_GE(m.DoQueryCustomer(ClassIds::All), 0);
    // Move and delete both act on the selected rows and return how many they changed, so the row
    // is selected before each.
    m.SelectAll(true);
    ASSERT_EQ(m.DoUpdateCustClass(5), 1); // moved
    Save(7, {1, 1}, 5);                   // harvested again: its row is written anew
    // Save worked through a manager of its own, so this one queries again to see the rewritten
    // row.
    ASSERT_GE(m.DoQueryCustomer(ClassIds::All), 0);
    TSWDataSet* ds = m.Customers();
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->TextAt(0, ds->FieldIndex(QStringLiteral("lastContact"))),
              QStringLiteral("2026.03.01 09:30:00"));
    EXPECT_EQ(ds->Int64At(0, ds->FieldIndex(QStringLiteral("contacts"))), 1);
    EXPECT_EQ(ds->Int64At(0, ds->FieldIndex(QStringLiteral("doNotContact"))), 1);
    EXPECT_EQ(ds->TextAt(0, ds->FieldIndex(QStringLiteral("note"))), QStringLiteral("只要发票"));

    m.SelectAll(true);
    ASSERT_EQ(m.DoDelSelect(), 1); // deleted, then harvested again
    Save(7, {1});
    ASSERT_GE(m.DoQueryCustomer(ClassIds::All), 0);
    ASSERT_EQ(m.Customers()->RecordCount(), 1);
    EXPECT_EQ(m.ContactInfo(7).contacts, 1);
    EXPECT_TRUE(m.ContactInfo(7).doNotContact);
    const auto list = store.List(7);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1);
    // Record was given no kind of contact, so the entry must carry the default, HowChat.
    EXPECT_EQ(list->first().how, TContactStore::HowChat);
}

TEST_F(Contacts, NoteIsBoundedAndTakenAsText) {
    // No buyer is saved in this test: a note can be stored for an id that has no customer row.
    TContactStore store(&t.db);
    // One character over the limit is refused, not cut; exactly the limit is accepted below.
    EXPECT_FALSE(store.SetNote(1, QString(TContactStore::MaxNoteLength + 1, QLatin1Char('x'))));
    // The quote and the SQL after it must come back unchanged, which shows that the note is stored
    // as a value and never run as part of a statement.
    const QString quote = QStringLiteral("it's'); drop table customer_base; --");
    ASSERT_TRUE(store.SetNote(1, quote));
    EXPECT_EQ(store.Info(1).note, quote);
    ASSERT_TRUE(store.SetNote(1, QString(TContactStore::MaxNoteLength, QLatin1Char('y'))));
    EXPECT_FALSE(store.Info(1).doNotContact); // a note alone sets no flag
}

// Six buyers: 1 never contacted; 2 contacted today; 3 ten days ago and flagged; 4 forty days
// ago with a negative rating; 5 flagged, never contacted, negative; 6 contacted 40 days ago.
TEST_F(Contacts, FilterCriteriaOverAHandCountedFixture) {
    Save(1, {1});
    Save(2, {1, 1});
    Save(3, {1});
    Save(4, {1, -1});
    Save(5, {-1});
    Save(6, {1});
    TContactStore store(&t.db);
    // Read once, so that the ages below are all counted from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_TRUE(store.Record(2, now));
    ASSERT_TRUE(store.Record(3, now.addDays(-10)));
    ASSERT_TRUE(store.Record(4, now.addDays(-40)));
    ASSERT_TRUE(store.Record(6, now.addDays(-41)));
    ASSERT_TRUE(store.Record(6, now.addDays(-40)));
    // Buyer 5 has a flag but no contact, so a flag must not count as having been contacted.
    ASSERT_TRUE(store.SetFlag({3, 5}, true));

    struct TCase {
        const char* name;
        bool never;
        int days;
        bool flagged;
        bool negative;
        std::set<int64_t> shown;
    };
    // Criteria narrow each other, and 0 days switches the age test off. A buyer never contacted
    // counts as not contacted for any number of days, so 1 and 5 pass it. In the last case 30 days
    // leaves 1, 4, 5 and 6; the flag then removes 5 and the negative rating removes 4, which gives
    // 1 and 6.
    const TCase cases[] = {
        {"none", false, 0, false, false, {1, 2, 3, 4, 5, 6}},
        {"从未联系", true, 0, false, false, {1, 5}},
        {"超过7天未联系", false, 7, false, false, {1, 3, 4, 5, 6}},
        {"超过30天未联系", false, 30, false, false, {1, 4, 5, 6}},
        {"排除勿扰", false, 0, true, false, {1, 2, 4, 6}},
        {"排除给过差评的买家", false, 0, false, true, {1, 2, 3, 6}},
        {"all four", true, 30, true, true, {1}},
        {"30 days, no flag, no negative", false, 30, true, true, {1, 6}},
    };
    TCustomerManageObj m(&t.db);
    ASSERT_GE(m.DoQueryCustomer(ClassIds::All), 0);
    // The buyers are queried once, before the loop, so each filter has to start from the full
    // list: after "never contacted" has left 1 and 5, the 7-day case must bring back 3, 4 and 6.
    for (const TCase& c : cases) {
        TCustSearch s; // no dates, no amounts: only the contact criteria bound
        s.neverContacted = c.never;
        s.notContactedDays = c.days;
        s.excludeFlagged = c.flagged;
        s.excludeNegative = c.negative;
        // False selects the advanced filter; the quick filter test passes true.
        m.DoFilterCustomer(false, s);
        EXPECT_EQ(Shown(m), c.shown) << c.name;
    }
}

TEST_F(Contacts, QuickFilterFindsTheNote) {
    Save(1, {1});
    Save(2, {1});
    TContactStore store(&t.db);
    ASSERT_TRUE(store.SetNote(2, QStringLiteral("老客户，要发票")));
    TCustomerManageObj m(&t.db);
    ASSERT_GE(m.DoQueryCustomer(ClassIds::All), 0);
    TCustSearch s;
    // The quick filter takes its text from shopKey but must look in the note as well; only buyer 2
    // has one.
    s.shopKey = QStringLiteral("发票");
    m.DoFilterCustomer(true, s);
    EXPECT_EQ(Shown(m), (std::set<int64_t>{2}));
    // MakeTrade gives each trade the same peer, so this key has to find both buyers, with or
    // without a note.
    s.shopKey = QStringLiteral("peer"); // the peer's name still finds both
    m.DoFilterCustomer(true, s);
    EXPECT_EQ(Shown(m), (std::set<int64_t>{1, 2}));
}

} // namespace
