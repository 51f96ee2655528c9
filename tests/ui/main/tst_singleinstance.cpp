/*
 * Checks that one process at a time owns a folder through TSingleInstance, with this same
 * executable also playing the second process. main() picks the role from the arguments: a mode and
 * a folder lead to ChildMain, anything else to the tests. A test takes a folder itself, or has a
 * child take it, then starts another process and compares its exit code and the number of
 * ShowRequested signals. The codes returned by ChildMain and the numbers expected from Start()
 * must therefore change together.
 */
#include "tinyfs.h"
#include "ui/main/singleinstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Run as a child: "--start FOLDER" starts like the program and exits with 0 when it is the
// first, 3 when it raised another, 4 when the other did not answer; "--hold FOLDER" takes
// the folder, says "held" and waits to be killed.
static int ChildMain(const QString& mode, const QString& folder) {
    TSingleInstance instance(folder);
    const TSingleInstance::TResult result = instance.Acquire(2000);
    if (mode == QLatin1String("--hold")) {
        if (result != TSingleInstance::TResult::First)
            return 1;
        std::printf("held\n");
        // A piped stdout is normally block-buffered, so without the flush "held" would stay in
        // this process while exec() runs, and the parent's waitForReadyRead would time out.
        std::fflush(stdout);
        // The loop keeps the instance on this stack frame alive until the process is killed.
        return QCoreApplication::exec();
    }
    switch (result) {
    case TSingleInstance::TResult::First:
        return 0;
    case TSingleInstance::TResult::Raised:
        return 3;
    case TSingleInstance::TResult::Unreachable:
        break;
    case TSingleInstance::TResult::Unwritable:
        return 5;
    }
    return 4;
}

class TestSingleInstance : public QObject {
    Q_OBJECT

    static int Start(const QString& folder) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start"), folder});
        if (!child.waitForStarted(5000))
            return -1;
        // Our own event loop must run for the first instance to answer.
        for (int i = 0; i < 1000 && child.state() != QProcess::NotRunning; ++i)
            QTest::qWait(10);
        // The loop gives the child roughly 10 seconds (1000 waits of 10 ms). The results -1 and -2
        // lie outside ChildMain's codes, so neither can match an expected 0 or 3; a child still
        // running is killed by QProcess's destructor.
        return child.state() == QProcess::NotRunning ? child.exitCode() : -2;
    }

private Q_SLOTS:
    // A folder the lock cannot be written to is no other instance: the reason is the
    // system's (read-only, full), and nothing is asked of a first process.
    void unwritableFolderIsNamedAsSuch() {
        TTinyFs fs;
        if (!fs.Ready())
            QSKIP(fs.SkipReason().c_str());
        QVERIFY(fs.Fill());
        {
            // The inner block destroys this instance before the file system is emptied and
            // remounted.
            TSingleInstance full(fs.Path());
            QCOMPARE(full.Acquire(200), TSingleInstance::TResult::Unwritable);
            QVERIFY2(full.Problem().contains(QStringLiteral("磁盘已满")),
                     qPrintable(full.Problem()));
            QVERIFY2(full.Problem().contains(fs.Path()), qPrintable(full.Problem()));
            QVERIFY(!full.IsFirst());
        }
        fs.Empty();
        QVERIFY(fs.RemountReadOnly(true));
        {
            TSingleInstance readOnly(fs.Path());
            QCOMPARE(readOnly.Acquire(200), TSingleInstance::TResult::Unwritable);
            QCOMPARE(readOnly.Problem(), QString::fromLocal8Bit(std::strerror(EROFS)));
        }
        QVERIFY(fs.RemountReadOnly(false));
        // The same folder must be obtainable once it is writable, so the two failed attempts may
        // leave nothing behind that blocks it.
        TSingleInstance first(fs.Path());
        QCOMPARE(first.Acquire(), TSingleInstance::TResult::First);
    }

    void secondStartRaisesTheFirst() {
        QTemporaryDir dir;
        TSingleInstance first(dir.path());
        QCOMPARE(first.Acquire(), TSingleInstance::TResult::First);
        QSignalSpy shown(&first, &TSingleInstance::ShowRequested);
        QCOMPARE(Start(dir.path()), 3);
        // The child may exit before the signal is delivered here, so the count is polled while
        // events run.
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(Start(dir.path()), 3);
        QTRY_COMPARE(shown.count(), 2);
    }

    void otherFoldersAreOtherInstances() {
        QTemporaryDir a, b;
        TSingleInstance first(a.path());
        QCOMPARE(first.Acquire(), TSingleInstance::TResult::First);
        QVERIFY(TSingleInstance(a.path()).ServerName() != TSingleInstance(b.path()).ServerName());
        QCOMPARE(Start(b.path()), 0);
    }

    void lockOfACrashedRunIsTakenOver() {
        QTemporaryDir dir;
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--hold"), dir.path()});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        TSingleInstance busy(dir.path());
        // A blocking Acquire works here because the holder answers from its own process; Start()
        // must pump events since there the first instance lives in this one.
        QCOMPARE(busy.Acquire(500), TSingleInstance::TResult::Raised);
        // A crash: the lock file and the socket stay behind.
        holder.kill();
        QVERIFY(holder.waitForFinished(5000));
        // Proves that a stale lock really is present, without which the takeover below would show
        // nothing.
        QVERIFY(QFile::exists(TSingleInstance(dir.path()).LockPath()));
        TSingleInstance next(dir.path());
        QCOMPARE(next.Acquire(), TSingleInstance::TResult::First);
        QSignalSpy shown(&next, &TSingleInstance::ShowRequested);
        // Winning the lock is not enough: the new owner must also be reachable despite the
        // leftover socket.
        QCOMPARE(Start(dir.path()), 3);
        QTRY_COMPARE(shown.count(), 1);
    }

    void aStrangerIsNotACommand() {
        QTemporaryDir dir;
        TSingleInstance first(dir.path());
        QCOMPARE(first.Acquire(), TSingleInstance::TResult::First);
        QSignalSpy shown(&first, &TSingleInstance::ShowRequested);
        QLocalSocket socket;
        socket.connectToServer(first.ServerName());
        QVERIFY(socket.waitForConnected(2000));
        socket.write("open /etc/passwd\n");
        QVERIFY(socket.waitForBytesWritten(2000));
        // Both ends live in this thread, so polling lets the first instance read the line and drop
        // the connection. Only after that does a count of zero mean the text was refused.
        QTRY_VERIFY(socket.state() == QLocalSocket::UnconnectedState);
        QCOMPARE(shown.count(), 0);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 &&
        (args.at(1) == QLatin1String("--start") || args.at(1) == QLatin1String("--hold")))
        return ChildMain(args.at(1), args.at(2));
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_singleinstance.moc"
