#include "app/desktop/desktopentry.h"

#include "app/desktop/desktopsession.h"
#include "ui/account/login.h"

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
    const QMetaObject::Connection quit =
        QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    mainWindow->show();
    const int rc = QApplication::exec();
    QObject::disconnect(quit);
    DesktopSession::AttachMainWindow(session, nullptr);
    return rc;
}
