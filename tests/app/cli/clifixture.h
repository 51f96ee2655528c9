// The command-line tests' fixture: a real program folder, the reference account service and
// the marketplace simulator over loopback, and the account database read back with sqlite3.
#pragma once

#include "account/datasync.h"
#include "core/lenientjson.h"
#include "store/swunidriver.h"
#include "tinyfs.h"
#include "tools/account-service/accountservice.h"
#include "tools/sim/simserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>

inline const QString kUser = QStringLiteral("cli.user@example.com");
inline const QString kPassword = QStringLiteral("s3cret-pass");

// What one finished command left behind. The exit code stays -1 when the process did not end
// normally.
struct TRun {
    int exitCode = -1;
    QList<TJsonValue> lines; // stdout as JSON Lines
    QString err;
};

// The simulator, the account service and its one registered user are shared by the whole suite,
// while each test gets its own program folder. State a test leaves in the service or the simulator
// is therefore seen by the tests after it.
class CliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Sim::TServerOptions sim;
        sim.data.seed = 7;
        sim.data.shops = 30;
        sim.data.buyers = 120;
        sSim = new Sim::TSimServer(sim);
        ASSERT_TRUE(sSim->start(0));

        sAccountDir = new QTemporaryDir;
        TAccountServiceOptions opts;
        opts.dbPath = sAccountDir->filePath(QStringLiteral("accounts.db"));
        opts.pwhash = TPwHashCost::Minimum();
        // Goes up by one for each line the service logs, and nothing here resets it between tests,
        // so compare a value taken before the command with one taken after.
        opts.log = [](const QString&) { ++sServiceRequests; };
        sAccounts = new TAccountService(opts);
        ASSERT_TRUE(sAccounts->Start()) << sAccounts->LastError().toStdString();

        // Registration goes through the running service, so it has to follow Start; the commands
        // then sign in as this user.
        TDataSync sync(nullptr, sAccounts->BaseUrl());
        TUser user;
        ASSERT_TRUE(sync.UserRegister(kUser, kPassword, user, QStringLiteral("v2.02")))
            << sync.GetLastError().toStdString();
    }

    static void TearDownTestSuite() {
        // The service goes before the folder that holds its database file.
        delete sAccounts;
        delete sAccountDir;
        delete sSim;
    }

    // Points the program folder at the two loopback servers. The file is flushed when it goes out
    // of scope here, before a test can start the command.
    void SetUp() override {
        ASSERT_TRUE(FHome.isValid());
        QFile ini(FHome.filePath(QStringLiteral("system.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[web]\nservlet=%1\nproxy=%2\n")
                      .arg(sAccounts->BaseUrl(), sSim->proxy())
                      .toUtf8());
    }

    // Starts trovex-cli on the test's program folder, as the test's account unless `global`
    // says otherwise.
    void Start(QProcess& p, const QStringList& args, const QString& password,
               const QStringList& global, const QString& newPassword = {}) {
        // The passwords travel in the environment and not among the arguments. The global options
        // come before the command's own, and the call returns without waiting for the process to
        // end.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TROVEX_PASSWORD"), password);
        if (!newPassword.isEmpty())
            env.insert(QStringLiteral("TROVEX_NEW_PASSWORD"), newPassword);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TROVEX_CLI), global + args);
    }

    QStringList AsUser() const {
        return {QStringLiteral("--home"), FHome.path(), QStringLiteral("--user"), kUser};
    }

    static TRun Finish(QProcess& p) {
        TRun run;
        // Waits up to 120000 ms, two minutes. On a timeout the process is killed and waited for
        // again, so that it is gone before its QProcess is destroyed, and the run comes back with
        // -1 and no output.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        // After a crash the exit code means nothing, so -1 stands for it.
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.err = QString::fromUtf8(p.readAllStandardError());
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            // Output ending in a newline splits into one extra empty piece: "{}\n" gives "{}" and
            // "".
            if (line.isEmpty())
                continue;
            auto v = LenientJson::ParseUtf8(line);
            // A bad line fails the test without stopping it, so the remaining lines are still
            // collected.
            EXPECT_TRUE(v && v->isObject()) << line.constData();
            if (v)
                run.lines << *v;
        }
        return run;
    }

    TRun Run(const QStringList& args, const QString& password = kPassword) {
        return RunWith(args, password, AsUser());
    }

    // The given global options replace those of AsUser altogether, so a caller that still wants
    // the test's folder must pass --home itself.
    TRun RunWith(const QStringList& args, const QString& password, const QStringList& global,
                 const QString& newPassword = {}) {
        QProcess p;
        Start(p, args, password, global, newPassword);
        return Finish(p);
    }

    QString IniPath() const { return FHome.filePath(QStringLiteral("system.ini")); }
    // Replaces the whole file, including the servlet and proxy lines from SetUp; text that leaves
    // them out no longer names the loopback servers.
    void WriteIni(const QByteArray& text) const {
        QFile ini(IniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
    }
    // A file that cannot be opened reads as empty, the same as an empty one.
    QByteArray ReadFile(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString DbPath() const {
        return FHome.filePath(QStringLiteral("account/") + kUser + QStringLiteral("/data.db"));
    }

    // One integer from a select on the account database, read by sqlite3 itself.
    int64_t SqlInt(const char* sql) const {
        sqlite3* db = nullptr;
        // Stays -1 when the database cannot be opened, the SQL does not prepare or there is no
        // row. A NULL cell reads as 0, so a max() over an empty table gives 0, not -1.
        int64_t out = -1;
        // Read-only opening does not create a missing file, so checking a database that was never
        // made leaves none behind.
        if (sqlite3_open_v2(DbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                out = sqlite3_column_int64(st, 0);
            // The statement is finalized before the close, since sqlite3_close refuses a
            // connection that still has one; a null statement is accepted.
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }

    const Sim::TShop& AShop() const { return sSim->market().Shops().at(3); }

    QVector<const Sim::TShop*> SaveWeeklyPeers();
    void SetHarvestPause(int ms);
    void StartPausedHarvest(QProcess& p, const QStringList& args);
    static int64_t UnmaskedRatings(const QVector<const Sim::TShop*>& shops);

    // The test framework builds a new fixture object for each test, so this folder starts empty
    // and is removed with it.
    QTemporaryDir FHome;
    static inline std::atomic<int> sServiceRequests{0};
    static inline Sim::TSimServer* sSim = nullptr;
    static inline QTemporaryDir* sAccountDir = nullptr;
    static inline TAccountService* sAccounts = nullptr;
};
