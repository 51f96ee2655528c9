/*
 * Decides whether an account name can serve as a folder name, and creates, checks and connects
 * that account's database for the session. OpenAccountData is the whole path: the name check,
 * InitDB when data.db does not exist, then ConnectDB, which tests the schema, adds the later
 * tables and announces the connection. InitDB and ConnectDB share the session's one driver, so its
 * folder and path are set before use. DatabaseProblem tests the same file on a connection of its
 * own and leaves that driver alone.
 */
#include "store/accountdb.h"

#include "core/swglobal.h"
#include "store/accountbackup.h"
#include "store/swconnection.h"
#include "store/swunidriver.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <initializer_list>
#include <sqlite3.h>

namespace TSWAccountDB {

// Without a session the folder is empty, and the test of the whole path's length is skipped.
bool CheckAccountName(const QString& name, QString* error) {
    return CheckAccountName(name, SWGlobal ? SWGlobal->AppPath() : QString(), error);
}

// The rules run in order and the first one broken supplies the message.
bool CheckAccountName(const QString& name, const QString& programFolder, QString* error) {
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (name.isEmpty())
        return refuse(QStringLiteral("账户名不能为空！"));
    // A separator would turn the name into a path: "a/b" would mean folder b inside a. The
    // category test adds the control characters above 0x7f to those compared by number.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return refuse(QStringLiteral("账户名不能包含“/”或“\\”！"));
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return refuse(QStringLiteral("账户名不能包含控制字符！"));
    }
    // This also covers "." and "..", which would point to the account folder itself or to its
    // parent.
    if (name.startsWith(QLatin1Char('.')))
        return refuse(QStringLiteral("账户名不能以“.”开头！"));
    // A name that changes on the way to bytes and back, such as one with a lone surrogate, would
    // not match the folder found on disk.
    const QByteArray bytes = QFile::encodeName(name);
    if (QFile::decodeName(bytes) != name)
        return refuse(QStringLiteral("账户名含有无效的字符！"));
    // The limit counts encoded bytes, not characters: in UTF-8, 85 Chinese characters take 255
    // bytes and pass, while 86 take 258 and are refused.
    if (bytes.size() > MaxAccountNameBytes)
        return refuse(QStringLiteral("账户名太长：最多%1个字节（一个汉字占3个字节）！")
                          .arg(MaxAccountNameBytes));
    if (!programFolder.isEmpty()) {
        // Made absolute first, because a relative program folder would hide the real length. The
        // longest name that follows from data.db, "/data.db-journal", adds 16 bytes to the
        // folder's path.
        const QString path =
            QFileInfo(programFolder + QStringLiteral("account/") + name).absoluteFilePath();
        if (QFile::encodeName(path).size() > MaxAccountFolderBytes)
            return refuse(QStringLiteral("账户名太长：账户数据的文件夹路径超过了%1个字节！")
                              .arg(MaxAccountFolderBytes));
    }
    return true;
}

// AppPath must end with a slash, since the folder name is appended directly to it.
QString AccountDbPath(const TSWGlobal& session, const QString& account) {
    return session.AppPath() + QStringLiteral("account/") + account + QStringLiteral("/data.db");
}

// Later calls return the same driver, so settings made through one caller hold for the others.
TSWUniDriver* Driver(TSWGlobal& session) {
    if (auto* db = session.Get<TSWUniDriver>(TSWGlobal::DB))
        return db;
    auto* db = new TSWUniDriver(); // owned by the session from the next line on
    session.SetMember(TSWGlobal::DB, db);
    return db;
}

// The name is tested again because this can be called directly, not just through OpenAccountData;
// the reason for a refusal is dropped here.
bool InitDB(TSWGlobal& session, const QString& account) {
    if (!CheckAccountName(account, session.AppPath(), nullptr))
        return false;
    TSWUniDriver* db = Driver(session);
    db->SetProgramFolder(session.AppPath());
    // CreateDataBase builds into a side file, so a failure leaves no data.db to delete.
    return db->CreateDataBase(AccountDbPath(session, account));
}

// When all tables exist it returns without writing, so the backup is made only when the database
// is about to change.
bool EnsureHarvestTables(TSWUniDriver& db) {
    // Editing a column here does not alter a table that already exists, because creation skips it.
    // The key of harvest_seen holds a record once per peer, and the check on harvest_schedule
    // limits it to a single row with id 1.
    static const struct {
        const char* name;
        const char* columns;
    } tables[] = {
        // Per peer seller: the newest rating time seen at its last harvest.
        {"harvest_peer", "(userId integer primary key, newestRate text, lastHarvest text)"},
        // The rating record ids already seen per peer seller.
        {"harvest_seen", "(userId integer not null, recordId integer not null, primary key "
                         "(userId, recordId)) without rowid"},
        // A harvest run and its peers in order, so that an interrupted run can continue.
        {"harvest_run", "(runId integer primary key, intoClass integer not null, fullRead "
                        "integer not null default 0, started text, finished text)"},
        {"harvest_run_peer", "(runId integer not null, pos integer not null, userId integer not "
                             "null, done integer not null default 0, primary key (runId, pos))"},
        // The account's harvest schedule: one row.
        {"harvest_schedule", "(id integer primary key check (id = 1), enabled integer not null "
                             "default 0, everyDays integer not null default 7, atTime text not "
                             "null default '03:00', peerClass integer not null default -1, "
                             "intoClass text not null default '新客户', lastRun text, since text)"},
        // What the peers done so far in a run found, so a resumed run reports the whole run.
        {"harvest_run_tally", "(runId integer primary key, pages integer not null default 0, "
                              "newBuyers integer not null default 0, newTrades integer not null "
                              "default 0, alreadySaved integer not null default 0)"},
    };
    bool missing = false;
    for (const auto& table : tables) {
        const int n = db.BuildDS(
            QStringLiteral("select name from sqlite_master where type='table' and name='%1'")
                .arg(QLatin1String(table.name)));
        db.CloseDS();
        missing = missing || n == 0;
    }
    if (!missing)
        return true;
    // The tables change: a database that holds anything is copied first.
    const int rows = db.BuildDS(
        QStringLiteral("select 1 as v where exists(select 1 from shop_base) or exists(select 1 "
                       "from customer_base)"));
    db.CloseDS();
    QString error;
    // The connection string is the path of the database file, which Make opens on a connection of
    // its own. If the copy fails no table is created, so they are still missing at the next
    // connect and the whole step is tried again.
    if (rows > 0 &&
        !TAccountBackup::Make(db.ConnectionString(), QDateTime::currentDateTime(), &error)) {
        db.GetConnection()->SetLastError(
            QStringLiteral("the copy before the change of the tables failed: ") + error);
        return false;
    }
    bool ok = true;
    // The command stands before `&& ok`, so one failure does not keep the remaining tables from
    // being tried. The columns are read as UTF-8 because one default value is Chinese text.
    for (const auto& table : tables)
        ok = db.ExecuteCommand(
                 QStringLiteral("create table if not exists %1 %2")
                     .arg(QLatin1String(table.name), QString::fromUtf8(table.columns))) &&
             ok;
    return ok;
}

bool EnsureContactTables(TSWUniDriver& db) {
    // The index serves lookups by buyer: the primary key is contactId, so without it finding one
    // buyer's chats would read the whole table. Repeating the statements at each connect changes
    // nothing once the tables exist.
    static const char* const statements[] = {
        // Each chat the seller opened with a buyer.
        "create table if not exists customer_contact (contactId integer primary key, userId "
        "integer not null, contactTime text not null, how text not null)",
        "create index if not exists customer_contact_user on customer_contact(userId)",
        // Per buyer: "勿扰" and the note.
        "create table if not exists customer_mark (userId integer primary key, doNotContact "
        "integer not null default 0, note text not null default '')",
    };
    bool ok = true;
    for (const char* sql : statements)
        ok = db.ExecuteCommand(QString::fromLatin1(sql)) && ok;
    return ok;
}

namespace {

// A table and the columns it must have. A column listed below that the template lacks would make
// databases created from that template fail the check, so the two must change together.
struct TAccountTable {
    const char* name;
    std::initializer_list<const char*> columns;
};

// The tables of the template and the columns the program reads and writes.
const TAccountTable AccountTables[] = {
    {"shop_class", {"classId", "className", "showIndex"}},
    {"customer_class", {"classId", "className", "showIndex"}},
    {"shop_base",
     {"userId", "taobaoID", "creditGrade", "shopName", "shopId", "industry", "industryCn", "isB2C",
      "shopType", "area", "online", "goodsList", "goodsAmount", "shopUrl", "logoUrl", "classId",
      "check"}},
    {"customer_base",
     {"userId", "taobaoID", "userLink", "creditGrade", "creditCores", "online", "vipGrade",
      "rateTime", "rateCash", "rateGoods", "shopName", "shopId", "shopType", "classId", "check",
      "shopTaobaoID", "shopUrl"}},
    {"customer_trade",
     {"recordId", "userId", "taobaoID", "creditGrade", "creditCores", "vipGrade", "rateTime",
      "rateCash", "auctionTitle", "auctionSku", "auctionLink", "rateResult", "shopName", "shopId",
      "industry", "industryCn", "shopTaobaoID", "shopUrl", "online"}},
    {"msg_user", {"msgId", "msgType", "author", "content", "msgTime"}},
};

// The columns of a table in lower case (SQLite's names ignore letter case); none when the
// table is missing.
QSet<QString> ColumnsOf(TSWConnection& db, const char* table) {
    QSet<QString> columns;
    sqlite3_stmt* stmt = db.Prepare(QStringLiteral("select name from pragma_table_info(?)"),
                                    {QString::fromLatin1(table)});
    // A table that does not exist gives no rows and no error. A statement that could not be
    // prepared is null and likewise ends in an empty set.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        columns.insert(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))
                .toLower());
    sqlite3_finalize(stmt);
    return columns;
}

} // namespace

// Collects everything that is lacking instead of stopping at the first, for example "it lacks
// shop_base.online, msg_user".
QString AccountSchemaProblem(TSWConnection& db) {
    QStringList missing;
    for (const TAccountTable& table : AccountTables) {
        const QSet<QString> have = ColumnsOf(db, table.name);
        if (have.isEmpty()) {
            missing << QString::fromLatin1(table.name);
            // The missing table is named once; listing each of its columns would add nothing.
            continue;
        }
        for (const char* column : table.columns)
            if (!have.contains(QString::fromLatin1(column).toLower()))
                missing << QStringLiteral("%1.%2").arg(QLatin1String(table.name),
                                                       QLatin1String(column));
    }
    if (missing.isEmpty())
        return {};
    return QStringLiteral("not an account database: it lacks %1").arg(missing.join(u", "));
}

// A missing file counts as no problem, since opening the account creates it.
QString DatabaseProblem(const TSWGlobal& session, const QString& account) {
    const QString path = AccountDbPath(session, account);
    if (!QFileInfo::exists(path))
        return {};
    // A separate connection put through the same schema test as ConnectDB, so both judge a file
    // alike.
    TSWConnection probe;
    if (probe.Open(path, AccountSchemaProblem))
        return {};
    return probe.LastError();
}

bool ConnectDB(TSWGlobal& session, const QString& account) {
    if (!CheckAccountName(account, session.AppPath(), nullptr))
        return false;
    TSWUniDriver* db = Driver(session);
    db->SetProgramFolder(session.AppPath());
    db->SetConnectionString(AccountDbPath(session, account));
    // The schema is tested before any table is added, so a database that belongs to something else
    // does not receive the harvest tables.
    if (!db->ConnectChecked(AccountSchemaProblem))
        return false;
    // Not fatal: a database that cannot gain them still serves everything else, and the
    // harvest reports the failure when it is used.
    EnsureHarvestTables(*db);
    EnsureContactTables(*db);
    // Emitted last, so that receivers find the driver connected and the additional tables already
    // attempted.
    Q_EMIT session.DatabaseConnected();
    return true;
}

bool OpenAccountData(TSWGlobal& session, const QString& account, QString* message) {
    QString error;
    // InitDB and ConnectDB repeat this test but discard the reason; running it here gives the user
    // the exact message.
    if (!CheckAccountName(account, session.AppPath(), &error)) {
        if (message)
            *message = error;
        return false;
    }
    // Only a missing file is created. A damaged one exists, so it goes on to ConnectDB and is
    // refused there instead of being replaced.
    if (!QFile::exists(AccountDbPath(session, account)) && !InitDB(session, account)) {
        if (message)
            *message = InitFailedText;
        return false;
    }
    // The message is a general text; the detailed reason stays with the driver.
    if (!ConnectDB(session, account)) {
        if (message)
            *message = ConnectFailedText;
        return false;
    }
    return true;
}

} // namespace TSWAccountDB
