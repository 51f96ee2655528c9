// trovex: the desktop program.
#include "app/desktop/desktopentry.h"
#include "app/desktop/desktopsession.h"
#include "app/desktop/mainwindowfactory.h"
#include "core/swglobal.h"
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

    auto session = std::make_unique<TSWGlobal>();
    SWGlobal = session.get();
    DesktopSession::CreateMembers(app, *session);
    const int rc = RunDesktop(app, *session, &CreateMainWindow);
    SWGlobal = nullptr;
    session.reset();
    return rc;
}
