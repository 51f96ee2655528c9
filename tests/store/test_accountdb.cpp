/*
 * Checks how the database of one account is found, created and opened below a program folder, and
 * what is left on disk when that fails. The fixture builds a throwaway program folder with a copy
 * of the template script and hands its path to a TSWGlobal session. OpenAccountData then works on
 * account/NAME/data.db in that folder. The failing cases look at the returned result, the message
 * text and the files together, while Connected counts how often the session announced a database.
 * Names are tested separately as well, because an accepted name becomes a folder name.
 */
#include "core/swglobal.h"
#include "store/accountdb.h"
#include "store/swconnection.h"
#include "store/swunidriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace TSWAccountDB;

namespace {

// Gives every test its own program folder and session, so a database made by one test is not seen
// by the next. A failed ASSERT in SetUp keeps the test body from running.
class AccountDb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FTmp.isValid());
        // Root ends in a slash because the tests append relative paths to it directly.
        Root = FTmp.path() + QStringLiteral("/program/");
        QDir().mkpath(Root + QStringLiteral("template"));
        // The template is copied instead of used in place, so a test can overwrite it without
        // touching the source tree.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TROVEX_SOURCE_DIR "/share/template/createdb.sql"),
                                Root + QStringLiteral("template/createdb.sql")));
        Session = std::make_unique<TSWGlobal>(Root, nullptr);
        // The lambda keeps a raw this. That holds because the fixture owns the sender, and the
        // connection ends with the session.
        QObject::connect(Session.get(), &TSWGlobal::DatabaseConnected, [this] { ++Connected; });
    }

    // Hidden entries are listed too, so a leftover with a leading dot would show up. A folder that
    // does not exist gives an empty list, the same as an empty folder.
    QStringList Entries(const QString& dir) const {
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Declared before Session and therefore destroyed after it: the session is gone by the time
    // the folder is removed.
    QTemporaryDir FTmp;
    QString Root;
    std::unique_ptr<TSWGlobal> Session;
    int Connected = 0;
};

} // namespace

TEST(AccountName, UnsafeNamesAreRefused) {
    // The length cases count bytes, not characters: U+5356 takes three bytes in UTF-8, so 85 of
    // them make 255 and pass, while 86 make 258 and fail. The last two cases hold half of a
    // surrogate pair, which has no UTF-8 form.
    struct Case {
        QString name;
        bool ok;
    } cases[] = {
        {QStringLiteral("seller01"), true},
        {QStringLiteral("shop.owner@example.com"), true},
        {QStringLiteral("卖家 小王"), true},
        {QStringLiteral("a.b"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral(".hidden"), false},
        {QStringLiteral("../other"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("tab\t"), false},
        {QStringLiteral("del\x7f"), false},
        // A folder name holds 255 bytes of UTF-8.
        {QString(255, QLatin1Char('a')), true},
        {QString(256, QLatin1Char('a')), false},
        {QString(85, QChar(0x5356)), true},
        {QString(86, QChar(0x5356)), false},
        {QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"), false},
        {QStringLiteral("a") + QChar(0xdc00), false},
    };
    for (const Case& c : cases) {
        // A new string for each case, so that text left by an earlier refusal cannot satisfy the
        // check below. The error must be empty exactly when the name is accepted.
        QString error;
        EXPECT_EQ(CheckAccountName(c.name, &error), c.ok) << c.name.toStdString();
        EXPECT_EQ(error.isEmpty(), c.ok) << c.name.toStdString();
    }
}

TEST_F(AccountDb, FirstLoginCreatesTheDatabaseAndTheSecondReusesIt) {
    QString message;
    ASSERT_TRUE(OpenAccountData(*Session, QStringLiteral("seller@example.com"), &message))
        << message.toStdString();
    const QString path = Root + QStringLiteral("account/seller@example.com/data.db");
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(Connected, 1);
    // The same pointer is used again after the second login, so the test also relies on the
    // session keeping one driver object.
    auto* db = Session->Get<TSWUniDriver>(TSWGlobal::DB);
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->IsConnected());
    // This row marks the file. If the second login built the database anew from the template, the
    // row would be gone and the count at the end would not be 1.
    ASSERT_TRUE(db->ExecuteCommand(
        QStringLiteral("insert into shop_class(classId,className,showIndex) values(1,?,0)"),
        {QStringLiteral("keep me")}));
    db->Disconnect();

    ASSERT_TRUE(OpenAccountData(*Session, QStringLiteral("seller@example.com"), &message));
    // The signal comes once for each successful opening, not only when the file is created.
    EXPECT_EQ(Connected, 2);
    EXPECT_EQ(db->BuildDS(QStringLiteral("select * from shop_class")), 1);
}

TEST_F(AccountDb, FailingTemplateLeavesNoDatabase) {
    QFile t(Root + QStringLiteral("template/createdb.sql"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The first statement succeeds and the second fails because table a already exists. The script
    // thus breaks off after something has been created, which is the state that has to be cleaned
    // up.
    t.write("create table a(x);\r\ncreate table a(x);\r\n");
    t.close();
    QString message;
    EXPECT_FALSE(OpenAccountData(*Session, QStringLiteral("u1"), &message));
    EXPECT_EQ(message, InitFailedText);
    // Holds whether the account folder was left empty or was not left at all; only a remaining
    // file or subfolder fails it.
    EXPECT_TRUE(Entries(Root + QStringLiteral("account/u1")).isEmpty());
    EXPECT_EQ(Connected, 0);
}

TEST_F(AccountDb, UnreadableDatabaseIsReportedAndKept) {
    QDir().mkpath(Root + QStringLiteral("account/u2"));
    const QString path = Root + QStringLiteral("account/u2/data.db");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain x bytes carry no SQLite header, so SQLite does not accept the file as a database.
    // Unlike a half-made new database, a file that was already there must stay.
    f.write(QByteArray(5000, 'x'));
    f.close();
    QString message;
    EXPECT_FALSE(OpenAccountData(*Session, QStringLiteral("u2"), &message));
    EXPECT_EQ(message, ConnectFailedText);
    // The exact list also rules out a journal or a renamed copy beside the file.
    EXPECT_EQ(Entries(Root + QStringLiteral("account/u2")), QStringList{QStringLiteral("data.db")});
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray(5000, 'x'));
    EXPECT_EQ(Connected, 0);
}

namespace {

// A database file made by running these statements on a fresh file.
QByteArray MakeDatabase(const QString& path, const QStringList& statements) {
    {
        // The inner block ends the connection before the file is read below, so the bytes are
        // taken after SQLite has let go of it. An empty result means failure, which the callers
        // assert against.
        TSWConnection conn;
        if (!conn.Open(path))
            return {};
        for (const QString& sql : statements)
            if (!conn.Exec(sql))
                return {};
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the template from the source tree and cuts it up with the driver's own splitter. A
// template that cannot be read gives an empty list.
QStringList TemplateStatements() {
    QFile t(QStringLiteral(TROVEX_SOURCE_DIR "/share/template/createdb.sql"));
    if (!t.open(QIODevice::ReadOnly))
        return {};
    return TSWUniDriver::SplitScript(QString::fromUtf8(t.readAll()));
}

} // namespace

// An empty file or a database of another program opens as SQLite, but it is no account
// database: refused before anything writes to it (the screens then offer to move it aside),
// and the reason names what it lacks.
TEST_F(AccountDb, AFileWithoutTheAccountTablesIsRefusedAndKept) {
    QStringList noMessages = TemplateStatements();
    // Every statement that mentions the table goes, not just the one creating it, so none is left
    // that needs the missing table.
    noMessages.removeIf([](const QString& s) { return s.contains(QStringLiteral("msg_user")); });
    // The column is cut out by its exact text, including the line break and the indentation. If
    // the template is laid out differently, nothing is replaced, the database is complete and the
    // last case fails.
    QStringList noShopUrl = TemplateStatements();
    for (QString& s : noShopUrl)
        if (s.contains(QStringLiteral("table if not exists customer_base")))
            s.replace(QStringLiteral(",\n    shopUrl text"), QString());
    // An empty statement list stands for a file of zero bytes. The text in lacks only has to occur
    // in the reason, which may say more.
    struct Case {
        const char* name;
        QStringList statements;
        const char* lacks;
    } cases[] = {
        {"empty", {}, "shop_class"},
        {"foreign",
         {QStringLiteral("create table notes(id integer primary key, body text)")},
         "shop_base"},
        {"nomessages", noMessages, "msg_user"},
        {"noshopurl", noShopUrl, "customer_base.shopUrl"},
    };
    for (const Case& c : cases) {
        const QString account = QString::fromLatin1(c.name);
        const QString path = AccountDbPath(*Session, account);
        QDir().mkpath(QFileInfo(path).path());
        // Stays empty for the zero-byte case, so the comparison at the end also notices if opening
        // the file wrote anything into it.
        QByteArray before;
        if (c.statements.isEmpty()) {
            QFile empty(path);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        } else {
            before = MakeDatabase(path, c.statements);
            ASSERT_FALSE(before.isEmpty()) << c.name;
        }
        // Taken after the file is made and before the first check, so any file added by the calls
        // below makes a difference.
        const QStringList files = Entries(QFileInfo(path).path());

        EXPECT_TRUE(DatabaseProblem(*Session, account).contains(QLatin1String(c.lacks)))
            << c.name << ": " << DatabaseProblem(*Session, account).toStdString();
        QString message;
        EXPECT_FALSE(OpenAccountData(*Session, account, &message)) << c.name;
        EXPECT_EQ(message, ConnectFailedText) << c.name;
        // The user's message is the general one; the name of the missing part is found in the
        // driver's last error.
        EXPECT_TRUE(Driver(*Session)->LastDbError().contains(QLatin1String(c.lacks)))
            << c.name << ": " << Driver(*Session)->LastDbError().toStdString();
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before) << c.name;
        EXPECT_EQ(Entries(QFileInfo(path).path()), files) << c.name;
    }
    EXPECT_EQ(Connected, 0);
}

// A database of an older template, before the harvest tables: it opens and gains them.
TEST_F(AccountDb, AnOlderDatabaseGainsTheHarvestTables) {
    const QString path = AccountDbPath(*Session, QStringLiteral("older"));
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_FALSE(MakeDatabase(path, TemplateStatements()).isEmpty());
    // Asked before the opening: a database without the harvest tables is not reported as a
    // problem, otherwise it would be refused like the ones above.
    EXPECT_TRUE(DatabaseProblem(*Session, QStringLiteral("older")).isEmpty());
    QString message;
    ASSERT_TRUE(OpenAccountData(*Session, QStringLiteral("older"), &message))
        << message.toStdString();
    auto* db = Session->Get<TSWUniDriver>(TSWGlobal::DB);
    // A count of 0 asks for a table that can be selected from and holds no rows.
    for (const char* table : {"harvest_peer", "harvest_seen", "harvest_run", "harvest_run_peer"})
        EXPECT_EQ(db->BuildDS(QStringLiteral("select * from %1").arg(QLatin1String(table))), 0)
            << table;
    EXPECT_EQ(Connected, 1);
}

TEST_F(AccountDb, UnsafeNameTouchesNoFile) {
    for (const QString& name : {QStringLiteral("../escape"), QStringLiteral(".."),
                                QStringLiteral("a/b"), QStringLiteral("..\\x")}) {
        QString message;
        EXPECT_FALSE(OpenAccountData(*Session, name, &message));
        EXPECT_FALSE(message.isEmpty());
        // The message must not be the one for a failed creation, so the refusal has to come from
        // the name. InitDB and ConnectDB are also called directly, because each has to refuse the
        // name without relying on OpenAccountData.
        EXPECT_NE(message, InitFailedText);
        EXPECT_FALSE(InitDB(*Session, name));
        EXPECT_FALSE(ConnectDB(*Session, name));
    }
    EXPECT_FALSE(QDir(Root + QStringLiteral("account")).exists());
    EXPECT_EQ(Entries(FTmp.path()), QStringList{QStringLiteral("program")});
}

// The path limit is the one SQLite really has: the longest name accepted below a deep
// program folder opens, one byte more is refused before anything is written.
TEST(AccountNamePath, LongestAcceptedNameOpensAndOneMoreIsRefused) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QString root = tmp.path();
    // Each round adds 61 characters, so a temporary path of 20 grows to 81, 142, 203, 264 and 325.
    // The depth comes from many folders of 60 characters, since a single folder name could not be
    // that long.
    while (root.size() < 300)
        root += QStringLiteral("/") + QString(60, QLatin1Char('p'));
    root += QLatin1Char('/');
    QDir().mkpath(root + QStringLiteral("template"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TROVEX_SOURCE_DIR "/share/template/createdb.sql"),
                            root + QStringLiteral("template/createdb.sql")));
    TSWGlobal session(root, nullptr);
    // The limit is counted in bytes, so the fixed part is measured in the file system's encoding.
    // Each n adds one byte: with a fixed part of 334, the longest name has MaxAccountFolderBytes -
    // 334 letters.
    const qsizetype fixed = QFile::encodeName(root + QStringLiteral("account/")).size();
    const QString longest(MaxAccountFolderBytes - fixed, QLatin1Char('n'));
    // Keeps the two limits apart. Even with one letter more the name stays within
    // MaxAccountNameBytes, so the refusal below can only be due to the whole path.
    ASSERT_LT(longest.size(), MaxAccountNameBytes);

    QString message;
    EXPECT_TRUE(CheckAccountName(longest, root, &message)) << message.toStdString();
    EXPECT_TRUE(OpenAccountData(session, longest, &message)) << message.toStdString();
    Driver(session)->Disconnect();

    const QString oneMore = longest + QLatin1Char('n');
    EXPECT_FALSE(CheckAccountName(oneMore, root, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("账户名太长")));
    EXPECT_FALSE(OpenAccountData(session, oneMore, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("账户名太长")));
    EXPECT_FALSE(QDir(root + QStringLiteral("account/") + oneMore).exists());
}
