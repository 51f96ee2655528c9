// trovex: the desktop program.
#include "app/desktop/desktopentry.h"
#include "app/desktop/desktopsession.h"
#include "app/desktop/desktopstart.h"
#include "app/desktop/mainwindowfactory.h"
#include "core/smsystem.h"
#include "core/swglobal.h"
#include "ui/main/mainwindow.h"
#include "ui/main/singleinstance.h"

#include <QApplication>
#include <QTextStream>
#include <cstdio>
#include <memory>

// Returns 0 when a running window was brought up, 1 when the folder cannot be used, else what
// HandleArguments or RunDesktop gives.
int main(int argc, char** argv) {
    {
        // Before the application: --help and --version need no display.
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args.append(QString::fromLocal8Bit(argv[i]));
        // The stream flushes when this block ends, also on the early return, so the printed text
        // is out before the program ends.
        QTextStream out(stdout);
        if (const std::optional<int> rc = DesktopStart::HandleArguments(args, out))
            return *rc;
    }
    QApplication app(argc, argv);
    DesktopStart::Prepare(app);
    // Reading the installed fonts and showing a message box both need the application made above.
    // The program goes on after the warning.
    if (!DesktopStart::HasChineseFont())
        DesktopStart::WarnWithoutChineseFont();

    // One program per program folder: a second start brings the first one's window up.
    TSingleInstance instance(TSWSystem::GetAppPath());
    DesktopStart::OpenLog(TSWSystem::GetAppPath());
    // Only First goes on to build a session; the other results return before SWGlobal is set.
    switch (instance.Acquire()) {
    case TSingleInstance::TResult::First:
        break;
    case TSingleInstance::TResult::Raised:
        std::fprintf(stderr, "trovex: already running for this program folder; its window was "
                             "brought up.\n");
        return 0;
    case TSingleInstance::TResult::Unreachable:
        std::fprintf(stderr, "trovex: another Trovex holds this program folder but does not "
                             "answer.\n");
        return 1;
    case TSingleInstance::TResult::Unwritable:
        std::fprintf(stderr, "trovex: cannot use the program folder %s: %s\n",
                     qUtf8Printable(TSWSystem::GetAppPath()), qUtf8Printable(instance.Problem()));
        return 1;
    }
    // Connected before the login starts, so a second start during login is answered too. The modal
    // dialog is raised last and so ends up above the main window.
    QObject::connect(&instance, &TSingleInstance::ShowRequested, &app, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<TFmMain*>(w))
                main->ShowFromTray();
        // The login dialog, or a dialog over the main window.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->show();
            modal->raise();
            modal->activateWindow();
        }
    });

    auto session = std::make_unique<TSWGlobal>();
    SWGlobal = session.get();
    DesktopSession::CreateMembers(app, *session);
    const int rc = RunDesktop(app, *session, [](TSWGlobal& s) { return CreateMainWindow(s); });
    // Cleared first, so the global never points at a destroyed session. The session goes while
    // `app` still exists.
    SWGlobal = nullptr;
    session.reset();
    return rc;
}
