/*
 * Drives the tray icon through its activated signal and the session's new-message mark, then
 * checks blinking, window restoring and the message viewer. Setting the mark starts the animation
 * and clearing it stops it. A double click needs a main window; it then shows that window, and
 * opens a viewer from the supplied factory only if a message waits and no viewer is open. Each
 * session is built before the tray that receives its address, so it also outlives it.
 */
#include "core/swglobal.h"
#include "tests/support/uitestseams.h"
#include "ui/trayicon.h"

#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

namespace {
QIcon Solid(Qt::GlobalColor color) {
    QPixmap p(16, 16);
    p.fill(color);
    return QIcon(p);
}
} // namespace

class TestTrayIcon : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Emits the signal directly, so the tests need no real click on a desktop tray.
    void DoubleClick(TTrayIcon& tray) {
        Q_EMIT tray.Icon()->activated(QSystemTrayIcon::DoubleClick);
    }

private Q_SLOTS:
    void hintMenuAndBlinking() {
        TSWGlobal session(dir.path(), nullptr);
        TTrayIcon tray(&session);
        QCOMPARE(tray.Icon()->toolTip(), QStringLiteral("Trovex2012"));
        QMenu menu;
        tray.SetMenu(&menu);
        QCOMPARE(tray.Menu(), &menu);
        tray.SetAnimationIcons({Solid(Qt::red), Solid(Qt::blue)});
        // Having icons is not enough to blink; a waiting message is needed.
        QVERIFY(!tray.Animating());

        session.SetNewMsg(true);
        QVERIFY(tray.Animating());
        const int start = tray.AnimationFrame();
        // Frames advance with time, so this keeps the event loop running until one changes.
        QTRY_VERIFY_WITH_TIMEOUT(tray.AnimationFrame() != start, 2000);
        session.SetNewMsg(false);
        QVERIFY(!tray.Animating());
    }

    void doubleClickRestoresAndOpensOneViewer() {
        TSWGlobal session(dir.path(), nullptr);
        TTrayIcon tray(&session);
        tray.SetAnimationIcons({Solid(Qt::red), Solid(Qt::blue)});
        int created = 0;
        tray.SetMessageViewer([&] {
            ++created;
            return std::make_unique<QDialog>();
        });

        // Before the main window exists a double click does nothing.
        session.SetNewMsg(true);
        DoubleClick(tray);
        QCOMPARE(created, 0);
        // The ignored click must not use up the mark, or the user would never see the message.
        QVERIFY(session.NewMsg());

        QMainWindow window;
        tray.SetMainWindow(&window);
        // Starts at -1 so that the check below fails if the modal handler never runs.
        int secondWhileOpen = -1;
        // Registered before the click, which does not return until the handler has accepted the
        // viewer.
        OnModal([&](QWidget* modal) {
            // A second double click while the viewer is open opens none.
            session.SetNewMsg(true);
            DoubleClick(tray);
            secondWhileOpen = created;
            static_cast<QDialog*>(modal)->accept();
        });
        DoubleClick(tray);
        QVERIFY(window.isVisible());
        QCOMPARE(created, 1);
        QCOMPARE(secondWhileOpen, 1);
        QVERIFY(!tray.ViewerOpen());

        // Without a waiting message the window comes back and no viewer opens.
        session.SetNewMsg(false);
        window.hide();
        DoubleClick(tray);
        QVERIFY(window.isVisible());
        QCOMPARE(created, 1);
    }

    void closingWithoutATrayMinimisesInstead() {
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TTrayIcon::HideToTray(&window);
        // The desktop running the test decides which branch is checked. Without a tray, a hidden
        // window would have no icon to bring it back.
        if (TTrayIcon::IsSystemTrayAvailable()) {
            QVERIFY(!window.isVisible());
        } else {
            QVERIFY(window.isVisible());
            QVERIFY(window.windowState() & Qt::WindowMinimized);
        }
    }

    void newMarkStopsBlinkingOnDoubleClick() {
        TSWGlobal session(dir.path(), nullptr);
        TTrayIcon tray(&session);
        tray.SetAnimationIcons({Solid(Qt::red), Solid(Qt::blue)});
        QMainWindow window;
        tray.SetMainWindow(&window);
        // The factory yields no dialog, yet the mark must still be cleared and the blinking
        // stopped.
        tray.SetMessageViewer([] { return std::unique_ptr<QDialog>(); });
        session.SetNewMsg(true);
        DoubleClick(tray);
        QVERIFY(!session.NewMsg());
        QVERIFY(!tray.Animating());
    }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
