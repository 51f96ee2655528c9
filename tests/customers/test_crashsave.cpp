// Crash consistency of saving: a child process saving a batch of customers is killed before,
// during and after the commit and while the log is copied back. Every time the database
// passes integrity_check, the earlier batch is whole, the killed batch is all there or not
// there at all, and the database takes the next batch.
#include "custtestdb.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

constexpr int kCustomers = 300;
constexpr int kTradesEach = 3;

struct TChild {
    bool killed = false;
    int exitCode = -1;
    QString out;
};

TChild RunChild(const QString& db, int batch, const QString& point, int k = 0) {
    QProcess p;
    p.start(QStringLiteral(TROVEX_CRASHSAVE_CHILD),
            {db, QString::number(batch), point, QString::number(k)});
    TChild c;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return c;
    }
    c.killed = p.exitStatus() == QProcess::CrashExit;
    c.exitCode = p.exitCode();
    c.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return c;
}

// Read by sqlite3 itself, as another program opening the file after the crash would.
struct TReadBack {
    QString integrity;
    int64_t customers[4] = {};
    int64_t trades[4] = {};
};

TReadBack ReadBack(const QString& path) {
    TReadBack r;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return r;
    }
    auto text = [db](const char* sql) {
        QString out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        return out;
    };
    r.integrity = text("PRAGMA integrity_check");
    for (int b = 1; b <= 3; ++b) {
        r.customers[b] = text(QStringLiteral("select count(*) from customer_base where classId=%1")
                                  .arg(b)
                                  .toUtf8()
                                  .constData())
                             .toLongLong();
        r.trades[b] = text(QStringLiteral("select count(*) from customer_trade where userId "
                                          "between %1 and %2")
                               .arg(int64_t(b) * 100000)
                               .arg(int64_t(b) * 100000 + 99999)
                               .toUtf8()
                               .constData())
                          .toLongLong();
    }
    sqlite3_close(db);
    return r;
}

} // namespace

TEST(CrashSave, AKilledSaveLeavesEachBatchWholeOrAbsent) {
    // How many writes the commit and the checkpoint take, to kill inside them.
    TAccountTestDb probe;
    ASSERT_TRUE(probe.Open());
    const QString probePath = probe.db.ConnectionString();
    probe.db.Disconnect();
    const TChild counted = RunChild(probePath, 2, QStringLiteral("count"));
    ASSERT_EQ(counted.exitCode, 0);
    const QStringList counts = counted.out.split(QLatin1Char(' '));
    ASSERT_EQ(counts.size(), 2);
    const int walWrites = counts[0].toInt();
    const int mainWrites = counts[1].toInt();
    ASSERT_GT(walWrites, 2);
    ASSERT_GT(mainWrites, 2);

    struct Case {
        QString point;
        int k;
        bool saved; // the killed batch is there afterwards
    } cases[] = {
        {QStringLiteral("before-begin"), 0, false},
        {QStringLiteral("mid-batch"), kCustomers / 2, false},
        {QStringLiteral("before-commit"), 0, false},
        {QStringLiteral("wal-write"), 1, false},
        {QStringLiteral("wal-write"), walWrites / 2, false},
        {QStringLiteral("wal-write"), walWrites, false}, // the commit frame never lands
        {QStringLiteral("after-commit"), 0, true},
        {QStringLiteral("checkpoint"), 1, true},
        {QStringLiteral("checkpoint"), mainWrites / 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.point + QLatin1Char(' ') + QString::number(c.k)).toStdString());
        TAccountTestDb fresh;
        ASSERT_TRUE(fresh.Open());
        const QString file = fresh.db.ConnectionString();
        fresh.db.Disconnect();
        ASSERT_EQ(RunChild(file, 1, QStringLiteral("none")).exitCode, 0);

        const TChild killed = RunChild(file, 2, c.point, c.k);
        EXPECT_TRUE(killed.killed);
        TReadBack r = ReadBack(file);
        EXPECT_EQ(r.integrity, QStringLiteral("ok"));
        EXPECT_EQ(r.customers[1], kCustomers);
        EXPECT_EQ(r.trades[1], kCustomers * kTradesEach);
        EXPECT_EQ(r.customers[2], c.saved ? kCustomers : 0);
        EXPECT_EQ(r.trades[2], c.saved ? kCustomers * kTradesEach : 0);

        // The program opens it again and saves the next batch.
        const TChild next = RunChild(file, 3, QStringLiteral("none"));
        EXPECT_EQ(next.exitCode, 0);
        r = ReadBack(file);
        EXPECT_EQ(r.integrity, QStringLiteral("ok"));
        EXPECT_EQ(r.customers[3], kCustomers);
        EXPECT_EQ(r.trades[3], kCustomers * kTradesEach);
    }
}
