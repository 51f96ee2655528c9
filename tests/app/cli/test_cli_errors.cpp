// trovex-cli's refusals and failures: bad usage, a wrong password, a search that keeps
// failing, and each failure named by its cause.
#include "clifixture.h"

namespace {

// With a rate of 1.0 no retry can get through, so the command has to reach the point where it
// gives up. Exit code 4 sets this apart from refused usage (1) and a failed login (3), which the
// tests below expect.
TEST_F(CliTest, ASearchThatKeepsFailingIsGivenUpWithExitFour) {
    Sim::TFaultSpec always;
    always.rate = 1.0;
    sSim->setFaultHost(QStringLiteral("shopsearch"));
    sSim->setFault(Sim::TFault::Http500, always);
    const TRun run =
        Run({QStringLiteral("find-peers"), QStringLiteral("--keyword"), QStringLiteral("手机")});
    // The simulator is shared with the other tests here, so both the fault and its host are reset
    // as soon as the run is over. Left in place, they would make later searches fail for the wrong
    // reason.
    sSim->setFault(Sim::TFault::Http500, {});
    sSim->setFaultHost({});
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("giving up")));
    // A search that is given up must not print result lines that a calling script could take for
    // an answer.
    EXPECT_TRUE(run.lines.isEmpty());
}

// The cases separate two kinds of refusal: a command line that is wrong in itself exits with 1,
// while a well-formed one naming a class that does not exist exits with 2. A wrong password is
// neither and exits with 3.
TEST_F(CliTest, RefusesBadUsageAndAWrongPassword) {
    struct Case {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{QStringLiteral("no-such-command")}, 1},
        {{QStringLiteral("lookup-shop")}, 1},
        {{QStringLiteral("find-peers"), QStringLiteral("--scope"), QStringLiteral("shelf")}, 1},
        {{QStringLiteral("export"), QStringLiteral("peers"), QStringLiteral("--format"),
          QStringLiteral("doc"), QStringLiteral("--class"), QStringLiteral("all"),
          QStringLiteral("--out"), QStringLiteral("x")},
         1},
        {{QStringLiteral("list-peers"), QStringLiteral("--class"), QStringLiteral("没有的类")}, 2},
    };
    // One expectation serves the whole table, so the joined arguments are printed to show which
    // case failed.
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.args).exitCode, c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString();

    const TRun registered = Run({QStringLiteral("register")}); // exists: logs in instead
    EXPECT_EQ(registered.exitCode, 0) << registered.err.toStdString();

    // Only the password differs from a normal run, so exit code 3 can come from nothing else.
    const TRun wrong = Run({QStringLiteral("classes"), QStringLiteral("peers")},
                           QStringLiteral("not the password"));
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("无此账号或密码错误，请检查您的输入！")));
}

// Bad usage is refused before anything is sent: no request reaches the account service
// or the marketplace, and the message says what is wrong.
TEST_F(CliTest, BadUsageIsRefusedBeforeAnyRequest) {
    // The parent folders do not exist, so opening this file fails whatever rights the test runs
    // with. The case after it passes an existing folder as --out, which fails for a different
    // reason and needs its own message.
    const QString out = FHome.filePath(QStringLiteral("no/such/folder/x.jsonl"));
    // The password is a column because the last cases are refused for it and not for their
    // arguments. Each one breaks a single rule: "12345" is one character short of six, "abc def1"
    // has eight characters and so fails only for its space, and the Korean one is long enough but
    // cannot be encoded. The other rows use kPassword, so only their arguments can be at fault.
    struct Case {
        QStringList args;
        QString password;
        QString message;
    } cases[] = {
        {{QStringLiteral("lookup-shop"), QString()}, kPassword, QStringLiteral("KEY is empty")},
        {{QStringLiteral("find-customers"), QStringLiteral("  ")},
         kPassword,
         QStringLiteral("KEY is empty")},
        {{QStringLiteral("find-peers"), QStringLiteral("--keyword"), QString()},
         kPassword,
         QStringLiteral("--keyword needs a word")},
        {{QStringLiteral("find-peers"), QStringLiteral("--scope"), QString()},
         kPassword,
         QStringLiteral("--scope needs at least one of shop, owner and ware")},
        {{QStringLiteral("find-peers"), QStringLiteral("--out"), out},
         kPassword,
         QStringLiteral("cannot write %1 (--out)").arg(out)},
        {{QStringLiteral("find-customers"), AShop().nick, QStringLiteral("--out"), FHome.path()},
         kPassword,
         QStringLiteral("it is a folder")},
        {{QStringLiteral("export"), QStringLiteral("peers"), QStringLiteral("--class"),
          QStringLiteral("all"), QStringLiteral("--format"), QStringLiteral("pdf"),
          QStringLiteral("--out"), QStringLiteral("x")},
         kPassword,
         QStringLiteral("--format pdf is not a format; use xls, xlsx, csv, txt")},
        {{QStringLiteral("classes"), QStringLiteral("peers"), QStringLiteral("--bogus")},
         kPassword,
         QStringLiteral("unknown option --bogus")},
        {{QStringLiteral("find-peers"), QStringLiteral("--bogus"), QStringLiteral("1")},
         kPassword,
         QStringLiteral("unknown option --bogus")},
        // Registration rules, as the registration dialog has them.
        {{QStringLiteral("register")},
         QStringLiteral("12345"),
         QStringLiteral("您所输入的密码过短！ (a password needs at least 6 characters)")},
        {{QStringLiteral("register")},
         QStringLiteral("abc def1"),
         QStringLiteral("a password cannot hold a space")},
        // A character without a GBK form would travel as "?": refused at every road.
        {{QStringLiteral("register")},
         QStringLiteral("비밀번호비밀번호"),
         QStringLiteral("it has no GBK form")},
        {{QStringLiteral("classes"), QStringLiteral("peers")},
         QStringLiteral("secret🙂🙂"),
         QStringLiteral("it has no GBK form")},
    };
    // The service counter keeps running across tests, so it is compared with its value at this
    // point. The simulator's log can be emptied, so it is simply expected to stay empty.
    const int before = sServiceRequests.load();
    sSim->clearRequests();
    for (const Case& c : cases) {
        const TRun run = Run(c.args, c.password);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message))
            << c.args.join(u' ').toStdString() << ": " << run.err.toStdString();
    }
    // Checked once after the loop: a single request sent by any of the cases is enough to fail
    // here.
    EXPECT_EQ(sServiceRequests.load(), before);
    EXPECT_TRUE(sSim->requests().empty());

    // A global option unknown, and a new password without a GBK form.
    EXPECT_TRUE(RunWith({QStringLiteral("classes")}, kPassword, {QStringLiteral("--bogus")})
                    .err.contains(QStringLiteral("unknown option --bogus")));
    // The current password is the right one, so the refusal can only be about the new one, given
    // as the last argument.
    const TRun change = RunWith({QStringLiteral("change-password")}, kPassword, AsUser(),
                                QStringLiteral("新密码🙂🙂🙂"));
    EXPECT_EQ(change.exitCode, 1);
    EXPECT_TRUE(change.err.contains(QStringLiteral("it has no GBK form")))
        << change.err.toStdString();
    // The count taken before the table still holds, so the two runs after the loop are covered as
    // well.
    EXPECT_EQ(sServiceRequests.load(), before);
}

// Each failure names its cause: the service's text with its English meaning, the URL of a
// service that does not answer, the proxy that cannot be reached, the folder.
TEST_F(CliTest, FailuresNameTheirCause) {
    const TRun wrong = Run({QStringLiteral("classes"), QStringLiteral("peers")},
                           QStringLiteral("not-the-password"));
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral(
        "无此账号或密码错误，请检查您的输入！ (no such account, or a wrong password)")))
        << wrong.err.toStdString();

    // Nothing listens on port 1.
    WriteIni("[web]\nservlet=http://127.0.0.1:1/svc\n");
    const TRun stopped = Run({QStringLiteral("classes"), QStringLiteral("peers")});
    // A service that does not answer shares exit code 3 with a wrong password, so only the message
    // tells the user which of the two happened.
    EXPECT_EQ(stopped.exitCode, 3);
    EXPECT_TRUE(stopped.err.contains(
        QStringLiteral("服务端无响应当前服务请求！ (the account service did not answer)")));
    // The expected text stops after "reached: " because what follows is the reason for the failed
    // connection, which is left open here.
    EXPECT_TRUE(stopped.err.contains(
        QStringLiteral("the account service at http://127.0.0.1:1/svc ([web] servlet) cannot be "
                       "reached: ")))
        << stopped.err.toStdString();

    // The ini names the working account service again and adds a dead proxy. Without the first
    // line the run could stop at the login with 3 and never get as far as the search.
    WriteIni(QStringLiteral("[web]\nservlet=%1\nproxy=127.0.0.1:1\n")
                 .arg(sAccounts->BaseUrl())
                 .toUtf8());
    const TRun proxy = Run({QStringLiteral("find-peers")});
    // Exit code 4 instead of 3 shows that the run failed at the search and not at the login.
    EXPECT_EQ(proxy.exitCode, 4);
    EXPECT_TRUE(proxy.err.contains(QStringLiteral(
        "the proxy 127.0.0.1:1 ([web] proxy) cannot be reached: Connection refused")))
        << proxy.err.toStdString();
    // The named cause has to replace the general wording, not stand beside it.
    EXPECT_FALSE(proxy.err.contains(QStringLiteral("network failure")));

    // A folder that cannot be made: a file stands in its way.
    QFile blocker(FHome.filePath(QStringLiteral("file")));
    // The file only has to exist; it stays empty. A path that leads through a regular file cannot
    // be created, even by a privileged user, which a folder without write permission would not
    // ensure.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString home = FHome.filePath(QStringLiteral("file/home"));
    const TRun noHome = RunWith({QStringLiteral("classes"), QStringLiteral("peers")}, kPassword,
                                {QStringLiteral("--home"), home, QStringLiteral("--user"), kUser});
    EXPECT_EQ(noHome.exitCode, 5);
    EXPECT_TRUE(noHome.err.contains(
        QStringLiteral("cannot create the program folder %1 (--home): Not a directory").arg(home)))
        << noHome.err.toStdString();
}

// Storage failures exit with 5 and the system's reason: a full disk under system.ini and
// under --out (the old files stay byte for byte), a read-only --home, and a data.db that is
// no account database (said before anything is sent).
TEST_F(CliTest, StorageFailuresNameTheirCause) {
    TTinyFs fs("1m"); // room for a new program folder
    // Where the small file system cannot be set up, the whole test is skipped, including the
    // data.db part at the end.
    if (!fs.Ready())
        GTEST_SKIP() << fs.SkipReason();
    const QString tiny = fs.FilePath(QStringLiteral("home"));
    const QStringList tinyHome{QStringLiteral("--home"), tiny};
    const QStringList setProxy{QStringLiteral("setting"), QStringLiteral("web"),
                               QStringLiteral("proxy"), QStringLiteral("127.0.0.1:9")};
    // This run has to come before the disk is filled: it creates the program folder and the
    // system.ini whose bytes are compared later.
    ASSERT_EQ(RunWith(setProxy, QString(), tinyHome).exitCode, 0);
    const QString ini = QDir(tiny).filePath(QStringLiteral("system.ini"));
    const QByteArray iniBefore = ReadFile(ini);
    const QString out = fs.FilePath(QStringLiteral("peers.jsonl"));
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous\n");
    }
    ASSERT_TRUE(fs.Fill());

    // Port 10 differs from the port 9 stored before, so a write that got through despite the full
    // disk would show in the comparison of the bytes.
    const TRun setting = RunWith({QStringLiteral("setting"), QStringLiteral("web"),
                                  QStringLiteral("proxy"), QStringLiteral("127.0.0.1:10")},
                                 QString(), tinyHome);
    EXPECT_EQ(setting.exitCode, 5);
    EXPECT_TRUE(setting.err.contains(QStringLiteral("磁盘已满"))) << setting.err.toStdString();
    EXPECT_EQ(ReadFile(ini), iniBefore);

    // This run is not given the small disk as its home, so only the --out file meets the full
    // disk.
    const TRun found = Run({QStringLiteral("find-peers"), QStringLiteral("--out"), out});
    EXPECT_EQ(found.exitCode, 5);
    EXPECT_TRUE(found.err.contains(QStringLiteral("cannot write %1 (--out)").arg(out)))
        << found.err.toStdString();
    EXPECT_TRUE(found.err.contains(QStringLiteral("磁盘已满"))) << found.err.toStdString();
    EXPECT_EQ(ReadFile(out), QByteArray("previous\n"));

    // The space is freed first, so that the next failure can only come from the read-only mount
    // and not from the full disk.
    fs.Empty();
    ASSERT_TRUE(fs.RemountReadOnly(true));
    // These are the same arguments that succeeded at the start; only the mount has changed.
    const TRun readOnly = RunWith(setProxy, QString(), tinyHome);
    EXPECT_EQ(readOnly.exitCode, 5);
    EXPECT_TRUE(readOnly.err.contains(
        QStringLiteral("cannot write the program folder %1 (--home): Read-only file system")
            .arg(tiny)))
        << readOnly.err.toStdString();
    ASSERT_TRUE(fs.RemountReadOnly(false));

    // A database of another program where the account's data.db belongs.
    QDir().mkpath(QFileInfo(DbPath()).path());
    // Any existing database is removed first. Otherwise the table below would be added to a real
    // account database, which might still be accepted.
    QFile::remove(DbPath());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().toUtf8().constData(), &db), SQLITE_OK);
        // Creating a table makes SQLite write a real database file; opening alone may leave it
        // empty. The command therefore meets a valid database with the wrong contents, not a
        // damaged file.
        ASSERT_EQ(sqlite3_exec(db, "create table notes(body text)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // The bytes are kept to show that the refusal leaves the other program's database untouched,
    // with no tables added to it.
    const QByteArray foreign = ReadFile(DbPath());
    const int before = sServiceRequests.load();
    const TRun listed = Run({QStringLiteral("classes"), QStringLiteral("peers")});
    EXPECT_EQ(listed.exitCode, 5);
    EXPECT_TRUE(listed.err.contains(
        QStringLiteral("the account database %1 cannot be opened: not an account database")
            .arg(DbPath())))
        << listed.err.toStdString();
    EXPECT_EQ(sServiceRequests.load(), before);
    EXPECT_EQ(ReadFile(DbPath()), foreign);
}

} // namespace
