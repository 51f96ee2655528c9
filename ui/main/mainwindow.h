#pragma once

#include "account/keepalive.h"
#include "core/records.h"
#include "ui/main/sessionwatch.h"
#include "ui/titledrag.h"

#include <QPoint>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QMenu;
class QAction;
class TSMImgBtn;
class TSWGlobal;
class TFmMain;
class TBackupJob;
class TDeskNotifier;

// One work area as the main window sees it: the frame, and its current page (0 or 1 for the
// find pages, 2 for the manage page).
struct TMainArea {
    QWidget* frame = nullptr;
    std::function<int()> tabIndex;
};

// What the main window is built with beside the session: the two work areas and the account
// dialogs, so the window does not depend on how they are made (tests hand in stand-ins).
struct TMainParts {
    // Creates the frame of an area (0 peers, 1 peer customers) with `parent` as its parent and
    // connects it to the window's signals and slots. Called once per area, on first use.
    std::function<TMainArea(int area, TFmMain* window, QWidget* parent)> createArea;
    // Runs the password change; true when it succeeded and the session's LoginUser holds the
    // new password and session key.
    std::function<bool(QWidget* parent)> changePassword;
    std::function<void(QWidget* parent)> showAbout;
    std::function<void(QWidget* parent)> showFeedback;
    // "恢复备份" and "定时更新同行客户" of the system menu.
    std::function<void(QWidget* parent)> restoreBackup;
    std::function<void(QWidget* parent)> editSchedule;
    // Whether hiding to the tray leaves a way back; empty = a tray icon is in the session and
    // the desktop has a notification area.
    std::function<bool()> trayAvailable;
    // The keep-alive's clock; empty = the system's.
    TKeepAliveThread::TTickSource ticks;
};

// The application's main window: the title area with the area buttons and page tabs, the two
// work areas (created on first use and kept), the status bar with the connection state, the
// system menu, and the watch over the session.
class TFmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 950;
    static constexpr int DesignHeight = 600;
    static constexpr int TitleHeight = 127;
    static constexpr int StatusHeight = 24;

    static inline const QString NotConnectedText = QStringLiteral("未连接Trovex数据中心");
    static inline const QString ConnectedText = QStringLiteral("已成功连接Trovex数据中心");
    static inline const QString DisconnectedText = QStringLiteral("Trovex数据中心已断开连接");
    static inline const QString QuitQuestion = QStringLiteral("是否退出Trovex？");

    TFmMain(TSWGlobal* session, TMainParts parts, QWidget* parent = nullptr);
    ~TFmMain() override;

    // The area shown: 0 peers, 1 peer customers.
    int FunIndex() const { return FFunIndex; }
    // The area's frame, or null before its first use.
    QWidget* AreaFrame(int area) const;
    bool Maximised() const { return FMaximised; }
    bool Connected() const { return FWatch->Connected(); }
    TSessionWatch* SessionWatch() const { return FWatch; }
    TKeepAliveThread* KeepAlive() const { return FWatch->KeepAlive(); }
    QMenu* SystemMenu() const { return pmSys; }
    // The desktop notifications, sent only while the window is hidden or not active.
    TDeskNotifier* Notifier() const { return FNotifier; }

    // Shows the window from the tray or for a second start: shown, normal size, on top.
    void ShowFromTray();

    // The controls, named as the screens know them.
    QWidget* pnlTitle = nullptr;
    QLabel* imgCaption = nullptr;
    TSMImgBtn* imgTab1 = nullptr;
    TSMImgBtn* imgTab2 = nullptr;
    TSMImgBtn* imgShop = nullptr;
    TSMImgBtn* imgCustomer = nullptr;
    QLabel* imgLogo = nullptr;
    TSMImgBtn* imgClose = nullptr;
    TSMImgBtn* imgResize = nullptr;
    TSMImgBtn* imgMinimize = nullptr;
    QLabel* imgTopLeft = nullptr;
    QLabel* imgTopRight = nullptr;
    QLabel* imgBottomLeft = nullptr;
    QLabel* imgBottomRight = nullptr;
    TSMImgBtn* imgFeeback = nullptr;
    QLabel* lblVer = nullptr;
    QLabel* lblUser = nullptr;
    TSMImgBtn* imgMenu = nullptr;
    TSMImgBtn* imgQQ = nullptr;
    TSMImgBtn* imgFriend = nullptr;
    QWidget* pnlButtom = nullptr;
    QLabel* imgBottom = nullptr;
    QLabel* lblStates = nullptr;
    QLabel* imgState = nullptr;
    QWidget* pnlClient = nullptr;
    QMenu* pmSys = nullptr;

public Q_SLOTS:
    // A peer screen asks for the customers of a shop: the customers area is shown with its
    // first tab pressed, and the request passed on.
    void FindCustomers(const TShop& shop);
    // The desktop session is ending: close without asking.
    void SessionEnding();
    void ToggleMaximise();
    // An area changed its page by itself: the tabs follow when it is the area shown.
    void AreaPageChanged();
    // The day's copy of the account database when none was made today, on a worker; a
    // failed copy is reported. Runs after the window opened and before a scheduled harvest.
    void StartDailyBackup();
    // A click on a notification (TDeskNotifier::TTopic): the window raised on the matching
    // page, the message viewer for a service message.
    void ShowTopic(int topic);

Q_SIGNALS:
    // To the peers area: show page 0 (find) or 2 (manage).
    void ShopTab(int page);
    // To the customers area: the same.
    void CustTab(int page);
    // To the customers area: find the customers of this shop (a crawl starts there).
    void FindCustomersInArea(const TShop& shop);
    // From the peers area to the customers area: customers were saved into this class (or it
    // was created).
    void CustomersSaved(int32_t classId);
    // The window closed for good; the program ends.
    void Ended();
    // A verification ended the session (-2, -3, -4), after its box was answered.
    void SessionRefused(int code);
    // The window was shown for the first time and the events of showing it have run.
    void Opened();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void CreateMenu();
    void LayoutControls();
    void PaintBackgrounds();
    void ApplyShape();
    void ShowConnected();
    void ShowDisconnected();
    // area: 0 peers, 1 customers; internal = not by a click of the area's button.
    void ShowArea(int area, bool internal);
    void UpdateTabs();
    void TabClicked(TSMImgBtn* tab);
    void ChangePassword();
    void EndApplication(int code, const QString& text);
    bool TrayAvailable() const;

    TSWGlobal* FSession = nullptr;
    TMainParts FParts;
    TSessionWatch* FWatch = nullptr;
    int FLeft = 0;
    int FTop = 0;
    bool FCanClose = false;
    bool FMaximised = false;
    bool FCentred = false;
    bool FEnded = false;
    bool FOpened = false;
    TBackupJob* FBackup = nullptr;
    TDeskNotifier* FNotifier = nullptr;
    TTitleDrag FTitleDrag;
    struct TAreaSlot {
        TMainArea area;
        bool shown = false; // the frame's tag
    };
    std::array<TAreaSlot, 2> FAreas;
    int FFunIndex = 0;
};
