#include "account/datasync.h"
#include "account/msgmanage.h"
#include "core/apppath.h"
#include "core/swglobal.h"
#include "store/accountdb.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"
#include "tests/account/accountfixture.h"
#include "tests/support/uitestseams.h"
#include "ui/desknotify.h"
#include "ui/main/mainwindow.h"
#include "ui/smimgbtn.h"
#include "ui/trayicon.h"
#include "ui/windowplace.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <memory>

namespace {

const QString kAccount = QStringLiteral("shopkeeper@example.com");
const QString kPassword = QStringLiteral("secret1");

struct TFakeClock {
    std::atomic<uint32_t> now{0};
    TKeepAliveThread::TTickSource Source() {
        return [this] { return now.load(); };
    }
    void NextCheck() { now += TKeepAliveThread::CheckInterval + 1; }
};

// A stand-in work area: a frame with a page number the test sets, which records what the
// main window tells it and when it is destroyed.
class TStandInArea : public QWidget {
    Q_OBJECT
public:
    TStandInArea(int area, QWidget* parent, QStringList* events)
        : QWidget(parent), FArea(area), FEvents(events) {
        setObjectName(area == 0 ? QStringLiteral("peers") : QStringLiteral("customers"));
    }
    ~TStandInArea() override { FEvents->append(objectName() + QStringLiteral(" freed")); }
    int page = 0;
    QList<int> tabs;
    QStringList finds;

public Q_SLOTS:
    void Tab(int p) {
        tabs.append(p);
        page = p;
    }
    void Find(const TShop& shop) { finds.append(shop.taobaoID); }

private:
    int FArea;
    QStringList* FEvents;
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TServiceRunner> svc;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<TSWGlobal> session;
    TFakeClock clock;
    QStringList events;
    int created[2] = {0, 0};
    TStandInArea* areas[2] = {nullptr, nullptr};
    bool trayAvailable = true;
    std::function<bool(QWidget*)> changePassword;
    int about = 0, feedback = 0, restore = 0, schedule = 0;

    TMainParts Parts() {
        TMainParts parts;
        parts.createArea = [this](int area, TFmMain* window, QWidget* parent) {
            ++created[area];
            auto* frame = new TStandInArea(area, parent, &events);
            areas[area] = frame;
            if (area == 0)
                connect(window, &TFmMain::ShopTab, frame, &TStandInArea::Tab);
            else {
                connect(window, &TFmMain::CustTab, frame, &TStandInArea::Tab);
                connect(window, &TFmMain::FindCustomersInArea, frame, &TStandInArea::Find);
            }
            return TMainArea{frame, [frame] { return frame->page; }};
        };
        parts.trayAvailable = [this] { return trayAvailable; };
        parts.ticks = clock.Source();
        parts.changePassword = [this](QWidget* w) {
            return changePassword ? changePassword(w) : false;
        };
        parts.showAbout = [this](QWidget*) { ++about; };
        parts.showFeedback = [this](QWidget*) { ++feedback; };
        parts.restoreBackup = [this](QWidget*) { ++restore; };
        parts.editSchedule = [this](QWidget*) { ++schedule; };
        return parts;
    }

    std::unique_ptr<TFmMain> Open() {
        auto w = std::make_unique<TFmMain>(session.get(), Parts());
        w->show();
        return w;
    }

    // Waits until the keep-alive has made `n` verifications in all.
    void WaitVerifications(int n) {
        QTRY_VERIFY_WITH_TIMEOUT(svc->Requests(QStringLiteral("verify")) >= n, 10000);
        // The answer reaches the window after the service has logged the request.
        QTest::qWait(100);
    }

    static TSMImgBtn* Btn(TFmMain& w, const char* name) {
        return w.findChild<TSMImgBtn*>(QString::fromLatin1(name));
    }

    QStringList OpenedUrls(const TUrlRecorder& urls) {
        QStringList out;
        for (const QUrl& u : urls.opened)
            out.append(u.toString());
        return out;
    }

private Q_SLOTS:
    void init() {
        svc = std::make_unique<TServiceRunner>();
        QVERIFY(svc->Started());
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(AppPath::SeedProgramFolder(folder->path(), AppPath::ShareDir()));
        QFile ini(folder->filePath(QStringLiteral("system.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(
            QStringLiteral("[web]\nservlet=%1\nwebsite=https://help.example.org\n[sys]\nqq=12345\n")
                .arg(svc->Url())
                .toUtf8());
        ini.close();
        session = std::make_unique<TSWGlobal>(folder->path(), nullptr);
        session->SetMember(TSWGlobal::SysMsgObj,
                           new TMsgManageObj(TSWAccountDB::Driver(*session), session.get()));
        TDataSync sync(nullptr, session->Servlet());
        TUser user;
        QVERIFY2(sync.UserRegister(kAccount, kPassword, user, session->Version()),
                 qPrintable(sync.GetLastError()));
        session->SetLoginUser(user);
        QString message;
        QVERIFY2(TSWAccountDB::OpenAccountData(*session, kAccount, &message), qPrintable(message));
        clock.now = 0;
        events.clear();
        created[0] = created[1] = 0;
        areas[0] = areas[1] = nullptr;
        trayAvailable = true;
        changePassword = nullptr;
        about = feedback = restore = schedule = 0;
    }
    void cleanup() {
        session.reset();
        folder.reset();
        svc.reset();
    }

    void titleAreaStatusBarAndMenu() {
        TMessageBoxRecorder boxes;
        auto w = Open();
        // The design size, fitted to the screen's available area, in its middle.
        const QRect avail = w->screen()->availableGeometry();
        QCOMPARE(w->geometry(), WindowPlace::Centred(QSize(950, 600), avail));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w->windowTitle(), QStringLiteral("Trovex2012 ") + kAccount);
        QCOMPARE(w->lblVer->text(), QStringLiteral("Trovex2012 淘宝店主专用版"));
        QCOMPARE(w->lblUser->text(), QStringLiteral("欢迎您：") + kAccount);
        QCOMPARE(w->pnlTitle->height(), 127);
        QCOMPARE(w->pnlButtom->height(), 24);
        QCOMPARE(w->pnlClient->geometry(),
                 QRect(1, 128, w->width() - 2, w->height() - 2 - 127 - 24));
        QVERIFY(w->imgFriend->isHidden());
        QVERIFY(!w->mask().isEmpty());
        QVERIFY(!w->mask().contains(QPoint(0, 0)));
        QVERIFY(w->mask().contains(QPoint(475, 300)));

        QStringList items;
        for (QAction* a : w->pmSys->actions())
            items.append(a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{QStringLiteral("常见问题"), QStringLiteral("Trovex官网"),
                                     QStringLiteral("修改密码"), QStringLiteral("关于Trovex"),
                                     QStringLiteral("定时更新同行客户"), QStringLiteral("恢复备份"),
                                     QStringLiteral("-"), QStringLiteral("退出Trovex")}));
        QCOMPARE(w->imgShop->State(), TButtonState::btMouseDown);
        QCOMPARE(w->imgTab1->Caption(), QStringLiteral("找同行"));
        QCOMPARE(w->imgTab2->Caption(), QStringLiteral("同行管理"));
        // The first verification runs at once; a second one keeps the connected look.
        WaitVerifications(1);
        QCOMPARE(w->lblStates->text(), TFmMain::ConnectedText);
        QCOMPARE(w->imgState->property("tag").toInt(), 1);
        clock.NextCheck();
        WaitVerifications(2);
        QCOMPARE(w->lblStates->text(), TFmMain::ConnectedText);
        QVERIFY(boxes.calls.isEmpty());
    }

    void areasAreCreatedOnceAndKeepTheirPage() {
        auto w = Open();
        QCOMPARE(created[0], 1);
        QCOMPARE(created[1], 0);
        QTest::mouseClick(w->imgCustomer, Qt::LeftButton);
        QTest::mouseClick(w->imgCustomer, Qt::LeftButton);
        QCOMPARE(created[1], 1);
        QCOMPARE(w->FunIndex(), 1);
        QVERIFY(areas[0]->isHidden());
        QVERIFY(areas[1]->isVisible());
        QCOMPARE(w->imgTab1->Caption(), QStringLiteral("找同行客户"));
        QCOMPARE(w->imgTab2->Caption(), QStringLiteral("同行客户管理"));

        // The manage tab reaches the customers area only, and its page is shown on return.
        QTest::mouseClick(w->imgTab2, Qt::LeftButton);
        QCOMPARE(areas[1]->tabs, QList<int>{2});
        QVERIFY(areas[0]->tabs.isEmpty());
        QTest::mouseClick(w->imgShop, Qt::LeftButton);
        QCOMPARE(w->imgTab1->State(), TButtonState::btMouseDown);
        QCOMPARE(w->imgTab1->Caption(), QStringLiteral("找同行"));
        QTest::mouseClick(w->imgTab1, Qt::LeftButton);
        QCOMPARE(areas[0]->tabs, QList<int>{0});
        QTest::mouseClick(w->imgCustomer, Qt::LeftButton);
        QCOMPARE(w->imgTab2->State(), TButtonState::btMouseDown);
        QCOMPARE(w->imgTab1->State(), TButtonState::btNormal);
        QCOMPARE(created[0], 1);
        QCOMPARE(created[1], 1);
        QCOMPARE(w->AreaFrame(0), areas[0]);
        QCOMPARE(areas[0]->geometry(), w->pnlClient->rect());
    }

    void findingCustomersSwitchesAreaAndPassesTheShopOn() {
        auto w = Open();
        TShop shop;
        shop.taobaoID = QStringLiteral("小店");
        shop.userId = 42;
        w->FindCustomers(shop);
        QCOMPARE(w->FunIndex(), 1);
        QCOMPARE(w->imgCustomer->State(), TButtonState::btMouseDown);
        QCOMPARE(w->imgShop->State(), TButtonState::btNormal);
        QCOMPARE(w->imgTab1->State(), TButtonState::btMouseDown);
        QCOMPARE(w->imgTab1->Caption(), QStringLiteral("找同行客户"));
        QCOMPARE(areas[1]->finds.size(), 1);
        QCOMPARE(areas[1]->finds.first(), QStringLiteral("小店"));
        // From the manage page too: the first tab is pressed again.
        areas[1]->page = 2;
        w->FindCustomers(shop);
        QCOMPARE(w->imgTab1->State(), TButtonState::btMouseDown);
        QCOMPARE(areas[1]->finds.size(), 2);
        QCOMPARE(created[1], 1);
    }

    void refusedVerificationEndsTheProgram_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("-2 disabled") << -2 << QStringLiteral("您的帐号存在异常已被禁用！");
        QTest::newRow("-3 elsewhere")
            << -3 << QStringLiteral("您的帐号在别处已登录，您将被迫下线！");
        QTest::newRow("-4 too old") << -4 << QStringLiteral("您当前所使用版本过旧，请下载新版本！");
    }
    void refusedVerificationEndsTheProgram() {
        QFETCH(int, code);
        QFETCH(QString, text);
        TMessageBoxRecorder boxes;
        auto w = Open();
        QSignalSpy ended(w.get(), &TFmMain::Ended);
        QSignalSpy refused(w.get(), &TFmMain::SessionRefused);
        WaitVerifications(1);
        QCOMPARE(w->lblStates->text(), TFmMain::ConnectedText);
        if (code == -2)
            QVERIFY(svc->Service().SetDisabled(kAccount, true));
        if (code == -3) {
            TDataSync other(nullptr, svc->Url());
            TUser elsewhere;
            QVERIFY(other.UserLogin(kAccount, kPassword, elsewhere, session->Version()));
        }
        if (code == -4)
            svc->Service().SetMinVersion(QStringLiteral("v9.0"));
        clock.NextCheck();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.first().first().toInt(), code);
        // Its own box and no quit question.
        QCOMPARE(boxes.Texts(), QStringList{text});
        QCOMPARE(boxes.calls.first().flags, 64);
        QVERIFY(!w->isVisible());
    }

    // A failed verification shows the disconnected look, without a box, until one succeeds.
    void failedVerificationsShowTheDisconnectedLook() {
        TMessageBoxRecorder boxes;
        auto w = Open();
        WaitVerifications(1);
        QCOMPARE(w->lblStates->text(), TFmMain::ConnectedText);
        svc->Service().Stop();
        clock.NextCheck();
        QTRY_COMPARE_WITH_TIMEOUT(w->lblStates->text(), TFmMain::DisconnectedText, 10000);
        QCOMPARE(w->imgState->property("tag").toInt(), 0);
        QVERIFY(!w->Connected());
        QVERIFY(w->isVisible());
        QVERIFY(boxes.calls.isEmpty());

        // The next success brings the connected look back.
        QSignalSpy confirmed(w->SessionWatch(), &TSessionWatch::ConnectionConfirmed);
        TKeepAliveState ok;
        ok.r = 1;
        w->SessionWatch()->OnKeepAliveState(ok);
        QCOMPARE(confirmed.count(), 1);
        QCOMPARE(w->lblStates->text(), TFmMain::ConnectedText);
        QCOMPARE(w->imgState->property("tag").toInt(), 1);
        QVERIFY(w->Connected());
    }

    void serviceMessageIsStoredAndMarked() {
        QVERIFY(svc->Service().PostMessage(kAccount, QStringLiteral("客服"),
                                           QStringLiteral("店主's 通知"),
                                           QStringLiteral("20120503142033")));
        QSignalSpy marked(session.get(), &TSWGlobal::NewMsgChanged);
        auto w = Open();
        QTRY_VERIFY_WITH_TIMEOUT(session->NewMsg(), 10000);
        auto* store = session->Get<TMsgManageObj>(TSWGlobal::SysMsgObj);
        QCOMPARE(store->MsgData()->RecordCount(), 1);
        auto* db = TSWAccountDB::Driver(*session);
        QCOMPARE(db->BuildDS(QStringLiteral("select content, msgTime from msg_user")), 1);
        QCOMPARE(db->GetFieldValue(QStringLiteral("content")).toString(),
                 QStringLiteral("店主's 通知"));
        QCOMPARE(db->GetFieldValue(QStringLiteral("msgTime")).toString(),
                 QStringLiteral("2012年05月03日14时20分33秒"));
        db->CloseDS();
    }

    void passwordChangeResumesWithTheNewKey() {
        TMessageBoxRecorder boxes;
        auto w = Open();
        QSignalSpy refused(w.get(), &TFmMain::SessionRefused);
        WaitVerifications(1);
        bool pausedDuringChange = false;
        changePassword = [&](QWidget*) {
            pausedDuringChange = w->KeepAlive()->IsPaused();
            TDataSync sync(nullptr, session->Servlet());
            QString key;
            if (!sync.AltPassword(kAccount, session->LoginUser().sessionKey, kPassword,
                                  QStringLiteral("newsecret2"), key))
                return false;
            session->LoginUser().pass = QStringLiteral("newsecret2");
            session->LoginUser().sessionKey = key;
            return true;
        };
        w->pmSys->findChild<QAction*>(QStringLiteral("nModPwd"))->trigger();
        QVERIFY(pausedDuringChange);
        QVERIFY(!w->KeepAlive()->IsPaused());
        QCOMPARE(w->KeepAlive()->User().sessionKey, session->LoginUser().sessionKey);
        clock.NextCheck();
        WaitVerifications(2);
        QTest::qWait(200);
        // The old key would be answered with -3 and end the program.
        QCOMPARE(refused.count(), 0);
        QVERIFY(boxes.calls.isEmpty());
    }

    void menuLinksAndDialogs() {
        TUrlRecorder urls;
        auto w = Open();
        w->pmSys->findChild<QAction*>(QStringLiteral("nFAQ"))->trigger();
        w->pmSys->findChild<QAction*>(QStringLiteral("nWebSite"))->trigger();
        QTest::mouseClick(w->imgQQ, Qt::LeftButton);
        QCOMPARE(OpenedUrls(urls).size(), 3);
        QCOMPARE(OpenedUrls(urls).at(0), QStringLiteral("https://help.example.org/help.html"));
        QCOMPARE(OpenedUrls(urls).at(1), QStringLiteral("https://help.example.org"));
        QVERIFY(OpenedUrls(urls).at(2).contains(QStringLiteral("12345")));
        w->pmSys->findChild<QAction*>(QStringLiteral("nAbout"))->trigger();
        QTest::mouseClick(w->imgFeeback, Qt::LeftButton);
        QCOMPARE(about, 1);
        QCOMPARE(feedback, 1);
        w->pmSys->findChild<QAction*>(QStringLiteral("nRestore"))->trigger();
        w->pmSys->findChild<QAction*>(QStringLiteral("nSchedule"))->trigger();
        QCOMPARE(restore, 1);
        QCOMPARE(schedule, 1);
    }

    // A click on a notification brings the window back on the page it is about.
    void aNotificationClickShowsItsPage() {
        auto w = Open();
        w->hide();
        w->ShowTopic(TDeskNotifier::CustomerCrawlDone);
        QVERIFY(w->isVisible());
        QCOMPARE(w->FunIndex(), 1);
        QVERIFY(areas[1] != nullptr);
        QCOMPARE(areas[1]->tabs.last(), 0);
        w->ShowTopic(TDeskNotifier::HarvestDone);
        QCOMPARE(w->FunIndex(), 0);
        QCOMPARE(areas[0]->tabs.last(), 2);
        QCOMPARE(w->imgTab2->State(), TButtonState::btMouseDown);
        w->ShowTopic(TDeskNotifier::PeerSearchDone);
        QCOMPARE(areas[0]->tabs.last(), 0);
        QVERIFY(w->Notifier()->Enabled()); // [sys] notify is not 0
        QFile ini(folder->filePath(QStringLiteral("system.ini")));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("notify=0\n"); // the file ends in [sys]
        ini.close();
        QVERIFY(!TSWGlobal(folder->path(), nullptr).Notify());
    }

    // The first start of a day copies the account database once, after the window opened.
    void theDayIsBackedUpOnceAtTheFirstStart() {
        TMessageBoxRecorder boxes;
        const QDir backups(
            folder->filePath(QStringLiteral("account/") + kAccount + QStringLiteral("/backups")));
        QVERIFY(!backups.exists());
        {
            auto w = Open();
            QSignalSpy opened(w.get(), &TFmMain::Opened);
            QVERIFY(opened.wait(5000));
            QTRY_COMPARE_WITH_TIMEOUT(backups.entryList(QDir::Files).size(), 1, 30000);
        }
        {
            auto w = Open();
            QSignalSpy opened(w.get(), &TFmMain::Opened);
            QVERIFY(opened.wait(5000));
            QTest::qWait(300);
        }
        QCOMPARE(backups.entryList(QDir::Files).size(), 1);
        QVERIFY(boxes.calls.isEmpty());
    }

    void closeRules_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("visible");
        const QStringList question{TFmMain::QuitQuestion};
        QTest::newRow("close button hides")
            << "close" << true << 0 << QStringList() << false << false;
        QTest::newRow("close button without tray minimises")
            << "close" << false << 0 << QStringList() << false << true;
        QTest::newRow("quit answered no")
            << "quit" << true << int(TSWSystem::IDNO) << question << false << true;
        QTest::newRow("quit answered yes")
            << "quit" << true << int(TSWSystem::IDYES) << question << true << false;
        QTest::newRow("session ends") << "session" << true << 0 << QStringList() << true << false;
    }
    void closeRules() {
        QFETCH(QString, how);
        QFETCH(bool, tray);
        QFETCH(int, answer);
        QFETCH(QStringList, asked);
        QFETCH(bool, ended);
        QFETCH(bool, visible);
        TMessageBoxRecorder boxes;
        boxes.answer = answer;
        trayAvailable = tray;
        auto w = Open();
        QSignalSpy endedSpy(w.get(), &TFmMain::Ended);
        if (how == QLatin1String("close"))
            QTest::mouseClick(w->imgClose, Qt::LeftButton);
        else if (how == QLatin1String("quit"))
            w->pmSys->findChild<QAction*>(QStringLiteral("nQuit"))->trigger();
        else
            w->SessionEnding();
        QTest::qWait(50);
        QCOMPARE(boxes.Texts(), asked);
        if (!asked.isEmpty())
            QCOMPARE(boxes.calls.first().flags, 36);
        QCOMPARE(endedSpy.count(), ended ? 1 : 0);
        QCOMPARE(w->isVisible(), visible);
        if (how == QLatin1String("close") && !tray)
            QVERIFY(w->isMinimized());
    }

    void maximiseTogglesAndRestoresThePosition() {
        auto w = Open();
        w->move(30, 40);
        w->resize(700, 500); // whatever the size before, restoring gives the design size
        QTest::mouseClick(w->imgResize, Qt::LeftButton);
        QVERIFY(w->Maximised());
        QCOMPARE(w->geometry(), w->screen()->availableGeometry());
        QCOMPARE(w->pnlTitle->width(), w->width() - 2);
        QTest::mouseDClick(w->imgCaption, Qt::LeftButton, {}, QPoint(200, 60));
        QVERIFY(!w->Maximised());
        // The design size back, fitted to the available area.
        const QRect avail = w->screen()->availableGeometry();
        QCOMPARE(w->geometry(), WindowPlace::Fitted(QRect(30, 40, 950, 600), avail));
        QVERIFY(avail.contains(w->geometry()));
        QVERIFY(w->mask().contains(QPoint(w->width() - 10, w->height() - 10)));
        QVERIFY(!w->mask().contains(QPoint(0, w->height() - 1)));
    }

    // Where the window manager cannot move it (here: offscreen), the title drags it by hand.
    void draggingTheTitleMovesTheWindow() {
        auto w = Open();
        w->move(100, 100);
        const QPoint start = w->imgCaption->mapToGlobal(QPoint(200, 40));
        const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(w->imgCaption->mapFromGlobal(global)), QPointF(global),
                          Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(w->imgCaption, &e);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPoint(60, 40), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPoint(60, 40), Qt::NoButton);
        QCOMPARE(w->pos(), QPoint(160, 140));
        send(QEvent::MouseMove, start + QPoint(200, 200), Qt::NoButton);
        QCOMPARE(w->pos(), QPoint(160, 140));
    }

    // The tray's menu is the system menu while the window lives, and none after.
    void trayMenuIsTheSystemMenu() {
        auto* tray = new TTrayIcon(session.get());
        session->SetMember(TSWGlobal::TrayIcon, tray);
        auto w = Open();
        QCOMPARE(tray->Menu(), w->pmSys);
        w.reset();
        QCOMPARE(tray->Menu(), nullptr);
    }

    void destructionStopsTheKeepAliveBeforeTheAreas() {
        auto w = Open();
        QTest::mouseClick(w->imgCustomer, Qt::LeftButton);
        WaitVerifications(1);
        connect(
            w->KeepAlive(), &QThread::finished, this,
            [this] { events.append(QStringLiteral("keep-alive ended")); }, Qt::DirectConnection);
        w.reset();
        QCOMPARE(events,
                 (QStringList{QStringLiteral("keep-alive ended"), QStringLiteral("peers freed"),
                              QStringLiteral("customers freed")}));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
