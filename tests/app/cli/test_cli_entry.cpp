// The program entries without a service: --help and --version of the four programs, each
// command's own help, and the per-user program folder as trovex-cli resolves it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// exitCode stays at -1 when the program crashed, never started or ran out of time, so a caller
// that compares it with 0 fails in all of these cases.
struct TOutput {
    int exitCode = -1;
    QString out, err;
};

// Runs one program to its end and collects both streams. The given environment replaces the
// child's whole environment, so a caller that wants to change a few variables starts from a copy
// of the system's and edits that.
TOutput RunProgram(const QString& program, const QStringList& args,
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    TOutput r;
    // After 60 seconds the child is killed, and the second wait lets it end before QProcess is
    // destroyed. The early return leaves out and err empty, so a timeout shows up as exit code -1
    // without any text.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // QProcess gives a meaningful exit code only after a normal exit; a crash is therefore mapped
    // to -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The paths come from the build as macros. The desktop program and the two service programs join
// the list only in builds that define them, and TROVEX_SIM also vouches for
// TROVEX_ACCOUNT_SERVICE, so the two must be defined together.
QStringList Programs() {
    QStringList programs = {QStringLiteral(TROVEX_CLI)};
#ifdef TROVEX_DESKTOP
    programs << QStringLiteral(TROVEX_DESKTOP);
#endif
#ifdef TROVEX_SIM
    programs << QStringLiteral(TROVEX_SIM) << QStringLiteral(TROVEX_ACCOUNT_SERVICE);
#endif
    return programs;
}

// Makes the missing parent folders first. The result of mkpath is not looked at, because a folder
// that could not be made shows as a failed open. A short write counts as a failure too.
bool WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

// Without a display too: the desktop program prints and ends instead of opening a window.
TEST(ProgramEntries, VersionAndHelpPrintAndEnd) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A platform forced by the test run, such as offscreen, would hide a program that needs a
    // display just to print its help.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& program : Programs()) {
        const QString name = QFileInfo(program).fileName();
        const TOutput version = RunProgram(program, {QStringLiteral("--version")}, env);
        EXPECT_EQ(version.exitCode, 0) << name.toStdString() << version.err.toStdString();
        // The expected name is the executable's own file name, so a renamed target needs its
        // printed name changed with it. trimmed() drops the line end.
        EXPECT_EQ(version.out.trimmed(), name + QStringLiteral(" " TROVEX_VERSION))
            << version.out.toStdString();
        const TOutput help = RunProgram(program, {QStringLiteral("--help")}, env);
        EXPECT_EQ(help.exitCode, 0) << name.toStdString() << help.err.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--version"))) << name.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("Usage"))) << name.toStdString();
    }
}

TEST(ProgramEntries, EveryCommandHasItsOwnHelp) {
    // This list is kept by hand: a new command is covered only once its name is added here.
    const QStringList commands = {
        QStringLiteral("register"),       QStringLiteral("change-password"),
        QStringLiteral("lookup-shop"),    QStringLiteral("find-customers"),
        QStringLiteral("find-peers"),     QStringLiteral("list-peers"),
        QStringLiteral("list-customers"), QStringLiteral("classes"),
        QStringLiteral("export"),         QStringLiteral("categories"),
        QStringLiteral("setting"),        QStringLiteral("harvest")};
    for (const QString& command : commands) {
        for (const QString& flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const TOutput r = RunProgram(QStringLiteral(TROVEX_CLI), {command, flag});
            EXPECT_EQ(r.exitCode, 0) << command.toStdString();
            // The command has to stand at the start of a line after exactly two spaces, so a
            // mention of it inside a sentence does not count.
            EXPECT_TRUE(r.out.contains(QStringLiteral("\n  ") + command))
                << command.toStdString() << r.out.toStdString();
            // Its own part only, not the whole text.
            EXPECT_FALSE(r.out.contains(QStringLiteral("Commands:"))) << command.toStdString();
        }
    }
    const TOutput find = RunProgram(QStringLiteral(TROVEX_CLI),
                                    {QStringLiteral("find-peers"), QStringLiteral("--help")});
    EXPECT_TRUE(find.out.contains(QStringLiteral("--scope"))) << find.out.toStdString();
    EXPECT_FALSE(find.out.contains(QStringLiteral("list-peers")));
}

// The command line and the desktop program share one per-user folder, and the folder the
// desktop program used to seed is taken over with its accounts.
TEST(ProgramEntries, TheCommandLineUsesTheOneUserFolder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString data = tmp.filePath(QStringLiteral("data"));
    // The old folder is <data>/Trovex/ and the new one lies inside it, at <data>/Trovex/Trovex/,
    // so the takeover moves files one level down within the same tree.
    const QString old = data + QStringLiteral("/Trovex/");
    ASSERT_TRUE(WriteFile(old + QStringLiteral("system.ini"), "[user]\nid=alice\n"));
    ASSERT_TRUE(WriteFile(old + QStringLiteral("account/alice/data.db"), "alice"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A TROVEX_HOME set on the developer's machine must not reach the child, as this case is about
    // the folder found through XDG_DATA_HOME. HOME points into the temporary folder as well, which
    // keeps the run away from the real one.
    env.remove(QStringLiteral("TROVEX_HOME"));
    env.insert(QStringLiteral("HOME"), tmp.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    const TOutput r =
        RunProgram(QStringLiteral(TROVEX_CLI),
                   {QStringLiteral("setting"), QStringLiteral("user"), QStringLiteral("id")}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("alice"))) << r.out.toStdString();
    const QString folder = old + QStringLiteral("Trovex/");
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("account/alice/data.db")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("xml/goodlist.xml")));
    // The old settings file must be gone, so it is moved and not copied. The goodlist.xml checked
    // above was never written by this test, so the program itself has to put it there.
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("system.ini")));
}
