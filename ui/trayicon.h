#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QDialog;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class TSWGlobal;

// The notification-area icon: hint "Trovex2012", the main window's system menu as its menu,
// the blinking pictures while a service message waits, and the way back to the main window
// (and to the message viewer, one at a time) by a double click.
class TTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int AnimationInterval = 500;
    static constexpr const char* Hint = "Trovex2012";

    // With a session, the blinking follows its NewMsg mark and a double click clears it.
    explicit TTrayIcon(TSWGlobal* session = nullptr, QObject* parent = nullptr);
    ~TTrayIcon() override;

    // Whether the desktop shows tray icons at all. Without one, hiding a window to the tray
    // would leave no way back: the main window minimises instead.
    static bool IsSystemTrayAvailable();
    // What the main window's close button does: hides the window to the tray, or minimises it
    // where no tray is shown (a hidden window could not be brought back).
    static void HideToTray(QWidget* window);

    // The menu is owned by the caller (the main window's system menu).
    void SetMenu(QMenu* menu);
    QMenu* Menu() const;
    // The window a double click brings back; nothing happens before one is set.
    void SetMainWindow(QWidget* window);
    // The pictures that take turns while a new message waits (the skin's tray icons).
    void SetAnimationIcons(const QList<QIcon>& icons);

    // On: the pictures take turns every AnimationInterval ms. Off: the application icon.
    void SetNewMsg(bool value);
    bool NewMsg() const;
    bool Animating() const { return FTimer.isActive(); }
    int AnimationFrame() const { return FFrame; }

    // Creates the message viewer each time it is shown; the tray runs it modally and frees it.
    using TViewerFactory = std::function<std::unique_ptr<QDialog>()>;
    void SetMessageViewer(TViewerFactory factory);
    // Shows the viewer unless one is open already.
    void ShowMessageViewer();
    bool ViewerOpen() const { return FViewerOpen; }

    QSystemTrayIcon* Icon() const { return FIcon.get(); }

public Q_SLOTS:
    // Brings the main window back and, when a new message waits, clears the mark and shows the
    // viewer.
    void RestoreFromTray();

Q_SIGNALS:
    // The user double-clicked the icon (RestoreFromTray has run by then).
    void TrayIconDblClick();

private:
    void NextFrame();
    void ApplyIcon();

    QPointer<TSWGlobal> FSession;
    std::unique_ptr<QSystemTrayIcon> FIcon;
    QPointer<QWidget> FMainWindow;
    QList<QIcon> FIcons;
    QTimer FTimer;
    int FFrame = 0;
    bool FNewMsg = false;
    TViewerFactory FViewerFactory;
    bool FViewerOpen = false;
};

// Shows a window, takes it out of the minimised state, raises and activates it: the tray's
// double-click, and a second start of the program.
void BringUpWindow(QWidget* window);
