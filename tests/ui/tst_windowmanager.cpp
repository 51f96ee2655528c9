// What only a window manager shows, held in the logic it runs on: the title's drag threshold
// (a press alone must leave the pointer to a double-click), the placement fitted to a
// screen's available area, and bringing a window up from the minimised state.
#include "ui/titledrag.h"
#include "ui/trayicon.h"
#include "ui/windowplace.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

Q_DECLARE_METATYPE(QRect)

class TestWindowManager : public QObject {
    Q_OBJECT

    static bool Send(TTitleDrag& drag, QWidget& w, QEvent::Type type, QPoint global,
                     Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(w.mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                      buttons, Qt::NoModifier);
        return drag.Handle(&w, &e);
    }

private Q_SLOTS:
    // The system move starts on the first move past the threshold, never on the press.
    void theMoveStartsPastTheThreshold_data() {
        QTest::addColumn<QPoint>("step");
        QTest::addColumn<int>("systemMoves");
        QTest::newRow("press only") << QPoint(0, 0) << 0;
        QTest::newRow("one pixel") << QPoint(1, 0) << 0;
        QTest::newRow("three pixels") << QPoint(2, 1) << 0;
        QTest::newRow("the threshold") << QPoint(2, 2) << 1;
        QTest::newRow("far") << QPoint(-30, 12) << 1;
    }
    void theMoveStartsPastTheThreshold() {
        QFETCH(QPoint, step);
        QFETCH(int, systemMoves);
        int calls = 0;
        TTitleDrag drag([&calls](QWidget*) {
            ++calls;
            return true;
        });
        QWidget w;
        w.setGeometry(100, 100, 300, 200);
        w.show();
        const QPoint before = w.pos();
        const QPoint start(150, 110);
        QVERIFY(Send(drag, w, QEvent::MouseButtonPress, start, Qt::LeftButton));
        QCOMPARE(calls, 0);
        if (step != QPoint(0, 0))
            Send(drag, w, QEvent::MouseMove, start + step, Qt::LeftButton);
        QCOMPARE(calls, systemMoves);
        QCOMPARE(w.pos(), before);
        if (systemMoves > 0) {
            // The window manager has the pointer: later moves are its own.
            Send(drag, w, QEvent::MouseMove, start + step * 2, Qt::LeftButton);
            QCOMPARE(calls, systemMoves);
            QCOMPARE(w.pos(), before);
        }
        Send(drag, w, QEvent::MouseButtonRelease, start + step, Qt::NoButton);
    }

    // Without a system move the window follows by hand from the press, and a press then a
    // release without moving leaves it where it was (the double-click can come).
    void withoutASystemMoveTheWindowFollowsByHand() {
        TTitleDrag drag([](QWidget*) { return false; });
        QWidget w;
        w.setGeometry(100, 100, 300, 200);
        w.show();
        const QPoint start = w.frameGeometry().topLeft() + QPoint(50, 10);
        Send(drag, w, QEvent::MouseButtonPress, start, Qt::LeftButton);
        Send(drag, w, QEvent::MouseButtonRelease, start, Qt::NoButton);
        const QPoint before = w.pos();
        Send(drag, w, QEvent::MouseMove, start + QPoint(20, 20), Qt::NoButton);
        QCOMPARE(w.pos(), before);
        Send(drag, w, QEvent::MouseButtonPress, start, Qt::LeftButton);
        Send(drag, w, QEvent::MouseMove, start + QPoint(2, 0), Qt::LeftButton);
        QCOMPARE(w.pos(), before);
        Send(drag, w, QEvent::MouseMove, start + QPoint(40, 25), Qt::LeftButton);
        QCOMPARE(w.pos(), before + QPoint(40, 25));
    }

    void placementFitsTheAvailableArea_data() {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("fitted");
        QTest::addColumn<QRect>("centred");
        // 1440x900 at scale 2 is 720x450 device-independent pixels; at 1.5, 960x600 less a
        // 28-pixel panel.
        QTest::newRow("scale 2") << QRect(30, 40, 950, 600) << QRect(0, 0, 720, 450)
                                 << QRect(0, 0, 720, 450) << QRect(0, 0, 720, 450);
        QTest::newRow("scale 1.5 with a panel")
            << QRect(30, 40, 950, 600) << QRect(0, 28, 960, 572) << QRect(10, 28, 950, 572)
            << QRect(4, 28, 950, 572);
        QTest::newRow("roomy screen") << QRect(30, 40, 950, 600) << QRect(0, 0, 1920, 1050)
                                      << QRect(30, 40, 950, 600) << QRect(484, 224, 950, 600);
        QTest::newRow("off the right and bottom")
            << QRect(1500, 900, 950, 600) << QRect(0, 0, 1920, 1050) << QRect(970, 450, 950, 600)
            << QRect(484, 224, 950, 600);
        QTest::newRow("second screen on the left")
            << QRect(-100, 40, 950, 600) << QRect(-1280, 0, 1280, 1024) << QRect(-950, 40, 950, 600)
            << QRect(-1115, 211, 950, 600);
    }
    void placementFitsTheAvailableArea() {
        QFETCH(QRect, wanted);
        QFETCH(QRect, available);
        QFETCH(QRect, fitted);
        QFETCH(QRect, centred);
        QCOMPARE(WindowPlace::Fitted(wanted, available), fitted);
        QCOMPARE(WindowPlace::Centred(wanted.size(), available), centred);
        QVERIFY(available.contains(WindowPlace::Fitted(wanted, available)));
        QVERIFY(available.contains(WindowPlace::Centred(wanted.size(), available)));
    }

    // Shown, no longer minimised and active, from each state a close to the tray can leave.
    void bringingUpLeavesNoMinimisedState_data() {
        QTest::addColumn<bool>("minimiseFirst");
        QTest::addColumn<bool>("restoreFirst");
        QTest::addColumn<bool>("hide");
        QTest::newRow("minimised") << true << false << false;
        QTest::newRow("minimised then hidden") << true << false << true;
        QTest::newRow("minimised, restored, hidden") << true << true << true;
        QTest::newRow("hidden") << false << false << true;
    }
    void bringingUpLeavesNoMinimisedState() {
        QFETCH(bool, minimiseFirst);
        QFETCH(bool, restoreFirst);
        QFETCH(bool, hide);
        QWidget w;
        w.resize(300, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (minimiseFirst) {
            w.showMinimized();
            QTRY_VERIFY(w.isMinimized());
        }
        if (restoreFirst) {
            w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
            QTRY_VERIFY(!w.isMinimized());
        }
        if (hide)
            w.hide();
        BringUpWindow(&w);
        QVERIFY(w.isVisible());
        QVERIFY(!w.isMinimized());
        QVERIFY(!(w.windowHandle()->windowStates() & Qt::WindowMinimized));
        QTest::qWait(20);
        QVERIFY(!w.isMinimized());
        QVERIFY(!(w.windowHandle()->windowStates() & Qt::WindowMinimized));
    }
};

QTEST_MAIN(TestWindowManager)
#include "tst_windowmanager.moc"
