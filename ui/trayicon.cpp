/*
 * Ties the tray icon to the session's new-message mark and to the main window. A change of the
 * mark reaches SetNewMsg, which starts or stops the timer; the timer steps the frame, and
 * ApplyIcon picks the picture from both. A double click goes the other way: it raises the main
 * window, clears the mark through the session and opens the viewer.
 */
#include "ui/trayicon.h"

#include "core/swglobal.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

TTrayIcon::TTrayIcon(TSWGlobal* session, QObject* parent)
    : QObject(parent), FSession(session), FIcon(std::make_unique<QSystemTrayIcon>()) {
    FIcon->setToolTip(QString::fromLatin1(Hint));
    ApplyIcon();
    FTimer.setInterval(AnimationInterval);
    connect(&FTimer, &QTimer::timeout, this, &TTrayIcon::NextFrame);
    // Other kinds of activation are ignored. RestoreFromTray may run the modal viewer, so the
    // signal can go out only after the viewer has been closed.
    connect(FIcon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason != QSystemTrayIcon::DoubleClick)
                    return;
                RestoreFromTray();
                Q_EMIT TrayIconDblClick();
            });
    if (session != nullptr) {
        connect(session, &TSWGlobal::NewMsgChanged, this, &TTrayIcon::SetNewMsg);
        // The signal reports later changes only, so the current mark is read here.
        FNewMsg = session->NewMsg();
    }
    if (IsSystemTrayAvailable())
        FIcon->show();
    SetNewMsg(FNewMsg);
}

TTrayIcon::~TTrayIcon() = default;

bool TTrayIcon::IsSystemTrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::HideToTray(QWidget* window) {
    if (window == nullptr)
        return;
    if (IsSystemTrayAvailable())
        window->hide();
    else
        window->showMinimized();
}

void TTrayIcon::SetMenu(QMenu* menu) {
    FIcon->setContextMenu(menu);
}

QMenu* TTrayIcon::Menu() const {
    return FIcon->contextMenu();
}

void TTrayIcon::SetMainWindow(QWidget* window) {
    FMainWindow = window;
}

void TTrayIcon::SetAnimationIcons(const QList<QIcon>& icons) {
    FIcons = icons;
    FFrame = 0;
    ApplyIcon();
}

bool TTrayIcon::NewMsg() const {
    return FNewMsg;
}

void TTrayIcon::SetNewMsg(bool value) {
    FNewMsg = value;
    FFrame = 0;
    if (value && !FIcons.isEmpty())
        FTimer.start();
    else
        FTimer.stop();
    // Has to come after the timer was started or stopped, because ApplyIcon decides by the timer
    // and not by FNewMsg.
    ApplyIcon();
}

void TTrayIcon::NextFrame() {
    if (FIcons.isEmpty())
        return;
    // Wraps around: with two pictures the frame goes 0, 1, 0.
    FFrame = (FFrame + 1) % static_cast<int>(FIcons.size());
    ApplyIcon();
}

void TTrayIcon::ApplyIcon() {
    if (FTimer.isActive() && !FIcons.isEmpty())
        FIcon->setIcon(FIcons.at(FFrame));
    else
        FIcon->setIcon(QApplication::windowIcon());
}

void TTrayIcon::SetMessageViewer(TViewerFactory factory) {
    FViewerFactory = std::move(factory);
}

void TTrayIcon::ShowMessageViewer() {
    if (FViewerOpen || !FViewerFactory)
        return;
    // Set before exec, whose nested event loop can deliver another double click while the viewer
    // is still open. A factory that returns null shows nothing, and the flag is cleared all the
    // same.
    FViewerOpen = true;
    if (std::unique_ptr<QDialog> viewer = FViewerFactory())
        viewer->exec();
    FViewerOpen = false;
}

void TTrayIcon::RestoreFromTray() {
    // The QPointer also reads null once the window has been destroyed.
    if (FMainWindow == nullptr)
        return;
    BringUpWindow(FMainWindow);
    if (!FNewMsg)
        return;
    // The mark is cleared before the viewer opens, as ShowMessageViewer blocks until it is closed;
    // a message arriving meanwhile can set the mark again.
    if (FSession != nullptr)
        FSession->SetNewMsg(false); // comes back through NewMsgChanged
    else
        SetNewMsg(false);
    ShowMessageViewer();
}

void BringUpWindow(QWidget* window) {
    if (window == nullptr)
        return;
    if (!window->isVisible())
        window->show();
    // The state is set whatever it reads: a window shown again after a minimise can be iconic
    // while its state no longer says so.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
}
