/*
 * Checks the message boxes, the input query, the dialog base window and the skin colour parsing by
 * running the real dialogs and reading back their widgets, results and pixels. Modal calls block,
 * so a test first queues an action with OnModal, then opens the dialog; the action runs inside the
 * dialog's own event loop and has to close it before the test can go on. Tests that care only
 * about the question asked replace the real box with TMessageBoxRecorder, which answers at once.
 * The message box handler and the SWGlobal pointer are shared by the whole process, so whoever
 * changes them puts them back.
 */
#include "core/swglobal.h"
#include "tests/ui/a11ysweep.h"
#include "ui/basewin.h"
#include "ui/messagebox.h"
#include "ui/skinfile.h"
#include "ui/smimgbtn.h"
#include "ui/uisystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Answers message boxes with a chosen button and remembers what they said.
struct TMessageBoxRecorder {
    // The handler fills this with a braced list, so the fields must keep the order text, flags,
    // caption.
    struct Call {
        QString text;
        int flags;
        QString caption;
    };
    // In call order, oldest first; tests index into it and use its size to prove that no further
    // box was shown.
    QList<Call> calls;
    // Read at the moment of each call, so a test may change it between two boxes.
    int answer = TSWSystem::IDOK;
    // The handler that was active before this recorder; the destructor hands it back.
    TSWSystem::TMessageBoxHandler previous;

    // The handler captures `this`, so the recorder must stay at one address and outlive every box
    // it answers. A local at the top of the test does both.
    TMessageBoxRecorder() {
        previous = TSWSystem::SetMessageBoxHandler(
            [this](const QString& text, int flags, const QString& caption) {
                calls.append({text, flags, caption});
                return answer;
            });
    }
    // Without this the next test would call a handler that points to a dead recorder, and the
    // tests of the real box would never see one.
    ~TMessageBoxRecorder() { TSWSystem::SetMessageBoxHandler(std::move(previous)); }
};

// Runs `act` on the next modal widget once it is shown.
void OnModal(std::function<void(QWidget*)> act) {
    // Call this before the blocking call that opens the dialog. The zero timer fires once an event
    // loop runs, normally the dialog's own. If no modal widget is up yet, it queues itself again,
    // so it keeps polling until one appears. `act` is copied into the timer, but what it captures
    // by reference must live until the dialog has closed.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            OnModal(act);
            return;
        }
        act(modal);
    });
}

// A dialog that closes itself with success, as the account screens do.
class TFmSucceeds : public TWnd {
public:
    void Succeed() { CloseWithResult(true); }
};

} // namespace

// Qt Test runs each private slot as a test. A slot with a partner of the same name plus `_data`
// runs once per row of that table, so the two must be renamed together, and the QFETCH names and
// types must match the columns.
class TestDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageBoxSeamRecordsAndAnswers() {
        TMessageBoxRecorder boxes;
        boxes.answer = TSWSystem::IDNO;
        QCOMPARE(TSWSystem::MessageBox(QStringLiteral("确定删除吗？"), 36), int(TSWSystem::IDNO));
        QCOMPARE(boxes.calls.size(), 1);
        QCOMPARE(boxes.calls[0].text, QStringLiteral("确定删除吗？"));
        QCOMPARE(boxes.calls[0].flags, 36);
        // No caption was passed in this call, yet the handler receives the default title: it is
        // filled in before the handler runs.
        QCOMPARE(boxes.calls[0].caption, QStringLiteral("Trovex"));
        TSWSystem::MessageBox(QStringLiteral("x"), 64, QStringLiteral("标题"));
        QCOMPARE(boxes.calls[1].caption, QStringLiteral("标题"));
    }

    // The flags are a sum of a button set and an icon: 33 is 32 + 1, the question icon with 确定 and
    // 取消, and 36 is 32 + 4, the same icon with 是 and 否. The expected results are 1 for 确定, 2 for
    // 取消, 6 for 是 and 7 for 否.
    void realMessageBoxButtons_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("expected");
        QTest::newRow("error ok") << 16 << QStringLiteral("确定") << 1;
        QTest::newRow("confirm cancel") << 33 << QStringLiteral("取消") << 2;
        QTest::newRow("question yes") << 36 << QStringLiteral("是") << 6;
        QTest::newRow("question no") << 36 << QStringLiteral("否") << 7;
        QTest::newRow("warning ok") << 48 << QStringLiteral("确定") << 1;
    }
    void realMessageBoxButtons() {
        QFETCH(int, flags);
        QFETCH(QString, press);
        QFETCH(int, expected);
        QString title;
        // `title` is written through a reference while MessageBox blocks below, so it is set by
        // the time it is compared. `press` must be the exact text of a button that the flags
        // produce, as this click is what ends the box.
        OnModal([&title, press](QWidget* modal) {
            title = modal->windowTitle();
            const auto buttons = modal->findChildren<QPushButton*>();
            for (QPushButton* b : buttons) {
                if (b->text() == press)
                    b->click();
            }
        });
        QCOMPARE(TSWSystem::MessageBox(QStringLiteral("text"), flags), expected);
        QCOMPARE(title, QStringLiteral("Trovex"));
    }

    // The keyboard answers the box as the buttons do: Enter presses the focused button (the
    // first at first), Esc answers like "取消", else "否", else "确定"; so does the close button.
    void realMessageBoxKeys_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QList<int>>("keys"); // 0: the close button
        QTest::addColumn<int>("expected");
        const int enter = Qt::Key_Return, esc = Qt::Key_Escape, tab = Qt::Key_Tab;
        QTest::newRow("ok enter") << 64 << QList<int>{enter} << 1;
        QTest::newRow("ok esc") << 48 << QList<int>{esc} << 1;
        QTest::newRow("ok close") << 16 << QList<int>{0} << 1;
        QTest::newRow("ok cancel enter") << 33 << QList<int>{Qt::Key_Enter} << 1;
        QTest::newRow("ok cancel esc") << 33 << QList<int>{esc} << 2;
        QTest::newRow("ok cancel tab enter") << 33 << QList<int>{tab, enter} << 2;
        QTest::newRow("yes no enter") << 36 << QList<int>{enter} << 6;
        QTest::newRow("yes no tab enter") << 36 << QList<int>{tab, enter} << 7;
        QTest::newRow("yes no tab space") << 36 << QList<int>{tab, int(Qt::Key_Space)} << 7;
        QTest::newRow("yes no esc") << 36 << QList<int>{esc} << 7;
        QTest::newRow("yes no close") << 36 << QList<int>{0} << 7;
        // 0x23 is 32 + 3, which gives three buttons. Esc answers 2 here and not 7, because 取消
        // comes before 否 when both are present.
        QTest::newRow("yes no cancel esc") << 0x23 << QList<int>{esc} << 2;
        // Backtab on the focused first button wraps round to the last one, 取消, so Enter then gives
        // 2.
        QTest::newRow("yes no cancel backtab enter")
            << 0x23 << QList<int>{int(Qt::Key_Backtab), enter} << 2;
    }
    void realMessageBoxKeys() {
        QFETCH(int, flags);
        QFETCH(QList<int>, keys);
        QFETCH(int, expected);
        // A failed check in here returns from the lambda only, not from the test, so the guard
        // below has to end the box.
        OnModal([keys](QWidget* modal) {
            auto* box = qobject_cast<TFmMessageBox*>(modal);
            QVERIFY(box != nullptr);
            // A failed check must not leave the box waiting for a person.
            const auto close = qScopeGuard([box] {
                // After a normal run the keys have already closed the box; rejecting only a
                // visible one leaves that answer alone.
                if (box->isVisible())
                    box->reject();
            });
            // Key events go to the focus widget, which is reliable only once the window is active.
            QVERIFY(QTest::qWaitForWindowActive(box));
            for (const int key : keys) {
                if (key == 0) {
                    QTest::mousePress(box->imgClose, Qt::LeftButton, {}, QPoint(5, 5));
                    QTest::mouseRelease(box->imgClose, Qt::LeftButton, {}, QPoint(5, 5));
                    continue;
                }
                // Looked up again for each key, since Tab moves the focus: for {tab, enter} the
                // Enter must go to the second button. The window check also catches a key that
                // closed the box too early.
                QWidget* target = QApplication::focusWidget();
                QVERIFY(target != nullptr && target->window() == box);
                QTest::keyClick(target, Qt::Key(key));
            }
        });
        QCOMPARE(TSWSystem::MessageBox(QStringLiteral("text"), flags), expected);
    }

    // The box is a skinned dialog: the title in the banner, the kind's icon with its name,
    // the text, and the buttons in the bottom banner, the first one focused and default.
    void realMessageBoxLooksLikeTheSkinnedDialogs_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("error") << 16 << QStringLiteral("访问本地用户账户数据失败！")
                               << QStringLiteral("错误") << QStringList{QStringLiteral("确定")};
        QTest::newRow("question") << 36 << QStringLiteral("确定查找【小王的店】同行客户吗？")
                                  << QStringLiteral("询问")
                                  << QStringList{QStringLiteral("是"), QStringLiteral("否")};
        QTest::newRow("confirm") << 33 << QStringLiteral("确定要停止查找吗？")
                                 << QStringLiteral("询问")
                                 << QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
        QTest::newRow("warning") << 48 << QStringLiteral("请输入账号！") << QStringLiteral("警告")
                                 << QStringList{QStringLiteral("确定")};
        // One explicit line break plus a sentence repeated four times, so the text must wrap as
        // well as break, and the box must grow in height while staying within its 520 pixel limit.
        QTest::newRow("long lines")
            << 48
            << QStringLiteral("类别删除后不可恢复，类别下同行会自动归到未分类，\n是否删除女装？") +
                   QStringLiteral("这一句很长，要折成几行才能在对话框里放得下。").repeated(4)
            << QStringLiteral("警告") << QStringList{QStringLiteral("确定")};
        // Flags of 1 carry a button set but no icon part; the missing icon name tells the test to
        // expect a hidden icon.
        QTest::newRow("no icon") << 1 << QStringLiteral("x") << QString()
                                 << QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
    }
    void realMessageBoxLooksLikeTheSkinnedDialogs() {
        QFETCH(int, flags);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(QStringList, buttons);
        OnModal([=](QWidget* modal) {
            auto* box = qobject_cast<TFmMessageBox*>(modal);
            QVERIFY(box != nullptr);
            // Nothing else closes this box, so the guard rejects it on every path, passed or
            // failed. The answer is therefore meaningless, and the test ignores it.
            const auto close = qScopeGuard([box] { box->reject(); });
            QVERIFY(QTest::qWaitForWindowActive(box));
            QCOMPARE(box->lblTitle->text(), QStringLiteral("Trovex"));
            QVERIFY(box->lblTitle->isVisible());
            QCOMPARE(box->lblText->text(), text);
            QCOMPARE(box->accessibleDescription(), text);
            QStringList shown;
            for (QPushButton* b : box->Buttons)
                shown << b->text();
            QCOMPARE(shown, buttons);
            QVERIFY(box->Buttons.first()->isDefault());
            QCOMPARE(QApplication::focusWidget(), box->Buttons.first());
            QCOMPARE(box->imgIcon->isVisible(), !icon.isEmpty());
            if (!icon.isEmpty()) {
                QCOMPARE(box->imgIcon->accessibleName(), icon);
                QVERIFY(!box->imgIcon->pixmap().isNull());
                QVERIFY(!box->imgIcon->geometry().intersects(box->lblText->geometry()));
            }
            QVERIFY2(UnnamedFocusable(box).isEmpty(), qPrintable(UnnamedFocusable(box).join(u",")));
            // The text gets all the lines it needs between the banners, inside the outline.
            const QRect textRect = box->lblText->geometry();
            // QRect::bottom() is the last row inside a rectangle, not the one after it. The text
            // may thus start on the top banner's last row, but must end above the first row of the
            // bottom banner.
            QVERIFY(textRect.top() >= box->imgTitleBanner->geometry().bottom());
            QVERIFY(textRect.bottom() < box->imgBottomBanner->geometry().top());
            // The last column is width - 1 and is left to the outline: in a box 520 wide the text
            // may reach column 518 at most.
            QVERIFY(textRect.right() < box->width() - 1);
            // heightForWidth gives the height of the wrapped text at the label's actual width, so
            // a label that is too short, and would cut off lines, fails here.
            QVERIFY(textRect.height() >= box->lblText->heightForWidth(textRect.width()));
            QVERIFY(box->width() <= 520);
            for (QPushButton* b : box->Buttons)
                QVERIFY(box->imgBottomBanner->geometry().contains(b->geometry()));
            QVERIFY(box->Buttons.last()->geometry().right() < box->imgClose->geometry().right());
        });
        TSWSystem::MessageBox(text, flags);
    }

    void showModalAfterCloseButtonIsFalse() {
        TWnd wnd(nullptr, QStringLiteral("对话框"));
        QCOMPARE(wnd.size(), QSize(TWnd::DesignWidth, TWnd::DesignHeight));
        QCOMPARE(wnd.lblTitle->text(), QStringLiteral("对话框"));
        OnModal([&wnd](QWidget*) {
            QTest::mousePress(wnd.imgClose, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(wnd.imgClose, Qt::LeftButton, {}, QPoint(5, 5));
        });
        // Returns only after the queued press and release on the close image have ended the
        // dialog.
        QVERIFY(!wnd.ShowModal());
        QVERIFY(!wnd.isVisible());
    }

    // Runs the same window twice, to show that the success of the first run does not linger as the
    // result of the second.
    void showModalAfterSuccessIsTrueThenFalseAgain() {
        TFmSucceeds wnd;
        OnModal([&wnd](QWidget*) { wnd.Succeed(); });
        QVERIFY(wnd.ShowModal());
        OnModal([&wnd](QWidget*) { wnd.imgClose->clicked(); });
        QVERIFY(!wnd.ShowModal());
    }

    void cornersJoinTheBannerAndTheRoundedOutline() {
        TWnd wnd(nullptr, QString());
        wnd.show();
        // The fixed RGB32 format drops alpha, so the pixel comparisons below work on plain opaque
        // colours.
        const QImage shot = wnd.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int w = shot.width(), h = shot.height();
        // Inside the top corner piece the banner goes on in the same colour as beside it.
        for (const int x : {6, w - 7}) {
            const QColor corner = shot.pixelColor(x, 8), banner = shot.pixelColor(w / 2, 8);
            QVERIFY2(qAbs(corner.green() - banner.green()) <= 2 &&
                         qAbs(corner.red() - banner.red()) <= 2,
                     qPrintable(QStringLiteral("x=%1").arg(x)));
        }
        // Outside the bottom arcs no straight edge runs on into a square corner.
        const QColor edge = shot.pixelColor(w / 2, h - 1);
        for (const QPoint p : {QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            QVERIFY2(shot.pixelColor(p) != edge,
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }

    void skinColorRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        // The digits run blue, green, red: $00D3E5C9 has D3 as blue, E5 as green and C9 as red.
        // The decimal row 13886921 is the same number and must give the same colour.
        QTest::newRow("default") << QStringLiteral("$00D3E5C9") << QColor(0xC9, 0xE5, 0xD3);
        QTest::newRow("pure blue") << QStringLiteral("$00FF0000") << QColor(0, 0, 0xFF);
        QTest::newRow("decimal red") << QStringLiteral("255") << QColor(0xFF, 0, 0);
        QTest::newRow("decimal default") << QStringLiteral("13886921") << QColor(0xC9, 0xE5, 0xD3);
        // Text that is no usable colour falls back to the palette's button colour. It is read at
        // run time because it depends on the platform's style.
        const QColor face = QApplication::palette().color(QPalette::Button);
        QTest::newRow("not a number") << QStringLiteral("green") << face;
        QTest::newRow("empty") << QString() << face;
        QTest::newRow("dollar only") << QStringLiteral("$") << face;
        // -16777201 has the same 32 bits as $FF00000F, so this row and the next ask for one value
        // in two notations.
        QTest::newRow("system colour") << QStringLiteral("-16777201") << face;
        QTest::newRow("system colour in hex") << QStringLiteral("$FF00000F") << face;
        // 4294967295 is above the largest signed 32-bit value, 2147483647, and ends in the same
        // fallback.
        QTest::newRow("past 32 bits") << QStringLiteral("4294967295") << face;
    }
    void skinColorRule() {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        QCOMPARE(SkinFile::ParseSkinColor(text), expected);
    }

    void dialogTakesSessionColour() {
        QTemporaryDir home;
        QFile ini(home.filePath(QStringLiteral("system.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[sys]\ncolor=$00FF0000\n");
        // Closing flushes the text to disk, which must happen before the session is built on this
        // folder.
        ini.close();
        TSWGlobal session(home.path() + QLatin1Char('/'), nullptr);
        // The global is set just for the constructor of the window. It is cleared before `session`
        // goes out of scope, so later tests don't meet a dangling pointer; the checks below show
        // that the window keeps its colour without it.
        SWGlobal = &session;
        TWnd wnd;
        SWGlobal = nullptr;
        QCOMPARE(wnd.palette().color(QPalette::Window), QColor(0, 0, 0xFF));
        const QImage shot = wnd.grab().toImage();
        // The palette alone doesn't prove what is painted, so the middle of the window is checked
        // as well.
        QCOMPARE(shot.pixelColor(wnd.width() / 2, wnd.height() / 2), QColor(0, 0, 0xFF));
    }

    // One `value` goes through all four queries: 旧名称 becomes empty, then \" 新 \", and the two
    // cancelled queries must leave that as it is. The widgets are found by the object names
    // edtValue, btnOK and btnCancel, so the dialog has to keep these.
    void inputQueryResults() {
        // OK after clearing the edit: true and an empty value.
        QString value = QStringLiteral("旧名称");
        OnModal([](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("edtValue"));
            // The old value starts out selected, so typing replaces it.
            QVERIFY(edit->hasSelectedText());
            QCOMPARE(edit->maxLength(), 255);
            edit->clear();
            modal->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        QVERIFY(TSWSystem::InputQuery(QStringLiteral("改名"), QStringLiteral("名称："), value));
        QVERIFY(value.isEmpty());

        // OK keeps spaces: the text is not trimmed.
        OnModal([](QWidget* modal) {
            modal->findChild<QLineEdit*>(QStringLiteral("edtValue"))
                ->setText(QStringLiteral(" 新 "));
            modal->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        QVERIFY(TSWSystem::InputQuery(QStringLiteral("改名"), QStringLiteral("名称："), value));
        QCOMPARE(value, QStringLiteral(" 新 "));

        // Closed with the close box or Cancel: false and the value untouched.
        OnModal([](QWidget* modal) {
            // The edit is changed before closing, so that a dialog which wrote its text back on
            // cancel would be caught.
            modal->findChild<QLineEdit*>(QStringLiteral("edtValue"))->setText(QStringLiteral("x"));
            modal->close();
        });
        QVERIFY(!TSWSystem::InputQuery(QStringLiteral("改名"), QStringLiteral("名称："), value));
        QCOMPARE(value, QStringLiteral(" 新 "));
        OnModal([](QWidget* modal) {
            QCOMPARE(modal->windowTitle(), QStringLiteral("添加"));
            modal->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        QVERIFY(!TSWSystem::InputQuery(QStringLiteral("添加"), QStringLiteral("名称："), value));
        QCOMPARE(value, QStringLiteral(" 新 "));
    }

    void validateValue() {
        TMessageBoxRecorder boxes;
        QWidget form;
        auto* combo = new QComboBox(&form);
        auto* edit = new QLineEdit(&form);
        auto* check = new QCheckBox(&form);
        // Puts the focus somewhere other than the combo box, so the check below can see it move.
        edit->setFocus();

        QVERIFY(!TSWSystem::ValidateValue(combo, QStringLiteral("请选择分类！")));
        QCOMPARE(boxes.calls.size(), 1);
        QCOMPARE(boxes.calls[0].text, QStringLiteral("请选择分类！"));
        QCOMPARE(boxes.calls[0].flags, 48);
        // The form is never shown, so this asks the form which child would have the focus;
        // QApplication::focusWidget() would not report it.
        QCOMPARE(form.focusWidget(), combo);

        // An unticked check box and an edit holding three spaces both count as filled in. The
        // final count of 1 confirms that neither brought up a message.
        QVERIFY(TSWSystem::ValidateValue(check, QStringLiteral("never shown")));
        QVERIFY(!check->isChecked());
        edit->setText(QStringLiteral("   "));
        QVERIFY(TSWSystem::ValidateValue(edit, QStringLiteral("never shown")));
        QCOMPARE(boxes.calls.size(), 1);
    }
};

// Supplies main() with a QApplication, which the widgets and palettes above need. The include
// after it brings in the meta-object code, because a Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
