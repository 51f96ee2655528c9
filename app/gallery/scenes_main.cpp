// The main window: just opened (not yet connected), connected with the customers area shown,
// and maximised.
#include "app/gallery/gallery.h"
#include "core/swglobal.h"
#include "ui/main/mainwindow.h"
#include "ui/smimgbtn.h"

#include <QFile>
#include <QTemporaryDir>

TROVEX_GALLERY_SCENE("main-window") {
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("system.ini")));
    // Nothing listens on port 1: the keep-alive's check fails at once and changes nothing.
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write("[web]\nservlet=http://127.0.0.1:1\n[user]\nid=xiaowang\n") < 0) {
        g.Fail(QStringLiteral("main-window: no settings file"));
        return;
    }
    ini.close();
    TSWGlobal session(dir.path(), nullptr);
    session.LoginUser().id = QStringLiteral("小王的店");
    TFmMain window(&session, TMainParts{});
    window.move(0, 0);
    g.Save(g.Shot(&window), QStringLiteral("main-window-opened.png"));
    window.OnKeepAliveState(TKeepAliveState{1});
    // As a click does: pressed, then the area changes.
    window.imgCustomer->SetState(TButtonState::btMouseDown);
    Q_EMIT window.imgCustomer->clicked();
    g.Save(g.Shot(&window), QStringLiteral("main-window-connected.png"));
}
