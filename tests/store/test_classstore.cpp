// The class store on a real account database, run once over the peers' tables and once over
// the customers'.
#include "accounttestdb.h"
#include "store/classstore.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Decodes the literal as UTF-8, so Chinese names arrive whole; read as Latin-1, every byte would
// become a character of its own.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Ties a store kind to the tables that the fixture's own SQL works on. The names must be the ones
// the store uses for that kind, or the direct counts would look at other rows than the store
// changed.
struct TTables {
    TClassStore::TKind kind;
    const char* classes;
    const char* members;
};

// Runs every test on a database and store of its own, since gtest builds a new fixture object for
// each test and parameter.
class ClassStore : public ::testing::TestWithParam<TTables> {
protected:
    // The database has to be open before the store is given its address. If opening fails, the
    // fatal assertion makes gtest skip the test body, so Store is not used while null.
    void SetUp() override {
        ASSERT_TRUE(Db.Open());
        Store = std::make_unique<TClassStore>(&Db.db, GetParam().kind);
    }

    // Table names cannot be bound as SQL parameters, so they are pasted into the statements with
    // arg(); only the values go through the placeholders.
    QString Classes() const { return QString::fromLatin1(GetParam().classes); }
    QString Members() const { return QString::fromLatin1(GetParam().members); }

    // Writes the row past the store, so a test can pick ids with gaps and names that AddClass
    // would refuse.
    void InsertClass(int id, const QString& name, int showIndex) {
        ASSERT_TRUE(Db.db.ExecuteCommand(
            QStringLiteral("insert into %1(classId,className,showIndex) values(?,?,?)")
                .arg(Classes()),
            {id, name, showIndex}));
    }
    // The nickname is built from the id (user 3 becomes nick3), so members differ in both columns.
    // A failed assertion here leaves only this helper; the calling test goes on.
    void InsertMember(int64_t userId, int classId) {
        ASSERT_TRUE(Db.db.ExecuteCommand(
            QStringLiteral("insert into %1(userId,taobaoID,classId) values(?,?,?)").arg(Members()),
            {qint64(userId), QStringLiteral("nick%1").arg(userId), classId}));
    }
    // Counts by SQL rather than through MemberCounts, so the checks on DelClass do not depend on
    // another method of the store.
    int64_t MembersIn(int classId) {
        return Db.Scalar(QStringLiteral("select count(*) as v from %1 where classId=%2")
                             .arg(Members())
                             .arg(classId));
    }
    int64_t ClassRows(int classId) {
        return Db.Scalar(QStringLiteral("select count(*) as v from %1 where classId=%2")
                             .arg(Classes())
                             .arg(classId));
    }
    // Gives the names in the order GetClassList returns them, which the tests use to check the
    // sorting by showIndex.
    QStringList Names() {
        TClassList list;
        EXPECT_GE(Store->GetClassList(list), 0);
        QStringList names;
        for (const TClassRec& r : list.data)
            names << r.className;
        return names;
    }

    // Declared before Store and therefore destroyed after it, so the pointer handed to the store
    // stays valid for the store's whole life.
    TAccountTestDb Db;
    std::unique_ptr<TClassStore> Store;
};

TEST_P(ClassStore, IdsFollowTheLargestAndNewClassesGoAfterTheLast) {
    TClassList list;
    EXPECT_EQ(Store->GetClassList(list), 0);
    // The first class: id 1, and with showIndex 0 it is placed after the (no) last class.
    TClassRec first{0, U("老客户's"), 0};
    // AddClass takes the record by reference and writes the chosen id and position back into it.
    ASSERT_TRUE(Store->AddClass(first));
    EXPECT_EQ(first.classId, 1);
    EXPECT_EQ(first.showIndex, 1);

    // The largest position (7) sits on id 2 and the largest id (5) on position 4, so the two
    // maxima cannot be mixed up unnoticed. The next id is 5 + 1 = 6, not the free 3, and the next
    // open position is 7 + 1 = 8.
    InsertClass(2, U("c2"), 7);
    InsertClass(5, U("c5"), 4);
    TClassRec given{0, U("given"), 3}; // a given position is kept
    ASSERT_TRUE(Store->AddClass(given));
    EXPECT_EQ(given.classId, 6);
    EXPECT_EQ(given.showIndex, 3);
    TClassRec last{0, U("last"), 0};
    ASSERT_TRUE(Store->AddClass(last));
    EXPECT_EQ(last.classId, 7);
    EXPECT_EQ(last.showIndex, 8);

    // By position the rows are 1, 3, 4, 7, 8, so the class given position 3 comes second although
    // its id is 6.
    ASSERT_EQ(Store->GetClassList(list), 5);
    EXPECT_EQ(list.data.at(1), (TClassRec{6, U("given"), 3}));
    EXPECT_EQ(Names(), (QStringList{U("老客户's"), U("given"), U("c5"), U("c2"), U("last")}));

    // Removing the largest id frees it for the next class.
    ASSERT_TRUE(Store->DelClass(7));
    // Ids 1, 2, 5 and 6 remain, so the largest plus one is 7 again: the id comes from the rows
    // present, not from a running counter.
    TClassRec again{0, U("again"), 0};
    ASSERT_TRUE(Store->AddClass(again));
    EXPECT_EQ(again.classId, 7);
}

TEST_P(ClassStore, NamesAreComparedWithoutLetterCaseAndMayNotBeEmpty) {
    TClassRec bags{0, U("Bags"), 0}, shoes{0, U("鞋子"), 0};
    // Must come before the table below, which copies the ids that AddClass fills in here.
    ASSERT_TRUE(Store->AddClass(bags) && Store->AddClass(shoes));

    // The cases build on each other: an accepted name is written at once, so the later ones are
    // checked against a changed list.
    struct Case {
        QString name;
        int32_t renaming; // NothingChosen: a new class
        TClassStore::TNameCheck expected;
    } cases[] = {
        {U("bags"), ClassIds::NothingChosen, TClassStore::TNameCheck::Taken},
        {U("BAGS"), shoes.classId, TClassStore::TNameCheck::Taken},
        {U("BAGS"), bags.classId, TClassStore::TNameCheck::Ok}, // its own name, other case
        {UnclassifiedName, ClassIds::NothingChosen, TClassStore::TNameCheck::Taken},
        {U(""), ClassIds::NothingChosen, TClassStore::TNameCheck::Empty},
        {U("  \t"), bags.classId, TClassStore::TNameCheck::Empty},
        {U(" Bags"), ClassIds::NothingChosen, TClassStore::TNameCheck::Ok}, // kept as typed
        {U("it's--"), ClassIds::NothingChosen, TClassStore::TNameCheck::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(Store->CheckName(c.name, c.renaming), c.expected);
        // CheckName only gives a verdict; the write that follows must reach the same one by
        // itself, accepting exactly the names that were Ok.
        if (c.renaming == ClassIds::NothingChosen) {
            TClassRec rec{0, c.name, 0};
            EXPECT_EQ(Store->AddClass(rec), c.expected == TClassStore::TNameCheck::Ok);
        } else {
            EXPECT_EQ(Store->ModClassName(c.name, c.renaming),
                      c.expected == TClassStore::TNameCheck::Ok);
        }
    }
    // The third case turned Bags into BAGS in its old place. The name with a leading space counts
    // as a different one, although a name of blanks alone counts as empty.
    EXPECT_EQ(Names(), (QStringList{U("BAGS"), U("鞋子"), U(" Bags"), U("it's--")}));
    EXPECT_FALSE(Store->ModClassName(U("x"), ClassIds::Unclassified));
}

TEST_P(ClassStore, FindingPrefersTheEqualNameAndEnsuringCreatesAfterTheLast) {
    // Names that differ in case only, as an older database may hold.
    InsertClass(1, U("Bags"), 1);
    // AddClass would refuse this name as taken, hence the direct insert. BAGS equals neither row
    // exactly, so the lookup falls back to the first match without case, id 1.
    InsertClass(2, U("bags"), 2);
    EXPECT_EQ(Store->FindClass(U("bags")), 2);
    EXPECT_EQ(Store->FindClass(U("BAGS")), 1);
    EXPECT_EQ(Store->FindClass(UnclassifiedName), ClassIds::Unclassified);
    EXPECT_FALSE(Store->FindClass(U("new")));

    EXPECT_EQ(Store->EnsureClass(U("Bags")), 1);
    EXPECT_EQ(Store->EnsureClass(UnclassifiedName), ClassIds::Unclassified);
    // The first call creates id 3 at position 3, the second finds it. The blank name after them
    // adds nothing, so the list stays at three.
    EXPECT_EQ(Store->EnsureClass(U("新分类")), 3);
    EXPECT_EQ(Store->EnsureClass(U("新分类")), 3);
    EXPECT_FALSE(Store->EnsureClass(U(" ")));
    TClassList list;
    ASSERT_EQ(Store->GetClassList(list), 3);
    EXPECT_EQ(list.data.constLast(), (TClassRec{3, U("新分类"), 3}));
}

TEST_P(ClassStore, DeletingMovesTheMembersToUnclassifiedInOneStep) {
    TClassRec gone{0, U("gone"), 0}, kept{0, U("kept"), 0};
    ASSERT_TRUE(Store->AddClass(gone) && Store->AddClass(kept));
    for (int64_t uid : {1, 2, 3})
        InsertMember(uid, gone.classId);
    InsertMember(4, kept.classId);
    InsertMember(5, ClassIds::Unclassified);

    // When the move fails, the class and its members stay as they were.
    ASSERT_TRUE(
        Db.db.ExecuteCommand(QStringLiteral("create trigger refuse before update of classId on %1 "
                                            "begin select raise(abort, 'refused'); end")
                                 .arg(Members())));
    // Deleting the class row and moving its members must succeed or fail together; a class removed
    // alone would leave three members pointing at a missing id.
    EXPECT_FALSE(Store->DelClass(gone.classId));
    EXPECT_TRUE(Store->GetLastError().contains(QStringLiteral("refused")));
    EXPECT_EQ(ClassRows(gone.classId), 1);
    EXPECT_EQ(MembersIn(gone.classId), 3);
    // Its id stays taken: a new class does not adopt its members.
    TClassRec next{0, U("next"), 0};
    ASSERT_TRUE(Store->AddClass(next));
    EXPECT_EQ(next.classId, kept.classId + 1);
    ASSERT_TRUE(Db.db.ExecuteCommand(QStringLiteral("drop trigger refuse")));

    // Inside a transaction the caller holds, the delete joins it.
    ASSERT_TRUE(Db.db.StartTransaction());
    // DelClass may neither commit nor roll back a transaction it did not start; the rollback below
    // could not bring the class back otherwise.
    EXPECT_TRUE(Store->DelClass(gone.classId));
    ASSERT_TRUE(Db.db.RollbackTransaction());
    EXPECT_EQ(ClassRows(gone.classId), 1);

    EXPECT_TRUE(Store->DelClass(gone.classId));
    EXPECT_EQ(ClassRows(gone.classId), 0);
    EXPECT_EQ(MembersIn(gone.classId), 0);
    // Users 1, 2 and 3 join user 5, who was there from the start, while user 4 stays in the kept
    // class.
    EXPECT_EQ(MembersIn(ClassIds::Unclassified), 4);
    EXPECT_EQ(MembersIn(kept.classId), 1);
    // The pseudo classes are no rows to delete.
    for (int32_t id : {ClassIds::Unclassified, ClassIds::All, ClassIds::NothingChosen})
        EXPECT_FALSE(Store->DelClass(id));
    EXPECT_EQ(MembersIn(ClassIds::Unclassified), 4);
}

// The captions' counts: by class, every member under All, none for an empty class; empty
// when the table cannot be read.
TEST_P(ClassStore, MemberCountsByClassAndInAll) {
    TClassRec full{0, U("full"), 0}, empty{0, U("empty"), 0};
    ASSERT_TRUE(Store->AddClass(full) && Store->AddClass(empty));
    for (int64_t uid : {1, 2, 3})
        InsertMember(uid, full.classId);
    InsertMember(4, ClassIds::Unclassified);
    const std::optional<QHash<int32_t, int>> counts = Store->MemberCounts();
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(counts->value(full.classId), 3);
    EXPECT_EQ(counts->value(ClassIds::Unclassified), 1);
    EXPECT_EQ(counts->value(ClassIds::All), 4);
    // Asked through contains() because QHash::value() would give 0 for a missing key as well.
    EXPECT_FALSE(counts->contains(empty.classId));
    // Comes last because the table is gone afterwards. An unreadable table gives no value at all,
    // unlike a readable one without members.
    ASSERT_TRUE(Db.db.ExecuteCommand(QStringLiteral("drop table %1").arg(Members())));
    EXPECT_FALSE(Store->MemberCounts().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    BothTables, ClassStore,
    ::testing::Values(TTables{TClassStore::TKind::Shops, "shop_class", "shop_base"},
                      TTables{TClassStore::TKind::Customers, "customer_class", "customer_base"}),
    [](const auto& info) {
        // The returned text becomes part of the test's name, so it has to differ between the
        // parameters and use only characters gtest allows there.
        return info.param.kind == TClassStore::TKind::Shops ? std::string("Peers")
                                                            : std::string("Customers");
    });

} // namespace
