#pragma once

#include "account/keepalive.h"

#include <QWidget>
#include <memory>

class TSWGlobal;

// The window the program opens after a successful login and runs until it closes: the main
// window with its work areas, whose system menu becomes the tray icon's menu. `ticks` is
// the keep-alive's clock (empty: the system's).
std::unique_ptr<QWidget> CreateMainWindow(TSWGlobal& session,
                                          TKeepAliveThread::TTickSource ticks = {});
