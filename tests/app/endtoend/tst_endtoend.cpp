// The program from the login dialog to the quit question, against the marketplace simulator
// and the account service: register, find peers, collect them into a class, list it, find
// the first peer's customers from there, save them into a class, list and export them, quit.
// A second pass logs in again, loses the account service and is then forced off line.
// Each step leaves a screenshot of the main window in the build tree.
#include "account/datasync.h"
#include "app/desktop/desktopentry.h"
#include "app/desktop/desktopsession.h"
#include "app/desktop/mainwindowfactory.h"
#include "core/swglobal.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"
#include "tests/support/uitestseams.h"
#include "tests/ui/account/accountuitest.h"
#include "tools/sim/simserver.h"
#include "ui/account/login.h"
#include "ui/account/userregister.h"
#include "ui/customers/custclass.h"
#include "ui/customers/custindex.h"
#include "ui/customers/custmanage.h"
#include "ui/customers/customer.h"
#include "ui/dbgrideh.h"
#include "ui/main/mainwindow.h"
#include "ui/placeholder.h"
#include "ui/shops/shopclass.h"
#include "ui/shops/shopindex.h"
#include "ui/shops/shopmanage.h"
#include "ui/shops/shopresult.h"
#include "ui/shops/shopsearch.h"
#include "ui/smimgbtn.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <functional>

namespace {

const QString kAccount = QStringLiteral("endtoend@example.com");
const QString kPassword = QStringLiteral("end-to-end1");
const QString kPeerClass = QStringLiteral("演示同行");
const QString kCustClass = QStringLiteral("演示客户");

// Time for the keep-alive thread, moving only when a step calls NextCheck. The counter is atomic
// because the thread may read it while the test changes it. Source hands out a lambda holding
// `this`, so the clock must outlive the window that was given it; as a member of the test object
// it does.
struct TFakeClock {
    std::atomic<uint32_t> now{0};
    TKeepAliveThread::TTickSource Source() {
        return [this] { return now.load(); };
    }
    // One tick beyond the interval makes the check due whether the thread compares with "greater"
    // or "greater or equal".
    void NextCheck() { now += TKeepAliveThread::CheckInterval + 1; }
};

// The account service as a process of its own, on a port it keeps across a restart.
class TServiceProcess {
public:
    explicit TServiceProcess(const QString& dbPath) : FDb(dbPath) {}
    ~TServiceProcess() { Kill(); }
    // With port 0 the port is not known beforehand and is learned from the first line the process
    // prints. False means that it did not start within 5 seconds or that the line did not end in a
    // loopback URL.
    bool Start(int port = 0) {
        FProcess = std::make_unique<QProcess>();
        FProcess->start(QStringLiteral(TROVEX_ACCOUNT_SERVICE),
                        {QStringLiteral("--port"), QString::number(port), QStringLiteral("--db"),
                         FDb, QStringLiteral("--pwhash"), QStringLiteral("min")});
        if (!FProcess->waitForStarted(5000))
            return false;
        // At most 100 waits of 100 ms, about 10 seconds. The loop asks for a whole line rather
        // than for some bytes, so a half-written URL is never taken.
        for (int i = 0; i < 100 && !FProcess->canReadLine(); ++i)
            FProcess->waitForReadyRead(100);
        const QString line = QString::fromUtf8(FProcess->readLine()).trimmed();
        FUrl = line.section(QLatin1Char(' '), -1);
        return FUrl.startsWith(QLatin1String("http://127.0.0.1:"));
    }
    // A crash: no goodbye to anyone.
    void Kill() {
        if (FProcess == nullptr)
            return;
        FProcess->kill();
        // Waiting for the end matters for a restart: the next process wants the same port and the
        // same database file.
        FProcess->waitForFinished(5000);
        FProcess.reset();
    }
    QString Url() const { return FUrl; }
    int Port() const { return FUrl.section(QLatin1Char(':'), -1).toInt(); }

private:
    QString FDb;
    QString FUrl;
    std::unique_ptr<QProcess> FProcess;
};

// Runs `act` on the next modal dialog of type T once it is the active one.
template <typename T> void WhenModal(std::function<void(T*)> act, int triesLeft = 2000) {
    // Must be called before the click that opens the dialog, because that click does not return
    // while the dialog runs its own event loop; the timer fires inside that loop. 2000 further
    // tries, 5 ms apart, allow at least 10 seconds.
    QTimer::singleShot(5, [act, triesLeft] {
        // The cast is null both when no dialog is modal and when another type is, so a waiter for
        // an inner dialog passes over the outer one and keeps trying.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            act(dialog);
            return;
        }
        if (triesLeft > 0)
            WhenModal<T>(act, triesLeft - 1);
    });
}

// Clicks the middle of the first column's title, which the steps use to tick all rows at once. The
// event goes to the header's viewport, the widget that receives mouse input in a Qt item view.
void ClickTickTitle(TDBGridEh* grid) {
    QHeaderView* header = grid->horizontalHeader();
    const int x = header->sectionViewportPosition(0) + header->sectionSize(0) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

// Aims at column 1, because column 0 is the one with the tick title. The row must be scrolled into
// view, or the centre of its cell lies outside the viewport.
void ClickRow(TDBGridEh* grid, int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

int Rows(TDBGridEh* grid) {
    return grid->model()->rowCount();
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<Sim::TSimServer> sim;
    // Holds the account database across both passes, so the account registered in the first can
    // log in during the second, even after the service was killed and started again.
    QTemporaryDir serviceDir;
    std::unique_ptr<TServiceProcess> svc;
    std::unique_ptr<TProgramFolder> folder;
    TFakeClock clock;
    // Becomes null when the window is deleted, which is why the waits for closing accept either a
    // null pointer or a hidden window.
    QPointer<TFmMain> window;
    QDir shots;
    int shot = 0;
    int peersFound = 0;
    int customersFound = 0;

    // Pending events are handled first so that the picture shows the present state. Numbers have
    // two digits to keep the files in order: the first shot of "main-window" is
    // "01-main-window.png". A failed save marks the test as failed but returns only from here.
    void Shot(const QString& step) {
        if (window == nullptr)
            return;
        QApplication::processEvents();
        const QString name =
            QStringLiteral("%1-%2.png").arg(++shot, 2, 10, QLatin1Char('0')).arg(step);
        QVERIFY2(window->grab().save(shots.filePath(name)), qPrintable(name));
    }

    // Old pictures of the pass are removed before the folder is made again; wholeRoad counts the
    // quit pictures later and must not find those of an earlier run.
    void StartShots(const QString& pass) {
        shots = QDir(QStringLiteral(TROVEX_BINARY_DIR "/endtoend-screens/") + pass);
        shots.removeRecursively();
        QVERIFY(QDir().mkpath(shots.path()));
        shot = 0;
    }

    // The entry with the main window of the program; `steps` runs once it is shown, and the
    // window is closed afterwards whatever happened, so that the run always ends.
    int RunProgram(const std::function<void()>& steps) {
        return RunDesktop(*qApp, *folder->session, [this, steps](TSWGlobal& session) {
            std::unique_ptr<QWidget> w = CreateMainWindow(session, clock.Source());
            window = qobject_cast<TFmMain*>(w.get());
            // A zero timer lets the factory return the window first; the steps then run from the
            // event loop. A failed check inside `steps` returns only from that function, so
            // control still reaches the closing below. With the window as context, the timer is
            // dropped if the window dies first.
            QTimer::singleShot(0, w.get(), [this, steps] {
                steps();
                if (window != nullptr && window->isVisible())
                    window->SessionEnding();
            });
            return w;
        });
    }

    TFamShopIndex* Peers() { return qobject_cast<TFamShopIndex*>(window->AreaFrame(0)); }
    TFamCustomerIndex* Customers() {
        return qobject_cast<TFamCustomerIndex*>(window->AreaFrame(1));
    }

    // Reads one number straight from the account's database. The query must name its column "v". A
    // failure to connect or a BuildDS result other than 1 gives -1, which no count can equal.
    int64_t Scalar(const QString& sql) {
        TSWUniDriver db;
        db.SetConnectionString(folder->DbPath(kAccount));
        if (!db.Conntect() || db.BuildDS(sql) != 1)
            return -1;
        const int64_t v = db.GetFieldValue(QStringLiteral("v")).toLongLong();
        db.CloseDS();
        return v;
    }

    // ---------------------------------------------------------------- the first pass

    void PeerSteps(TMessageBoxRecorder& boxes) {
        QVERIFY(window != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(window->lblStates->text(), TFmMain::ConnectedText, 10000);
        Shot(QStringLiteral("main-window"));

        TFamShopSearch* entry = Peers()->SearchFrame();
        QVERIFY(entry != nullptr);
        TPlaceholder::Of(entry->edtKey)->SetText(QStringLiteral("店"));
        TPlaceholder::Of(entry->cbbClass)->SetText(QStringLiteral("所有类目"));
        QTest::mouseClick(entry->imgSearch, Qt::LeftButton);
        TFamShop* results = Peers()->ResultsFrame();
        QVERIFY(results != nullptr);
        // Both conditions are needed: the crawl has stopped and the page has returned to its
        // resting state.
        QVERIFY(
            QTest::qWaitFor([&] { return !results->Crawling() && results->State() == 0; }, 60000));
        // The number found is kept and not fixed in the test; the collected count, the class list
        // and the database are all compared with it.
        peersFound = Rows(results->DBGridEh);
        QVERIFY(peersFound > 0);
        QCOMPARE(results->lblTips->text(),
                 QStringLiteral("查找结束，已找到%1个同行").arg(peersFound));
        Shot(QStringLiteral("peers-found"));

        ClickTickTitle(results->DBGridEh);
        QCOMPARE(results->lblOperate->text(), QStringLiteral("已选%1个同行").arg(peersFound));
        Shot(QStringLiteral("peers-ticked"));

        // Supplies the class name when the chooser's New button asks for one. It has to stay in
        // scope until the click on btnCollect has returned.
        TInputQueryAnswerer names;
        names.answers = {kPeerClass};
        WhenModal<TFmShopClass>([](TFmShopClass* chooser) {
            QTest::mouseClick(chooser->btnNew, Qt::LeftButton);
            QTest::mouseClick(chooser->btnOK, Qt::LeftButton);
        });
        // Cleared so that the comparison after collecting sees the boxes of this step alone.
        boxes.calls.clear();
        QTest::mouseClick(results->btnCollect, Qt::LeftButton);
        QTRY_COMPARE(results->State(), 0);
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("共收藏%1个同行！").arg(peersFound)});
        Shot(QStringLiteral("peers-collected"));

        QTest::mouseClick(window->imgTab2, Qt::LeftButton);
        TFamShopManage* manage = Peers()->ManageFrame();
        QVERIFY(manage != nullptr && manage->isVisible());
        TSMImgBtn* classButton = manage->ClassButton(1);
        QVERIFY(classButton != nullptr);
        // The caption carries more after the name, so only the part before the bracket is
        // compared: "演示同行(12)" gives "演示同行".
        QCOMPARE(classButton->Caption().section(QLatin1Char('('), 0, 0), kPeerClass);
        QTest::mouseClick(classButton, Qt::LeftButton);
        // The resting state alone could be seen before the listing has begun, so rows are awaited
        // too.
        QVERIFY(QTest::qWaitFor([&] { return manage->State() == 0 && Rows(manage->DBGridEh) > 0; },
                                20000));
        QCOMPARE(Rows(manage->DBGridEh), peersFound);
        QCOMPARE(window->imgTab2->State(), TButtonState::btMouseDown);
        Shot(QStringLiteral("peers-class-listed"));

        // The hand-over: the first peer's customers, found from the management page.
        ClickRow(manage->DBGridEh, 0);
        boxes.calls.clear();
        // The hand-over asks before it leaves the page; this answers Yes to that one box.
        boxes.answers = {TSWSystem::IDYES};
        QTest::mouseClick(manage->btnCustomer, Qt::LeftButton);
        QCOMPARE(boxes.calls.size(), 1);
        QVERIFY2(boxes.Last().contains(QStringLiteral("同行客户吗？")), qPrintable(boxes.Last()));
        QCOMPARE(window->FunIndex(), 1);
        QCOMPARE(window->imgTab1->State(), TButtonState::btMouseDown);
        QCOMPARE(window->imgTab1->Caption(), QStringLiteral("找同行客户"));
    }

    // Carries on where PeerSteps ended: the hand-over has already started the customer search, so
    // nothing is clicked before the wait. It cannot run alone, which is why wholeRoad skips it
    // after a failure.
    void CustomerSteps(TMessageBoxRecorder& boxes) {
        TFamCustomer* results = Customers()->Customer();
        QVERIFY(results != nullptr);
        QVERIFY(QTest::qWaitFor(
            [&] { return !results->HasCrawler() && results->UIState() == TFamCustomer::Idle; },
            60000));
        customersFound = Rows(results->DBGridCust);
        QVERIFY(customersFound > 0);
        QCOMPARE(results->lblTips->text(),
                 QStringLiteral("搜索结束，共找到%1个同行客户").arg(customersFound));
        Shot(QStringLiteral("customers-found"));

        ClickTickTitle(results->DBGridCust);
        Shot(QStringLiteral("customers-ticked"));

        TInputQueryAnswerer names;
        names.answers = {kCustClass};
        WhenModal<TFmCustClass>([](TFmCustClass* chooser) {
            QTest::mouseClick(chooser->btnNew, Qt::LeftButton);
            QTest::mouseClick(chooser->btnOK, Qt::LeftButton);
        });
        boxes.calls.clear();
        // Drops what is left of the answers queued for the hand-over, so they cannot reach a box
        // of this step.
        boxes.answers.clear();
        QTest::mouseClick(results->btnCollect, Qt::LeftButton);
        QTRY_COMPARE(results->UIState(), int(TFamCustomer::Idle));
        QCOMPARE(boxes.Texts(),
                 QStringList{QStringLiteral("共收藏同行客户%1个").arg(customersFound)});
        Shot(QStringLiteral("customers-saved"));

        QTest::mouseClick(window->imgTab2, Qt::LeftButton);
        TFamCustomerManage* manage = Customers()->CustManage();
        QVERIFY(manage != nullptr && manage->isVisible());
        TSMImgBtn* classButton = nullptr;
        // The button is looked up by the start of its caption, since the class name is followed by
        // other text.
        for (TSMImgBtn* b : manage->ClassButtons())
            if (b->Caption().startsWith(kCustClass))
                classButton = b;
        QVERIFY(classButton != nullptr);
        QTest::mouseClick(classButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return manage->UIState() == TFamCustomerManage::Idle &&
                       Rows(manage->DBGridCust) > 0;
            },
            20000));
        QCOMPARE(Rows(manage->DBGridCust), customersFound);
        Shot(QStringLiteral("customers-class-listed"));

        // Ticks the whole list, so that the exported number must equal customersFound.
        ClickTickTitle(manage->DBGridCust);
        const QString base = folder->Path(QStringLiteral("同行客户名单"));
        for (const char* ext : {"xlsx", "csv"}) {
            const QString suffix = QString::fromLatin1(ext);
            // The handler refers to `suffix`, which lives for one round of the loop, so the
            // previous handler is put back before the round ends.
            auto previous = TSWSystem::SetSaveFileHandler(
                [&](const QString&, const QString&, const QStringList& filters, int) {
                    TSWSystem::TSaveFileAnswer answer;
                    answer.path = base + QLatin1Char('.') + suffix;
                    // Picks the filter that names the wanted ending: in the csv round, the one
                    // containing "*.csv". Its position counts from 0.
                    for (int i = 0; i < filters.size(); ++i)
                        if (filters.at(i).contains(QStringLiteral("*.") + suffix))
                            answer.filterIndex = i;
                    return answer;
                });
            QTest::mouseClick(manage->btnExport, Qt::LeftButton);
            TSWSystem::SetSaveFileHandler(std::move(previous));
            QTRY_COMPARE(manage->UIState(), int(TFamCustomerManage::Idle));
            QCOMPARE(manage->lblOperate->text(),
                     QStringLiteral("恭喜您，导出成功，共导出%1个同行客户").arg(customersFound));
        }
        Shot(QStringLiteral("customers-exported"));

        // Quit, answering the question; the window is shot while it asks.
        boxes.calls.clear();
        boxes.answers.clear();
        boxes.answer = TSWSystem::IDYES;
        // Stands in for the recorder while quitting, because the picture has to be taken before
        // the question is answered. It therefore adds the call to `boxes` itself, for the
        // comparison below.
        auto previous =
            TSWSystem::SetMessageBoxHandler([&](const QString& text, int flags, const QString&) {
                boxes.calls.append({text, flags, QString()});
                Shot(QStringLiteral("quit-question"));
                return int(TSWSystem::IDYES);
            });
        window->pmSys->findChild<QAction*>(QStringLiteral("nQuit"))->trigger();
        QTRY_VERIFY(window == nullptr || !window->isVisible());
        TSWSystem::SetMessageBoxHandler(std::move(previous));
        QCOMPARE(boxes.Texts(), QStringList{TFmMain::QuitQuestion});
    }

private Q_SLOTS:
    void initTestCase() {
        Sim::TServerOptions options;
        // A fixed seed and fixed sizes ask the simulator for the same market in each run. The
        // simulator serves both passes.
        options.data.shops = 60;
        options.data.buyers = 400;
        options.data.seed = 2026;
        sim = std::make_unique<Sim::TSimServer>(options);
        QVERIFY(sim->start(0));
    }
    void cleanupTestCase() {
        svc.reset();
        folder.reset();
        sim.reset();
    }

    void wholeRoad() {
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        svc = std::make_unique<TServiceProcess>(serviceDir.filePath(QStringLiteral("service.db")));
        QVERIFY(svc->Start());
        folder = std::make_unique<TProgramFolder>(svc->Url());
        // The simulator's proxy goes into the ini before Restart, and the session pointer is
        // fetched only after it. The leading line break keeps "[web]" on a line of its own even if
        // the file did not end in one.
        QFile ini(folder->Path(QStringLiteral("system.ini")));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("\n[web]\nproxy=" + sim->proxy().toUtf8() + "\n");
        ini.close();
        folder->Restart();
        SWGlobal = folder->session.get();
        StartShots(QStringLiteral("pass1"));

        // Registration from the login dialog, which then lets the user in.
        WhenModal<TFmLogin>([this](TFmLogin* login) {
            // The waiter for the registration dialog is set up first, because lblRegisterClick
            // opens that dialog and blocks until it closes.
            WhenModal<TFmUserRegister>([this](TFmUserRegister* reg) {
                reg->edtUser->setText(kAccount);
                reg->edtPwd->setText(kPassword);
                reg->edtConfirm->setText(kPassword);
                QTest::mouseClick(reg->btnRegister, Qt::LeftButton);
            });
            // Saved directly, as Shot needs the main window, which does not exist yet. The prefix
            // 00 puts it before the numbered shots.
            login->grab().save(shots.filePath(QStringLiteral("00-login.png")));
            login->lblRegisterClick();
        });
        const int rc = RunProgram([&] {
            PeerSteps(boxes);
            if (!QTest::currentTestFailed())
                CustomerSteps(boxes);
        });
        QCOMPARE(rc, 0);
        // Checks that failed inside the steps did not leave this function, so it has to ask before
        // going on to the database and the files.
        QVERIFY(!QTest::currentTestFailed());

        // What the road left behind.
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from shop_base where classId=1")),
                 peersFound);
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from shop_class")), 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from customer_class")), 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from customer_base")), customersFound);
        QFile xlsx(folder->Path(QStringLiteral("同行客户名单.xlsx")));
        QVERIFY(xlsx.open(QIODevice::ReadOnly));
        // An xlsx file is a zip archive, and those begin with the letters PK.
        QCOMPARE(xlsx.read(2), QByteArray("PK"));
        QFile csv(folder->Path(QStringLiteral("同行客户名单.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().trimmed().split('\n');
        // One title line and one line for each customer: 12 customers make 13 lines. Trimming
        // removes the final line break, which would otherwise count as one more.
        QCOMPARE(lines.size(), customersFound + 1);
        QCOMPARE(shots.entryList({QStringLiteral("*-quit-question.png")}).size(), 1);
        SWGlobal = nullptr;
    }

    // The keep-alive's service goes away (nothing changes), comes back and answers -3.
    void serviceLostThenLoggedInElsewhere() {
        // Relies on wholeRoad having run before, for the folder, the service and the account; Qt
        // Test runs the slots in the order of their declaration.
        QVERIFY(folder != nullptr && svc != nullptr);
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        folder->Restart();
        SWGlobal = folder->session.get();
        StartShots(QStringLiteral("pass2"));
        WhenModal<TFmLogin>([](TFmLogin* login) {
            login->edtUser->setText(kAccount);
            login->edtPwd->setText(kPassword);
            QTest::keyClick(login->edtPwd, Qt::Key_Return);
        });
        QStringList shotAtBox;
        const int rc = RunProgram([&] {
            QVERIFY(window != nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(window->lblStates->text(), TFmMain::ConnectedText, 10000);
            Shot(QStringLiteral("connected"));
            // Read before the kill, so that the service can come back at the address the session
            // already uses.
            const int port = svc->Port();
            svc->Kill();
            // The spy is in place before the clock moves, or the first polls could be missed.
            QSignalSpy polled(window->KeepAlive(), &TKeepAliveThread::Polled);
            clock.NextCheck();
            // The failed check and a few passes after it: the disconnected look, no box.
            QVERIFY(QTest::qWaitFor([&] { return polled.count() >= 5; }, 20000));
            QCOMPARE(window->lblStates->text(), TFmMain::DisconnectedText);
            QVERIFY(window->isVisible());
            QVERIFY(boxes.calls.isEmpty());
            Shot(QStringLiteral("service-lost"));

            QVERIFY(svc->Start(port));
            // A second client logs in to the same account, outside the program. The window's own
            // login is thereby overtaken, and its next check is refused with -3.
            TDataSync elsewhere(nullptr, svc->Url());
            TUser other;
            QVERIFY(elsewhere.UserLogin(kAccount, kPassword, other, folder->session->Version()));
            auto previous = TSWSystem::SetMessageBoxHandler(
                [&](const QString& text, int flags, const QString&) {
                    boxes.calls.append({text, flags, QString()});
                    Shot(QStringLiteral("forced-off-line"));
                    return int(TSWSystem::IDOK);
                });
            QSignalSpy refused(window.data(), &TFmMain::SessionRefused);
            clock.NextCheck();
            QVERIFY(QTest::qWaitFor([&] { return refused.count() == 1; }, 20000));
            TSWSystem::SetMessageBoxHandler(std::move(previous));
            QCOMPARE(refused.first().first().toInt(), -3);
            QTRY_VERIFY(window == nullptr || !window->isVisible());
        });
        QCOMPARE(rc, 0);
        // Exactly one box in the whole pass: losing the service added none.
        QCOMPARE(boxes.Texts(),
                 QStringList{QStringLiteral("您的帐号在别处已登录，您将被迫下线！")});
        SWGlobal = nullptr;
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
