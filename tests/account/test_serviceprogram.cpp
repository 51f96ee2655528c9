/*
 * Runs the built account service program as a child process and checks its exit codes, its output
 * and what it leaves in the database. RunProgram serves the commands that end by themselves, while
 * the serving test drives its own QProcess because that program runs until it is told to stop. A
 * TAccountService inside the test process plays the other side: it reads the queue that the
 * program wrote, or holds the port that the program then asks for. SQLite files live in a
 * temporary folder per test, and the PostgreSQL case takes a new database from a shared server.
 */
#include "account/datasync.h"
#include "tests/tools/account-service/pgserver.h"
#include "tools/account-service/accountservice.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const QString kProgram =
    QStringLiteral(TROVEX_BINARY_DIR "/tools/account-service/trovex-account-service");

// An exit code of -1 means that the program did not start or did not finish in time, so it cannot
// pass for a successful run.
struct TRun {
    int exitCode = -1;
    QString out, err;
};

// Starts the program, waits up to 20 seconds and collects both streams. On a timeout the default
// result is returned, and the QProcess destructor kills the child.
TRun RunProgram(const QStringList& args) {
    QProcess p;
    p.start(kProgram, args);
    TRun r;
    if (!p.waitForFinished(20000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(ServiceProgram, HelpNamesTheOptionsAndCommands) {
    const TRun r = RunProgram({QStringLiteral("--help")});
    ASSERT_EQ(r.exitCode, 0);
    for (const char* word :
         {"--port", "--database", "--db", "--outbox", "--min-version", "post-message", "18620"})
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(word))) << word;
    // A port that is not a number is refused at start; otherwise the program would go on serving
    // and this run would only end by the timeout.
    EXPECT_NE(RunProgram({QStringLiteral("--port"), QStringLiteral("x")}).exitCode, 0);
    // The user alone is not enough: the message has neither an author nor a text.
    EXPECT_NE(
        RunProgram({QStringLiteral("post-message"), QStringLiteral("--user"), QStringLiteral("u")})
            .exitCode,
        0);
}

TEST(ServiceProgram, PostMessageQueuesForTheService) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("s.db"));
    const TRun r = RunProgram({QStringLiteral("post-message"), QStringLiteral("--db"), db,
                               QStringLiteral("--user"), QStringLiteral("ann@example.com"),
                               QStringLiteral("--author"), QStringLiteral("support"),
                               QStringLiteral("--text"), QStringLiteral("维护通知 it's")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    TAccountServiceOptions opt;
    opt.dbPath = db;
    // The program has ended by now, so the message found below comes from the file and from
    // nothing the program still holds.
    TAccountService service(opt);
    ASSERT_TRUE(service.Open());
    EXPECT_EQ(service.WaitingMessages(QStringLiteral("ann@example.com")), 1);
}

// The administration commands reach the store --database names, or the SQLite file of --db.
TEST(ServiceProgram, AdministrationTakesEitherDatabaseOption) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.db"));
    const QString postgres = TPgServer::Shared().NewDatabase();
    ASSERT_FALSE(postgres.isEmpty()) << TPgServer::Shared().Error().toStdString();
    // Each case pairs the option given to the program with the database that the service in this
    // process opens. The first two name the same SQLite file in different ways.
    const struct {
        QStringList option;
        QString database;
    } cases[] = {
        {{QStringLiteral("--db"), file}, QStringLiteral("sqlite:") + file},
        {{QStringLiteral("--database"), QStringLiteral("sqlite:") + file},
         QStringLiteral("sqlite:") + file},
        {{QStringLiteral("--database"), postgres}, postgres},
    };
    for (const auto& c : cases) {
        TAccountServiceOptions opt;
        opt.database = c.database;
        // The cheapest password hashing, which keeps the test fast; no password is checked here.
        opt.pwhash = TPwHashCost::Minimum();
        TAccountService service(opt);
        ASSERT_TRUE(service.Start()) << service.LastError().toStdString();
        // The count is relative because two cases share a file: the first goes from 0 to 1, the
        // second from 1 to 2, and the PostgreSQL case starts at 0 again.
        const int before = service.WaitingMessages(QStringLiteral("ann"));
        const TRun post = RunProgram(QStringList{QStringLiteral("post-message"),
                                                 QStringLiteral("--user"), QStringLiteral("ann"),
                                                 QStringLiteral("--author"), QStringLiteral("a"),
                                                 QStringLiteral("--text"), QStringLiteral("t")} +
                                     c.option);
        // The service is still running on the same database while the program writes to it, so
        // both have it open at once.
        EXPECT_EQ(post.exitCode, 0) << post.err.toStdString();
        EXPECT_EQ(service.WaitingMessages(QStringLiteral("ann")), before + 1)
            << c.database.toStdString();
        const TRun disable =
            RunProgram(QStringList{QStringLiteral("disable-user"), QStringLiteral("--user"),
                                   QStringLiteral("nobody")} +
                       c.option);
        // The whole error output is compared, so any further line from the program fails the test.
        EXPECT_EQ(disable.err.trimmed(),
                  QStringLiteral("trovex-account-service: no account nobody"))
            << c.database.toStdString();
    }
    // Both options together are refused, even though they name the same file here.
    EXPECT_NE(RunProgram({QStringLiteral("enable-user"), QStringLiteral("--user"),
                          QStringLiteral("ann"), QStringLiteral("--db"), file,
                          QStringLiteral("--database"), QStringLiteral("sqlite:") + file})
                  .exitCode,
              0);
}

TEST(ServiceProgram, ServesOnTheChosenPortUntilTerminated) {
    QTemporaryDir dir;
    QProcess p;
    // Port 0 lets the system pick a free port, so the test must learn the real address from the
    // program's output.
    p.start(kProgram,
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
             dir.filePath(QStringLiteral("s.db")), QStringLiteral("--pwhash"),
             QStringLiteral("min"), QStringLiteral("--min-version"), QStringLiteral("V2.02")});
    ASSERT_TRUE(p.waitForStarted(10000));
    QString out;
    const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
    QRegularExpressionMatch m;
    // Waits up to 100 times 200 ms, 20 seconds in all. The output is gathered in out because the
    // line may arrive in pieces, and m keeps the last match for use after the loop.
    for (int i = 0; i < 100 && !(m = listening.match(out)).hasMatch(); ++i) {
        p.waitForReadyRead(200);
        out += QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();

    QString key;
    {
        // The client (and its open connection) goes before the service stops.
        TDataSync sync(nullptr, m.captured(1));
        TUser u;
        EXPECT_TRUE(sync.UserRegister(QStringLiteral("ann@example.com"), QStringLiteral("secret1"),
                                      u, QStringLiteral("v2.02")))
            << sync.GetLastError().toStdString();
        key = u.sessionKey;
        // The version v2.01 is below the minimum of V2.02, so the right password does not help.
        // The registration above passed with v2.02, so the case of the letter does not matter.
        EXPECT_FALSE(sync.UserLogin(QStringLiteral("ann@example.com"), QStringLiteral("secret1"), u,
                                    QStringLiteral("v2.01")));
        EXPECT_EQ(sync.GetLastError(), QStringLiteral("当前版本不可用，请下载最新版！"));
    }

    // On Unix this sends SIGTERM. A normal exit with code 0 shows that the program handled the
    // signal and was not ended by it.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString log = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("act=register u=ann@example.com r=1")));
    // An empty key would make the next check meaningless, since every text contains the empty
    // string.
    ASSERT_FALSE(key.isEmpty());
    EXPECT_FALSE(log.contains(key));
}

// A second service on a port in use would answer half of the requests from another database.
TEST(ServiceProgram, APortInUseFailsAtStart) {
    QTemporaryDir dir;
    TAccountServiceOptions opt;
    opt.dbPath = dir.filePath(QStringLiteral("first.db"));
    // Replaces the log output with nothing, to keep the test's own output quiet.
    opt.log = [](const QString&) {};
    TAccountService first(opt);
    ASSERT_TRUE(first.Start()) << first.LastError().toStdString();
    const int port = first.Port();
    ASSERT_GT(port, 0);

    // The second program gets its own database file, so the port is the only thing the two can
    // clash over.
    const TRun r = RunProgram({QStringLiteral("--port"), QString::number(port),
                               QStringLiteral("--db"), dir.filePath(QStringLiteral("second.db"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("cannot listen on 127.0.0.1:%1: Address already in use").arg(port)))
        << r.err.toStdString();
}

// Administration commands on an account the database does not hold say which.
TEST(ServiceProgram, DisablingAnUnknownAccountNamesIt) {
    QTemporaryDir dir;
    const TRun r = RunProgram({QStringLiteral("disable-user"), QStringLiteral("--user"),
                               QStringLiteral("nobody@example.com"), QStringLiteral("--db"),
                               dir.filePath(QStringLiteral("s.db"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(),
              QStringLiteral("trovex-account-service: no account nobody@example.com"));
}

} // namespace
