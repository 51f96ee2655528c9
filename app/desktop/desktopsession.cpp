/*
 * Gives a session its desktop members and ties its tray icon to the main window. CreateMembers has
 * to come first, since AttachMainWindow does nothing without a tray icon. RunDesktop attaches the
 * window after the login and attaches null once the event loop has ended.
 */
#include "app/desktop/desktopsession.h"

#include "account/msgmanage.h"
#include "core/swglobal.h"
#include "ui/account/accountdata.h"
#include "ui/account/viewmsg.h"
#include "ui/skinfile.h"
#include "ui/sysresobj.h"
#include "ui/trayicon.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace DesktopSession {

void CreateMembers(QApplication& app, TSWGlobal& session) {
    TAccountData::PrepareSession(session); // the driver, then the message store over it
    auto* res = new TSystemResObj();
    session.SetMember(TSWGlobal::SysRes, res);
    auto* tray = new TTrayIcon(&session);
    tray->SetAnimationIcons(res->TrayIcons());
    session.SetMember(TSWGlobal::TrayIcon, tray);
    // The skin file is optional: without it the program has the platform's plain look.
    SkinFile::ApplySkinFile(app, SkinFile::SkinFilePath());
}

void AttachMainWindow(TSWGlobal& session, QWidget* mainWindow) {
    auto* tray = session.Get<TTrayIcon>(TSWGlobal::TrayIcon);
    if (tray == nullptr)
        return;
    tray->SetMainWindow(mainWindow);
    // The viewer function outlives this call. A QPointer turns null when its object is destroyed,
    // so a late call sees that instead of a dangling pointer.
    QPointer<QWidget> parent = mainWindow;
    QPointer<TSWGlobal> owner = &session;
    tray->SetMessageViewer([parent, owner]() -> std::unique_ptr<QDialog> {
        if (owner == nullptr)
            return nullptr;
        auto* store = owner->Get<TMsgManageObj>(TSWGlobal::SysMsgObj);
        return std::make_unique<TFmViewMsg>(store ? store->MsgData() : nullptr, parent.data());
    });
}

} // namespace DesktopSession
