/*
 * Exercises the database driver against real SQLite files: creating a database from a template
 * script, opening or refusing a file, running commands and transactions, and reading results.
 * Results come back in two ways, through the driver's own single cursor, which the next BuildDS
 * replaces, or through separate datasets filled by Query. Most tests first open an account
 * database from the fixture; those about file creation swap the template or the file on disk
 * beforehand. File checks compare raw bytes before and after, so even a small write to a refused
 * file would show.
 */
#include "store/dshelpers.h"
#include "store/swconnection.h"
#include "store/swdataset.h"
#include "storefixture.h"

#include <QBuffer>
#include <sqlite3.h>

namespace {

// A file that cannot be opened reads as empty, the same as a file without content.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs on the driver's own cursor and closes it, so a result the caller had open is gone
// afterwards. A failed query would give -1.
int CountTables(TSWUniDriver& db) {
    const int n = db.BuildDS(QStringLiteral("select name from sqlite_master where type='table'"));
    db.CloseDS();
    return n;
}

} // namespace

// The splitter knows nothing of quotes: each semicolon ends a statement and "--" drops the rest of
// its line, even inside a literal. For 'a--b' the closing quote, bracket and semicolon vanish with
// the comment, so the next line is joined to the broken insert. Template scripts must therefore
// keep both marks out of their literals. Blank pieces are dropped, and a last statement needs no
// semicolon.
TEST(ScriptSplit, Cases) {
    struct Case {
        const char* script;
        QStringList expected;
    } cases[] = {
        {"create table a(x);  -- first\r\ncreate table b(y);",
         {QStringLiteral("create table a(x)"), QStringLiteral("create table b(y)")}},
        {"create table a(x);;\r\n\r\n\r\n", {QStringLiteral("create table a(x)")}},
        {"create table a(x);\r\ncreate table b(y)",
         {QStringLiteral("create table a(x)"), QStringLiteral("create table b(y)")}},
        {"insert into t values('a--b');\r\nselect 1;",
         {QStringLiteral("insert into t values('a\r\nselect 1")}},
        {"insert into t values('a;b')",
         {QStringLiteral("insert into t values('a"), QStringLiteral("b')")}},
        {"-- only a comment\r\n", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSWUniDriver::SplitScript(QString::fromUtf8(c.script)), c.expected) << c.script;
}

using Driver = StoreFixture;

TEST_F(Driver, TemplateCreatesSixTablesAndKeys) {
    OpenAccountDb();
    EXPECT_EQ(CountTables(Db), 6);
    // Keys: saving again replaces the row.
    const QString save = QStringLiteral("insert or replace into shop_base(userId,shopName,classId) "
                                        "values(?,?,?)");
    // Replacing depends on userId being a unique key of the table; without one, both rows would
    // stay and the count below would be 2.
    ASSERT_TRUE(Db.ExecuteCommand(save, {7, QStringLiteral("first"), 1}));
    ASSERT_TRUE(Db.ExecuteCommand(save, {7, QStringLiteral("second"), 2}));
    ASSERT_EQ(Db.BuildDS(QStringLiteral("select * from shop_base")), 1);
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("shopName")).toString(), QStringLiteral("second"));
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("CHECK")).toLongLong(), 0); // default, any case
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("online")).toLongLong(), 0);
}

TEST_F(Driver, TemplateRunsStatementsInOrderAndStopsAtFirstFailure) {
    WriteTemplate("create table a(x); -- note\r\ncreate table b(y);;\r\n\r\ncreate table c(z)");
    OpenAccountDb();
    EXPECT_EQ(CountTables(Db), 3);
    Db.Disconnect();

    const QString path = Root + QStringLiteral("account/v/data.db");
    // The "--" in the literal cuts off its closing quote, so the insert fails after table a has
    // already been created. The failure must leave neither the database nor a partial file in the
    // folder.
    WriteTemplate("create table a(x);\r\ninsert into a values('x--y');\r\ncreate table b(y);");
    EXPECT_FALSE(Db.CreateDataBase(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QDir(Root + QStringLiteral("account/v")).entryList(QDir::Files).isEmpty());

    WriteTemplate(""); // no statements at all counts as success
    EXPECT_TRUE(Db.CreateDataBase(path));
    EXPECT_TRUE(QFile::exists(path));
}

// Unlike an empty template, which yields an empty database and success, an absent one is an error
// and creates nothing.
TEST_F(Driver, MissingTemplateFails) {
    QFile::remove(Root + QStringLiteral("template/createdb.sql"));
    const QString path = Root + QStringLiteral("account/w/data.db");
    EXPECT_FALSE(Db.CreateDataBase(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Driver, ExistingFileIsNeverTouched) {
    const QString path = Root + QStringLiteral("account/x/data.db");
    QDir().mkpath(Root + QStringLiteral("account/x"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database at all, but it is the user's file");
    f.close();
    const QByteArray before = ReadAll(path);
    // An existing file counts as success whatever it holds; whether it is a database is decided
    // when connecting.
    EXPECT_TRUE(Db.CreateDataBase(path));
    EXPECT_EQ(ReadAll(path), before);
    // Connecting refuses it and leaves it as it was.
    Db.SetConnectionString(path);
    EXPECT_FALSE(Db.Conntect());
    EXPECT_FALSE(Db.IsConnected());
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(Driver, DamagedDatabaseIsRefusedAndKept) {
    OpenAccountDb();
    // 300 rows with 200 characters each make at least 60,000 bytes of text, enough to spread well
    // beyond the first page.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(Db.ExecuteCommand(
            QStringLiteral(
                "insert into customer_trade(recordId,userId,auctionTitle) values(?,?,?)"),
            {i, i % 7, QString(200, QLatin1Char('t'))}));
    // The database runs in WAL mode, where recent rows may sit in a side file. Closing the last
    // connection folds them into data.db, so the bytes read next are complete.
    Db.Disconnect();
    const QString path = Root + QStringLiteral("account/u/data.db");
    QByteArray bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 8192);
    // Scribble over the pages after the first one: header intact, b-trees broken.
    for (qsizetype i = 4096; i < bytes.size(); i += 7)
        bytes[i] = static_cast<char>(0xA5);
    {
        // The inner scope closes the file, and so flushes it, before the driver opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    Db.SetConnectionString(path);
    // The first 4096 bytes are untouched and the file still begins like a database, so the refusal
    // rests on the damage behind them.
    EXPECT_FALSE(Db.Conntect());
    EXPECT_EQ(ReadAll(path), bytes);
}

TEST_F(Driver, CursorReadsNullsMissingFieldsAndStaysPastTheEnd) {
    OpenAccountDb();
    ASSERT_TRUE(Db.ExecuteCommand(
        QStringLiteral("insert into msg_user(msgId,msgType,author) values('m1',1,null)")));
    ASSERT_TRUE(Db.ExecuteCommand(QStringLiteral("insert into msg_user(msgId) values('m2')")));
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("msgId")), QVariant()); // closed cursor
    EXPECT_FALSE(Db.MoveNext());
    ASSERT_EQ(Db.BuildDS(QStringLiteral("select * from msg_user order by msgId")), 2);
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("msgid")).toString(), QStringLiteral("m1"));
    // A NULL and an unknown field both read as an invalid QVariant; GetField tells them apart by
    // returning nullptr for the unknown one.
    EXPECT_FALSE(Db.GetFieldValue(QStringLiteral("author")).isValid());
    EXPECT_FALSE(Db.GetFieldValue(QStringLiteral("nosuchfield")).isValid());
    EXPECT_EQ(Db.GetField(QStringLiteral("nosuchfield")), nullptr);
    ASSERT_NE(Db.GetField(QStringLiteral("msgType")), nullptr);
    EXPECT_EQ(Db.GetField(QStringLiteral("msgType"))->type, TSWFieldType::Integer);
    EXPECT_TRUE(Db.MoveNext());
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("msgId")).toString(), QStringLiteral("m2"));
    // This step already leaves the second and last row, yet it reports true and the cursor goes on
    // showing m2. On an open cursor the result therefore cannot end a loop; the count from BuildDS
    // can.
    EXPECT_TRUE(Db.MoveNext());
    EXPECT_TRUE(Db.MoveNext());
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("msgId")).toString(), QStringLiteral("m2"));
    // A failed query returns -1 and also drops the previous result, so m2 is no longer readable.
    EXPECT_EQ(Db.BuildDS(QStringLiteral("select * from no_table")), -1);
    EXPECT_FALSE(Db.GetFieldValue(QStringLiteral("msgId")).isValid());
    EXPECT_TRUE(Db.CloseDS());
}

TEST_F(Driver, FirstClassIdIsOne) {
    OpenAccountDb();
    // max() over an empty table still gives one row, holding NULL. That reads as an invalid
    // QVariant, which converts to 0, so the next id becomes 0 + 1 = 1.
    ASSERT_EQ(Db.BuildDS(QStringLiteral("select max(classId) as maxId from shop_class")), 1);
    const QVariant maxId = Db.GetFieldValue(QStringLiteral("maxId"));
    EXPECT_FALSE(maxId.isValid());
    EXPECT_EQ(maxId.toLongLong() + 1, 1);
}

TEST_F(Driver, TextValuesRoundTripInBothForms) {
    OpenAccountDb();
    const QString nasty = QStringLiteral("O'Brien's \"店\" -- ; '); drop table shop_base; --");
    ASSERT_TRUE(Db.ExecuteCommand(
        QStringLiteral("insert into shop_class(classId,className,showIndex) values(1,?,0)"),
        {nasty}));
    // The literal is spliced into the statement without quotes of its own, so QuotedStr has to
    // supply the outer pair as well as escape the inner one.
    ASSERT_TRUE(Db.ExecuteCommand(
        QStringLiteral("insert into shop_class(classId,className,showIndex) values(2,") +
        TSWSystem::QuotedStr(QStringLiteral("it's")) + QStringLiteral(",0)")));
    ASSERT_EQ(Db.BuildDS(QStringLiteral("select * from shop_class order by classId")), 2);
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("className")).toString(), nasty);
    Db.MoveNext();
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("className")).toString(), QStringLiteral("it's"));
    // Still six tables: the drop inside the bound text was stored as data and not run.
    EXPECT_EQ(CountTables(Db), 6);
}

TEST_F(Driver, CommandsReportFailures) {
    OpenAccountDb();
    EXPECT_FALSE(Db.ExecuteCommand(QStringLiteral("insert into nowhere values(1)")));
    EXPECT_FALSE(Db.LastDbError().isEmpty());
    EXPECT_TRUE(Db.GetLastError().isEmpty()); // left to the screens
    EXPECT_FALSE(Db.ExecuteCommand(QStringLiteral("selec 1")));
    // Stacked statements are refused, not half run.
    EXPECT_FALSE(Db.ExecuteCommand(QStringLiteral("delete from shop_class; drop table shop_base")));
    EXPECT_EQ(CountTables(Db), 6);
    EXPECT_FALSE(Db.ExecuteCommand(QStringLiteral("select ?"), {})); // value count mismatch
    // A single trailing semicolon is not taken for a second statement.
    EXPECT_TRUE(Db.ExecuteCommand(QStringLiteral("create table t(x);")));
    // SQLite has no stored procedures, so the call reports failure.
    EXPECT_FALSE(Db.ExecuteProcedure(QStringLiteral("p"), {}));
}

TEST_F(Driver, TransactionsCommitAndRollBack) {
    OpenAccountDb();
    const QString ins = QStringLiteral("insert into customer_class(classId,className) values(?,?)");
    ASSERT_TRUE(Db.StartTransaction());
    ASSERT_TRUE(Db.ExecuteCommand(ins, {1, QStringLiteral("a")}));
    // The rollback also has to end the transaction, or the next StartTransaction would fail. Class
    // 1 is undone, which leaves class 2 as the one row counted below.
    ASSERT_TRUE(Db.RollbackTransaction());
    ASSERT_TRUE(Db.StartTransaction());
    ASSERT_TRUE(Db.ExecuteCommand(ins, {2, QStringLiteral("b")}));
    ASSERT_TRUE(Db.CommitTransaction());
    EXPECT_EQ(Db.BuildDS(QStringLiteral("select * from customer_class")), 1);
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("classId")).toLongLong(), 2);
    EXPECT_FALSE(Db.CommitTransaction()); // none open
}

TEST_F(Driver, BlobFields) {
    OpenAccountDb();
    ASSERT_TRUE(
        Db.ExecuteCommand(QStringLiteral("create table pic(id text primary key, data blob)")));
    ASSERT_TRUE(Db.ExecuteCommand(QStringLiteral("insert into pic values('a''1', null)")));
    // The length is given explicitly because the data starts with a zero byte, at which a plain C
    // string would end.
    QByteArray payload("\x00\x01png\xff", 6);
    QBuffer in(&payload);
    in.open(QIODevice::ReadOnly);
    const QString key = QStringLiteral("a'1");
    ASSERT_TRUE(Db.UpdateBlobField(QStringLiteral("pic"), QStringLiteral("id"), key,
                                   QStringLiteral("data"), &in));
    // The buffer starts with content and is opened for appending, which shows that extraction
    // writes to the device as it is and does not clear it.
    QByteArray out("x");
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly | QIODevice::Append);
    ASSERT_TRUE(Db.ExtractBlobField(QStringLiteral("pic"), QStringLiteral("id"), key,
                                    QStringLiteral("data"), &buf));
    EXPECT_EQ(out, QByteArray("x") + payload);
    EXPECT_FALSE(Db.ExtractBlobField(QStringLiteral("pic"), QStringLiteral("id"),
                                     QStringLiteral("none"), QStringLiteral("data"), &buf));
    // Table and field names cannot be bound as parameters the way the key can, so a name with
    // anything more in it is refused.
    EXPECT_FALSE(Db.UpdateBlobField(QStringLiteral("pic; drop table pic"), QStringLiteral("id"),
                                    key, QStringLiteral("data"), &in));
}

TEST_F(Driver, ConnectionUsesWal) {
    OpenAccountDb();
    ASSERT_EQ(Db.BuildDS(QStringLiteral("pragma journal_mode")), 1);
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("journal_mode")).toString(), QStringLiteral("wal"));
    // Unlike the journal mode, which is kept in the file, this setting belongs to the connection,
    // so it has to be read through the same driver.
    ASSERT_EQ(Db.BuildDS(QStringLiteral("pragma synchronous")), 1);
    EXPECT_EQ(Db.GetFieldValue(QStringLiteral("synchronous")).toLongLong(), 1); // NORMAL
}

TEST_F(Driver, QueryGivesOwnedDatasets) {
    OpenAccountDb();
    // No row can match, but the dataset still gets its fields, so the caller can look up columns
    // or append to it.
    auto ds = Db.Query(QStringLiteral("select * from customer_trade where 1<0"), true,
                       QStringLiteral("recordId"));
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_GE(ds->FieldIndex(QStringLiteral("online")), 0);
    EXPECT_FALSE(Db.Query(QStringLiteral("select * from nothing"), true, QString()));
    TSWDataSet mine;
    // This form fills a dataset the caller owns and returns the row count; 0 is a success that
    // leaves the dataset active.
    EXPECT_EQ(Db.Query(QStringLiteral("select * from shop_base"), &mine), 0);
    EXPECT_TRUE(mine.Active());
    // Closing the connection under an open block reader keeps what was read.
    for (int i = 0; i < 100; ++i)
        Db.ExecuteCommand(QStringLiteral("insert into shop_base(userId) values(?)"), {i});
    EXPECT_EQ(Db.Query(QStringLiteral("select * from shop_base"), &mine), 100);
    EXPECT_FALSE(mine.FullyFetched());
    // Disconnecting ends the block reader after its first 40 of 100 rows. FullyFetched then means
    // that no more rows will come, not that all were read, so Last() stops at the 40 held.
    Db.Disconnect();
    EXPECT_TRUE(mine.FullyFetched());
    mine.Last();
    EXPECT_EQ(mine.RecordCount(), 40);
}
