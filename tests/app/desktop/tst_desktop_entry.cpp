/*
 * Runs the desktop entry against a live account service and a program folder of its own, once with
 * the login cancelled and once with it completed. RunDesktop returns only when the program is
 * over, so each test first hands OnModal a callback that works the login dialog. The window
 * factory passed to RunDesktop then notes whether and in what state of the session it was called.
 */
#include "account/datasync.h"
#include "app/desktop/desktopentry.h"
#include "store/swunidriver.h"
#include "tests/support/uitestseams.h"
#include "tests/ui/account/accountuitest.h"
#include "ui/account/login.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The entry's order: the login dialog first, the main window only after a successful login.
class TestDesktopEntry : public QObject {
    Q_OBJECT
    std::unique_ptr<TServiceRunner> svc;
    const QString account = QStringLiteral("entry@example.com");

private Q_SLOTS:
    void initTestCase() {
        svc = std::make_unique<TServiceRunner>();
        QVERIFY(svc->Started());
        TDataSync sync(nullptr, svc->Url());
        TUser u;
        QVERIFY(
            sync.UserRegister(account, QStringLiteral("entry-pass"), u, QStringLiteral("v2.02")));
    }

    void cancelledLoginOpensNoMainWindow() {
        TFakeKeyring keyring;
        TProgramFolder folder(svc->Url());
        int created = 0;
        OnModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        const int rc = RunDesktop(*qApp, *folder.session, [&](TSWGlobal&) {
            ++created;
            return std::make_unique<QWidget>();
        });
        // A cancelled login is an ordinary end, not an error, so the exit code is 0.
        QCOMPARE(rc, 0);
        QCOMPARE(created, 0);
    }

    void successfulLoginThenTheMainWindowUntilItCloses() {
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc->Url());
        OnModal([&](QWidget* modal) {
            auto* login = qobject_cast<TFmLogin*>(modal);
            QVERIFY(login != nullptr);
            login->edtUser->setText(account);
            login->edtPwd->setText(QStringLiteral("entry-pass"));
            QTest::keyClick(login->edtPwd, Qt::Key_Return);
        });
        bool connectedFirst = false;
        QString keyAtCreation;
        // A QPointer turns null when its widget is deleted, which lets the test see after the run
        // whether the window was freed.
        QPointer<QWidget> shown;
        const int rc = RunDesktop(*qApp, *folder.session, [&](TSWGlobal& session) {
            // Session key and connection are read inside the factory, since only there do they
            // show what was ready before the window existed.
            keyAtCreation = session.LoginUser().sessionKey;
            connectedFirst = session.Get<TSWUniDriver>(TSWGlobal::DB)->IsConnected();
            auto window = std::make_unique<QWidget>();
            shown = window.get();
            // The timer fires once the event loop runs, after the factory has returned and the
            // window is shown. Closing the window then lets RunDesktop return.
            QTimer::singleShot(0, window.get(), [w = window.get()] {
                QVERIFY(w->isVisible());
                w->close();
            });
            return window;
        });
        QCOMPARE(rc, 0);
        // On failure the recorded message boxes are printed, as they may tell why the login did
        // not succeed.
        QVERIFY2(!keyAtCreation.isEmpty(), qPrintable(boxes.Texts().join(QLatin1Char('|'))));
        QVERIFY(connectedFirst);
        QVERIFY(shown.isNull()); // freed by the entry when the loop ended
    }
};

QTEST_MAIN(TestDesktopEntry)
#include "tst_desktop_entry.moc"
