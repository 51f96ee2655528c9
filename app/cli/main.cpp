// trovex-cli: the models of Trovex without windows, for automation.
#include "app/cli/clicontext.h"
#include "app/cli/commands.h"
#include "core/apppath.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// Besides being printed whole, this text is parsed by commandHelp, so its layout matters. The list
// must start after a line "Commands:" and hold no blank line, because the first blank line ends
// it. Usage lines are indented by exactly two spaces, and continuation and description lines by
// more.
const char* const kHelp = R"(Usage: trovex-cli [--home DIR] [--user NAME] COMMAND [OPTIONS]

Logs in to the account service as Trovex does, opens the account's database, then runs
COMMAND. Results go to standard output as JSON Lines (one object per line, UTF-8); progress
and messages go to standard error, the program's own (Chinese) texts followed by an English
explanation.

Global options:
  --home DIR     the program folder, created when missing (default: TROVEX_HOME, else the
                 per-user data folder)
  --user NAME    the account (default: the account of the last successful login, [user] id
                 of system.ini, which register and every login write)
  -h, --help     this text; COMMAND --help: that command's
  -v, --version  the version
The password is read from the environment variable TROVEX_PASSWORD, else asked on the
terminal without echo; it is never taken from the command line. A password holding a
character without a GBK form is refused before anything is sent.

Commands:
  register
      Registers the account with the account service (or logs in when it exists) and
      creates its database. The password needs at least 6 characters and no space.
  change-password
      Logs in, then changes the password to TROVEX_NEW_PASSWORD (else asked twice on the
      terminal); the new one follows the rules of register.
  lookup-shop KEY
      Resolves a shop address, a rating page address or a seller nickname to a shop.
  find-customers KEY [--out FILE] [--save CLASS]
      Resolves the shop, reads every rating page and prints one object per customer with
      its "trades". --save stores all of them into the customer class CLASS (created when
      missing) in one transaction: a save that fails keeps nothing, not even the class.
  find-peers [--keyword K] [--category ID] [--scope LIST] [--advanced] [--area A]
             [--online] [--mall] [--grades 1,7,...] [--out FILE] [--save CLASS]
      Searches the marketplace's shops. --scope is a comma-separated subset of
      shop,owner,ware (default all three). --area, --online, --mall and --grades are
      criteria of the advanced search and imply --advanced. --category takes an id of
      the categories command. --save stores every found shop into the peer class CLASS
      (created when missing) in one transaction and says how many were new and how many
      moved from other classes; a save that fails keeps nothing, not even the class.
  list-peers [--class NAME|all|unclassified]
      The saved peers of a class (default all).
  list-customers [--class NAME|all|unclassified] [--not-contacted [--days N]]
                 [--exclude-flagged]
      The saved customers of a class (default all), each also with "lastContact",
      "contacts", "doNotContact" and "note". --not-contacted keeps the customers never
      contacted, with --days N those not contacted within the last N days;
      --exclude-flagged leaves out those flagged not to be contacted.
  classes peers|customers
      The classes with their ids.
  export peers|customers --class NAME|all|unclassified
         --format xls|xlsx|csv|txt|htm|rtf --out FILE
      Writes every saved row of that class to a file. The format's extension is added when
      FILE lacks it; the path written is printed as {"path":...,"format":...,"rows":N}.
  categories
      The names and ids of the category file (no login).
  setting SECTION KEY [VALUE]
      Prints a setting of system.ini, or writes VALUE into it keeping every other line and
      comment (no login).
  harvest --peers CLASS|--all --into CLASS [--full] [--wait]
  harvest --resume [--wait]
  harvest --scheduled
      The new buyers of every saved peer of a class (or of all saved peers): one peer at
      a time, its rating pages read until a page holds a rating seen at an earlier
      harvest, its buyers saved into the customer class CLASS (created when missing) in
      one batch per peer, then a pause of [harvest] pausems milliseconds (default 2000).
      Buyers saved before stay in their class ("alreadySaved"). One line per peer
      ("seller", "pages", "newBuyers", "newTrades", "alreadySaved", "stop": known, last
      page, watershed or failed) and a summary line. --full reads every page again
      (nothing is saved twice). --resume continues a harvest that was cut short with the
      peers it had not done. One harvest runs on an account at a time (the desktop's
      too): another one is refused with exit status 5, or waited for with --wait.
      --scheduled runs the account's stored schedule (定时更新同行客户) when it is due:
      the day's copy of the database, a harvest cut short continued first, then the
      schedule's peers into its customer class. When nothing is due it prints one line
      ({"due":false,...}) and exits 0. The systemd user timer trovex-harvest.timer calls
      it daily.
  backup [--list]
      Copies the account's database now to account/NAME/backups/data-yyyyMMdd-hhmmss.db
      (SQLite's online backup, then checked whole; a copy that fails the check is removed)
      and keeps the last 7 daily and 4 weekly copies. --list prints the copies with their
      "time", "peers" and "customers".
  restore FILE
      Puts the copy FILE (a path, or a copy's name in the backups folder) in place of the
      account's database. The current database is kept as data.db.before-restore-STAMP.
  contacts mark --buyer ID...
  contacts list [--buyer ID]
  contacts flag|unflag --buyer ID...
  contacts note --buyer ID --text T
      The seller's contacts with buyers, kept by buyer id (userId). mark records a contact
      now; list prints one object per contact ("userId", "time", "how"); flag and unflag
      set and clear "do not contact" (doNotContact 1); note sets the buyer's note (at
      most 500 characters, empty clears it). mark, flag, unflag and note print each
      buyer's "lastContact", "contacts", "doNotContact" and "note". IDs may also be
      separated by commas.

--out FILE is checked before anything is sent and replaced only when the command ends, so
a failed run leaves the previous file as it was. Ctrl-C (SIGINT) or SIGTERM during a
search stops it: what was found so far is written to --out and saved with --save, and the
exit status is 130 or 143. A second one ends the program at once.

Exit status: 0 success, 1 bad usage, 2 not found, 3 login failed, 4 the crawl ended on a
network failure or the proxy cannot be reached, 5 storage failure (the program folder,
the account database, system.ini or an output file cannot be read or written: a full
disk, a read-only folder, a damaged or foreign database; the system's reason is said;
another harvest holds the account; a copy of the database failed its check), 130/143 stopped by SIGINT/SIGTERM.
)";

// The part of the help text about one command: its usage lines and what follows them.
QString commandHelp(const QString& name) {
    // Decoded as UTF-8 because the text holds Chinese characters. All positions below count
    // QString characters, not bytes.
    const QString all = QString::fromUtf8(kHelp);
    // The newlines on both sides make the match a whole line, so the word inside a sentence would
    // not be taken for the heading.
    const qsizetype from = all.indexOf(QStringLiteral("\nCommands:\n"));
    // The first blank line after the heading closes the list. One put between two commands would
    // hide the help of every command below it.
    const qsizetype to = all.indexOf(QStringLiteral("\n\n"), from + 1);
    // 11 is the length of the heading with its two newlines (1 + 9 + 1). It is added to the start
    // to skip the heading and taken from the length so that the piece ends just before the blank
    // line.
    const QStringList lines = all.mid(from + 11, to - from - 11).split(QLatin1Char('\n'));
    // True for a line with text at its third character: "  restore FILE" is one, while "      Puts
    // the copy" is not, as its third character is a space. The size is tested first because at(2)
    // needs three characters.
    const auto usageLine = [](const QString& line) {
        return line.startsWith(QLatin1String("  ")) && line.size() > 2 && line.at(2) != u' ';
    };
    QStringList block;
    bool mine = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // Only a usage line that does not follow another one opens a block. The three harvest
        // lines therefore stay together with the description below them, and so do the four
        // contacts lines.
        if (usageLine(line) && (i == 0 || !usageLine(lines.at(i - 1)))) {
            // The next command begins here, so the block gathered for the wanted one is complete.
            // The last command of the list has no successor and ends with the loop instead.
            if (mine)
                break;
            // What was gathered so far belongs to another command. For "backup", the harvest block
            // is dropped here when the line "  backup [--list]" comes up, and the line "  restore
            // FILE" then ends the search.
            block.clear();
        }
        block.append(line);
        // Compares the whole first word after the indent, so "find-peers" is not taken for
        // "find-customers" and a mere prefix finds nothing.
        if (usageLine(line) && line.mid(2).section(QLatin1Char(' '), 0, 0) == name)
            mine = true;
    }
    // main asks only for names that find has accepted, so an empty result means that the table has
    // a command which the help text does not describe.
    if (!mine)
        return {};
    return QStringLiteral("Usage: trovex-cli [--home DIR] [--user NAME] COMMAND [OPTIONS]\n\n") +
           block.join(QLatin1Char('\n')) +
           QStringLiteral("\n\ntrovex-cli --help tells the global options, the password and the "
                          "exit status.\n");
}

using Command = int (*)(TCliContext&, const QStringList&);

// Looks the name up exactly, with case, and returns null when the table has no such command; the
// caller must test that before calling it. A new command needs an entry here and also a usage line
// in kHelp, else its --help prints nothing.
Command find(const QString& name) {
    // Static, so the table is set up once and not at each call. The names are plain ASCII and are
    // compared as Latin-1 without building a QString for each entry.
    static const struct {
        const char* name;
        Command run;
    } table[] = {{"register", CmdRegister},
                 {"lookup-shop", CmdLookupShop},
                 {"find-customers", CmdFindCustomers},
                 {"list-customers", CmdListCustomers},
                 {"find-peers", CmdFindPeers},
                 {"list-peers", CmdListPeers},
                 {"classes", CmdClasses},
                 {"export", CmdExport},
                 {"categories", CmdCategories},
                 {"setting", CmdSetting},
                 {"change-password", CmdChangePassword},
                 {"harvest", CmdHarvest},
                 {"backup", CmdBackup},
                 {"restore", CmdRestore},
                 {"contacts", CmdContacts}};
    for (const auto& entry : table)
        if (name == QLatin1String(entry.name))
            return entry.run;
    return nullptr;
}

} // namespace

// Reads the global options, then the command's name, and hands the remaining words to that
// command, whose result becomes the exit status. Bad usage found here ends the run before the
// context has done more than take a folder and a user name.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    AppPath::NameProgram();

    // The first argument is the program itself and is dropped. The list is then consumed from the
    // front, so whatever is left always starts with the next word to read.
    QStringList words = QCoreApplication::arguments().mid(1);
    TCliContext ctx;
    // Stops at the first word without a leading dash, which makes the order count. In "--home DIR
    // export peers" the folder is taken here and "export" is the command, whereas a --home placed
    // after "export" would reach CmdExport as one of its own words.
    while (!words.isEmpty() && words.first().startsWith(QLatin1Char('-'))) {
        const QString opt = words.takeFirst();
        if (opt == QLatin1String("--help") || opt == QLatin1String("-h")) {
            std::fputs(kHelp, stdout);
            return CliExit::Ok;
        }
        if (opt == QLatin1String("--version") || opt == QLatin1String("-v")) {
            // The version is joined by the compiler to the literals beside it, so TROVEX_VERSION
            // must be defined as a quoted string.
            std::fputs("trovex-cli " TROVEX_VERSION "\n", stdout);
            return CliExit::Ok;
        }
        // An option that takes a value but stands last on the line fails this test and falls
        // through to the message that it needs one.
        if ((opt == QLatin1String("--home") || opt == QLatin1String("--user")) &&
            !words.isEmpty()) {
            const QString value = words.takeFirst();
            if (opt == QLatin1String("--home"))
                ctx.SetHome(value);
            else
                ctx.SetUser(value);
            continue;
        }
        // Only a missing value brings these two names here, since with a value the loop has
        // already gone on. Anything else is an unknown option.
        if (opt == QLatin1String("--home") || opt == QLatin1String("--user"))
            TCliContext::Say(
                QStringLiteral("option %1 needs a value; see trovex-cli --help").arg(opt));
        else
            TCliContext::Say(QStringLiteral("unknown option %1; see trovex-cli --help").arg(opt));
        return CliExit::Usage;
    }
    // Goes to standard error, unlike the text for --help: nobody asked for it, and a script
    // reading standard output should find only results there.
    if (words.isEmpty()) {
        std::fputs(kHelp, stderr);
        return CliExit::Usage;
    }
    const QString name = words.takeFirst();
    const Command run = find(name);
    // Tested before the command's help, so an unknown name followed by --help is reported as
    // unknown and ends with Usage.
    if (!run) {
        TCliContext::Say(QStringLiteral("unknown command %1; see trovex-cli --help").arg(name));
        return CliExit::Usage;
    }
    // Help wins wherever it stands among the command's words and before they are checked, so
    // "export --help" works without the options that export requires. Nothing has been opened or
    // sent at this point.
    if (words.contains(QStringLiteral("--help")) || words.contains(QStringLiteral("-h"))) {
        // The temporary byte array lives until the end of this statement, which is long enough for
        // fputs. Its pointer must not be kept beyond that.
        std::fputs(commandHelp(name).toUtf8().constData(), stdout);
        return CliExit::Ok;
    }
    // Each command checks its own words before it logs in.
    return run(ctx, words);
}
