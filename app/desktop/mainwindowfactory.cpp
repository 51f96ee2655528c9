#include "app/desktop/mainwindowfactory.h"

#include "core/swglobal.h"

#include <QLabel>
#include <QMainWindow>

// A plain window that says who is logged in, until the main window with its work areas
// takes its place here.
std::unique_ptr<QWidget> CreateMainWindow(TSWGlobal& session) {
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("Trovex"));
    auto* label = new QLabel(QStringLiteral("已登录：%1").arg(session.LoginUser().id));
    label->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(label);
    window->resize(640, 400);
    return window;
}
