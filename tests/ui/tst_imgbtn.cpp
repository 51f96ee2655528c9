/*
 * Drives an image button with synthetic mouse, enter and leave events and through its setters,
 * then reads back its state, selected flag, current picture, size and drawing. MakeButton gives
 * the pictures of the three states different widths, so a width read back tells which one is in
 * use. Buttons with the same parent and the same nonzero group number release one another, while
 * group 0 gives a plain push button. The tests keep their widgets on the stack and share no state,
 * so their order does not matter.
 */
#include "ui/smimgbtn.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

QPixmap Solid(QSize size, Qt::GlobalColor color) {
    QPixmap p(size);
    p.fill(color);
    return p;
}

// A button whose three pictures differ in size, so the state shows in CurrentPicture().
TSMImgBtn* MakeButton(QWidget* parent, int group = 0) {
    // The parent owns the button, so a test that keeps its parent on the stack has nothing to
    // delete.
    auto* b = new TSMImgBtn(parent);
    b->SetPicture(Solid({10, 10}, Qt::red));
    b->SetMouseOnPicture(Solid({11, 11}, Qt::green));
    b->SetMouseDownPicture(Solid({12, 12}, Qt::blue));
    b->SetGroupIndex(group);
    return b;
}

void Enter(QWidget* w) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // sendEvent delivers before it returns, so the caller can check the new state on its next line
    // without an event loop or a real pointer.
    QCoreApplication::sendEvent(w, &e);
}
void Leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class TestImgBtn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plainPressReleaseLeave() {
        QWidget parent;
        TSMImgBtn* b = MakeButton(&parent);
        // At 20 by 20 the point (3, 3) used below lies inside the button, so the release happens
        // over it and leads to the mouse-on state, not to normal.
        b->resize(20, 20);
        QSignalSpy clicks(b, &TSMImgBtn::clicked);
        Enter(b);
        QCOMPARE(b->State(), TButtonState::btMouseOn);
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(b->State(), TButtonState::btMouseDown);
        // The widths stand for the pictures set in MakeButton: 10 is normal, 11 mouse-on and 12
        // mouse-down.
        QCOMPARE(b->CurrentPicture().width(), 12);
        QVERIFY(b->Selected());
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(b->State(), TButtonState::btMouseOn);
        QCOMPARE(b->CurrentPicture().width(), 11);
        QVERIFY(!b->Selected());
        QCOMPARE(clicks.count(), 1);
        Leave(b);
        QCOMPARE(b->State(), TButtonState::btNormal);
        QCOMPARE(b->CurrentPicture().width(), 10);
    }

    void rightButtonOnlyWithRightSelect() {
        QWidget parent;
        TSMImgBtn* b = MakeButton(&parent);
        // No enter event came first, so the button starts out normal and an ignored press leaves
        // it so.
        QTest::mousePress(b, Qt::RightButton, {}, QPoint(3, 3));
        QCOMPARE(b->State(), TButtonState::btNormal);
        b->SetRightSelect(true);
        QTest::mousePress(b, Qt::RightButton, {}, QPoint(3, 3));
        QCOMPARE(b->State(), TButtonState::btMouseDown);
    }

    // Group buttons act like radio buttons: one stays down after its release until another of its
    // group is pressed.
    void groupOfTwo() {
        QWidget parent;
        TSMImgBtn* first = MakeButton(&parent, 2);
        TSMImgBtn* second = MakeButton(&parent, 2);
        TSMImgBtn* other = MakeButton(&parent, 3);
        // Put down from code, so that a release reaching beyond group 2 would show in the last
        // check.
        other->SetState(TButtonState::btMouseDown);
        QTest::mousePress(first, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mousePress(second, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(second->State(), TButtonState::btMouseDown);
        QCOMPARE(first->State(), TButtonState::btNormal);
        QVERIFY(!first->Selected());
        QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(second->State(), TButtonState::btMouseDown);
        // Leaving turns a plain button back to normal, but a pressed group button keeps its state
        // unless SetDownToNormal is on.
        Leave(second);
        QCOMPARE(second->State(), TButtonState::btMouseDown);
        // Another group is left alone.
        QCOMPARE(other->State(), TButtonState::btMouseDown);
    }

    void downToNormalReleasesOnLeave() {
        QWidget parent;
        TSMImgBtn* b = MakeButton(&parent, 2);
        b->SetDownToNormal(true);
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(3, 3));
        // The release alone does not free the button even with SetDownToNormal; it takes the leave
        // event that follows.
        QCOMPARE(b->State(), TButtonState::btMouseDown);
        Leave(b);
        QCOMPARE(b->State(), TButtonState::btNormal);
        QVERIFY(!b->Selected());
    }

    void pressingAPressedButtonSendsNoSecondNotification() {
        QWidget parent;
        TSMImgBtn* b = MakeButton(&parent, 2);
        // A second member, so that the group is more than the pressed button itself.
        MakeButton(&parent, 2);
        QSignalSpy spy(b, &TSMImgBtn::groupPressed);
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(3, 3));
        // The button is still down from the first press, so this one changes nothing and the count
        // stays at 1.
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(spy.count(), 1);
    }

    void stateFromCodeReleasesTheGroup() {
        QWidget parent;
        TSMImgBtn* first = MakeButton(&parent, 1);
        TSMImgBtn* second = MakeButton(&parent, 1);
        first->SetState(TButtonState::btMouseDown);
        QVERIFY(first->Selected());
        // Setting the down state from code has the same effect on the group as a mouse press: the
        // first button goes up and loses its selection.
        second->SetState(TButtonState::btMouseDown);
        QCOMPARE(first->State(), TButtonState::btNormal);
        QVERIFY(!first->Selected());
        QVERIFY(second->Selected());
        // Other states only take effect; no group notification.
        QSignalSpy spy(second, &TSMImgBtn::groupPressed);
        second->SetState(TButtonState::btMouseOn);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!second->Selected());
        QCOMPARE(first->State(), TButtonState::btNormal);
    }

    void autoSizeFollowsPicture() {
        QWidget parent;
        TSMImgBtn* b = MakeButton(&parent);
        // A new button measures 105 by 105, and setting its pictures does not change that while
        // auto size is off.
        QCOMPARE(b->size(), QSize(105, 105));
        b->move(7, 9);
        b->SetAutoSize(true);
        QCOMPARE(b->size(), QSize(10, 10));
        // Whatever the state's picture is, the size is that of Picture.
        b->SetState(TButtonState::btMouseDown);
        // The mouse-down picture is 12 by 12, so a size that followed the state would show here.
        QCOMPARE(b->size(), QSize(10, 10));
        b->SetPicture(Solid({30, 14}, Qt::red));
        QCOMPARE(b->size(), QSize(30, 14));
        QCOMPARE(b->pos(), QPoint(7, 9));
    }

    // The expected rectangles are for a button of 100 by 100, the size set in the test body.
    void destinationRectangle_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<bool>("proportional");
        QTest::addColumn<bool>("center");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("plain") << QSize(40, 20) << false << false << false << QRect(0, 0, 40, 20);
        // The margins are (100 - 40) / 2 = 30 and (100 - 20) / 2 = 40.
        QTest::newRow("centred") << QSize(40, 20) << false << false << true
                                 << QRect(30, 40, 40, 20);
        QTest::newRow("stretched")
            << QSize(40, 20) << true << false << false << QRect(0, 0, 100, 100);
        // The tighter side sets the scale: 100 / 200 = 0.5, so 200 by 50 becomes 100 by 25.
        QTest::newRow("proportional wide")
            << QSize(200, 50) << false << true << false << QRect(0, 0, 100, 25);
        // Scaled by 0.5 to 25 by 100; the left margin (100 - 25) / 2 = 37.5 is cut to 37.
        QTest::newRow("proportional tall centred")
            << QSize(50, 200) << false << true << true << QRect(37, 0, 25, 100);
        // Proportional only shrinks: a picture that already fits is not enlarged.
        QTest::newRow("proportional small stays")
            << QSize(40, 20) << false << true << false << QRect(0, 0, 40, 20);
    }
    void destinationRectangle() {
        QFETCH(QSize, picture);
        QFETCH(bool, stretch);
        QFETCH(bool, proportional);
        QFETCH(bool, center);
        QFETCH(QRect, expected);
        TSMImgBtn b;
        b.resize(100, 100);
        b.SetPicture(Solid(picture, Qt::red));
        b.SetStretch(stretch);
        b.SetProportional(proportional);
        b.SetCenter(center);
        QCOMPARE(b.DestRect(), expected);
    }

    void disabledCaptionIsEngraved() {
        TSMImgBtn b;
        b.resize(80, 24);
        b.SetCaption(QStringLiteral("WWWWWW"));
        QFont f = b.font();
        f.setPixelSize(16);
        b.setFont(f);
        b.setEnabled(false);
        // grab() draws the button into a pixmap, so it need not be shown. The colours are compared
        // exactly, so pixels blended at the edges of the letters do not count; the large capitals
        // are there to give fully covered ones.
        const QImage image = b.grab().toImage();
        bool white = false, grey = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                white = white || c == QColor(Qt::white);
                grey = grey || c == QColor(128, 128, 128);
            }
        }
        QVERIFY(white);
        QVERIFY(grey);
    }
};

QTEST_MAIN(TestImgBtn)
#include "tst_imgbtn.moc"
