#include "app/desktop/desktopentry.h"

#include "app/desktop/desktopsession.h"
#include "core/swglobal.h"
#include "ui/account/login.h"
#include "ui/main/mainwindow.h"
#include "ui/viewmemory.h"

#include <QApplication>

int RunDesktop(QApplication& app, TSWGlobal& session, const TMainWindowFactory& createMainWindow) {
    // The login dialog closing must not end the run before the main window exists.
    QApplication::setQuitOnLastWindowClosed(false);
    bool loggedIn = false;
    {
        TFmLogin login(session);
        loggedIn = login.ShowModal();
    }
    if (!loggedIn)
        return 0;
    std::unique_ptr<QWidget> mainWindow = createMainWindow(session);
    DesktopSession::AttachMainWindow(session, mainWindow.get());
    // The account's window as it was left: its place and size, its grids' columns.
    const TViewMemory memory(session.LoginUser().id);
    memory.RestoreWindow(*mainWindow);
    memory.RestoreGrids(*mainWindow);
    // The main window hides to the tray, so the run ends when it says it has closed for good;
    // any other window ends it when it closes.
    QMetaObject::Connection quit;
    if (auto* main = qobject_cast<TFmMain*>(mainWindow.get()))
        quit = QObject::connect(main, &TFmMain::Ended, &app, &QApplication::quit,
                                Qt::QueuedConnection);
    else
        quit = QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    mainWindow->show();
    const int rc = QApplication::exec();
    QObject::disconnect(quit);
    memory.SaveWindow(*mainWindow);
    memory.SaveGrids(*mainWindow);
    DesktopSession::AttachMainWindow(session, nullptr);
    return rc;
}
