/*
 * Runs a throwaway PostgreSQL server for the tests and hands out empty databases on it.
 * NewDatabase goes through Ensure, which on its first call finds the server programs, makes a
 * folder, runs initdb and starts the server. Each initdb and pg_ctl call passes through Run, which
 * switches user when needed and turns a failure into the text of FError. Stop and Start use the
 * paths and user that Ensure fills in, so Ensure has to succeed before either is called from
 * outside.
 */
#include "tests/tools/account-service/pgserver.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVersionNumber>
#include <fcntl.h>
#include <libpq-fe.h>
#include <memory>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Debian keeps the server's programs out of PATH, below /usr/lib/postgresql/VERSION/bin.
QString ServerBinDir() {
    // A pg_ctl in PATH counts only with initdb beside it, links resolved; otherwise the Debian
    // folders are searched.
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("pg_ctl"));
    if (!inPath.isEmpty() &&
        QFileInfo::exists(QFileInfo(inPath).canonicalPath() + QStringLiteral("/initdb")))
        return QFileInfo(inPath).canonicalPath();
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as versions, newest first: as plain text "9.6" would come before "16".
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) {
        return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
    });
    for (const QString& v : versions) {
        const QString bin = lib.filePath(v + QStringLiteral("/bin"));
        if (QFileInfo::exists(bin + QStringLiteral("/pg_ctl")) &&
            QFileInfo::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

// Runs a program, its output appended to log, and waits; its exit code, or -1 when it could
// not run.
int Spawn(const QStringList& args, const QString& log) {
    // argv holds pointers into these arrays, so bytes must stay alive and unchanged until the
    // spawn.
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray logPath = log.toLocal8Bit();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child opens the log before it executes the program, thus still as the user of the tests,
    // even when runuser then changes user. The open must come before the dup, which sends stderr
    // to the same file.
    posix_spawn_file_actions_addopen(&files, 1, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A child ended by a signal has no exit code and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// libpq takes a host that begins with a slash as the folder of a Unix socket.
QString Conninfo(const QString& socketDir, const QString& db) {
    return QStringLiteral("host=%1 dbname=%2 user=trovex connect_timeout=10").arg(socketDir, db);
}

} // namespace

TPgServer& TPgServer::Shared() {
    static TPgServer server;
    return server;
}

TPgServer::~TPgServer() {
    // Immediate mode skips the orderly shutdown, which is no loss as the data is deleted next.
    if (FReady)
        Run({FBin + QStringLiteral("/pg_ctl"), QStringLiteral("-s"), QStringLiteral("-D"),
             FRoot + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("immediate"),
             QStringLiteral("-w"), QStringLiteral("stop")},
            QStringLiteral("pg_ctl stop"));
    // FRoot is empty if no folder was made. The test matters: QDir of an empty path is the current
    // folder, which would be deleted.
    if (!FRoot.isEmpty())
        QDir(FRoot).removeRecursively();
}

bool TPgServer::Run(const QStringList& args, const QString& what) {
    QStringList full = args;
    if (!FUser.isEmpty())
        full = QStringList{FRunuser, QStringLiteral("-u"), FUser, QStringLiteral("--")} + args;
    const int rc = Spawn(full, FRoot + QStringLiteral("/tools.log"));
    if (rc == 0)
        return true;
    QString tail;
    // The last 1500 bytes of each log go into the error; server.log does not exist until the first
    // start and is then passed over.
    for (const char* name : {"/tools.log", "/server.log"}) {
        QFile log(FRoot + QLatin1String(name));
        if (log.open(QIODevice::ReadOnly))
            tail += QString::fromLocal8Bit(log.readAll().right(1500));
    }
    FError = QStringLiteral("%1 failed (exit %2): %3\n%4")
                 .arg(what)
                 .arg(rc)
                 .arg(full.join(QLatin1Char(' ')), tail);
    return false;
}

bool TPgServer::Ensure() {
    // The first outcome is kept: after a failure, later calls return false without another
    // attempt.
    if (FTried)
        return FReady;
    FTried = true;
    FBin = ServerBinDir();
    if (FBin.isEmpty()) {
        FError = QStringLiteral("no PostgreSQL server programs (initdb, pg_ctl): install the "
                                "postgresql package (scripts/setup)");
        return false;
    }
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/trovex-pg-XXXXXX"));
    if (!dir.isValid()) {
        FError = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    // The local QTemporaryDir would delete the folder when Ensure returns. From here the
    // destructor removes it through FRoot, also when a later step fails.
    dir.setAutoRemove(false);
    FRoot = dir.path();
    QDir(FRoot).mkpath(QStringLiteral("sock"));
    if (geteuid() == 0) {
        // PostgreSQL will not run as root: its files belong to an unprivileged user.
        FUser = QStringLiteral("nobody");
        // root's PATH may lack the sbin folders.
        FRunuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
        if (FRunuser.isEmpty())
            FRunuser = QStandardPaths::findExecutable(
                QStringLiteral("runuser"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (FRunuser.isEmpty()) {
            FError = QStringLiteral("running as root and there is no runuser (util-linux) to run "
                                    "PostgreSQL as an unprivileged user");
            return false;
        }
        const passwd* pw = getpwnam("nobody");
        if (!pw) {
            FError = QStringLiteral("running as root and there is no user \"nobody\" to run "
                                    "PostgreSQL as");
            return false;
        }
        // The temporary folder is open to its owner alone, so without this nobody could not create
        // the data folder, the server log or the socket.
        for (const QString& p : {FRoot, FRoot + QStringLiteral("/sock")})
            if (chown(p.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0) {
                FError = QStringLiteral("cannot hand %1 to nobody").arg(p);
                return false;
            }
    }
    const QString data = FRoot + QStringLiteral("/data");
    // The role trovex is the superuser that Conninfo names, and trust lets it in without a
    // password.
    if (!Run({FBin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"),
              QStringLiteral("trovex"), QStringLiteral("-A"), QStringLiteral("trust"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
              QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
             QStringLiteral("initdb")))
        return false;
    FReady = Start();
    return FReady;
}

bool TPgServer::Start() {
    // No TCP at all (listen_addresses empty): the socket in our folder is the only way in.
    const QString options = QStringLiteral("-h '' -k %1/sock -F -c max_connections=200").arg(FRoot);
    // With -w, pg_ctl returns once the server accepts connections, or fails after 60 seconds.
    return Run({FBin + QStringLiteral("/pg_ctl"), QStringLiteral("-s"), QStringLiteral("-D"),
                FRoot + QStringLiteral("/data"), QStringLiteral("-l"),
                FRoot + QStringLiteral("/server.log"), QStringLiteral("-o"), options,
                QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                QStringLiteral("start")},
               QStringLiteral("pg_ctl start"));
}

bool TPgServer::Stop() {
    // Fast mode drops the clients but shuts down cleanly, so the databases are there again after
    // Start.
    return Run({FBin + QStringLiteral("/pg_ctl"), QStringLiteral("-s"), QStringLiteral("-D"),
                FRoot + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("fast"),
                QStringLiteral("-w"), QStringLiteral("stop")},
               QStringLiteral("pg_ctl stop"));
}

QString TPgServer::NewDatabase() {
    if (!Ensure())
        return {};
    const QString sock = FRoot + QStringLiteral("/sock");
    // Process 4242 gets t4242_0, then t4242_1; the number moves on even if the creation fails.
    // Such names need no quoting in the SQL below.
    const QString name = QStringLiteral("t%1_%2").arg(getpid()).arg(FNext++);
    // Creating a database needs a connection to an existing one; initdb makes postgres.
    const QByteArray admin = Conninfo(sock, QStringLiteral("postgres")).toUtf8();
    // PQfinish is due even for a connection that failed, so the pointer covers every return.
    std::unique_ptr<PGconn, void (*)(PGconn*)> c(PQconnectdb(admin.constData()), PQfinish);
    if (PQstatus(c.get()) != CONNECTION_OK) {
        FError = QStringLiteral("cannot connect to the test PostgreSQL: %1")
                     .arg(QString::fromUtf8(PQerrorMessage(c.get())));
        return {};
    }
    const QByteArray sql = QStringLiteral("create database %1").arg(name).toUtf8();
    PGresult* r = PQexec(c.get(), sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) {
        FError = QStringLiteral("create database failed: %1")
                     .arg(QString::fromUtf8(PQerrorMessage(c.get())));
        return {};
    }
    return Conninfo(sock, name);
}
