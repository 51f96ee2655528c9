// Copies of the account database: made through the backup API while another connection
// writes, checked whole (a damaged copy is removed), rotated, and restored with the current
// database kept aside.
#include "qtapptest.h"
#include "store/accountbackup.h"
#include "store/accountdb.h"
#include "store/swunidriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace TAccountBackup;

namespace {

::testing::Environment* const gApp = ::testing::AddGlobalTestEnvironment(new TQtAppEnvironment);

// Reads a stamp in local time with the seconds at zero. A malformed stamp gives an invalid
// QDateTime instead of a failure, so the literals have to match the format.
QDateTime At(const char* stamp) {
    return QDateTime::fromString(QString::fromLatin1(stamp), QStringLiteral("yyyy-MM-dd hh:mm"));
}

// Fixture with a live account database of 500 customers and 2 shops, held open by a plain SQLite
// connection that plays the other user of the file. Tests that touch the file itself close Db
// first and set it to null, so that TearDown does not close it twice.
class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FTmp.isValid());
        Path = FTmp.path() + QStringLiteral("/account/u/data.db");
        // SQLite creates the database file but not the folders above it.
        QDir().mkpath(QFileInfo(Path).absolutePath());
        Db = Open(Path);
        // In WAL mode a reader sees the last committed state while a writer is active. The copy
        // made during an open write transaction depends on this.
        Exec(Db, "PRAGMA journal_mode=WAL");
        Exec(Db, "create table shop_base (userId integer primary key, shopName text)");
        Exec(Db, "create table customer_base (userId integer primary key, nick text)");
        // This index is what the damage test overwrites.
        Exec(Db, "create index customer_nick on customer_base(nick)");
        AddCustomers(Db, 0, 500);
        Exec(Db, "insert into shop_base values (1, 'a'), (2, 'b')");
    }
    // Closing a null handle does nothing, so tests may leave Db null. The temporary folder is
    // removed later, when the fixture is destroyed.
    void TearDown() override { sqlite3_close(Db); }

    // The timeout makes a connection wait up to five seconds for a lock instead of failing at once
    // with SQLITE_BUSY. The caller owns the handle and must close it.
    static sqlite3* Open(const QString& path) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        return db;
    }
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but carries
    // on.
    static void Exec(sqlite3* db, const char* sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
    }
    // Inserts the ids from up to from + count - 1 in one transaction. Ranges must not overlap,
    // since userId is the primary key: SetUp uses 0 to 499.
    static void AddCustomers(sqlite3* db, int from, int count) {
        Exec(db, "begin");
        for (int i = from; i < from + count; ++i) {
            const QByteArray sql = QStringLiteral("insert into customer_base values (%1, 'nick "
                                                  "%1 with some text to fill the pages')")
                                       .arg(i)
                                       .toUtf8();
            Exec(db, sql.constData());
        }
        Exec(db, "commit");
    }
    // Counts through a connection of its own, so it sees committed rows only. It returns -1 when
    // the table cannot be read, which keeps a broken file apart from an empty table.
    static qint64 Customers(const QString& path) {
        sqlite3* db = Open(path);
        sqlite3_stmt* stmt = nullptr;
        qint64 n = -1;
        if (sqlite3_prepare_v2(db, "select count(*) from customer_base", -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        // The statement must be finalized first, because sqlite3_close refuses to close a
        // connection that still has one.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return n;
    }
    // Lists every file in the copy folder, not just valid copies, so leftovers show up too.
    // Sorting by name is sorting by time, as the stamp runs from year to second.
    QStringList Copies() const { return QDir(Folder(Path)).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir FTmp;
    QString Path;
    sqlite3* Db = nullptr;
};

} // namespace

TEST(BackupNames, StampRoundTripsAndOtherNamesAreNotCopies) {
    // At has no seconds, so seven are added to show that the name keeps them.
    const QDateTime when = At("2026-03-04 05:06").addSecs(7);
    EXPECT_EQ(FileName(when), QStringLiteral("data-20260304-050607.db"));
    EXPECT_EQ(TimeOf(FileName(when)), when);
    // A name counts only if it matches in full and holds a real date: a suffix after .db, another
    // prefix, a dashed date or month 13 gives no time.
    for (const char* other : {"data-20260304-050607.db.part", "data.db", "data-2026-03-04.db",
                              "data-20261304-050607.db", "x-20260304-050607.db"})
        EXPECT_FALSE(TimeOf(QString::fromLatin1(other)).has_value()) << other;
}

// Keep takes the newest copy of each of the seven newest days that have one, and the newest of
// each of the four newest weeks, Monday to Sunday. The newest week is one of the four. In the
// five-week case 03-02 to 03-08 fill the days, 03-01, 02-22 and 02-15 stand for the older weeks,
// and 02-08 drops out as a fifth week.
TEST(BackupRotation, KeepsSevenDailyAndFourWeekly) {
    struct Case {
        const char* what;
        QVector<const char*> copies; // any order
        QVector<const char*> kept;
    };
    // 2026-03-02 is a Monday.
    const QVector<Case> cases = {
        {"nothing", {}, {}},
        {"one", {"2026-03-02 10:00"}, {"2026-03-02 10:00"}},
        {"several on a day: the newest stays",
         {"2026-03-02 09:00", "2026-03-02 18:00", "2026-03-02 12:00"},
         {"2026-03-02 18:00"}},
        {"ten days in a row: seven days, the older ones by week",
         {"2026-03-01 08:00", "2026-02-28 08:00", "2026-02-27 08:00", "2026-02-26 08:00",
          "2026-02-25 08:00", "2026-02-24 08:00", "2026-02-23 08:00", "2026-02-22 08:00",
          "2026-02-21 08:00", "2026-02-20 08:00"},
         {"2026-03-01 08:00", "2026-02-28 08:00", "2026-02-27 08:00", "2026-02-26 08:00",
          "2026-02-25 08:00", "2026-02-24 08:00", "2026-02-23 08:00", "2026-02-22 08:00"}},
        {"a copy a week: the seven newest days that have one",
         {"2026-03-02 08:00", "2026-02-23 08:00", "2026-02-16 08:00", "2026-02-09 08:00",
          "2026-02-02 08:00", "2026-01-26 08:00"},
         {"2026-03-02 08:00", "2026-02-23 08:00", "2026-02-16 08:00", "2026-02-09 08:00",
          "2026-02-02 08:00", "2026-01-26 08:00"}},
        {"daily for five weeks",
         {"2026-03-08 08:00", "2026-03-07 08:00", "2026-03-06 08:00", "2026-03-05 08:00",
          "2026-03-04 08:00", "2026-03-03 08:00", "2026-03-02 08:00", "2026-03-01 08:00",
          "2026-02-28 08:00", "2026-02-22 08:00", "2026-02-21 08:00", "2026-02-15 08:00",
          "2026-02-08 08:00"},
         {"2026-03-08 08:00", "2026-03-07 08:00", "2026-03-06 08:00", "2026-03-05 08:00",
          "2026-03-04 08:00", "2026-03-03 08:00", "2026-03-02 08:00", "2026-03-01 08:00",
          "2026-02-22 08:00", "2026-02-15 08:00"}},
        {"a week across the new year",
         {"2026-01-01 08:00", "2025-12-29 08:00", "2025-12-20 08:00", "2025-12-10 08:00",
          "2025-12-01 08:00", "2025-11-20 08:00", "2025-11-10 08:00", "2025-11-01 08:00",
          "2025-10-20 08:00"},
         {"2026-01-01 08:00", "2025-12-29 08:00", "2025-12-20 08:00", "2025-12-10 08:00",
          "2025-12-01 08:00", "2025-11-20 08:00", "2025-11-10 08:00"}},
    };
    for (const Case& c : cases) {
        QVector<QDateTime> copies, expected;
        for (const char* s : c.copies)
            copies.append(At(s));
        for (const char* s : c.kept)
            expected.append(At(s));
        QVector<QDateTime> kept = Keep(copies);
        // Both lists are sorted newest first, so the comparison does not depend on the order in
        // which Keep returns its result.
        std::sort(kept.begin(), kept.end(), std::greater<>());
        std::sort(expected.begin(), expected.end(), std::greater<>());
        EXPECT_EQ(kept, expected) << c.what;
    }
}

TEST_F(Backup, CopyIsWholeAndCheckedWhileAnotherConnectionWrites) {
    // A write transaction under way on the live database: the copy has what was committed.
    Exec(Db, "begin immediate");
    // This row stays uncommitted while Make runs, so it must be absent from the copy.
    Exec(Db, "insert into customer_base values (100000, 'not yet')");
    QString error;
    const auto copy = Make(Path, At("2026-03-02 10:00"), &error);
    // Commit before the assertion, so that a failed copy does not leave the test with the
    // transaction still open.
    Exec(Db, "commit");
    ASSERT_TRUE(copy.has_value()) << error.toStdString();
    EXPECT_EQ(QFileInfo(*copy).fileName(), QStringLiteral("data-20260302-100000.db"));
    // Exactly one file: no partly written copy may remain next to the finished one.
    EXPECT_EQ(Copies(), QStringList{QStringLiteral("data-20260302-100000.db")});
    // An empty string from Check means the file is sound; otherwise it holds the problem found.
    EXPECT_EQ(Check(*copy), QString());
    // 500 and not 501, since the pending row was committed only after the copy.
    EXPECT_EQ(Customers(*copy), 500);

    const auto list = List(Path);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].when, At("2026-03-02 10:00"));
    // The list reports the contents as well: peers matches the two shop_base rows and customers
    // the 500 customer_base rows.
    EXPECT_EQ(list[0].peers, 2);
    EXPECT_EQ(list[0].customers, 500);
}

TEST_F(Backup, DamagedCopyIsRemovedAndReported) {
    // Garbage over the index's root page: the pages copy, the whole-file check fails.
    Exec(Db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(Db,
                                 "select rootpage from sqlite_master where name='customer_nick'",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The root page is looked up because its number depends on the order in which SQLite allocated
    // pages.
    const int root = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    // The connection must be gone before the file is changed underneath it. The checkpoint above
    // has already moved every page into data.db, so no intact version of the page in the WAL can
    // hide the damage.
    sqlite3_close(Db);
    Db = nullptr;
    {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Pages count from 1 and are taken to be 4096 bytes, so page 4 would start at 3 * 4096 =
        // 12288 and writing would begin at 12296. With 3000 bytes written, the damage stays inside
        // that one page.
        ASSERT_TRUE(f.seek(qint64(root - 1) * 4096 + 8));
        f.write(QByteArray(3000, '\x5a'));
    }
    // Opening succeeds in spite of the damage, because SQLite reads no page until the first
    // statement.
    Db = Open(Path);

    QString error;
    EXPECT_FALSE(Make(Path, At("2026-03-02 10:00"), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    // The failed copy must be gone under any name, so that a later restore cannot pick it.
    EXPECT_TRUE(Copies().isEmpty()) << Copies().join(QLatin1Char(' ')).toStdString();
}

TEST_F(Backup, DailyCopyOncePerDayAndRotated) {
    // Make has not run yet, and QFile does not create folders.
    QDir().mkpath(Folder(Path));
    // Old copies: only their names matter to the rotation.
    for (int day = 1; day <= 44; ++day) {
        // Empty files dated 2026-01-02 to 2026-02-14, one a day. Folder and FileName are joined
        // directly, so Folder has to end with a separator.
        QFile f(Folder(Path) + FileName(At("2026-01-01 08:00").addDays(day)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    bool due = false;
    QString error;
    const QDateTime now = At("2026-02-15 09:30");
    // The newest old copy is from the day before, so one is due on 02-15. Making it also triggers
    // the rotation, which takes the 45 files down to ten.
    EXPECT_TRUE(DailyIfDue(Path, now, &error, &due).has_value()) << error.toStdString();
    EXPECT_TRUE(due);
    // An hour later the day already has its copy. The result is empty as it is after a failure,
    // and due being false is what tells the two apart.
    EXPECT_FALSE(DailyIfDue(Path, now.addSecs(3600), &error, &due).has_value());
    EXPECT_FALSE(due);
    // Today's, six days before it, and the newest of three older weeks (2026-02-08 Sunday,
    // 02-01, 01-25).
    EXPECT_EQ(Copies(), (QStringList{
                            QStringLiteral("data-20260125-080000.db"),
                            QStringLiteral("data-20260201-080000.db"),
                            QStringLiteral("data-20260208-080000.db"),
                            QStringLiteral("data-20260209-080000.db"),
                            QStringLiteral("data-20260210-080000.db"),
                            QStringLiteral("data-20260211-080000.db"),
                            QStringLiteral("data-20260212-080000.db"),
                            QStringLiteral("data-20260213-080000.db"),
                            QStringLiteral("data-20260214-080000.db"),
                            QStringLiteral("data-20260215-093000.db"),
                        }));
}

TEST_F(Backup, RestoreKeepsTheCurrentDatabaseAside) {
    QString error;
    const auto copy = Make(Path, At("2026-03-02 10:00"), &error);
    ASSERT_TRUE(copy.has_value());
    AddCustomers(Db, 1000, 20); // after the copy; lives in data.db-wal until a checkpoint
    // The test's own connection is closed first, so that nothing holds the database open while
    // Restore replaces it.
    sqlite3_close(Db);
    Db = nullptr;
    // The live database must differ from the copy, 520 against 500, or the counts after the
    // restore would show nothing.
    ASSERT_EQ(Customers(Path), 520);

    QString aside;
    const QDateTime when = At("2026-03-03 11:00");
    ASSERT_TRUE(Restore(Path, *copy, when, &aside, &error)) << error.toStdString();
    // The replaced database goes to the name that AsideName derives from the path and the time, so
    // a caller can find it again.
    EXPECT_EQ(aside, AsideName(Path, when));
    EXPECT_EQ(Customers(Path), 500);
    EXPECT_EQ(Customers(aside), 520);
    // Restoring copies the backup rather than moving it, so it can be used again.
    EXPECT_TRUE(QFileInfo::exists(*copy));

    // A damaged file is refused and the database stays.
    const QString junk = FTmp.path() + QStringLiteral("/junk.db");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Two pages' worth of plain letters, without the header that a SQLite file begins with.
        f.write(QByteArray(8192, 'x'));
    }
    // The time is a minute later so that this attempt has an aside name of its own. With the first
    // one, the last check would find the file left by the successful restore.
    EXPECT_FALSE(Restore(Path, junk, when.addSecs(60), &aside, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Customers(Path), 500);
    EXPECT_FALSE(QFileInfo::exists(AsideName(Path, when.addSecs(60))));
}

TEST_F(Backup, JobRunsOnAWorkerAndReports) {
    TBackupJob job;
    int calls = 0;
    bool made = false;
    QString path, error;
    // The handler writes into locals of the test, and calls shows how many runs have reported. The
    // waits below watch it instead of sleeping.
    QObject::connect(&job, &TBackupJob::Finished, [&](bool m, const QString& p, const QString& e) {
        ++calls;
        made = m;
        path = p;
        error = e;
    });
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_TRUE(job.Start(Path, now, true));
    // A refused start must not report either: the wait below expects calls to be exactly 1.
    EXPECT_FALSE(job.Start(Path, now, true)); // one at a time
    ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
    EXPECT_TRUE(made) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(job.Running());

    // The day's copy exists: nothing made, nothing wrong.
    ASSERT_TRUE(job.Start(Path, now.addSecs(1), true));
    ASSERT_TRUE(RunUntil([&] { return calls == 2; }));
    // Nothing made together with an empty error is how the job says that no copy was due; a
    // failure would carry a text.
    EXPECT_FALSE(made);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(Copies().size(), 1);
}

// Adding tables changes the account database, so EnsureHarvestTables makes a copy first. The copy
// is examined to prove the order: it has the customers but none of the new tables.
TEST_F(Backup, TablesAreAddedOnlyAfterACopy) {
    TSWUniDriver db;
    db.SetConnectionString(Path);
    ASSERT_TRUE(db.Conntect());
    ASSERT_TRUE(TSWAccountDB::EnsureHarvestTables(db));
    // ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(Copies().size(), 1);
    const QString copy = Folder(Path) + Copies().first();
    EXPECT_EQ(Customers(copy), 500);
    sqlite3* c = Open(copy);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c, "select count(*) from sqlite_master where name like 'harvest%'",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 0); // as it was before the change
    sqlite3_finalize(stmt);
    sqlite3_close(c);
    // Nothing changes the second time: no copy.
    QFile::remove(copy);
    // The tables exist now, so there is nothing to add. The first copy was deleted just before, so
    // a needless second one could not go unnoticed.
    ASSERT_TRUE(TSWAccountDB::EnsureHarvestTables(db));
    EXPECT_TRUE(Copies().isEmpty());
}

// The tables exist but hold no rows, so there is nothing worth keeping. The harvest tables are
// added without a copy, and not even the copy folder is created.
TEST(BackupBeforeTables, AnEmptyDatabaseIsNotCopied) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("data.db"));
    TSWUniDriver db;
    db.SetConnectionString(path);
    ASSERT_TRUE(db.Conntect());
    ASSERT_TRUE(db.ExecuteCommand(QStringLiteral("create table shop_base (userId integer)")));
    ASSERT_TRUE(db.ExecuteCommand(QStringLiteral("create table customer_base (userId integer)")));
    ASSERT_TRUE(TSWAccountDB::EnsureHarvestTables(db));
    EXPECT_FALSE(QDir(Folder(path)).exists());
}
