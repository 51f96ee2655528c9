// trovex: the desktop program. The login dialog is the gate: only after a successful login
// is the main window created and the event loop run.
#include "app/desktop/desktopsession.h"
#include "app/desktop/mainwindowfactory.h"
#include "core/swglobal.h"
#include "ui/account/login.h"
#include "ui/swgraphics.h"

#include <QApplication>
#include <QIcon>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trovex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Trovex"));
    QIcon icon;
    if (TSWGraphics::LoadFrameIcoResource(icon, QStringLiteral("nomsg")))
        QApplication::setWindowIcon(icon);
    // The login dialog closing must not end the run before the main window exists.
    QApplication::setQuitOnLastWindowClosed(false);

    auto session = std::make_unique<TSWGlobal>();
    SWGlobal = session.get();
    DesktopSession::CreateMembers(app, *session);

    int rc = 0;
    bool loggedIn = false;
    {
        TFmLogin login(*session);
        loggedIn = login.ShowModal();
    }
    if (loggedIn) {
        std::unique_ptr<QWidget> mainWindow = CreateMainWindow(*session);
        DesktopSession::AttachMainWindow(*session, mainWindow.get());
        QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
        mainWindow->show();
        rc = app.exec();
    }
    SWGlobal = nullptr;
    session.reset();
    return rc;
}
