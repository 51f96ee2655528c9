/*
 * Takes the program's main parts, puts in the caller's tick source and moves them into a new
 * window.
 */
#include "app/desktop/mainwindowfactory.h"

#include "ui/main/mainparts.h"
#include "ui/main/mainwindow.h"

std::unique_ptr<QWidget> CreateMainWindow(TSWGlobal& session, TKeepAliveThread::TTickSource ticks) {
    TMainParts parts = ProgramMainParts(session);
    parts.ticks = std::move(ticks);
    return std::make_unique<TFmMain>(&session, std::move(parts));
}
