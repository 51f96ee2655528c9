// trovex-account-service: the reference account service, and its administration commands.
#include "core/swglobal.h"
#include "tools/account-service/accountservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

// This is a printf format whose one conversion, %d, takes the default port; a literal percent sign
// added to the text would have to be doubled.
const char* const kHelp = R"(Usage:
  trovex-account-service [options]                  serve the account protocol
  trovex-account-service post-message --user U --author A --text T [--database URL]
  trovex-account-service disable-user --user U [--database URL]
  trovex-account-service enable-user --user U [--database URL]

Serves "GET /client.do?act=ACT&p=JSON" for the actions register, login, mpwd, fpwd,
feedback, verify and msg. Every answer is {"r":CODE} with "v" (and "mt" for msg) where the
action has one. Codes: 1 success; 0 server error (msg: no message waiting); -1 malformed
parameters; -2 account exists (register), disabled (login, verify, msg), wrong old
password (mpwd), no such account (fpwd); -3 no such account or wrong password (login),
session key no longer valid (mpwd, feedback, verify, msg; a newer login replaces the key);
-4 version older than --min-version; -5 bad signature, a time stamp more than ten
minutes from the service's clock, or a request sent a second time. Too many registrations,
resets or failed logins from one address or for one account answer 0 (logged).

Passwords are kept only as argon2id hashes and session keys only as hashes. A reset
request (fpwd) writes its mail into the outbox folder. post-message queues a message that
msg hands out, one per request.

Options:
  --host ADDR          address to listen on (default 127.0.0.1)
  --port N             port to listen on (default %d; 0 = any free port, printed at start)
  --database URL       the store: sqlite:FILE (default sqlite:account-service.db) or a
                       PostgreSQL connection string (postgresql://user@host:port/db, or
                       "host=/socket/dir dbname=NAME"); several instances may share one
                       PostgreSQL database
  --db FILE            the same as --database sqlite:FILE
  --outbox DIR         folder of the reset mails (default "outbox" beside the database)
  --min-version V      oldest client version accepted, e.g. v2.02 (default: any)
  --pwhash COST        password hash cost: interactive (default), moderate or min
  --user U, --author A, --text T   arguments of the commands
  -h, --help           this text
  -v, --version        the version
)";

int Fail(const QString& text) {
    std::fprintf(stderr, "trovex-account-service: %s\n", text.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Signals are taken by sigwait below, so no other thread may receive them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // A thread inherits the signal mask of the one that creates it, so this has to come before the
    // service starts any. A SIGTERM that comes during start-up stays pending until sigwait takes
    // it.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    QCoreApplication app(argc, argv);
    QCommandLineParser cmd;
    cmd.addHelpOption();
    cmd.addVersionOption();
    cmd.addPositionalArgument(QStringLiteral("command"),
                              QStringLiteral("post-message, disable-user, enable-user"));
    const QCommandLineOption host(QStringLiteral("host"), {}, QStringLiteral("ADDR"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("N"),
                                  QString::number(Defaults::AccountServicePort));
    const QCommandLineOption database(QStringLiteral("database"), {}, QStringLiteral("URL"));
    // Because of its default, value(db) is not empty when the option is absent; only isSet tells
    // whether the user gave it.
    const QCommandLineOption db(QStringLiteral("db"), {}, QStringLiteral("FILE"),
                                QStringLiteral("account-service.db"));
    const QCommandLineOption outbox(QStringLiteral("outbox"), {}, QStringLiteral("DIR"));
    const QCommandLineOption minVersion(QStringLiteral("min-version"), {}, QStringLiteral("V"));
    const QCommandLineOption pwhash(QStringLiteral("pwhash"), {}, QStringLiteral("COST"),
                                    QStringLiteral("interactive"));
    const QCommandLineOption user(QStringLiteral("user"), {}, QStringLiteral("U"));
    const QCommandLineOption author(QStringLiteral("author"), {}, QStringLiteral("A"));
    const QCommandLineOption text(QStringLiteral("text"), {}, QStringLiteral("T"));
    cmd.addOptions({host, port, database, db, outbox, minVersion, pwhash, user, author, text});
    // parse, unlike process, neither prints nor exits by itself, so errors and the help and
    // version options are handled here.
    if (!cmd.parse(app.arguments()))
        return Fail(cmd.errorText());
    // Comes before the other values are checked, so that the help appears even next to a bad
    // --port.
    if (cmd.isSet(QStringLiteral("help"))) {
        std::printf(kHelp, Defaults::AccountServicePort);
        return 0;
    }
    if (cmd.isSet(QStringLiteral("version"))) {
        std::printf("trovex-account-service %s\n", TROVEX_VERSION);
        return 0;
    }

    TAccountServiceOptions opt;
    opt.host = cmd.value(host);
    bool ok = false;
    // toInt gives 0 for text such as 80x, and 0 is also the valid request for any free port, so
    // only ok tells them apart.
    opt.port = cmd.value(port).toInt(&ok);
    if (!ok || opt.port < 0 || opt.port > 65535)
        return Fail(QStringLiteral("bad --port"));
    if (cmd.isSet(database) && cmd.isSet(db))
        return Fail(QStringLiteral("give --database or --db, not both"));
    opt.dbPath = cmd.value(db);
    opt.database = cmd.value(database);
    opt.outbox = cmd.value(outbox);
    // Lower case makes V2.02 and v2.02 the same minimum; without the option the string is empty.
    opt.minVersion = cmd.value(minVersion).toLower();
    const QString cost = cmd.value(pwhash);
    // A misspelt cost ends the program instead of falling back to a default.
    if (cost == u"interactive")
        opt.pwhash = TPwHashCost::Interactive();
    else if (cost == u"moderate")
        opt.pwhash = TPwHashCost::Moderate();
    else if (cost == u"min")
        opt.pwhash = TPwHashCost::Minimum();
    else
        return Fail(QStringLiteral("bad --pwhash"));

    // The commands use this object without calling Start; only the serving path at the end does.
    TAccountService service(opt);
    const QStringList args = cmd.positionalArguments();
    if (!args.isEmpty()) {
        const QString command = args.first();
        // Checked before the command's name: an unknown command without --user is told about the
        // missing option first.
        if (cmd.value(user).isEmpty())
            return Fail(QStringLiteral("%1 needs --user").arg(command));
        if (command == u"post-message") {
            // isSet lets an empty author or text through, unlike the test for the user, which
            // needs a value.
            if (!cmd.isSet(author) || !cmd.isSet(text))
                return Fail(QStringLiteral("post-message needs --author and --text"));
            const auto id =
                service.PostMessage(cmd.value(user), cmd.value(author), cmd.value(text));
            if (!id)
                return Fail(service.LastError());
            // The new message's id goes to stdout, while errors go to stderr. The cast matches
            // %lld whatever integer type the id has.
            std::printf("%lld\n", static_cast<long long>(*id));
            return 0;
        }
        if (command == u"disable-user" || command == u"enable-user") {
            // The second argument is the new state: true for disable-user, false for enable-user.
            if (!service.SetDisabled(cmd.value(user), command == u"disable-user")) {
                // An empty error text after a failure is reported as a missing account; any other
                // text means the change itself failed.
                const QString why = service.LastError();
                return Fail(why.isEmpty() ? QStringLiteral("no account %1").arg(cmd.value(user))
                                          : QStringLiteral("cannot change the account %1: %2")
                                                .arg(cmd.value(user), why));
            }
            return 0;
        }
        return Fail(QStringLiteral("unknown command %1").arg(command));
    }

    if (!service.Start())
        return Fail(service.LastError());
    std::printf("trovex-account-service listening on %s\n",
                service.BaseUrl().toLocal8Bit().constData());
    // Output to a pipe or file is buffered in blocks, so without the flush a parent process
    // waiting for the address, which it needs with port 0, would see nothing while the service
    // runs.
    std::fflush(stdout);
    int sig = 0;
    // The main thread sleeps here until SIGINT or SIGTERM, while requests are served on other
    // threads. The signal number is not looked at, as both lead to the same stop.
    sigwait(&stop, &sig);
    service.Stop();
    return 0;
}
