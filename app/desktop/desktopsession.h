#pragma once

class QApplication;
class QWidget;
class TSWGlobal;
class TTrayIcon;

// What the program entry adds to a new session before the login dialog: the database driver
// (not connected), the skin image set, the message store, the tray icon and the skin.
namespace DesktopSession {

void CreateMembers(QApplication& app, TSWGlobal& session);

// The tray icon of the session, made to bring `mainWindow` back and to show the message
// viewer over it.
// `mainWindow` may be null: the tray then brings nothing back.
void AttachMainWindow(TSWGlobal& session, QWidget* mainWindow);

} // namespace DesktopSession
