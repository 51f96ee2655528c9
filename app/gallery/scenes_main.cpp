// The main window: just opened on the peers area (not yet connected), then connected with
// the customers area shown.
#include "app/gallery/gallery.h"
#include "core/apppath.h"
#include "core/swglobal.h"
#include "store/accountdb.h"
#include "ui/main/mainparts.h"
#include "ui/main/mainwindow.h"
#include "ui/smimgbtn.h"

#include <QFile>
#include <QTemporaryDir>

TROVEX_GALLERY_SCENE("main-window") {
    QTemporaryDir dir;
    AppPath::SeedProgramFolder(dir.path(), AppPath::ShareDir());
    QFile ini(dir.filePath(QStringLiteral("system.ini")));
    // Nothing listens on port 1: the keep-alive's check fails at once and changes nothing.
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        ini.write("[web]\nservlet=http://127.0.0.1:1\n") < 0) {
        g.Fail(QStringLiteral("main-window: no settings file"));
        return;
    }
    ini.close();
    TSWGlobal session(dir.path(), nullptr);
    TSWGlobal* previous = SWGlobal;
    SWGlobal = &session;
    QString message;
    if (!TSWAccountDB::OpenAccountData(session, QStringLiteral("gallery"), &message)) {
        g.Fail(QStringLiteral("main-window: ") + message);
        SWGlobal = previous;
        return;
    }
    session.LoginUser().id = QStringLiteral("小王的店");
    {
        TFmMain window(&session, ProgramMainParts(session));
        window.move(0, 0);
        g.Save(g.Shot(&window), QStringLiteral("main-window-opened.png"));
        window.SessionWatch()->OnKeepAliveState(TKeepAliveState{1});
        // As a click does: pressed, then the area changes.
        window.imgCustomer->SetState(TButtonState::btMouseDown);
        Q_EMIT window.imgCustomer->clicked();
        g.Save(g.Shot(&window), QStringLiteral("main-window-connected.png"));
    }
    SWGlobal = previous;
}
