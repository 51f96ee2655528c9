// The class panel alone on a real account database, over the peers' and the customers' tables.
#include "accounttestdb.h"
#include "store/classstore.h"
#include "ui/classpanel.h"
#include "ui/smimgbtn.h"
#include "uitestseams.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// The placeholders are out of order on purpose of the text: %2 takes the class name and %1 the
// line break after it, which gives "删除Bags？\n\r" in deletingIsOneStep.
const QString kQuestion = QStringLiteral("删除%2？%1");

QStringList Captions(const TClassPanel& panel) {
    QStringList out;
    for (const TSMImgBtn* b : panel.Buttons())
        out << b->Caption();
    return out;
}

// Null stands for no pressed button as well as for several, so a comparison with a certain button
// also proves that it is the only one pressed.
TSMImgBtn* Pressed(const TClassPanel& panel) {
    TSMImgBtn* pressed = nullptr;
    for (TSMImgBtn* b : panel.Buttons())
        if (b->State() == TButtonState::btMouseDown) {
            if (pressed)
                return nullptr; // more than one
            pressed = b;
        }
    return pressed;
}

} // namespace

class TestClassPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<TAccountTestDb> db;
    // Works on the database inside db, so it has to go first; cleanup() resets the two in that
    // order.
    std::unique_ptr<TClassPanel> panel;
    // Ids of the two user classes, filled in by Start() from what the store assigned.
    int32_t bags = 0, shoes = 0;

    // Table holding the rows that belong to classes, chosen by the kind under test; the SQL in the
    // tests is built around it so that one test body serves both kinds.
    QString Members() const {
        return kind == TClassStore::TKind::Shops ? QStringLiteral("shop_base")
                                                 : QStringLiteral("customer_base");
    }
    // Emits the context menu signal directly instead of sending a mouse event. With a button, the
    // box emits it at the button's centre; without one, the panel emits it for a point 20 pixels
    // below the box, converted to viewport coordinates. The popup is hidden at the end, while the
    // chosen class and the enabled state of the actions stay for the test to use.
    void MenuOver(TSMImgBtn* b) {
        QWidget* box = panel->widget();
        const QPoint at = b ? b->geometry().center() : QPoint(5, box->height() + 20);
        if (b)
            Q_EMIT box->customContextMenuRequested(at);
        else
            Q_EMIT panel->customContextMenuRequested(box->mapTo(panel->viewport(), at));
        panel->pmClass->hide();
    }
    // Builds a fresh database and panel for the current data row. It fetches kindValue, so a test
    // calling it needs a _data function that runs Kinds().
    void Start() {
        QFETCH(int, kindValue);
        kind = static_cast<TClassStore::TKind>(kindValue);
        db = std::make_unique<TAccountTestDb>();
        QVERIFY(db->Open());
        TClassStore store(&db->db, kind);
        TClassRec a{0, QStringLiteral("Bags"), 0}, b{0, QStringLiteral("鞋子"), 0};
        // Both records go in with id 0 and come back with the assigned id, which is why bags and
        // shoes are read only after this line.
        QVERIFY(store.AddClass(a) && store.AddClass(b));
        bags = a.classId;
        shoes = b.classId;
        // Two rows go into Bags and none into 鞋子, so the later deletion of Bags has exactly two
        // rows to move.
        for (int64_t uid : {1, 2})
            QVERIFY(db->db.ExecuteCommand(
                QStringLiteral("insert into %1(userId,classId) values(?,?)").arg(Members()),
                {qint64(uid), bags}));
        // Comes after the inserts, so the classes are already there when the panel makes its first
        // buttons.
        panel = std::make_unique<TClassPanel>(&db->db, kind,
                                              TClassPanelTexts{QStringLiteral("全部"), kQuestion});
        panel->resize(TClassPanel::PanelWidth, 300);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }
    void Kinds() {
        QTest::addColumn<int>("kindValue");
        QTest::newRow("peers") << int(TClassStore::TKind::Shops);
        QTest::newRow("customers") << int(TClassStore::TKind::Customers);
    }

    // The value here is only a start; Start() replaces it from the data row before the store and
    // the panel are made.
    TClassStore::TKind kind = TClassStore::TKind::Shops;

private Q_SLOTS:
    // Runs after each data row, so no class, rename or trigger carries over from peers to
    // customers.
    void cleanup() {
        panel.reset();
        db.reset();
    }

    void buttonsFromTheTop_data() { Kinds(); }
    void buttonsFromTheTop() {
        Start();
        QCOMPARE(Captions(*panel), (QStringList{QStringLiteral("全部"), QStringLiteral("Bags"),
                                                QStringLiteral("鞋子"), QStringLiteral("未分类")}));
        const QList<TSMImgBtn*> buttons = panel->Buttons();
        // Buttons are stacked without gaps, 30 pixels each: the third one, 鞋子, starts at 2 * 30 =
        // 60.
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons.at(i)->geometry(), QRect(0, i * 30, 146, 30));
            QCOMPARE(buttons.at(i)->toolTip(), Captions(*panel).at(i));
        }
        // The class was added with 0 in the last field and is held with 2, as the second user
        // class.
        QCOMPARE(panel->ClassOf(panel->Button(shoes)),
                 (TClassRec{shoes, QStringLiteral("鞋子"), 2}));
        QCOMPARE(panel->ClassOf(buttons.first()).classId, ClassIds::All);
        QCOMPARE(panel->ClassOf(buttons.last()).classId, ClassIds::Unclassified);
        // A null button is valid input and maps to NothingChosen, so callers can pass the result
        // of a failed lookup.
        QCOMPARE(panel->ClassOf(nullptr).classId, ClassIds::NothingChosen);
        QCOMPARE(Pressed(*panel), nullptr);
    }

    // Only the page's word presses a button: a click asks, a right press opens the menu.
    void thePressedButtonIsTheListedClass_data() { Kinds(); }
    void thePressedButtonIsTheListedClass() {
        Start();
        QSignalSpy clicks(panel.get(), &TClassPanel::ClassClicked);
        QTest::mouseClick(panel->Button(bags), Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.at(0).at(0).value<TSMImgBtn*>(), panel->Button(bags));
        QCOMPARE(Pressed(*panel), nullptr);

        panel->SetListed(bags);
        // The count is added to the caption only: "Bags" with 2 becomes "Bags(2)", and the
        // Rebuild() below brings the plain name back.
        panel->ShowCount(bags, 2);
        QCOMPARE(Pressed(*panel), panel->Button(bags));
        QCOMPARE(panel->PressedButton(), panel->Button(bags));
        QCOMPARE(panel->Button(bags)->Caption(), QStringLiteral("Bags(2)"));

        // Neither a right click nor a left press let go outside the button, here at (-5, -5),
        // counts as a click. The spy stays at the one click from before and the listed class keeps
        // its pressed look.
        QTest::mouseClick(panel->Button(shoes), Qt::RightButton);
        QTest::mousePress(panel->Button(ClassIds::All), Qt::LeftButton);
        QTest::mouseRelease(panel->Button(ClassIds::All), Qt::LeftButton, {}, QPoint(-5, -5));
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(Pressed(*panel), panel->Button(bags));

        // A rebuild keeps the listed class pressed; nothing listed leaves none pressed.
        panel->Rebuild();
        QCOMPARE(Pressed(*panel), panel->Button(bags));
        QCOMPARE(panel->Button(bags)->Caption(), QStringLiteral("Bags"));
        panel->SetListed(ClassIds::NothingChosen);
        QCOMPARE(Pressed(*panel), nullptr);
        QCOMPARE(panel->PressedButton(), nullptr);
    }

    void theMenuOffersRenameAndDeleteOnUserClasses_data() { Kinds(); }
    void theMenuOffersRenameAndDeleteOnUserClasses() {
        Start();
        // Over a button, that button's class decides; below the buttons, the listed class does. So
        // shoes under the pointer enables both actions although All is listed, while empty space
        // with bags listed enables them for bags.
        struct Case {
            int32_t over;   // the button under the pointer (NothingChosen: below them)
            int32_t listed; // the class listed
            bool userClass;
        } cases[] = {
            {ClassIds::All, bags, false},
            {ClassIds::Unclassified, bags, false},
            {shoes, ClassIds::All, true},
            {ClassIds::NothingChosen, bags, true},
            {ClassIds::NothingChosen, ClassIds::Unclassified, false},
            {ClassIds::NothingChosen, ClassIds::NothingChosen, false},
        };
        for (const Case& c : cases) {
            panel->SetListed(c.listed);
            // NothingChosen has no button, so the lookup gives null and MenuOver aims below the
            // buttons.
            MenuOver(panel->Button(c.over));
            QCOMPARE(panel->nModClass->isEnabled(), c.userClass);
            QCOMPARE(panel->nDelClass->isEnabled(), c.userClass);
            QVERIFY(panel->nNewClass->isEnabled());
        }
        QCOMPARE(panel->pmClass->actions().first()->text(), QStringLiteral("添加分类"));
        // A busy page disables the panel: no menu then.
        panel->setEnabled(false);
        // Cleared by hand as a marker: the same menu over shoes enabled this action in the table
        // above, so if it is still off afterwards, the handler did not run. The check is needed
        // because a directly emitted signal reaches a disabled widget too.
        panel->nModClass->setEnabled(false);
        MenuOver(panel->Button(shoes));
        QVERIFY(!panel->nModClass->isEnabled());
    }

    void addAndRenameRefuseEmptyAndTakenNames_data() { Kinds(); }
    void addAndRenameRefuseEmptyAndTakenNames() {
        Start();
        TInputQueryAnswerer input;
        TMessageBoxRecorder boxes;
        // One answer for each trigger. Blanks are refused as empty, "bAGS" clashes with Bags
        // regardless of case, "未分类" clashes with a built-in button, and " 帽子" is accepted with its
        // leading space kept.
        input.answers = {QStringLiteral("  "), QStringLiteral("bAGS"), QStringLiteral("未分类"),
                         QStringLiteral(" 帽子")};
        for (int i = 0; i < 4; ++i)
            panel->nNewClass->trigger();
        QCOMPARE(input.calls.at(0).caption, QStringLiteral("新类别"));
        QCOMPARE(input.calls.at(0).prompt, QStringLiteral("请输入类别名称"));
        const QString taken = QStringLiteral("此类别已经存在，请添加一个新类别名称！");
        QCOMPARE(boxes.Texts(),
                 (QStringList{QStringLiteral("请输入新建的类别名称！"), taken, taken}));
        // The new class goes in after the other user classes but before "未分类", which stays last.
        QCOMPARE(Captions(*panel), (QStringList{QStringLiteral("全部"), QStringLiteral("Bags"),
                                                QStringLiteral("鞋子"), QStringLiteral(" 帽子"),
                                                QStringLiteral("未分类")}));

        QSignalSpy renamed(panel.get(), &TClassPanel::ClassRenamed);
        // Picks shoes as the class that all three rename attempts below act on; nothing is listed
        // in this test, so the actions would have no class without it.
        MenuOver(panel->Button(shoes));
        input.answers = {QStringLiteral(" "), QStringLiteral("BAGS"), QStringLiteral("Shoes")};
        for (int i = 0; i < 3; ++i)
            panel->nModClass->trigger();
        // Calls 0 to 3 were the four additions, so index 4 is the first rename prompt, opened with
        // the present name in it.
        QCOMPARE(input.calls.at(4).caption, QStringLiteral("更改类别名称"));
        QCOMPARE(input.calls.at(4).shown, QStringLiteral("鞋子"));
        // Skips the three messages from the additions. The third rename succeeds without a
        // message, so two remain.
        QCOMPARE(boxes.Texts().mid(3), (QStringList{QStringLiteral("请输入类别名称！"), taken}));
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(renamed.at(0).at(1).toString(), QStringLiteral("Shoes"));
        QCOMPARE(panel->Button(shoes)->Caption(), QStringLiteral("Shoes"));
        QCOMPARE(panel->Button(shoes)->toolTip(), QStringLiteral("Shoes"));
        // A class may change the letter case of its own name.
        MenuOver(panel->Button(bags));
        // The same text was refused as taken when shoes asked for it; the duplicate check has to
        // leave out the class being renamed.
        input.answers = {QStringLiteral("BAGS")};
        panel->nModClass->trigger();
        QCOMPARE(panel->Button(bags)->Caption(), QStringLiteral("BAGS"));

        // Makes the buttons anew, which shows that the names were stored and not just written on
        // the old buttons, and that a rename does not change the order.
        panel->Rebuild();
        QCOMPARE(Captions(*panel), (QStringList{QStringLiteral("全部"), QStringLiteral("BAGS"),
                                                QStringLiteral("Shoes"), QStringLiteral(" 帽子"),
                                                QStringLiteral("未分类")}));
    }

    // The class and its rows' move to "未分类" succeed together or not at all.
    void deletingIsOneStep_data() { Kinds(); }
    void deletingIsOneStep() {
        Start();
        TMessageBoxRecorder boxes;
        QSignalSpy deleted(panel.get(), &TClassPanel::ClassDeleted);
        // Takes everything after "from", so a condition can be passed along with the table name.
        const auto count = [this](const QString& where) {
            return db->Scalar(QStringLiteral("select count(*) as v from ") + where);
        };
        panel->SetListed(bags);
        // Cancel comes first: the class has to survive this, since the steps below delete it
        // again.
        boxes.answer = TSWSystem::IDCANCEL;
        panel->nDelClass->trigger(); // the listed class, with no menu opened
        QCOMPARE(boxes.Last(), QStringLiteral("删除Bags？\n\r"));
        QCOMPARE(boxes.calls.last().flags,
                 int(TSWSystem::MB_OKCANCEL | TSWSystem::MB_ICONQUESTION));

        // Makes the database itself refuse any change of classId in the member table. Moving the
        // rows then fails in the middle of the deletion, which is the case that needs a rollback.
        QVERIFY(db->db.ExecuteCommand(QStringLiteral("create trigger refuse before update of "
                                                     "classId on %1 begin select "
                                                     "raise(abort, 'refused'); end")
                                          .arg(Members())));
        boxes.answer = TSWSystem::IDOK;
        MenuOver(panel->Button(bags));
        panel->nDelClass->trigger();
        QVERIFY(boxes.Last().startsWith(QStringLiteral("删除类别失败！")));
        QCOMPARE(boxes.calls.last().flags, int(TSWSystem::MB_ICONSTOP));
        // After the refusal everything is as before: the button is there, no signal went out, both
        // rows still point to Bags and the class record exists. A deletion without a common
        // transaction could lose the class and leave its rows behind.
        QVERIFY(panel->Button(bags));
        QCOMPARE(deleted.size(), 0);
        QCOMPARE(count(QStringLiteral("%1 where classId=%2").arg(Members()).arg(bags)), 2);
        QCOMPARE(count((kind == TClassStore::TKind::Shops ? QStringLiteral("shop_class")
                                                          : QStringLiteral("customer_class")) +
                       QStringLiteral(" where classId=%1").arg(bags)),
                 1);

        // With the obstacle gone the same action goes through, so the earlier failure left no open
        // transaction or stale state in its way.
        QVERIFY(db->db.ExecuteCommand(QStringLiteral("drop trigger refuse")));
        MenuOver(panel->Button(bags));
        panel->nDelClass->trigger();
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.at(0).at(0).toInt(), bags);
        QCOMPARE(panel->Button(bags), nullptr);
        QCOMPARE(Captions(*panel), (QStringList{QStringLiteral("全部"), QStringLiteral("鞋子"),
                                                QStringLiteral("未分类")}));
        // 鞋子 closes the gap left by Bags and moves up from 60 to 30.
        QCOMPARE(panel->Buttons().at(1)->geometry().top(), 30);
        // The members are kept and only lose their class: both rows now carry classId 0.
        QCOMPARE(count(QStringLiteral("%1 where classId=0").arg(Members())), 2);
    }
};

QTEST_MAIN(TestClassPanel)
#include "tst_classpanel.moc"
