/*
 * Checks saving a batch of shops into a class, both the database rows and the tally returned.
 * SetUp saves the starting state in kBefore, a fault is then installed on shop_base for one user,
 * and Save runs into it. A refused row costs only that shop; a lost transaction or refused commit
 * costs the whole batch, including a class created for it.
 */
#include "savefaults.h"
#include "shops/peerstore.h"
#include "shoptestdb.h"
#include "store/classstore.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>

namespace {

// userId -> classId of shop_base; -1 for a shop not saved.
using TClasses = std::map<int64_t, int>;

// saved counts new and known shops alike; known are those of them that already had a row, and
// moved are the known ones that came from another class. In the first case shops 1, 2, 4 and 5
// give 4, 2 and 1.
struct TPeerSaveCase {
    const char* name;
    TSaveFault fault;
    int64_t faultUser;
    bool committed;
    int saved, known, moved, skipped;
    TClasses after;
};

// Googletest finds this by argument type and prints the case name instead of the bytes of the
// struct.
void PrintTo(const TPeerSaveCase& c, std::ostream* os) {
    *os << c.name;
}

// Saved before: 1 in class 1, 2 in class 2, 3 unclassified. Saved now: 1, 2, 4, 5 into 1.
const TClasses kBefore{{1, 1}, {2, 2}, {3, 0}, {4, -1}, {5, -1}};

const TPeerSaveCase kCases[] = {
    {"NewKnownAndMoved",
     TSaveFault::None,
     0,
     true,
     4,
     2,
     1,
     0,
     {{1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}}},
    {"ARefusedRowIsSkipped",
     TSaveFault::RowRefused,
     4,
     true,
     3,
     2,
     1,
     1,
     {{1, 1}, {2, 1}, {3, 0}, {4, -1}, {5, 1}}},
    {"ALostTransactionKeepsNothing", TSaveFault::TransactionLost, 4, false, 0, 0, 0, 0, kBefore},
    {"ARefusedCommitKeepsNothing", TSaveFault::CommitRefused, 5, false, 0, 0, 0, 0, kBefore},
};

class PeerStoreTally : public ::testing::TestWithParam<TPeerSaveCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Db.Open());
        TClassStore classes(&Db.db, TClassStore::TKind::Shops);
        // The new database numbers these 1 and 2, the class ids that kBefore uses, so the order
        // matters.
        TClassRec a{0, QStringLiteral("女装"), 1}, b{0, QStringLiteral("Bags"), 2};
        ASSERT_TRUE(classes.AddClass(a) && classes.AddClass(b));
        TPeerStore store(&Db.db);
        for (const auto& [user, classId] : kBefore) {
            if (classId >= 0) {
                ASSERT_TRUE(store.SaveOne(MakeShop(user, 1, {}, classId)));
            }
        }
    }

    TClasses Classes() {
        TClasses now;
        // Goes by the ids in kBefore, so shop 3, which is not in the batch, is checked for changes
        // too. A shop without a row must come back from Scalar as -1 to equal the expected map.
        for (const auto& [user, ignored] : kBefore) {
            const int64_t n = Db.Scalar(
                QStringLiteral("select classId as v from shop_base where userId=%1").arg(user));
            now[user] = static_cast<int>(n);
        }
        return now;
    }

    int64_t ClassCount() {
        return Db.Scalar(QStringLiteral("select count(*) as v from shop_class"));
    }

    TShopTestDb Db;
};

TEST_P(PeerStoreTally, CountsAndKeepsAsTheFaultAllows) {
    const TPeerSaveCase& c = GetParam();
    ASSERT_TRUE(InstallSaveFault(Db.db, c.fault, QStringLiteral("shop_base"), c.faultUser));
    const TSaveTally tally =
        TPeerStore(&Db.db).Save({MakeShop(1), MakeShop(2), MakeShop(4), MakeShop(5)}, 1);
    EXPECT_EQ(tally.committed, c.committed);
    EXPECT_EQ(tally.classId, 1);
    EXPECT_EQ(tally.saved, c.saved);
    EXPECT_EQ(tally.known, c.known);
    EXPECT_EQ(tally.moved, c.moved);
    EXPECT_EQ(tally.skipped, c.skipped);
    EXPECT_EQ(tally.movedFrom, c.moved ? QVector<int32_t>{2} : QVector<int32_t>{});
    // A skipped row sets the error too, so committed and not the error text tells whether the
    // batch was kept.
    EXPECT_EQ(tally.error.isEmpty(), c.fault == TSaveFault::None) << tally.error.toStdString();
    EXPECT_EQ(Classes(), c.after);
    // Never left inside the transaction: the next save on the connection stands on its own.
    EXPECT_TRUE(OutsideTransaction(Db.db));
    // The fault is taken away so that the save below tests the connection, not the trigger; if
    // exists covers a case without one.
    ASSERT_TRUE(Db.db.ExecuteCommand(QStringLiteral("drop trigger if exists save_fault")));
    EXPECT_TRUE(TPeerStore(&Db.db).Save({MakeShop(9)}, 2).committed);
    EXPECT_EQ(Db.Scalar(QStringLiteral("select classId as v from shop_base where userId=9")), 2);
}

TEST_P(PeerStoreTally, AClassCreatedByNameGoesWithTheBatch) {
    const TPeerSaveCase& c = GetParam();
    ASSERT_TRUE(InstallSaveFault(Db.db, c.fault, QStringLiteral("shop_base"), c.faultUser));
    const int64_t classes = ClassCount();
    const TSaveTally tally = TPeerStore(&Db.db).Save(
        {MakeShop(1), MakeShop(2), MakeShop(4), MakeShop(5)}, QStringLiteral("新同行"));
    EXPECT_EQ(tally.committed, c.committed);
    EXPECT_EQ(tally.saved, c.saved);
    // The class row is part of the batch's transaction: a failed save must not leave an empty
    // class behind.
    EXPECT_EQ(ClassCount(), classes + (c.committed ? 1 : 0));
    if (c.committed) {
        EXPECT_TRUE(tally.classCreated);
        EXPECT_EQ(tally.classId, 3);
        EXPECT_EQ(tally.moved, 2); // both known shops came from other classes
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, PeerStoreTally, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PeerStore, NamedClassesAreFoundAsTheListsFindThem) {
    TShopTestDb db;
    ASSERT_TRUE(db.Open());
    TPeerStore store(&db.db);
    const TSaveTally first = store.Save({MakeShop(1)}, QStringLiteral("Bags"));
    ASSERT_TRUE(first.committed);
    EXPECT_TRUE(first.classCreated);
    // Letter case ignored; "未分类" is class 0 and never created.
    const TSaveTally again = store.Save({MakeShop(2), MakeShop(1)}, QStringLiteral("bags"));
    ASSERT_TRUE(again.committed);
    EXPECT_FALSE(again.classCreated);
    EXPECT_EQ(again.classId, first.classId);
    // Shop 1 is already in this class, so it counts as known and not as moved; shop 2 is new.
    EXPECT_EQ(again.known, 1);
    EXPECT_EQ(again.moved, 0);
    const TSaveTally unclassified = store.Save({MakeShop(2)}, UnclassifiedName);
    ASSERT_TRUE(unclassified.committed);
    EXPECT_FALSE(unclassified.classCreated);
    EXPECT_EQ(unclassified.classId, 0);
    EXPECT_EQ(unclassified.movedFrom, QVector<int32_t>{first.classId});
    EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) as v from shop_class")), 1);
}

} // namespace
