/*
 * Checks how the widgets work from the keyboard and for a screen reader, along with texts and
 * marks the user reads: grade names, cell tooltips, hints and combo arrows. Tests that send keys
 * to a focused widget first show its window, wait until it is active and set the focus, because
 * focus and shortcuts depend on an active window. Results are read from signal spies, palettes,
 * accessible interfaces and grabbed pixels. The hint test changes the style sheet of the whole
 * application and takes it off again at its end.
 */
#include "store/swdataset.h"
#include "ui/dbgrideh.h"
#include "ui/imagelist.h"
#include "ui/linklabel.h"
#include "ui/listscreen.h"
#include "ui/placeholder.h"
#include "ui/skinfile.h"
#include "ui/smimgbtn.h"
#include "ui/sysresobj.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

QPixmap Solid(QSize size, Qt::GlobalColor color) {
    QPixmap p(size);
    p.fill(color);
    return p;
}

// A shown, active window, so that focus and shortcuts behave as on a desktop.
bool ShowActive(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    // Activation arrives through the event loop, so it has to be waited for. The result is false
    // if the wait runs out, and callers stop there through QVERIFY.
    return QTest::qWaitForWindowActive(&w);
}

} // namespace

class TestKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Space and Enter click an image button like the mouse does; a disabled one stays still,
    // a group button stays pressed.
    void imageButtonKeys() {
        QWidget window;
        auto* plain = new TSMImgBtn(&window);
        auto* grouped = new TSMImgBtn(&window);
        grouped->SetGroupIndex(1);
        // The grouped button gets the same set-up, so that what differs later comes from its group
        // alone.
        for (TSMImgBtn* b : {plain, grouped}) {
            b->SetPicture(Solid({20, 20}, Qt::red));
            b->SetMouseDownPicture(Solid({20, 20}, Qt::blue));
            b->resize(20, 20);
            QCOMPARE(b->focusPolicy(), Qt::StrongFocus);
        }
        grouped->move(30, 0);
        QVERIFY(ShowActive(window));
        QSignalSpy clicks(plain, &TSMImgBtn::clicked);
        plain->setFocus();
        const TButtonState look = plain->State(); // the pointer may rest over it
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(plain, key);
        // One click for each of the three keys: Space, Return on the main block and Enter on the
        // number pad.
        QCOMPARE(clicks.count(), 3);
        QCOMPARE(plain->State(), look);
        // With Ctrl held the key is no longer a click, so the count stays at 3.
        QTest::keyClick(plain, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks.count(), 3);
        plain->setEnabled(false);
        QTest::keyClick(plain, Qt::Key_Space);
        QCOMPARE(clicks.count(), 3);

        QSignalSpy groupClicks(grouped, &TSMImgBtn::clicked);
        grouped->setFocus();
        QTest::keyClick(grouped, Qt::Key_Space);
        QCOMPARE(groupClicks.count(), 1);
        // The key went down and up again, yet the button is still down, unlike the plain one,
        // which returned to its earlier look.
        QCOMPARE(grouped->State(), TButtonState::btMouseDown);
    }

    // The focus shows as a ring of the skin's colour; without the focus no ring is drawn.
    void imageButtonFocusRing() {
        QWidget window;
        auto* b = new TSMImgBtn(&window);
        b->SetPicture(Solid({30, 30}, Qt::white));
        // Both pictures are the same plain white, so a pointer that happens to rest over the
        // button does not alter the drawing and the focus colour can only come from the ring.
        b->SetMouseOnPicture(Solid({30, 30}, Qt::white));
        b->resize(30, 30);
        // Gives the focus somewhere else to be, so the button can first be drawn without it.
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        b->SetFocusColor(QColor(200, 0, 0));
        QVERIFY(ShowActive(window));
        other->setFocus();
        // Counts the pixels of exactly the focus colour. Each call draws the button anew, so the
        // count reflects the focus at that moment.
        const auto ringPixels = [b] {
            const QImage image = b->grab().toImage();
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixelColor(x, y) == QColor(200, 0, 0) ? 1 : 0;
            return n;
        };
        QCOMPARE(ringPixels(), 0);
        b->setFocus();
        QVERIFY(b->hasFocus());
        // A solid line one pixel wide around 30 by 30 would have 4 * 29 = 116 pixels. The limit of
        // 20 leaves room for a dotted or inset ring while ruling out a few stray pixels.
        QVERIFY(ringPixels() > 20);
    }

    // A screen reader hears a button, its name (accessible name, caption, tooltip) and a
    // description, and can press it.
    void imageButtonSpokenNames() {
        TSMImgBtn b;
        // Qt's accessibility cache owns the interface, so it must not be deleted here. The same
        // pointer is asked again after each change below, so the answers have to follow the
        // button's current properties.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&b);
        QVERIFY(a != nullptr);
        QCOMPARE(a->role(), QAccessible::Button);
        QVERIFY(a->text(QAccessible::Name).isEmpty());
        b.setToolTip(QStringLiteral("关闭"));
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("关闭"));
        b.SetCaption(QStringLiteral("筛选"));
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("筛选"));
        // Once the caption serves as the name, the tooltip is free to be the description.
        QCOMPARE(a->text(QAccessible::Description), QStringLiteral("关闭"));
        b.setAccessibleName(QStringLiteral("筛选客户"));
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("筛选客户"));
        QSignalSpy clicks(&b, &TSMImgBtn::clicked);
        QVERIFY(a->actionInterface() != nullptr);
        // A press asked for by assistive software ends in the same clicked signal as the mouse and
        // the keys.
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicks.count(), 1);
    }

    // Links take the focus, run on Space and Enter while enabled, are spoken as links and
    // look disabled when disabled.
    void linkKeysNamesAndDisabledLook() {
        QWidget window;
        auto* link = new TLinkLabel(QStringLiteral("高级筛选"), &window);
        // This link has no text, so its spoken name has to come from the tooltip.
        auto* picture = new TLinkLabel(QString(), &window, false);
        picture->setToolTip(QStringLiteral("返回"));
        picture->move(0, 30);
        QVERIFY(ShowActive(window));
        QCOMPARE(link->focusPolicy(), Qt::StrongFocus);
        QSignalSpy clicks(link, &TLinkLabel::clicked);
        link->setFocus();
        QTest::keyClick(link, Qt::Key_Space);
        QTest::keyClick(link, Qt::Key_Return);
        QCOMPARE(clicks.count(), 2);
        // Read from the Active group before the link is disabled, to be held against the Disabled
        // group afterwards. A link that kept one colour for both would not look disabled.
        const QColor enabled = link->palette().color(QPalette::Active, QPalette::WindowText);
        link->setEnabled(false);
        QTest::keyClick(link, Qt::Key_Return);
        QCOMPARE(clicks.count(), 2);
        QVERIFY(link->palette().color(QPalette::Disabled, QPalette::WindowText) != enabled);

        // The link is disabled by now; its role and name are still reported.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(link);
        QCOMPARE(a->role(), QAccessible::Link);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("高级筛选"));
        QCOMPARE(QAccessible::queryAccessibleInterface(picture)->text(QAccessible::Name),
                 QStringLiteral("返回"));
    }

    // Tab leaves a grid for the next control; Ctrl+Tab moves between its cells; the Menu key
    // and Shift+F10 ask for its menu once, at the current row.
    void gridKeys() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* grid = new TDBGridEh(&window);
        auto* next = new QPushButton(QStringLiteral("next"), &window);
        layout->addWidget(grid);
        layout->addWidget(next);
        TSWDataSet data;
        data.OpenFields({{QStringLiteral("a"), TSWFieldType::Text, {}},
                         {QStringLiteral("b"), TSWFieldType::Text, {}}});
        // Three rows, so that row 1, made current below, has a neighbour above and one below.
        for (int i = 0; i < 3; ++i) {
            data.Append();
            data.SetValue(QStringLiteral("a"), QString::number(i));
            data.SetValue(QStringLiteral("b"), QString::number(i));
            data.Post();
        }
        grid->SetColumns({{QStringLiteral("a"), QStringLiteral("A")},
                          {QStringLiteral("b"), QStringLiteral("B")}});
        grid->SetDataSet(&data);
        // With this policy Qt turns a menu request into the customContextMenuRequested signal,
        // which is what the spy counts.
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        QSignalSpy menus(grid, &QWidget::customContextMenuRequested);
        QVERIFY(ShowActive(window));
        grid->setFocus();
        // Starts in column 0, so that Ctrl+Tab has a cell to its right to move to.
        grid->setCurrentIndex(grid->model()->index(1, 0));

        QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(grid->currentIndex().column(), 1);
        QTest::keyClick(grid, Qt::Key_Menu);
        QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(menus.count(), 2);
        const QRect row = grid->visualRect(grid->currentIndex());
        // visualRect gives the current cell, not the whole row. The point asked for must lie
        // within 20 pixels of it sideways and 2 pixels up or down, in the viewport's coordinates.
        QVERIFY(row.adjusted(-20, -2, 20, 2).contains(menus.first().first().toPoint()));
        // A keyboard menu request that the platform sends as well is not a second menu.
        QContextMenuEvent twice(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                grid->viewport()->mapToGlobal(QPoint(5, 5)));
        // Sent to the viewport with a position of its own, right after Shift+F10 has already asked
        // for the menu.
        QCoreApplication::sendEvent(grid->viewport(), &twice);
        QCOMPARE(menus.count(), 2);

        // The current cell is in row 1 of three, so a grid that used Tab for its own cells would
        // move on to row 2 and keep the focus.
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(next->hasFocus());
    }

    // A picture cell's tooltip says its picture; a text cell's only when the text is cut.
    void gridCellTips() {
        // The grade column below holds a pointer to this list, so the list has to outlive the
        // grid; declared first, it is destroyed last.
        TImageList grades;
        grades.Add(Solid({16, 16}, Qt::red));
        grades.SetNames({QStringLiteral("无信用")});
        TDBGridEh grid;
        TSWDataSet data;
        data.OpenFields({{QStringLiteral("t"), TSWFieldType::Text, {}},
                         {QStringLiteral("g"), TSWFieldType::Integer, {}}});
        // Sixty full-width characters do not fit in 80 pixels, but they do in 2000 as long as one
        // takes no more than 33 pixels.
        const QString longText(60, QChar(0x5E97));
        data.Append();
        data.SetValue(QStringLiteral("t"), longText);
        data.SetValue(QStringLiteral("g"), 0);
        data.Post();
        TGridColumn text{QStringLiteral("t"), QStringLiteral("T"), 80};
        TGridColumn grade{QStringLiteral("g"), QStringLiteral("G"), 80, &grades};
        grid.SetColumns({text, grade});
        grid.SetDataSet(&data);
        const QModelIndex cell = grid.model()->index(0, 0);
        // The width is passed in, so the same cell can be asked as cut (80) and as fitting (2000)
        // without resizing a column.
        QCOMPARE(grid.CellTip(cell, 80), longText);
        QVERIFY(grid.CellTip(cell, 2000).isEmpty());
        // The cell holds 0, the index of the list's one picture, and that picture's name becomes
        // the tip.
        QCOMPARE(grid.CellTip(grid.model()->index(0, 1), 80), QStringLiteral("无信用"));
    }

    // The rows follow bands of five grades: 1 to 5 are hearts, 6 to 10 diamonds, 11 to 15 crowns
    // and 16 to 20 golden crowns. The number in the name is the place within the band, so grade 8
    // is 8 - 5 = 3 diamonds and grade 20 is 20 - 15 = 5 golden crowns.
    void creditAndVipNames_data() {
        QTest::addColumn<int>("grade");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << 0 << QStringLiteral("无信用");
        QTest::newRow("1 heart") << 1 << QStringLiteral("1颗心");
        QTest::newRow("5 hearts") << 5 << QStringLiteral("5颗心");
        QTest::newRow("3 diamonds") << 8 << QStringLiteral("3颗钻");
        QTest::newRow("1 crown") << 11 << QStringLiteral("1个皇冠");
        QTest::newRow("5 golden") << 20 << QStringLiteral("5个金冠");
        // A grade past the last one takes the name of grade 0.
        QTest::newRow("out of range") << 21 << QStringLiteral("无信用");
    }
    void creditAndVipNames() {
        QFETCH(int, grade);
        QFETCH(QString, name);
        QCOMPARE(TSystemResObj::CreditName(grade), name);
        QCOMPARE(TSystemResObj::VipName(5), QStringLiteral("VIP5"));
        // The grids' picture lists say the same.
        TSystemResObj res;
        // The list ends at index 20, so grade 21 is looked up as 0 on both sides; the other rows
        // are compared as they are.
        QCOMPARE(res.CustCredit().Name(grade > 20 ? 0 : grade),
                 TSystemResObj::CreditName(grade > 20 ? 0 : grade));
        QCOMPARE(res.VipGrad().Name(5), QStringLiteral("VIP5"));
    }

    // A page's keys run its actions while the focus is within it; a line edit keeps its own
    // Ctrl+A and Delete.
    void listPageKeys() {
        QWidget window;
        auto* page = new QWidget(&window);
        auto* layout = new QVBoxLayout(page);
        auto* edit = new QLineEdit(QStringLiteral("abc"), page);
        auto* button = new QPushButton(QStringLiteral("x"), page);
        layout->addWidget(edit);
        layout->addWidget(button);
        QStringList ran;
        ListScreen::TListKeys keys;
        // Each action only records its name, so the list shows which ones ran, how often and in
        // what order.
        keys.filter = [&] { ran.append(QStringLiteral("filter")); };
        keys.tickAll = [&] { ran.append(QStringLiteral("tickAll")); };
        keys.deleteTicked = [&] { ran.append(QStringLiteral("delete")); };
        keys.reload = [&] { ran.append(QStringLiteral("reload")); };
        keys.stop = [&] { ran.append(QStringLiteral("stop")); };
        ListScreen::InstallKeys(page, keys);
        QVERIFY(ShowActive(window));
        // A push button has no use of its own for the keys below, so they reach the page's
        // actions.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(button, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(button, Qt::Key_Delete);
        QTest::keyClick(button, Qt::Key_F5);
        QTest::keyClick(button, Qt::Key_Escape);
        QCOMPARE(ran, (QStringList{QStringLiteral("filter"), QStringLiteral("tickAll"),
                                   QStringLiteral("delete"), QStringLiteral("reload"),
                                   QStringLiteral("stop")}));
        ran.clear();
        edit->setFocus();
        // With the cursor before the "a", Delete removes it and leaves "bc".
        edit->setCursorPosition(0);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(ran.isEmpty());
        QCOMPARE(edit->text(), QStringLiteral("bc"));
        // The selection shows that the edit acted on Ctrl+A itself, and did not merely keep the
        // key from the page.
        QCOMPARE(edit->selectedText(), QStringLiteral("bc"));
        QCOMPARE(ListScreen::WithKey(QStringLiteral("删除已选"), QStringLiteral("Delete")),
                 QStringLiteral("删除已选 (Delete)"));
    }

    // The skin's combo boxes show an arrow: the rules name pictures that exist.
    void skinDrawsComboArrows() {
        const QString rules = SkinFile::ComboArrowRules();
        QVERIFY(rules.contains(QStringLiteral("QComboBox::down-arrow")));
        int pictures = 0;
        // The group catches what stands between the brackets of url(...), which is then opened as
        // a picture file.
        const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
        for (const auto& m : url.globalMatch(rules)) {
            // QImage is null when the file is missing or cannot be decoded, so this covers both.
            QVERIFY(!QImage(m.captured(1)).isNull());
            ++pictures;
        }
        // Without this count, rules that name no picture would skip the loop and pass.
        QCOMPARE(pictures, 2);
    }

    // The hint is grey from the first paint, in a line edit and in an editable combo.
    void hintIsGreyFromTheFirstPaint() {
        QWidget window;
        auto* first = new QPushButton(QStringLiteral("first"), &window); // takes the focus
        first->move(0, 80);
        auto* edit = new QLineEdit(&window);
        auto* combo = new QComboBox(&window);
        // Only an editable combo has a line edit, which the checks below reach through lineEdit().
        combo->setEditable(true);
        combo->move(0, 40);
        TPlaceholder::Attach(edit, QStringLiteral("请输入"));
        TPlaceholder::Attach(combo, QStringLiteral("请选择类别"));
        // As the skin does: a sheet for the whole program.
        qApp->setStyleSheet(
            QStringLiteral("QLineEdit, QComboBox { background: #ffffff; border: 1px "
                           "solid #a9ccb7; padding: 2px 6px; }"));
        // Showing the widgets applies the sheet set just above, and that can touch their palettes.
        // The grey has to be there afterwards without a focus change to bring it back.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QColor grey(128, 128, 128);
        QCOMPARE(edit->palette().color(QPalette::Text), grey);
        QCOMPARE(combo->lineEdit()->palette().color(QPalette::Text), grey);
        // The hint becomes the accessible name of the combo itself; its inner line edit carries
        // none.
        QCOMPARE(combo->lineEdit()->accessibleName().isEmpty(), true);
        QCOMPARE(combo->accessibleName(), QStringLiteral("请选择类别"));
        // The sheet belongs to the application, which outlives this window, so it would carry over
        // to tests that run later.
        qApp->setStyleSheet(QString());
    }
};

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
