/*
 * Runs the frameless main window: it paints its own frame, title bar and status line, shows one of
 * two areas at a time and decides when the program may end. FormCreate builds the controls, shows
 * the first area, starts the session watch and then connects the buttons. Tab clicks go to the
 * areas as signals; the areas report page changes back, and UpdateTabs sets the tab buttons from
 * the page it reads. The watch's signals change the status line or force the end. FCanClose skips
 * the quit question, and FEnded marks a window that has finished.
 */
#include "ui/main/mainwindow.h"

#include "core/swglobal.h"
#include "store/accountbackup.h"
#include "store/swunidriver.h"
#include "ui/cjkfont.h"
#include "ui/desknotify.h"
#include "ui/skinpalette.h"
#include "ui/smimgbtn.h"
#include "ui/swgraphics.h"
#include "ui/sysresobj.h"
#include "ui/trayicon.h"
#include "ui/uiseams.h"
#include "ui/uisystem.h"
#include "ui/windowplace.h"
#include "web/wwstate.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSessionManager>
#include <QWindow>

namespace {

QLabel* Image(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Group 1 joins the area buttons and group 2 the two page tabs; buttons that stand alone keep 0.
TSMImgBtn* Button(QWidget* parent, const char* name, void (*dress)(TSMImgBtn*), int group = 0) {
    auto* button = new TSMImgBtn(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetAutoSize(true);
    button->SetGroupIndex(group);
    dress(button);
    return button;
}

QLabel* Text(QWidget* parent, const char* name, const QColor& color) {
    QLabel* label = Image(parent, name);
    QPalette pal = label->palette();
    // The palette is a copy, so the new colour counts only once it is set back on the label.
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

// Works without a session too: the account is then empty and notices stay enabled. Members are
// initialised in the order of their declaration, so FParts must be declared before FWatch, which
// reads FParts.ticks and not the argument already moved from.
TFmMain::TFmMain(TSWGlobal* session, TMainParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), FSession(session),
      FParts(std::move(parts)), FWatch(new TSessionWatch(session, FParts.ticks, this)) {
    setObjectName(QStringLiteral("FmMain"));
    // Connected before FormCreate starts the watch, so its first result already has a receiver.
    connect(FWatch, &TSessionWatch::ConnectionConfirmed, this, &TFmMain::ShowConnected);
    connect(FWatch, &TSessionWatch::ConnectionLost, this, &TFmMain::ShowDisconnected);
    connect(FWatch, &TSessionWatch::Refused, this, &TFmMain::EndApplication);
    FNotifier = new TDeskNotifier(this);
    FNotifier->SetEnabled(FSession == nullptr || FSession->Notify());
    // A notice is wanted only while the user is not looking at this window: it is hidden, or
    // another window is active.
    FNotifier->SetWanted([this] { return !isVisible() || !isActiveWindow(); });
    connect(FNotifier, &TDeskNotifier::Activated, this, &TFmMain::ShowTopic);
    if (FSession != nullptr)
        connect(FSession, &TSWGlobal::NewMsgChanged, this, [this](bool waiting) {
            if (waiting)
                FNotifier->Notify(TDeskNotifier::NewMessage, QStringLiteral("您有新的消息"));
        });
    FormCreate();
}

void TFmMain::FormCreate() {
    FCanClose = false;

    const QString account = FSession != nullptr ? FSession->LoginUser().id : QString();
    setWindowTitle(QStringLiteral("Trovex2012 ") + account);
    setFont(CjkFont::DialogFont(9));
    // The window is still hidden, so Qt holds the resize event back until it is shown. Otherwise
    // resizeEvent would reach LayoutControls before the controls exist.
    resize(DesignWidth, DesignHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, SkinPalette::Background());
    setPalette(pal);
    setAutoFillBackground(true);

    pnlTitle = new QWidget(this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    imgCaption = Image(pnlTitle, "imgCaption");
    // This picture fills the title bar behind the buttons, so it receives the mouse events for
    // dragging and maximising; eventFilter handles them.
    imgCaption->installEventFilter(this);

    imgLogo = Image(pnlTitle, "imgLogo");
    TSystemResObj::SetLogo(imgLogo);
    imgLogo->adjustSize();
    lblVer = Text(pnlTitle, "lblVer", Qt::white);
    QFont big = font();
    big.setPointSize(14);
    big.setBold(true);
    lblVer->setFont(big);
    lblVer->setText(QStringLiteral("Trovex2012 淘宝店主专用版"));
    lblUser = Text(pnlTitle, "lblUser", QColor(255, 255, 255, 220));
    lblUser->setText(QStringLiteral("欢迎您：") + account);

    imgShop = Button(pnlTitle, "imgShop", TSystemResObj::SetShopFun, 1);
    imgCustomer = Button(pnlTitle, "imgCustomer", TSystemResObj::SetCustFun, 1);
    imgFriend = Button(pnlTitle, "imgFriend", TSystemResObj::SetFriendFun, 1);
    // Hidden, yet LayoutControls still gives it a place beside the customers button.
    imgFriend->hide();
    imgTab1 = Button(pnlTitle, "imgTab1", TSystemResObj::SetTabStart, 2);
    imgTab2 = Button(pnlTitle, "imgTab2", TSystemResObj::SetTabManage, 2);
    imgTab1->SetState(TButtonState::btMouseDown);

    imgClose = Button(pnlTitle, "imgClose", TSystemResObj::SetBtnClose);
    imgClose->setToolTip(QStringLiteral("关闭"));
    imgResize = Button(pnlTitle, "imgResize", TSystemResObj::SetBtnMax);
    imgResize->setToolTip(QStringLiteral("最大化"));
    imgMinimize = Button(pnlTitle, "imgMinimize", TSystemResObj::SetBtnMin);
    imgMinimize->setToolTip(QStringLiteral("最小化"));
    imgMenu = Button(pnlTitle, "imgMenu", TSystemResObj::SetBtnMenu);
    imgMenu->setToolTip(QStringLiteral("主菜单"));
    // The button has no clicked handler: eventFilter opens the menu on the press, before the
    // release.
    imgMenu->installEventFilter(this);
    imgQQ = Button(pnlTitle, "imgQQ", TSystemResObj::SetBtnQQ);
    imgQQ->setToolTip(QStringLiteral("联系我们"));
    imgFeeback = Button(pnlTitle, "imgFeeback", TSystemResObj::SetBtnFeed);
    imgFeeback->setToolTip(QStringLiteral("使用反馈"));

    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));

    pnlButtom = new QWidget(this);
    pnlButtom->setObjectName(QStringLiteral("pnlButtom"));
    imgBottom = Image(pnlButtom, "imgBottom");
    imgState = Image(pnlButtom, "imgState");
    imgState->setFixedSize(16, 16);
    // The tag goes with the picture: 0 while not connected, 1 once ShowConnected has run.
    imgState->setProperty("tag", 0);
    TSystemResObj::SetDisConnect(imgState);
    lblStates = Text(pnlButtom, "lblStates", SkinPalette::Text());
    lblStates->setText(NotConnectedText);

    imgTopLeft = Image(this, "imgTopLeft");
    imgTopRight = Image(this, "imgTopRight");
    imgBottomLeft = Image(this, "imgBottomLeft");
    imgBottomRight = Image(this, "imgBottomRight");
    TSWGraphics::LoadFrameResource(imgTopLeft, QStringLiteral("topleft"), QStringLiteral("PNG"));
    TSWGraphics::LoadFrameResource(imgTopRight, QStringLiteral("topright"), QStringLiteral("PNG"));
    TSWGraphics::LoadFrameResource(imgBottomLeft, QStringLiteral("bottomleft"),
                                   QStringLiteral("PNG"));
    TSWGraphics::LoadFrameResource(imgBottomRight, QStringLiteral("bottomright"),
                                   QStringLiteral("PNG"));

    CreateMenu();
    // Has to follow the creation of all controls, because it reads the sizes of buttons and labels
    // and moves them without testing for null.
    LayoutControls();

    // The areas, then the keep-alive, then the shape, then the handlers.
    ShowArea(0, true);
    FWatch->Start();
    ApplyShape();

    connect(imgShop, &TSMImgBtn::clicked, this, [this] { ShowArea(0, false); });
    connect(imgCustomer, &TSMImgBtn::clicked, this, [this] { ShowArea(1, false); });
    connect(imgTab1, &TSMImgBtn::clicked, this, [this] { TabClicked(imgTab1); });
    connect(imgTab2, &TSMImgBtn::clicked, this, [this] { TabClicked(imgTab2); });
    connect(imgClose, &TSMImgBtn::clicked, this, [this] {
        // Without a notification area a hidden window could not come back.
        if (TrayAvailable())
            hide();
        else
            showMinimized();
    });
    connect(imgResize, &TSMImgBtn::clicked, this, &TFmMain::ToggleMaximise);
    connect(imgMinimize, &TSMImgBtn::clicked, this, &QWidget::showMinimized);
    connect(imgFeeback, &TSMImgBtn::clicked, this, [this] {
        if (FParts.showFeedback)
            FParts.showFeedback(this);
    });
    connect(imgQQ, &TSMImgBtn::clicked, this, [this] {
        TSWSystem::OpenBrowsableUrl(
            MakeQqChatUrl(FSession != nullptr ? FSession->QQ() : QString()));
    });
    // When the desktop session ends, the window must close without the quit question, which would
    // hold up the shutdown.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { SessionEnding(); });
    if (FSession != nullptr)
        if (auto* tray = FSession->Get<TTrayIcon>(TSWGlobal::TrayIcon))
            tray->SetMenu(pmSys);
}

void TFmMain::CreateMenu() {
    pmSys = new QMenu(this);
    pmSys->setObjectName(QStringLiteral("pmSys"));
    const auto item = [this](const char* name, const QString& text) {
        QAction* action = pmSys->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    // Read once and copied into the handlers below, so the links don't touch the session when they
    // are clicked.
    const QString site = FSession != nullptr ? FSession->WebSite() : QString();
    connect(item("nFAQ", QStringLiteral("常见问题")), &QAction::triggered, this,
            [site] { TSWSystem::OpenBrowsableUrl(QStringLiteral("%1/help.html").arg(site)); });
    connect(item("nWebSite", QStringLiteral("Trovex官网")), &QAction::triggered, this,
            [site] { TSWSystem::OpenBrowsableUrl(site); });
    connect(item("nModPwd", QStringLiteral("修改密码")), &QAction::triggered, this,
            &TFmMain::ChangePassword);
    connect(item("nAbout", QStringLiteral("关于Trovex")), &QAction::triggered, this, [this] {
        // A part that was not supplied is an empty function, and calling one would throw; its menu
        // item then does nothing.
        if (FParts.showAbout)
            FParts.showAbout(this);
    });
    connect(item("nSchedule", QStringLiteral("定时更新同行客户")), &QAction::triggered, this,
            [this] {
                if (FParts.editSchedule)
                    FParts.editSchedule(this);
            });
    connect(item("nRestore", QStringLiteral("恢复备份")), &QAction::triggered, this, [this] {
        if (FParts.restoreBackup)
            FParts.restoreBackup(this);
    });
    QAction* separator = pmSys->addSeparator();
    separator->setObjectName(QStringLiteral("nSeperator"));
    // Queued: the menu has closed (and its tray owner is idle) before the window goes.
    connect(item("nQuit", QStringLiteral("退出Trovex")), &QAction::triggered, this, &QWidget::close,
            Qt::QueuedConnection);
}

TFmMain::~TFmMain() {
    // Results still arriving while the thread ends are handled, but none ends the program twice.
    FEnded = true;
    FWatch->Stop();
    if (FSession != nullptr)
        if (auto* tray = FSession->Get<TTrayIcon>(TSWGlobal::TrayIcon);
            tray && tray->Menu() == pmSys)
            tray->SetMenu(nullptr);
    // The peers area first, then the customers area; each waits for its own workers.
    for (TAreaSlot& slot : FAreas) {
        // Deleted here and not left to the parent's cleanup, so that the frames go in this order
        // while the window's own members still exist. The cleared pointer makes AreaFrame and
        // LayoutControls see no frame instead of a dead one.
        delete slot.area.frame;
        slot.area.frame = nullptr;
    }
}

QWidget* TFmMain::AreaFrame(int area) const {
    // Another index gives null instead of reading past the two slots.
    return area == 0 || area == 1 ? FAreas[area].area.frame : nullptr;
}

bool TFmMain::TrayAvailable() const {
    // A supplied test replaces the real one completely, so the session isn't asked then.
    if (FParts.trayAvailable)
        return FParts.trayAvailable();
    return FSession != nullptr && FSession->Get<TTrayIcon>(TSWGlobal::TrayIcon) != nullptr &&
           TTrayIcon::IsSystemTrayAvailable();
}

// ---------------------------------------------------------------- layout and look

void TFmMain::LayoutControls() {
    const int w = width(), h = height();
    // One pixel of border all round; the panels fill the client area inside it.
    const int cw = w - 2, ch = h - 2;
    // With a height of 600, ch is 598 and the three panels add up to exactly that. Rows 0 and 599
    // stay free for the line that paintEvent draws.
    pnlTitle->setGeometry(1, 1, cw, TitleHeight);
    pnlButtom->setGeometry(1, h - 1 - StatusHeight, cw, StatusHeight);
    pnlClient->setGeometry(1, 1 + TitleHeight, cw, ch - TitleHeight - StatusHeight);
    imgCaption->setGeometry(0, 0, cw, TitleHeight);
    // It covers the whole panel, so above the buttons it would hide them and take their clicks.
    imgCaption->lower();

    imgLogo->move(18, 18);
    lblVer->adjustSize();
    lblVer->move(66, 20);
    lblUser->adjustSize();
    lblUser->move(68, 48);
    imgShop->move(300, 12);
    imgCustomer->move(300 + imgShop->width() + 4, 12);
    imgFriend->move(imgCustomer->x() + imgCustomer->width() + 4, 12);
    imgTab1->move(16, TitleHeight - imgTab1->height());
    imgTab2->move(16 + imgTab1->width() + 4, TitleHeight - imgTab2->height());
    int x = cw;
    for (TSMImgBtn* b : {imgClose, imgResize, imgMinimize, imgMenu, imgQQ, imgFeeback}) {
        // The buttons are placed from the right edge inwards: with widths of 30, close sits at cw
        // - 30 and the next at cw - 60. The list order is therefore the order from right to left.
        x -= b->width();
        b->move(x, 0);
    }

    imgBottom->setGeometry(0, 0, cw, StatusHeight);
    imgBottom->lower();
    imgState->move(10, (StatusHeight - 16) / 2);
    lblStates->adjustSize();
    lblStates->move(32, (StatusHeight - lblStates->height()) / 2);

    imgTopLeft->setGeometry(0, 0, 10, 10);
    imgTopRight->setGeometry(w - 10, 0, 10, 10);
    imgBottomLeft->setGeometry(0, h - 10, 10, 10);
    imgBottomRight->setGeometry(w - 10, h - 10, 10, 10);
    // The corners overlap the panels, which start one pixel in, so they have to lie on top.
    for (QLabel* corner : {imgTopLeft, imgTopRight, imgBottomLeft, imgBottomRight})
        corner->raise();

    // Both frames are resized, the hidden one too, so it already fits when ShowArea shows it
    // again.
    for (const TAreaSlot& slot : FAreas)
        if (slot.area.frame != nullptr)
            slot.area.frame->setGeometry(pnlClient->rect());
    PaintBackgrounds();
}

void TFmMain::PaintBackgrounds() {
    TSWSystem::CycleDrawImage(QStringLiteral("soft_bg"), imgCaption);
    TSWSystem::CycleDrawImage(QStringLiteral("bottombg"), imgBottom);
}

void TFmMain::ApplyShape() {
    QPainterPath path;
    // One pixel larger than the window, so that the mask does not cut off the border line at the
    // right and bottom.
    path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 4.5, 4.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TFmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
    // A mask does not grow with its window: one left from a smaller size would cut off the new
    // part.
    ApplyShape();
}

void TFmMain::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter g(this);
    g.setPen(SkinPalette::AccentDeep());
    // A one-pixel pen covers one pixel more than the rectangle's size, so a width of 900 needs 899
    // to keep the right line in column 899.
    g.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TFmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the window returns from hiding, so the flag limits this to
    // the first one. The call is queued so that showing is finished first, and the backup is
    // requested before Opened sets off the scheduler's check.
    if (!FOpened) {
        FOpened = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                StartDailyBackup();
                Q_EMIT Opened();
            },
            Qt::QueuedConnection);
    }
    // Centred only once, so a window brought back later stays where the user left it.
    if (FCentred)
        return;
    FCentred = true;
    if (QScreen* s = screen())
        setGeometry(WindowPlace::Centred(size(), s->availableGeometry()));
}

void TFmMain::StartDailyBackup() {
    auto* db = FSession != nullptr ? FSession->Get<TSWUniDriver>(TSWGlobal::DB) : nullptr;
    // Without an open database there is nothing to back up, and the request is dropped silently.
    if (db == nullptr || !db->IsConnected())
        return;
    // The job is created at the first request and kept, so its Finished signal is connected only
    // once.
    if (FBackup == nullptr) {
        FBackup = new TBackupJob(this);
        connect(FBackup, &TBackupJob::Finished, this,
                [](bool, const QString&, const QString& error) {
                    // Only a failure is shown; an empty error text ends the job without a word.
                    if (!error.isEmpty())
                        TSWSystem::MessageBox(
                            QStringLiteral("自动备份本地数据失败，备份已删除：%1").arg(error),
                            TSWSystem::MB_ICONWARNING);
                });
    }
    FBackup->Start(db->ConnectionString(), QDateTime::currentDateTime(), true);
}

void TFmMain::ShowTopic(int topic) {
    ShowFromTray();
    switch (topic) {
    case TDeskNotifier::HarvestDone:
    case TDeskNotifier::PeerSearchDone:
        ShowArea(0, true);
        // The area is shown first, because that creates it if needed and connects it to this
        // signal. A finished harvest leads to page 2, the manage page, and a finished search to
        // page 0.
        Q_EMIT ShopTab(topic == TDeskNotifier::HarvestDone ? 2 : 0);
        break;
    case TDeskNotifier::CustomerCrawlDone:
        ShowArea(1, true);
        Q_EMIT CustTab(0);
        break;
    case TDeskNotifier::NewMessage:
        if (auto* tray =
                FSession != nullptr ? FSession->Get<TTrayIcon>(TSWGlobal::TrayIcon) : nullptr)
            tray->RestoreFromTray();
        break;
    default:
        break;
    }
    UpdateTabs();
}

void TFmMain::ShowFromTray() {
    BringUpWindow(this);
}

// ---------------------------------------------------------------- title bar

bool TFmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imgMenu && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        pmSys->popup(imgMenu->mapToGlobal(QPoint(0, 25)));
        // Not consumed: the button still gets the press and can show itself pressed.
        return false;
    }
    if (watched != imgCaption)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A double click starts with an ordinary press, which may have begun a drag; without the
        // cancel the window could follow the mouse after its size has changed.
        FTitleDrag.Cancel();
        ToggleMaximise();
        return true;
    }
    if (FTitleDrag.Handle(this, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Does not use Qt's own maximised state: the window is sized to the screen's free area and
// FMaximised remembers it. Only the position is saved, so restoring returns to the design size.
void TFmMain::ToggleMaximise() {
    if (!FMaximised) {
        FMaximised = true;
        FLeft = x();
        FTop = y();
        const QRect avail = screen() != nullptr ? screen()->availableGeometry()
                                                : QRect(0, 0, DesignWidth, DesignHeight);
        setGeometry(avail);
        TSystemResObj::SetBtnRestore(imgResize);
        imgResize->setToolTip(QStringLiteral("还原"));
    } else {
        FMaximised = false;
        const QRect restored(FLeft, FTop, DesignWidth, DesignHeight);
        // The saved position may no longer suit the current screen, so it is fitted to that
        // screen's free area.
        setGeometry(screen() != nullptr
                        ? WindowPlace::Fitted(restored, screen()->availableGeometry())
                        : restored);
        TSystemResObj::SetBtnMax(imgResize);
        imgResize->setToolTip(QStringLiteral("最大化"));
    }
    imgResize->SetState(TButtonState::btNormal);
    imgResize->update();
    // If the geometry change leaves the size as it was, no resize event comes, so layout and mask
    // are renewed here.
    LayoutControls();
    ApplyShape();
}

// ---------------------------------------------------------------- areas and tabs

void TFmMain::ShowArea(int area, bool internal) {
    FFunIndex = area;
    if (internal)
        (area == 0 ? imgShop : imgCustomer)->SetState(TButtonState::btMouseDown);
    TAreaSlot& slot = FAreas[area];
    if (slot.area.frame == nullptr || !slot.shown) {
        TAreaSlot& other = FAreas[1 - area];
        if (other.area.frame != nullptr) {
            other.shown = false;
            other.area.frame->hide();
        }
        // A frame is created at its first use and then kept, so switching back keeps its state.
        // Without a factory, or when it returns nothing, an empty widget takes its place and the
        // slot is filled all the same.
        if (slot.area.frame == nullptr) {
            if (FParts.createArea)
                slot.area = FParts.createArea(area, this, pnlClient);
            if (slot.area.frame == nullptr)
                slot.area.frame = new QWidget(pnlClient);
            slot.area.frame->setParent(pnlClient);
            slot.area.frame->setGeometry(pnlClient->rect());
        }
        slot.shown = true;
        // A child created after its parent has been shown stays invisible until it is shown
        // itself.
        slot.area.frame->show();
    }
    UpdateTabs();
}

void TFmMain::UpdateTabs() {
    if (FFunIndex == 0) {
        imgTab1->SetCaption(QStringLiteral("找同行"));
        imgTab2->SetCaption(QStringLiteral("同行管理"));
    } else {
        imgTab1->SetCaption(QStringLiteral("找同行客户"));
        imgTab2->SetCaption(QStringLiteral("同行客户管理"));
    }
    const TMainArea& area = FAreas[FFunIndex].area;
    const int page = area.tabIndex ? area.tabIndex() : 0;
    // Pages 0 and 1 both belong to the first tab and page 2 to the second; another number leaves
    // the buttons as they are. An area without a tabIndex function counts as page 0.
    if (page == 0 || page == 1)
        imgTab1->SetState(TButtonState::btMouseDown);
    else if (page == 2)
        imgTab2->SetState(TButtonState::btMouseDown);
}

void TFmMain::AreaPageChanged() {
    auto* frame = qobject_cast<QWidget*>(sender());
    // A page change in the area that is not on show must not alter the tabs of the visible one. In
    // a direct call there is no sender, and the tabs are updated.
    if (frame == nullptr || frame == FAreas[FFunIndex].area.frame)
        UpdateTabs();
}

void TFmMain::TabClicked(TSMImgBtn* tab) {
    // The second tab asks for page 2, not 1, because page 1 is still part of the first tab.
    const int page = tab->objectName() == QLatin1String("imgTab1") ? 0 : 2;
    if (FFunIndex == 0)
        Q_EMIT ShopTab(page);
    else
        Q_EMIT CustTab(page);
}

void TFmMain::FindCustomers(const TShop& shop) {
    // A copy: the sender's record may go while the customers area works with it.
    const TShop copy = shop;
    // Must come before the signal: the first call creates the customers area, whose connection
    // would otherwise be missing when the signal goes out.
    ShowArea(1, true);
    imgTab1->SetState(TButtonState::btMouseDown);
    Q_EMIT FindCustomersInArea(copy);
}

// ---------------------------------------------------------------- the session

void TFmMain::ShowConnected() {
    imgState->setProperty("tag", 1);
    TSystemResObj::SetConnected(imgState);
    lblStates->setText(ConnectedText);
    // No layout manages this label, so it has to be resized by hand or a longer text would be cut
    // off.
    lblStates->adjustSize();
}

void TFmMain::ShowDisconnected() {
    imgState->setProperty("tag", 0);
    TSystemResObj::SetDisConnect(imgState);
    lblStates->setText(DisconnectedText);
    lblStates->adjustSize();
}

void TFmMain::EndApplication(int code, const QString& text) {
    if (FEnded)
        return;
    // The user reads the reason before anything closes. Then SessionRefused passes the code on,
    // and FCanClose lets the window close without the question.
    TSWSystem::MessageBox(text, TSWSystem::MB_ICONINFORMATION);
    Q_EMIT SessionRefused(code);
    FCanClose = true;
    close();
}

void TFmMain::ChangePassword() {
    if (!FParts.changePassword)
        return;
    // The dialog runs its own event loop, in which the watch would otherwise go on working. Resume
    // follows whatever the outcome and is told whether the password was changed.
    FWatch->Pause();
    FWatch->Resume(FParts.changePassword(this));
}

// ---------------------------------------------------------------- closing

void TFmMain::SessionEnding() {
    FCanClose = true;
    close();
}

void TFmMain::closeEvent(QCloseEvent* event) {
    // A window that has already ended, or is being destroyed, closes at once without a second
    // Ended.
    if (FEnded) {
        event->accept();
        return;
    }
    if (!FCanClose) {
        // A hidden window asks from where the user is: bring it up first.
        if (!isVisible() || isMinimized())
            ShowFromTray();
        if (TSWSystem::MessageBox(QuitQuestion, TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION) !=
            TSWSystem::IDYES) {
            // Any answer but yes keeps the window open; FCanClose stays false, so the next attempt
            // asks again.
            event->ignore();
            return;
        }
    }
    // Set before Ended goes out, so that a receiver whose work leads back to EndApplication finds
    // the end already marked and shows no further message.
    FEnded = true;
    event->accept();
    Q_EMIT Ended();
}
