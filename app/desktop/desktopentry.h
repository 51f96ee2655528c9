#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class QApplication;
class TSWGlobal;

// The run of the desktop program over a created session: the login dialog modally, then, only
// after a successful login, the main window and the event loop until it closes. Returns the
// exit code.
using TMainWindowFactory = std::function<std::unique_ptr<QWidget>(TSWGlobal&)>;
int RunDesktop(QApplication& app, TSWGlobal& session, const TMainWindowFactory& createMainWindow);
