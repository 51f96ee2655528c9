// trovex-cli end to end: a real program folder, the reference account service and the
// marketplace simulator over loopback, and the account database read back with sqlite3.
#include "account/datasync.h"
#include "core/lenientjson.h"
#include "tools/account-service/accountservice.h"
#include "tools/sim/simserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

const QString kUser = QStringLiteral("cli.user@example.com");
const QString kPassword = QStringLiteral("s3cret pass");

struct TRun {
    int exitCode = -1;
    QList<TJsonValue> lines; // stdout as JSON Lines
    QString err;
};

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
        opts.log = [](const QString&) {};
        sAccounts = new TAccountService(opts);
        ASSERT_TRUE(sAccounts->Start()) << sAccounts->LastError().toStdString();

        TDataSync sync(nullptr, sAccounts->BaseUrl());
        TUser user;
        ASSERT_TRUE(sync.UserRegister(kUser, kPassword, user, QStringLiteral("v2.02")))
            << sync.GetLastError().toStdString();
    }

    static void TearDownTestSuite() {
        delete sAccounts;
        delete sAccountDir;
        delete sSim;
    }

    void SetUp() override {
        ASSERT_TRUE(FHome.isValid());
        QFile ini(FHome.filePath(QStringLiteral("system.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[web]\nservlet=%1\nproxy=%2\n")
                      .arg(sAccounts->BaseUrl(), sSim->proxy())
                      .toUtf8());
    }

    TRun Run(const QStringList& args, const QString& password = kPassword) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TROVEX_PASSWORD"), password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TROVEX_CLI), QStringList{QStringLiteral("--home"), FHome.path(),
                                                        QStringLiteral("--user"), kUser} +
                                                args);
        TRun run;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.err = QString::fromUtf8(p.readAllStandardError());
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            auto v = LenientJson::ParseUtf8(line);
            EXPECT_TRUE(v && v->isObject()) << line.constData();
            if (v)
                run.lines << *v;
        }
        return run;
    }

    QString DbPath() const {
        return FHome.filePath(QStringLiteral("account/") + kUser + QStringLiteral("/data.db"));
    }

    // One integer from a select on the account database, read by sqlite3 itself.
    int64_t SqlInt(const char* sql) const {
        sqlite3* db = nullptr;
        int64_t out = -1;
        if (sqlite3_open_v2(DbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                out = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }

    const Sim::TShop& AShop() const { return sSim->market().Shops().at(3); }

    QTemporaryDir FHome;
    static Sim::TSimServer* sSim;
    static QTemporaryDir* sAccountDir;
    static TAccountService* sAccounts;
};

Sim::TSimServer* CliTest::sSim = nullptr;
QTemporaryDir* CliTest::sAccountDir = nullptr;
TAccountService* CliTest::sAccounts = nullptr;

TEST_F(CliTest, LooksUpAShopByNicknameAndSaysWhenThereIsNone) {
    const TRun found = Run({QStringLiteral("lookup-shop"), AShop().nick});
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    ASSERT_EQ(found.lines.size(), 1);
    EXPECT_EQ(GetJsonInt(found.lines[0], u"userId"), AShop().userId);
    EXPECT_EQ(GetJsonInt(found.lines[0], u"shopId"), AShop().shopId);
    EXPECT_EQ(GetJsonText(found.lines[0], u"taobaoID"), AShop().nick);

    const TRun missing = Run({QStringLiteral("lookup-shop"), QStringLiteral("没有这个卖家")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("请确认此同行是否存在？")));
    EXPECT_TRUE(missing.lines.isEmpty());
}

TEST_F(CliTest, FindsCustomersFromACleanFolderAndSavesThemIntoAClass) {
    const TRun run = Run({QStringLiteral("find-customers"), AShop().nick, QStringLiteral("--save"),
                          QStringLiteral("回头客")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_FALSE(run.lines.isEmpty());
    QSet<int64_t> buyers;
    int64_t trades = 0;
    for (const TJsonValue& c : run.lines) {
        buyers.insert(GetJsonInt(c, u"userId"));
        const TJsonValue* list = GetJsonArray(c, u"trades");
        ASSERT_TRUE(list);
        ASSERT_FALSE(list->items().empty());
        trades += static_cast<int64_t>(list->items().size());
        for (const TJsonValue& t : list->items()) {
            EXPECT_EQ(GetJsonInt(t, u"userId"), GetJsonInt(c, u"userId"));
            EXPECT_EQ(GetJsonInt(t, u"shopId"), AShop().shopId);
            EXPECT_FALSE(GetJsonText(t, u"taobaoID").contains(QStringLiteral("***")));
        }
    }
    EXPECT_EQ(buyers.size(), run.lines.size()); // one object per buyer

    const int64_t classId = SqlInt("select classId from customer_class where className='回头客'");
    ASSERT_GT(classId, 0);
    EXPECT_EQ(SqlInt(QStringLiteral("select count(*) from customer_base where classId=%1")
                         .arg(classId)
                         .toUtf8()
                         .constData()),
              run.lines.size());
    EXPECT_EQ(SqlInt("select count(*) from customer_trade"), trades);

    const TRun listed = Run(
        {QStringLiteral("list-customers"), QStringLiteral("--class"), QStringLiteral("回头客")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.lines.size(), run.lines.size());

    const TRun classes = Run({QStringLiteral("classes"), QStringLiteral("customers")});
    ASSERT_EQ(classes.exitCode, 0);
    ASSERT_EQ(classes.lines.size(), 1);
    EXPECT_EQ(GetJsonText(classes.lines[0], u"className"), QStringLiteral("回头客"));

    const QString out = FHome.filePath(QStringLiteral("customers.csv"));
    const TRun exported =
        Run({QStringLiteral("export"), QStringLiteral("customers"), QStringLiteral("--class"),
             QStringLiteral("all"), QStringLiteral("--format"), QStringLiteral("csv"),
             QStringLiteral("--out"), out});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    QFile csv(out);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().startsWith("\xEF\xBB\xBF"));
}

TEST_F(CliTest, FindsPeersSavesThemAndListsThem) {
    const TRun found =
        Run({QStringLiteral("find-peers"), QStringLiteral("--save"), QStringLiteral("对手")});
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    ASSERT_FALSE(found.lines.isEmpty());
    QSet<int64_t> ids;
    for (const TJsonValue& s : found.lines)
        ids.insert(GetJsonInt(s, u"userId"));

    const TRun listed =
        Run({QStringLiteral("list-peers"), QStringLiteral("--class"), QStringLiteral("对手")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    QSet<int64_t> saved;
    for (const TJsonValue& s : listed.lines)
        saved.insert(GetJsonInt(s, u"userId"));
    EXPECT_EQ(saved, ids);
}

TEST_F(CliTest, ASearchThatKeepsFailingIsGivenUpWithExitFour) {
    Sim::TFaultSpec always;
    always.rate = 1.0;
    sSim->setFaultHost(QStringLiteral("shopsearch"));
    sSim->setFault(Sim::TFault::Http500, always);
    const TRun run =
        Run({QStringLiteral("find-peers"), QStringLiteral("--keyword"), QStringLiteral("手机")});
    sSim->setFault(Sim::TFault::Http500, {});
    sSim->setFaultHost({});
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("giving up")));
    EXPECT_TRUE(run.lines.isEmpty());
}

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
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.args).exitCode, c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString();

    const TRun registered = Run({QStringLiteral("register")}); // exists: logs in instead
    EXPECT_EQ(registered.exitCode, 0) << registered.err.toStdString();

    const TRun wrong = Run({QStringLiteral("classes"), QStringLiteral("peers")},
                           QStringLiteral("not the password"));
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("无此账号或密码错误，请检查您的输入！")));
}

// The weekly routine: a harvest killed after its first peer continues with the others, and
// the next harvest reads one page per peer and finds nothing new.
TEST_F(CliTest, HarvestResumesAfterAKillAndThenFindsNothingNew) {
    ASSERT_EQ(Run({QStringLiteral("classes"), QStringLiteral("peers")}).exitCode, 0);
    QVector<const Sim::TShop*> shops;
    for (const Sim::TShop& s : sSim->market().Shops())
        if (!s.ratings.isEmpty() && shops.size() < 3)
            shops.append(&s);
    ASSERT_EQ(shops.size(), 3);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().toUtf8().constData(), &db), SQLITE_OK);
        std::string sql = "insert into shop_class(classId,className) values(5,'weekly');";
        for (const Sim::TShop* s : shops)
            sql += "insert into shop_base(userId,taobaoID,shopName,classId) values(" +
                   std::to_string(s->userId) + ",'" + s->nick.toStdString() + "','" +
                   s->name.toStdString() + "',5);";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const auto setPause = [&](int ms) {
        QFile ini(FHome.filePath(QStringLiteral("system.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[web]\nservlet=%1\nproxy=%2\n[harvest]\npausems=%3\n")
                      .arg(sAccounts->BaseUrl(), sSim->proxy())
                      .arg(ms)
                      .toUtf8());
    };
    const QStringList harvest = {QStringLiteral("harvest"), QStringLiteral("--peers"),
                                 QStringLiteral("weekly"), QStringLiteral("--into"),
                                 QStringLiteral("买家")};
    setPause(60000);
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TROVEX_PASSWORD"), kPassword);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TROVEX_CLI), QStringList{QStringLiteral("--home"), FHome.path(),
                                                        QStringLiteral("--user"), kUser} +
                                                harvest);
        ASSERT_TRUE(p.waitForStarted());
        QByteArray out;
        // The first peer is done, then the long pause: kill it there.
        while (out.count('\n') < 1 && p.waitForReadyRead(30000))
            out += p.readAllStandardOutput();
        ASSERT_EQ(out.count('\n'), 1) << out.constData();
        p.kill();
        p.waitForFinished();
    }
    setPause(0);
    const TRun resumed = Run({QStringLiteral("harvest"), QStringLiteral("--resume")});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
    ASSERT_EQ(resumed.lines.size(), 3); // the two peers not done, then the summary
    EXPECT_EQ(GetJsonInt(resumed.lines.at(0), u"seller"), shops.at(1)->userId);
    EXPECT_EQ(GetJsonInt(resumed.lines.at(1), u"seller"), shops.at(2)->userId);
    EXPECT_EQ(GetJsonInt(resumed.lines.at(2), u"done"), 3);

    int64_t unmasked = 0;
    for (const Sim::TShop* s : shops)
        for (const Sim::TRating& r : s->ratings) {
            const QString nick = sSim->market().Buyers().at(r.buyer).nick;
            unmasked += !QRegularExpression(QStringLiteral("[^*]\\*+[^*]")).match(nick).hasMatch();
        }
    EXPECT_EQ(SqlInt("select count(*) from customer_trade"), unmasked);

    sSim->clearRequests();
    const TRun again = Run(harvest);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    ASSERT_EQ(again.lines.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetJsonInt(again.lines.at(i), u"pages"), 1);
        EXPECT_EQ(GetJsonInt(again.lines.at(i), u"newTrades"), 0);
    }
    int rate = 0;
    for (const Sim::TRequestRecord& r : sSim->requests())
        rate += r.target.rfind("/member_rate.htm", 0) == 0;
    EXPECT_EQ(rate, 3);
    EXPECT_EQ(SqlInt("select count(*) from customer_trade"), unmasked);
    EXPECT_EQ(Run({QStringLiteral("harvest"), QStringLiteral("--resume")}).exitCode, 2);
    EXPECT_EQ(Run({QStringLiteral("harvest"), QStringLiteral("--all")}).exitCode, 1);
}

} // namespace
