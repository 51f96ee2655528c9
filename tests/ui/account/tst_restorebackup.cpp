// "恢复备份": the copies listed with their counts; restoring one moves the current database
// aside and reconnects the session to the copy.
#include "store/accountbackup.h"
#include "store/accountdb.h"
#include "store/swunidriver.h"
#include "tests/support/uitestseams.h"
#include "tests/ui/account/accountuitest.h"
#include "ui/account/restorebackup.h"

#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace {

const QString kAccount = QStringLiteral("seller@example.com");

int Count(TSWUniDriver& db, const char* table) {
    // Anything but exactly one result row gives -1, which no expected count equals, so a failed
    // query can't pass for an empty table. The value is read before CloseDS.
    const int n =
        db.BuildDS(QStringLiteral("select count(*) as n from %1").arg(QLatin1String(table)));
    const int value = n == 1 ? db.GetFieldValue(QStringLiteral("n")).toInt() : -1;
    db.CloseDS();
    return value;
}

// A failed QVERIFY here marks the test as failed but returns only from this helper, so the calling
// test still runs on.
void AddPeer(TSWUniDriver& db, int id) {
    QVERIFY(db.ExecuteCommand(
        QStringLiteral("insert into shop_base(userId,taobaoID,shopName,classId) values(?,?,?,0)"),
        {id, QStringLiteral("p%1").arg(id), QStringLiteral("s")}));
}

} // namespace

// Both tests open the account database through the session, make copies and add peers in between.
// Each database state thus has its own number of peers, and counting shop_base tells which one is
// connected.
class TestRestoreBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ListsTheCopiesAndRestoresOneKeepingTheCurrentAside();
    void NothingHappensWhenTheQuestionIsDeclined();
};

void TestRestoreBackup::ListsTheCopiesAndRestoresOneKeepingTheCurrentAside() {
    TProgramFolder folder(QStringLiteral("http://127.0.0.1:9"));
    TSWGlobal& session = *folder.session;
    session.LoginUser().id = kAccount;
    QString message;
    QVERIFY2(TSWAccountDB::OpenAccountData(session, kAccount, &message), qPrintable(message));
    // The reference is used again after the restore, so the session has to reconnect this same
    // driver, not put another in its place.
    auto& db = *session.Get<TSWUniDriver>(TSWGlobal::DB);
    const QString dbPath = folder.DbPath(kAccount);
    AddPeer(db, 1);
    AddPeer(db, 2);
    QString error;
    // Dated a day back so that the two copies differ in time and their order in the list is
    // certain. This one holds peers 1 and 2, the next one 1 to 3.
    QVERIFY(TAccountBackup::Make(dbPath, QDateTime::currentDateTime().addDays(-1), &error));
    AddPeer(db, 3);
    QVERIFY(TAccountBackup::Make(dbPath, QDateTime::currentDateTime(), &error));
    AddPeer(db, 4); // after every copy

    TFmRestoreBackup dialog(session);
    QCOMPARE(dialog.grdCopies->rowCount(), 2);
    QCOMPARE(dialog.grdCopies->item(0, 1)->text(), QStringLiteral("3")); // newest first
    QCOMPARE(dialog.grdCopies->item(1, 1)->text(), QStringLiteral("2"));
    QCOMPARE(dialog.grdCopies->item(1, 2)->text(), QStringLiteral("0"));

    // Set up after the account was opened, so the single signal expected below can come only from
    // the restore.
    QSignalSpy connected(&session, &TSWGlobal::DatabaseConnected);
    TMessageBoxRecorder boxes;
    boxes.answer = TSWSystem::IDYES;
    // Row 1 is the older copy. Its 2 peers differ from the 3 in the newer copy and the 4 in the
    // current database, so the count below proves which one was taken.
    QVERIFY(dialog.RestoreRow(1));
    QCOMPARE(connected.count(), 1);
    QVERIFY(db.IsConnected());
    QCOMPARE(Count(db, "shop_base"), 2);
    QCOMPARE(boxes.calls.size(), 2); // the question, then the result
    QVERIFY(boxes.calls.at(0).text.contains(QStringLiteral("不会被删除")));
    const QStringList aside =
        QDir(QFileInfo(dbPath).absolutePath())
            .entryList({QStringLiteral("data.db.before-restore-*")}, QDir::Files);
    // Exactly one file is set aside for one restore, and the result message has to name it so that
    // the user can find it.
    QCOMPARE(aside.size(), 1);
    QVERIFY(boxes.calls.at(1).text.contains(aside.first()));
    // The database as it was before the restore, with every peer.
    TSWUniDriver before;
    // A second driver opens the file set aside while the session stays on the restored copy. Peer
    // 4, added after both copies, exists only here.
    before.SetConnectionString(QFileInfo(dbPath).absolutePath() + QLatin1Char('/') + aside.first());
    QVERIFY(before.Conntect());
    QCOMPARE(Count(before, "shop_base"), 4);
}

void TestRestoreBackup::NothingHappensWhenTheQuestionIsDeclined() {
    TProgramFolder folder(QStringLiteral("http://127.0.0.1:9"));
    TSWGlobal& session = *folder.session;
    session.LoginUser().id = kAccount;
    QString message;
    QVERIFY(TSWAccountDB::OpenAccountData(session, kAccount, &message));
    auto& db = *session.Get<TSWUniDriver>(TSWGlobal::DB);
    QString error;
    QVERIFY(TAccountBackup::Make(folder.DbPath(kAccount), QDateTime::currentDateTime(), &error));
    // Added after the copy, which therefore holds no peers: a count of 1 at the end means that the
    // current database stayed in place, while a restore would give 0.
    AddPeer(db, 1);

    TFmRestoreBackup dialog(session);
    QCOMPARE(dialog.grdCopies->rowCount(), 1);
    TMessageBoxRecorder boxes;
    boxes.answer = TSWSystem::IDNO;
    // A declined question makes RestoreRow return false, with the connection kept and no file
    // moved aside.
    QVERIFY(!dialog.RestoreRow(0));
    QVERIFY(db.IsConnected());
    QCOMPARE(Count(db, "shop_base"), 1);
    QCOMPARE(QDir(QFileInfo(folder.DbPath(kAccount)).absolutePath())
                 .entryList({QStringLiteral("data.db.before-restore-*")}, QDir::Files)
                 .size(),
             0);
}

QTEST_MAIN(TestRestoreBackup)
#include "tst_restorebackup.moc"
