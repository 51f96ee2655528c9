/*
 * Checks what a customer batch save reports and what it leaves in the database when a row, the
 * transaction, the commit or a step added to the batch fails. Each parameterized case starts with
 * two classes and three saved customers, installs its fault, saves four customers through SaveNow
 * and compares the tally with the rows read back by SQL. The cases run again with a class created
 * by name, which has to come and go with the batch. A separate test saves overlapping trade lists
 * to tell new trades from replaced ones.
 */
#include "customers/customerstore.h"
#include "custtestdb.h"
#include "savefaults.h"
#include "store/classstore.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>

namespace {

// userId -> classId of customer_base; -1 for a customer not saved.
using TClasses = std::map<int64_t, int>;

enum class TAlso { Nothing, Refuses };

struct TCustSaveCase {
    const char* name;
    bool keepSavedClass;
    TSaveFault fault;
    int64_t faultUser;
    TAlso also;
    bool committed;
    int saved, known, moved, skipped, trades;
    TClasses after;
};

// GoogleTest finds this by argument lookup and prints the case name where it would otherwise dump
// the struct's bytes.
void PrintTo(const TCustSaveCase& c, std::ostream* os) {
    *os << c.name;
}

// Saved before: 1 in class 1, 2 in class 2, 3 unclassified, one trade each. Saved now: 1, 2,
// 4 and 5 into class 1, two new trades each.
const TClasses kBefore{{1, 1}, {2, 2}, {3, 0}, {4, -1}, {5, -1}};
const TClasses kMoved{{1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}};

// In the first case customers 1 and 2 are known, and just 2 is moved, as 1 is already in class 1;
// four customers with two trades each make 8. With 4 refused, 3 are saved and 6 trades remain. A
// batch that does not commit reports zeros, however many rows went in before the fault.
const TCustSaveCase kCases[] = {
    {"NewKnownAndMoved", false, TSaveFault::None, 0, TAlso::Nothing, true, 4, 2, 1, 0, 8, kMoved},
    {"SavedOnesKeepTheirClass",
     true,
     TSaveFault::None,
     0,
     TAlso::Nothing,
     true,
     4,
     2,
     0,
     0,
     8,
     {{1, 1}, {2, 2}, {3, 0}, {4, 1}, {5, 1}}},
    {"ARefusedRowIsSkipped",
     false,
     TSaveFault::RowRefused,
     4,
     TAlso::Nothing,
     true,
     3,
     2,
     1,
     1,
     6,
     {{1, 1}, {2, 1}, {3, 0}, {4, -1}, {5, 1}}},
    {"ALostTransactionKeepsNothing", false, TSaveFault::TransactionLost, 4, TAlso::Nothing, false,
     0, 0, 0, 0, 0, kBefore},
    {"ARefusedCommitKeepsNothing", false, TSaveFault::CommitRefused, 5, TAlso::Nothing, false, 0, 0,
     0, 0, 0, kBefore},
    {"AWorkOfTheBatchThatFailsKeepsNothing", false, TSaveFault::None, 0, TAlso::Refuses, false, 0,
     0, 0, 0, 0, kBefore},
};

TCustomer CustomerOf(int64_t user, int32_t classId = 0) {
    TCustomer c;
    c.userId = user;
    c.taobaoID = QStringLiteral("buyer%1").arg(user);
    c.classId = classId;
    return c;
}

// Ids are user * 100 + k, so trades 1 and 2 of user 4 are 401 and 402, and users do not collide
// while k is under 100.
TTradeRecordList TradesOf(int64_t user, std::initializer_list<int> ks) {
    TTradeRecordList l;
    for (int k : ks)
        l.datas.append(MakeTrade(user * 100 + k, user, QStringLiteral("buyer%1").arg(user)));
    l.count = static_cast<int32_t>(l.datas.size());
    return l;
}

class CustomerStoreTally : public ::testing::TestWithParam<TCustSaveCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Db.Open());
        // The classes get ids 1 and 2 in this order, and kBefore refers to them by those numbers,
        // so they go in before the customers.
        TClassStore classes(&Db.db, TClassStore::TKind::Customers);
        TClassRec a{0, QStringLiteral("老客户"), 0}, b{0, QStringLiteral("新客户"), 0};
        ASSERT_TRUE(classes.AddClass(a) && classes.AddClass(b));
        TCustomerStore store(&Db.db);
        for (const auto& [user, classId] : kBefore) {
            // Class 0 means saved without a class, so 0 passes and -1 is left out.
            if (classId >= 0) {
                ASSERT_TRUE(store.SaveOne(CustomerOf(user, classId), TradesOf(user, {9})));
            }
        }
    }

    TSaveTally SaveNow(const QString& className = QString()) {
        const TCustomerStore::TSource source = [](const TCustomerStore::TVisit& visit) {
            for (int64_t user : {1, 2, 4, 5})
                visit(CustomerOf(user), TradesOf(user, {1, 2}));
        };
        TCustomerStore store(&Db.db);
        if (!className.isEmpty())
            return store.SaveBatch(className, source);
        const TCustSaveCase& c = GetParam();
        TCustomerStore::TOptions options;
        options.keepSavedClass = c.keepSavedClass;
        // The hook's false has to undo the whole batch, and its text has to come back as
        // tally.error.
        if (c.also == TAlso::Refuses)
            options.alsoInBatch = [](const TSaveTally&, QString& error) {
                error = QStringLiteral("journal refused");
                return false;
            };
        return store.SaveBatch(1, source, options);
    }

    // Asks for every user of kBefore, saved or not, so the maps compare whole; a user without a
    // row has to come out of Scalar as -1.
    TClasses Classes() {
        TClasses now;
        for (const auto& [user, ignored] : kBefore)
            now[user] = static_cast<int>(
                Db.Scalar(QStringLiteral("select classId as v from customer_base where userId=%1")
                              .arg(user)));
        return now;
    }
    int64_t Count(const char* table) {
        return Db.Scalar(QStringLiteral("select count(*) as v from %1").arg(QLatin1String(table)));
    }

    TCustTestDb Db;
};

TEST_P(CustomerStoreTally, CountsAndKeepsAsTheFaultAllows) {
    const TCustSaveCase& c = GetParam();
    // Installed after SetUp, so the customers saved there do not meet the fault.
    ASSERT_TRUE(InstallSaveFault(Db.db, c.fault, QStringLiteral("customer_base"), c.faultUser));
    const TSaveTally tally = SaveNow();
    EXPECT_EQ(tally.committed, c.committed);
    EXPECT_EQ(tally.classId, 1);
    EXPECT_EQ(tally.saved, c.saved);
    EXPECT_EQ(tally.known, c.known);
    EXPECT_EQ(tally.moved, c.moved);
    EXPECT_EQ(tally.skipped, c.skipped);
    EXPECT_EQ(tally.trades, c.trades);
    EXPECT_EQ(tally.newTrades, c.trades); // none of them was saved before
    EXPECT_EQ(tally.movedFrom, c.moved ? QVector<int32_t>{2} : QVector<int32_t>{});
    // Committing does not mean an empty error: the case with a refused row commits and still gives
    // the reason.
    EXPECT_EQ(tally.error.isEmpty(), c.fault == TSaveFault::None && c.also == TAlso::Nothing)
        << tally.error.toStdString();
    if (c.also == TAlso::Refuses) {
        EXPECT_EQ(tally.error, QStringLiteral("journal refused"));
    }
    EXPECT_EQ(Classes(), c.after);
    EXPECT_EQ(Count("customer_trade"), 3 + c.trades);
    // Never left inside the transaction: the next save on the connection stands on its own.
    EXPECT_TRUE(OutsideTransaction(Db.db));
    // The fault has to go before the follow-up save; "if exists" covers the cases that installed
    // none.
    ASSERT_TRUE(Db.db.ExecuteCommand(QStringLiteral("drop trigger if exists save_fault")));
    const TSaveTally next = TCustomerStore(&Db.db).SaveBatch(
        2, [](const TCustomerStore::TVisit& visit) { visit(CustomerOf(9), TradesOf(9, {1})); });
    EXPECT_TRUE(next.committed);
    EXPECT_EQ(Db.Scalar(QStringLiteral("select classId as v from customer_base where userId=9")),
              2);
}

TEST_P(CustomerStoreTally, AClassCreatedByNameGoesWithTheBatch) {
    const TCustSaveCase& c = GetParam();
    // SaveNow ignores the options once a name is given, so these cases would repeat the first one.
    if (c.also != TAlso::Nothing || c.keepSavedClass)
        GTEST_SKIP() << "a save into a named class has no options";
    ASSERT_TRUE(InstallSaveFault(Db.db, c.fault, QStringLiteral("customer_base"), c.faultUser));
    const int64_t classes = Count("customer_class");
    const TSaveTally tally = SaveNow(QStringLiteral("同行客户"));
    EXPECT_EQ(tally.committed, c.committed);
    EXPECT_EQ(tally.saved, c.saved);
    EXPECT_EQ(Count("customer_class"), classes + (c.committed ? 1 : 0));
    if (c.committed) {
        EXPECT_TRUE(tally.classCreated);
        EXPECT_GT(tally.classId, 2);
        EXPECT_EQ(tally.moved, 2); // both known customers came from other classes
    }
}

// A trade read again replaces its row and is no new trade; the tally counts what the batch
// added to the table.
TEST(CustomerStoreNewTrades, ATradeReadAgainIsNotCountedAsNew) {
    TCustTestDb db;
    ASSERT_TRUE(db.Open());
    const auto count = [&] {
        return db.Scalar(QStringLiteral("select count(*) as v from customer_trade"));
    };
    const auto save = [&](std::initializer_list<int> ks) {
        return TCustomerStore(&db.db).SaveBatch(0, [&](const TCustomerStore::TVisit& visit) {
            for (int64_t user : {1, 2})
                visit(CustomerOf(user), TradesOf(user, ks));
        });
    };
    // The steps share one database and their order matters. Each list is saved for two users: {4,
    // 3, 5} gives 6 trades, of which 3 was saved before for both, leaving 4 new. {6, 6} passes 4
    // trades but adds one row per user, so 2 are new.
    const struct {
        const char* what;
        std::initializer_list<int> ks;
        int trades, newTrades;
    } steps[] = {
        {"first read", {1, 2, 3}, 6, 6},
        {"read again", {1, 2, 3}, 6, 0},
        {"two new among old ones", {4, 3, 5}, 6, 4},
        {"the same trade twice in one list", {6, 6}, 4, 2},
    };
    for (const auto& step : steps) {
        const int64_t before = count();
        const TSaveTally tally = save(step.ks);
        ASSERT_TRUE(tally.committed) << step.what;
        EXPECT_EQ(tally.trades, step.trades) << step.what;
        EXPECT_EQ(tally.newTrades, step.newTrades) << step.what;
        EXPECT_EQ(count() - before, tally.newTrades) << step.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, CustomerStoreTally, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
