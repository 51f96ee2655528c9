// The saved-peer management frame on a real account database: listing by class, filters,
// ticks, move, delete, export, and the class menu.
#include "shops/peerstore.h"
#include "shopuitest.h"
#include "store/classstore.h"
#include "store/swdataset.h"
#include "tests/support/uitestseams.h"
#include "ui/classpanel.h"
#include "ui/dbgrideh.h"
#include "ui/linklabel.h"
#include "ui/placeholder.h"
#include "ui/shops/shopclass.h"
#include "ui/shops/shopmanage.h"
#include "ui/shops/shopsupersearch.h"
#include "ui/smimgbtn.h"
#include "web/wwonline.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Each test starts from emptied tables, six stored peers and a new frame, so the counts in the
// assertions can be written as plain numbers. Steps go in as mouse and key events or as calls on
// the frame, and the result is compared in up to three places: the dataset behind the grid, the
// captions and labels, and the stored rows. Class id -1 stands for all peers, 0 for unclassified
// ones and -2 for nothing listed.
class TstShopManage : public QObject {
    Q_OBJECT
    TShopUiSession env;
    // Declared after env, so it is destroyed before the session whose database it was built on.
    std::unique_ptr<TFamShopManage> frame;

    // Counts the dataset, not the grid. ListingOfManyBlocks compares the two, because one can be
    // filled without the other.
    int Rows() { return frame->Model()->ShopData()->RecordCount(); }
    // Lists a class through its button; the tests read rows and captions straight afterwards,
    // without waiting. A missing button fails the test, but QVERIFY returns only from this helper,
    // so the caller's next lines still run.
    void Click(int classId) {
        TSMImgBtn* b = frame->ClassButton(classId);
        QVERIFY(b != nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Column 0 carries the tick. The click goes to the viewport because visualRect gives viewport
    // coordinates and item views take their mouse input there; the row has to be scrolled into
    // view for the click to land.
    void Tick(int row) {
        TDBGridEh* grid = frame->DBGridEh;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 0)).center());
    }
    // Asks the database itself, so a test can tell a stored change from one made in the frame's
    // rows alone. The condition is pasted into the SQL text; "1=1" counts the whole table.
    int64_t Count(const QString& where) {
        return env.account.Scalar(QStringLiteral("select count(*) as v from shop_base where ") +
                                  where);
    }
    // Opens the class panel's menu over a button.
    void MenuOver(TSMImgBtn* b) {
        // Emitting the signal by hand runs the panel's own handler with the button's centre as the
        // position, as a context click there would.
        Q_EMIT frame->pnlClass->widget()->customContextMenuRequested(b->geometry().center());
        // The popup is closed again so that it doesn't take the clicks that follow; the enabled
        // state of its actions can still be read afterwards.
        frame->pnlClass->pmClass->hide();
    }
    // Answers the class chooser with the entry of that text.
    static void ChooseInDialog(const QString& name) {
        // Has to be called before the step that opens the dialog, because that step doesn't return
        // until the dialog is closed. The name is captured by value, since the handler runs after
        // this helper has returned.
        OnModal([name](QWidget* w) {
            auto* d = qobject_cast<TFmShopClass*>(w);
            d->cbbClass->setCurrentIndex(d->cbbClass->findText(name));
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
    }

private Q_SLOTS:
    // One session serves the whole class; if it fails to start, Qt Test runs none of the test
    // functions.
    void initTestCase() { QVERIFY(env.Start()); }
    // The order matters: empty the tables, store the classes and peers, then build the frame,
    // whose class buttons are expected to be there as soon as it exists.
    void init() {
        TSWUniDriver* db = env.Db();
        db->ExecuteCommand(QStringLiteral("delete from shop_base"));
        db->ExecuteCommand(QStringLiteral("delete from shop_class"));
        TClassStore classes(db, TClassStore::TKind::Shops);
        // Both records go in with id 0, and the tests then address them as classes 1 and 2 in the
        // order they are added. Emptying shop_class first is what lets those numbers repeat in
        // each test.
        TClassRec a{0, QStringLiteral("女装"), 1}, b{0, QStringLiteral("Bags"), 2};
        QVERIFY(classes.AddClass(a) && classes.AddClass(b));
        TShopManageObj model(db);
        // Peers 1 to 3 go to class 1, peers 4 and 5 to class 2 and peer 6 to class 0, giving 3, 2
        // and 1 rows. The odd ones, 1, 3 and 5, are in 杭州, so an area filter finds three peers
        // spread over two classes.
        for (int i = 1; i <= 6; ++i)
            QVERIFY(model.DoAddShop(
                SavedShop(i,
                          i <= 3   ? 1
                          : i <= 5 ? 2
                                   : 0,
                          i % 2 ? QStringLiteral("浙江 杭州") : QStringLiteral("广东 深圳")),
                false));
        frame = std::make_unique<TFamShopManage>(db);
        frame->resize(1000, 600);
        frame->show();
        // Simulated clicks use real cell and button positions, so the window has to be laid out
        // and exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }
    // Drops the frame before the next init() empties the tables under it.
    void cleanup() { frame.reset(); }

    void ListingByClass() {
        // A new frame lists nothing, which is a state of its own (-2) and not the same as listing
        // all peers or the unclassified ones.
        QCOMPARE(frame->ListedClass().classId, -2);
        QCOMPARE(Rows(), 0);
        QStringList captions;
        for (TSMImgBtn* b : frame->ClassButtons())
            captions << b->Caption();
        // The captions carry no figure until their class has been listed; the fixed entries stand
        // first and last, with the stored classes between them.
        QCOMPARE(captions, QStringList({QStringLiteral("全部同行"), QStringLiteral("女装"),
                                        QStringLiteral("Bags"), QStringLiteral("未分类")}));
        QCOMPARE(frame->SelectedClassButton(), nullptr);
        Click(-1);
        QCOMPARE(frame->ClassButton(-1)->Caption(), QStringLiteral("全部同行(6)"));
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("共有6个同行"));
        QCOMPARE(frame->State(), 0);
        // A finished listing has to leave the refresher running.
        QVERIFY(!frame->Refresher()->Paused());
        Click(1);
        QCOMPARE(frame->ClassButton(1)->Caption(), QStringLiteral("女装(3)"));
        QCOMPARE(Rows(), 3);
        // Peer 6 is the single one stored with class 0.
        Click(0);
        QCOMPARE(frame->ClassButton(0)->Caption(), QStringLiteral("未分类(1)"));
    }

    // More than one block: read block-wise, the grid filled once at the end.
    void ListingOfManyBlocks() {
        TShopManageObj model(env.Db());
        // Ids 100 to 194 add 95 peers clear of the six from init(); with the two already in class
        // 2 that makes 97.
        for (int i = 100; i < 195; ++i)
            QVERIFY(model.DoAddShop(SavedShop(i, 2), false));
        Click(2);
        QCOMPARE(frame->ClassButton(2)->Caption(), QStringLiteral("Bags(97)"));
        QCOMPARE(Rows(), 97);
        // The grid's own model is checked as well: a dataset holding 97 rows doesn't prove that
        // the grid was told about them.
        QCOMPARE(frame->DBGridEh->model()->rowCount(), 97);
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("共有97个同行"));
        QCOMPARE(frame->State(), 0);
    }

    // A listing that cannot run ends the busy state with an error and leaves the refresher.
    void AFailedListingEndsTheBusyState() {
        // A listing that works comes first, so the later check shows the refresher running again
        // and not merely never started.
        Click(-1);
        QVERIFY(!frame->Refresher()->Paused());
        // With its table renamed away, the listing query fails in the real database, with no stub
        // involved.
        QVERIFY(env.Db()->ExecuteCommand(QStringLiteral("alter table shop_base rename to gone")));
        TMessageBoxRecorder boxes;
        Click(1);
        // Renamed back before the first assertion. A failing QCOMPARE leaves the function at once,
        // and the next init() would then find no shop_base to empty or fill.
        QVERIFY(env.Db()->ExecuteCommand(QStringLiteral("alter table gone rename to shop_base")));
        QCOMPARE(frame->State(), 0);
        QVERIFY(frame->btnExport->isEnabled() && frame->pnlClass->isEnabled());
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("同行列表读取失败"));
        QCOMPARE(boxes.calls.size(), 1);
        QCOMPARE(boxes.calls.at(0).flags, int(TSWSystem::MB_ICONSTOP));
        QVERIFY(!frame->Refresher()->Paused());
        // The caption stays without a figure, since no count was read for this class.
        QCOMPARE(frame->ClassButton(1)->Caption(), QStringLiteral("女装"));
    }

    void QuickAndAdvancedFilters() {
        Click(-1);
        TMessageBoxRecorder boxes;
        // The line shows just its hint at this point, and that has to count as no input.
        QTest::keyClick(frame->edtKey, Qt::Key_Return);
        QCOMPARE(boxes.Texts(),
                 QStringList({QStringLiteral("请输入同行店铺或掌柜名或主营宝贝！")}));
        // Set through the object that manages the hint, so the text counts as input and not as the
        // hint. Just peer 4 matches it.
        TPlaceholder::Of(frame->edtKey)->SetText(QStringLiteral("掌柜4"));
        QTest::keyClick(frame->edtKey, Qt::Key_Return);
        QCOMPARE(Rows(), 1);
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("过滤完毕，共1个同行"));

        Click(-1);
        // Filled inside the dialog handler and compared after the click that opens the dialog has
        // returned. A QCOMPARE within the lambda would leave only the lambda and let the test go
        // on.
        QString caption, category;
        OnModal([&](QWidget* w) {
            auto* d = qobject_cast<TFmShopSuperSearch*>(w);
            caption = d->lblTitle->text();
            category = d->cbbClass->currentText();
            // Category and keyword are emptied so that the area alone decides which rows pass.
            d->cbbClass->setEditText(QString());
            d->edtKey->clear(); // the quick filter's keyword comes along
            d->edtArea->setText(QStringLiteral("杭州"));
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(frame->lblSuper, Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("高级筛选【全部同行】"));
        QCOMPARE(category, QStringLiteral("女装/女士精品"));
        // Peers 1, 3 and 5 are the ones in 杭州.
        QCOMPARE(Rows(), 3);
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("过滤完毕，共3个同行"));
        QCOMPARE(frame->State(), 0);

        // "不限" is no category bound: every row passes.
        Click(-1);
        OnModal([](QWidget* w) {
            auto* d = qobject_cast<TFmShopSuperSearch*>(w);
            d->cbbClass->setCurrentIndex(d->cbbClass->findText(QStringLiteral("不限")));
            d->edtKey->clear();
            d->edtArea->clear();
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(frame->lblSuper, Qt::LeftButton);
        QCOMPARE(Rows(), 6);
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("过滤完毕，共6个同行"));
    }

    void MoveTickedAndCurrent() {
        // Listing class 2 first puts a figure on its caption, so the move below has to change
        // "Bags(2)" into "Bags(4)" although class 1 is the one listed by then.
        Click(2);
        QCOMPARE(frame->ClassButton(2)->Caption(), QStringLiteral("Bags(2)"));
        Click(1);
        Tick(0);
        Tick(2);
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("已选2个同行"));
        TMessageBoxRecorder boxes;
        ChooseInDialog(QStringLiteral("女装"));
        // Choosing the class the peers are already in is refused. The ticks have to survive that,
        // because the next move relies on the same two rows.
        frame->MoveTicked();
        QCOMPARE(boxes.Last(), QStringLiteral("目标类别无变化！"));
        QCOMPARE(Count(QStringLiteral("classId=1")), 3);

        ChooseInDialog(QStringLiteral("Bags"));
        QTest::mouseClick(frame->btnMoveClass, Qt::LeftButton);
        QCOMPARE(boxes.Last(), QStringLiteral("2个同行已被移动到新分类！"));
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("同行归类操作已完成"));
        QCOMPARE(Rows(), 1);
        // Two peers of class 2 plus the two moved make four, and one of the three in class 1 stays
        // behind.
        QCOMPARE(Count(QStringLiteral("classId=2")), 4);
        // Both classes' captions follow: the one listed and the one the peers went to.
        QCOMPARE(frame->ClassButton(1)->Caption(), QStringLiteral("女装(1)"));
        QCOMPARE(frame->ClassButton(2)->Caption(), QStringLiteral("Bags(4)"));

        ChooseInDialog(QStringLiteral("未分类"));
        // Works on the current row without a tick. The last peer of class 1 joins peer 6, so class
        // 0 then holds two and the list is empty.
        frame->MoveCurrent();
        QCOMPARE(Rows(), 0);
        QCOMPARE(Count(QStringLiteral("classId=0")), 2);
    }

    // A class made in the chooser shows in the panel, even when the move is then cancelled.
    void AClassCreatedDuringAMoveShowsUp() {
        Click(1);
        Tick(0);
        TInputQueryAnswerer input;
        // Answers the name prompt that the dialog's "new" button brings up.
        input.answers = {QStringLiteral("新建的")};
        OnModal([](QWidget* w) {
            auto* d = qobject_cast<TFmShopClass*>(w);
            // Both clicks happen in one run of the dialog: the class is created first, and the
            // cancel then applies to the move alone.
            QTest::mouseClick(d->btnNew, Qt::LeftButton);
            QTest::mouseClick(d->btnCancel, Qt::LeftButton);
        });
        frame->MoveTicked();
        // Two fixed entries, two classes from init() and the new one. Index 3 is the place just
        // before "未分类".
        QCOMPARE(frame->ClassButtons().size(), 5);
        QCOMPARE(frame->ClassButtons().at(3)->Caption(), QStringLiteral("新建的"));
        QCOMPARE(Count(QStringLiteral("classId=1")), 3);
    }

    void DeleteTickedAndCurrent() {
        Click(-1);
        TMessageBoxRecorder boxes;
        // Nothing is ticked, so the key is refused even though the grid has rows.
        QTest::keyClick(frame->DBGridEh, Qt::Key_Delete);
        QCOMPARE(boxes.Last(), QStringLiteral("请勾选您要删除的同行记录！"));
        Tick(1);
        Tick(4);
        // Answering no keeps the rows and their ticks, so the second press asks about the same two
        // peers.
        boxes.answers = {TSWSystem::IDNO};
        QTest::keyClick(frame->DBGridEh, Qt::Key_Delete);
        QCOMPARE(Rows(), 6);
        boxes.answers = {TSWSystem::IDYES};
        QTest::keyClick(frame->DBGridEh, Qt::Key_Delete);
        // The first two texts, the refusal and the question answered with no, are skipped; what is
        // left is the question answered with yes and its result.
        QCOMPARE(boxes.Texts().mid(2), QStringList({QStringLiteral("删除已选同行信息？"),
                                                    QStringLiteral("共删除同行2个！")}));
        QCOMPARE(Rows(), 4);
        QCOMPARE(Count(QStringLiteral("1=1")), 4);
        // Every figure follows the rows left.
        QCOMPARE(frame->ClassButton(-1)->Caption(), QStringLiteral("全部同行(4)"));
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("已选0个同行"));

        // Making row 0 current moves the dataset to the same record, which is why the nick can be
        // read from it on the next line. Column 1 is used to stay off the tick column.
        frame->DBGridEh->setCurrentIndex(frame->DBGridEh->model()->index(0, 1));
        const QString nick = frame->Model()->ShopData()->AsText(QStringLiteral("taobaoID"));
        boxes.answers = {TSWSystem::IDYES};
        frame->DeleteCurrent();
        // The question is the last box, so deleting a single peer shows no summary after it,
        // unlike deleting ticked ones.
        QCOMPARE(boxes.Last(), QStringLiteral("删除已选同行") + nick + QStringLiteral("信息？"));
        QCOMPARE(Rows(), 3);
        QCOMPARE(Count(QStringLiteral("1=1")), 3);
        QCOMPARE(frame->ClassButton(-1)->Caption(), QStringLiteral("全部同行(3)"));

        // Ticking every row, then deleting them all: no ticked title over an empty grid.
        QHeaderView* header = frame->DBGridEh->horizontalHeader();
        // A click 10 pixels into the header's first section ticks every row.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
        QCOMPARE(frame->Model()->RowSelect(), 3);
        QCOMPARE(frame->DBGridEh->TitleImage(), 1);
        boxes.answers = {TSWSystem::IDYES};
        frame->DeleteTicked();
        QCOMPARE(Rows(), 0);
        QCOMPARE(frame->ClassButton(-1)->Caption(), QStringLiteral("全部同行(0)"));
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("已选0个同行"));
        QCOMPARE(frame->DBGridEh->TitleImage(), 0);
    }

    // The page's keys on the real page, the focus anywhere in it: Ctrl+A ticks every row, F5
    // reads the listed class again, Delete deletes the ticked rows after asking. In the
    // filter line Ctrl+A and Delete stay the line's own.
    void KeysTickAllReloadAndDelete() {
        // Keyboard focus needs an active window, so the test waits for activation before sending
        // any key.
        QApplication::setActiveWindow(frame.get());
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        Click(1);
        QCOMPARE(Rows(), 3);
        TDBGridEh* grid = frame->DBGridEh;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(frame->Model()->RowSelect(), 3);
        QCOMPARE(grid->TitleImage(), 1);
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("已选3个同行"));

        // Saved behind the page's back: F5 shows it, in the class it lists.
        QVERIFY(TShopManageObj(env.Db()).DoAddShop(SavedShop(50, 1), false));
        // Sent to the export button and not to the grid, to show that the key works from another
        // widget of the page. Three peers and the one just saved make four.
        QTest::keyClick(frame->btnExport, Qt::Key_F5);
        QCOMPARE(Rows(), 4);
        QCOMPARE(frame->ListedClass().classId, 1);
        QCOMPARE(frame->ClassButton(1)->Caption(), QStringLiteral("女装(4)"));
        // Reading the class again drops the three ticks set before.
        QCOMPARE(frame->Model()->RowSelect(), 0);

        frame->edtKey->setFocus();
        TPlaceholder::Of(frame->edtKey)->SetText(QStringLiteral("掌柜"));
        QTest::keyClick(frame->edtKey, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selected the two typed characters, so the Delete that follows empties the line.
        // No row gets ticked and no question comes up.
        QCOMPARE(frame->edtKey->selectedText(), QStringLiteral("掌柜"));
        TMessageBoxRecorder boxes;
        QTest::keyClick(frame->edtKey, Qt::Key_Delete);
        QCOMPARE(frame->edtKey->text(), QString());
        QCOMPARE(frame->Model()->RowSelect(), 0);
        QVERIFY(boxes.calls.isEmpty());

        // The same keys sent to a button act on the rows again: four ticks, then the question.
        QTest::keyClick(frame->btnMoveClass, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(frame->Model()->RowSelect(), 4);
        boxes.answers = {TSWSystem::IDNO};
        QTest::keyClick(frame->btnMoveClass, Qt::Key_Delete);
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("删除已选同行信息？")});
        QCOMPARE(Rows(), 4);
        boxes.answers = {TSWSystem::IDYES};
        QTest::keyClick(frame->btnMoveClass, Qt::Key_Delete);
        QCOMPARE(boxes.Last(), QStringLiteral("共删除同行4个！"));
        QCOMPARE(Rows(), 0);
        QCOMPARE(Count(QStringLiteral("classId=1")), 0);
        // Seven peers were stored in all; with class 1's four gone, peers 4, 5 and 6 remain.
        QCOMPARE(Count(QStringLiteral("1=1")), 3);
        QCOMPARE(frame->ClassButton(1)->Caption(), QStringLiteral("女装(0)"));
    }

    void ExportTicked() {
        Click(-1);
        Tick(0);
        QTemporaryDir dir;
        TSaveFileAnswerer save;
        // The path has no extension and the number picks the format: 2 gives "x.txt" here.
        save.answer = {dir.filePath(QStringLiteral("x")), 2};
        QTest::mouseClick(frame->btnExport, Qt::LeftButton);
        QCOMPARE(save.calls.at(0).caption, QStringLiteral("导出同行信息"));
        QCOMPARE(QFileInfo(save.calls.at(0).defaultName).fileName(), QStringLiteral("同行资料"));
        QCOMPARE(frame->lblOperate->text(), QStringLiteral("恭喜您，导出成功，共导出1个同行"));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("x.txt"))));
    }

    void ClassMenu() {
        TInputQueryAnswerer input;
        TMessageBoxRecorder boxes;
        // The answers are used in order, one for each time the name prompt appears: blanks first,
        // which are refused, then a usable name.
        input.answers = {QStringLiteral("  "), QStringLiteral("鞋子")};
        TClassPanel* panel = frame->pnlClass;
        panel->nNewClass->trigger();
        panel->nNewClass->trigger();
        QCOMPARE(input.calls.at(0).caption, QStringLiteral("新类别"));
        // Two runs but one message: creating a class successfully shows no box.
        QCOMPARE(boxes.Texts(), QStringList({QStringLiteral("请输入新建的类别名称！")}));
        // Before "未分类", where the classes read from the database are.
        const QList<TSMImgBtn*> buttons = frame->ClassButtons();
        QCOMPARE(buttons.at(buttons.size() - 2)->Caption(), QStringLiteral("鞋子"));
        QCOMPARE(buttons.last()->Caption(), QStringLiteral("未分类"));

        Click(-1);
        MenuOver(frame->ClassButton(-1));
        // "全部同行" is a fixed entry, so it can be neither renamed nor deleted.
        QVERIFY(!panel->nModClass->isEnabled() && !panel->nDelClass->isEnabled());
        // A right press opens the menu on another class, but the listed one stays pressed.
        QTest::mouseClick(frame->ClassButton(1), Qt::RightButton);
        QCOMPARE(frame->SelectedClassButton(), frame->ClassButton(-1));
        QCOMPARE(frame->ClassButton(-1)->State(), TButtonState::btMouseDown);
        QVERIFY(frame->ClassButton(1)->State() != TButtonState::btMouseDown);
        // From here the menu's commands act on class 1, the one it was opened over, while all
        // peers are still listed.
        MenuOver(frame->ClassButton(1));
        QVERIFY(panel->nModClass->isEnabled() && panel->nDelClass->isEnabled());
        QCOMPARE(frame->ListedClass().classId, -1);

        input.answers = {QStringLiteral("   "), QStringLiteral("女装新")};
        panel->nModClass->trigger();
        QCOMPARE(boxes.Last(), QStringLiteral("请输入类别名称！"));
        // A name of blanks is refused and the old caption stays.
        QCOMPARE(frame->ClassButton(1)->Caption(), QStringLiteral("女装"));
        panel->nModClass->trigger();
        // The prompt comes up with the current name filled in.
        QCOMPARE(input.calls.last().shown, QStringLiteral("女装"));
        QCOMPARE(frame->ClassButton(1)->Caption(), QStringLiteral("女装新"));

        boxes.answers = {TSWSystem::IDOK};
        panel->nDelClass->trigger();
        QCOMPARE(
            boxes.Last(),
            QStringLiteral("类别删除后不可恢复，类别下同行会自动归到未分类，\n\r是否删除女装新？"));
        QCOMPARE(boxes.calls.last().flags, TSWSystem::MB_OKCANCEL | TSWSystem::MB_ICONQUESTION);
        QCOMPARE(frame->ClassButton(1), nullptr);
        // After a deletion nothing is listed, even though the listing was of all peers and not of
        // the deleted class.
        QCOMPARE(frame->ListedClass().classId, -2);
        QCOMPARE(Rows(), 0);
        // The three peers of the deleted class join peer 6 in class 0.
        QCOMPARE(Count(QStringLiteral("classId=0")), 4);
        Click(0);
        QCOMPARE(Rows(), 4);
    }

    // A save elsewhere is read again only by a frame that lists the class it changed (or all
    // peers), once the saver's handler has returned; a busy frame reads it when idle again.
    void ClassSaved_data() {
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("rows");
        // Every case saves one new peer into class 2, so class 2 grows from 2 to 3 and the full
        // list from 6 to 7. Class 1 has 3 rows of its own and must not change, and a frame that
        // lists nothing stays at 0.
        QTest::newRow("the listed class") << 2 << 2 << 3;
        QTest::newRow("another class") << 1 << 2 << 3;
        QTest::newRow("all peers") << -1 << 2 << 7;
        QTest::newRow("nothing listed") << -2 << 2 << 0;
    }
    void ClassSaved() {
        QFETCH(int, listed);
        QFETCH(int, saved);
        QFETCH(int, rows);
        // There is no button for -2; it is the state a new frame is already in.
        if (listed != -2)
            Click(listed);
        // The peer carries class 0, but the class passed to Save is the one it ends up in.
        QVERIFY(TPeerStore(env.Db()).Save({SavedShop(77, 0)}, saved).committed);
        const int before = Rows();
        frame->ClassSaved(saved);
        QCOMPARE(Rows(), before); // not inside the saver's handler
        // Lets the queued reading run; until then the row count has to be the old one.
        QCoreApplication::processEvents();
        QCOMPARE(Rows(), rows);
        QCOMPARE(frame->ListedClass().classId, listed);
    }

    void ASaveWhileBusyIsReadWhenIdle() {
        Click(2);
        QVERIFY(TPeerStore(env.Db()).Save({SavedShop(77, 0)}, 2).committed);
        // -1 means the handler never ran and -2 that the frame wasn't exporting when it did, so
        // neither can pass for the two rows expected.
        int busyRows = -1;
        // The file prompt comes up in the middle of an export, which makes its handler a way into
        // the busy state.
        auto previous = TSWSystem::SetSaveFileHandler(
            [&](const QString&, const QString&, const QStringList&, int) {
                // Told while the frame is busy exporting: nothing is read yet.
                frame->ClassSaved(2);
                // Gives a reading that was queued too early the chance to run and show itself in
                // busyRows.
                QCoreApplication::processEvents();
                busyRows = frame->State() == TFamShopManage::Exporting ? Rows() : -2;
                return TSWSystem::TSaveFileAnswer{}; // cancelled
            });
        // An export without a ticked row could be refused before it reaches the file prompt.
        Tick(0);
        frame->ExportTicked();
        // Put back before the assertions, because the handler refers to locals of this test and
        // must not stay installed after an early return.
        TSWSystem::SetSaveFileHandler(std::move(previous));
        QCOMPARE(busyRows, 2);
        QCOMPARE(frame->State(), 0);
        // The reading held back during the export runs now: two rows plus the saved one.
        QCoreApplication::processEvents();
        QCOMPARE(Rows(), 3);
    }
};

// Supplies main() with a QApplication. The .moc file has to be included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TstShopManage)
#include "tst_shopmanage.moc"
