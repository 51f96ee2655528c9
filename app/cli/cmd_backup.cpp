// backup, restore: copies of the account database in account/<name>/backups/.
#include "app/cli/commands.h"
#include "store/accountbackup.h"
#include "store/accountdb.h"
#include "store/swunidriver.h"

#include <QFileInfo>

namespace {

// Makes, lists and restores copies of the logged-in account's database. Both commands check their
// words, log in, and take the database path from the open connection. Backup makes a copy, then
// rotates the old ones, then prints the new copy's line. Restore has to close the connection
// around the file swap and open it again before it reports. Results are JSON lines, while messages
// go to stderr.
TJsonValue CopyLine(const TAccountBackup::TCopyInfo& c) {
    return TJsonObjectBuilder()
        .Add(QStringLiteral("path"), c.path)
        .Add(QStringLiteral("time"), c.when.toString(Qt::ISODate))
        .Add(QStringLiteral("peers"), static_cast<int64_t>(c.peers))
        .Add(QStringLiteral("customers"), static_cast<int64_t>(c.customers))
        .Build();
}

} // namespace

int CmdBackup(TCliContext& ctx, const QStringList& words) {
    const QString usage = QStringLiteral("backup [--list]");
    TCliArgs args;
    if (!args.Accept(words, 0, {QStringLiteral("list")}, usage, {QStringLiteral("list")}))
        return CliExit::Usage;
    // CliExit::Ok is 0, so a non-zero rc is the exit code to pass on.
    if (const int rc = ctx.Login())
        return rc;
    const QString dbPath = ctx.DB().ConnectionString();
    // Listing returns before Make and Rotate, so it neither adds nor removes a copy.
    if (args.Has(QStringLiteral("list"))) {
        for (const auto& copy : TAccountBackup::List(dbPath))
            ctx.EmitLine(CopyLine(copy));
        return CliExit::Ok;
    }
    QString error;
    const auto made = TAccountBackup::Make(dbPath, QDateTime::currentDateTime(), &error);
    if (!made) {
        TCliContext::Say(QStringLiteral("the copy failed and was removed: ") + error);
        return CliExit::Storage;
    }
    // Rotation comes after a successful Make, so a failed backup does not cost an old copy.
    for (const QString& name : TAccountBackup::Rotate(dbPath))
        TCliContext::Say(QStringLiteral("removed the old copy %1").arg(name));
    // Make gives back just the path, while the output line also needs the time and the counts;
    // these come from the matching List entry.
    for (const auto& copy : TAccountBackup::List(dbPath))
        if (copy.path == *made)
            ctx.EmitLine(CopyLine(copy));
    return CliExit::Ok;
}

int CmdRestore(TCliContext& ctx, const QStringList& words) {
    const QString usage = QStringLiteral("restore FILE");
    TCliArgs args;
    if (!args.Accept(words, 1, {}, usage))
        return CliExit::Usage;
    if (const int rc = ctx.Login())
        return rc;
    const QString dbPath = ctx.DB().ConnectionString();
    // A bare name is a copy of this account.
    QString copy = args.Positional().first();
    // A file that exists as typed wins over a copy of the same name in the backup folder. A word
    // with a slash is taken as a path and is not looked up there.
    if (!QFileInfo::exists(copy) && !copy.contains(QLatin1Char('/')))
        copy = TAccountBackup::Folder(dbPath) + copy;
    if (!QFileInfo(copy).isFile()) {
        TCliContext::Say(QStringLiteral("no such copy: %1").arg(args.Positional().first()));
        return CliExit::NotFound;
    }
    // Closed before the file is replaced, as an open connection would go on using the old
    // database. dbPath was read beforehand for the same reason.
    ctx.DB().Disconnect();
    QString aside, error;
    const bool ok =
        TAccountBackup::Restore(dbPath, copy, QDateTime::currentDateTime(), &aside, &error);
    if (!ok)
        TCliContext::Say(QStringLiteral("the copy was not restored: ") + error);
    else if (!aside.isEmpty())
        TCliContext::Say(
            QStringLiteral("the database before the restore is kept as %1").arg(aside));
    // Connected again either way: the restored copy, or the database that stayed.
    if (!TSWAccountDB::ConnectDB(ctx.Session(), ctx.Session().LoginUser().id)) {
        TCliContext::Say(TSWAccountDB::ConnectFailedText);
        return CliExit::Storage;
    }
    // A failed restore still ends with Storage, even though the account is connected again.
    if (!ok)
        return CliExit::Storage;
    TJsonObjectBuilder line;
    line.Add(QStringLiteral("restored"), copy).Add(QStringLiteral("aside"), aside);
    ctx.EmitLine(line.Build());
    return CliExit::Ok;
}
