// The class chooser and the advanced customer filter, on a real account database.
#include "accounttestdb.h"
#include "store/classstore.h"
#include "ui/customers/custclass.h"
#include "ui/customers/custsupersearch.h"
#include "uitestseams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

namespace {

// Compares two records flag by flag, then field by field. A field added to TCustSearch must be
// added here too, or the round-trip test below would pass even if the dialog lost it.
bool Same(const TCustSearch& a, const TCustSearch& b) {
    for (int k = 0; k < TRank::Count; ++k) {
        if (a.rank.flag(k) != b.rank.flag(k))
            return false;
    }
    for (int k = 0; k < TVipGrade::Count; ++k) {
        if (a.vipGrade.flag(k) != b.vipGrade.flag(k))
            return false;
    }
    // The amounts are compared with a plain ==, so a value that drifts by rounding on its way
    // through the edit boxes counts as different.
    return a.shopKey == b.shopKey && a.userId == b.userId && a.shopId == b.shopId &&
           a.ware == b.ware && a.fromTime == b.fromTime && a.endTime == b.endTime &&
           a.cashFrom == b.cashFrom && a.cashEnd == b.cashEnd && a.online == b.online;
}

QStringList Items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

} // namespace

// QTest runs each private slot as a test of its own, apart from init, cleanup and the slots ending
// in _data, which supply the rows for the test of the same name.
class TestCustDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<TAccountTestDb> db;

    TClassRec Current(int id, const QString& name) { return {id, name, 0}; }

private Q_SLOTS:
    // Runs before each test and each data row, so every one starts on a newly opened database. The
    // row count of 1 in the cancel test depends on that.
    void init() {
        db = std::make_unique<TAccountTestDb>();
        QVERIFY(db->Open());
    }
    // Stores and dialogs in the tests hold a pointer to db->db, but they are locals of the test
    // function and are gone by the time this runs.
    void cleanup() { db.reset(); }

    void chooserOffersUnclassifiedFirstAndTheClassesInOrder() {
        TClassStore store(&db->db, TClassStore::TKind::Customers);
        // The classes are added in the opposite order to the one expected in the combo box, so a
        // list in insertion order would fail. The quote in "b's" also has to survive being stored
        // and read back.
        TClassRec b{0, QStringLiteral("b's"), 5}, a{0, QStringLiteral("a"), 2};
        QVERIFY(store.AddClass(b) && store.AddClass(a));
        TFmCustClass dlg(nullptr, &db->db);
        dlg.SetCurClass(Current(-1, QStringLiteral("未分类")));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("客户分类"));
        QCOMPARE(dlg.lblOldClass->text(), QStringLiteral("原有分类：未分类"));
        QCOMPARE(Items(dlg.cbbClass), (QStringList{QStringLiteral("未分类"), QStringLiteral("a"),
                                                   QStringLiteral("b's")}));
        QCOMPARE(dlg.cbbClass->currentIndex(), 0);

        // Confirming the first item gives class 0.
        TClassRec chosen{9, QString(), 0};
        bool created = true;
        // The handler has to be registered before the chooser opens, because the call below does
        // not return until a button has closed the dialog.
        OnModal([](QWidget* m) { qobject_cast<TFmCustClass*>(m)->btnOK->click(); });
        QVERIFY(
            ChooseCustClass(nullptr, Current(3, QStringLiteral("x")), chosen, created, &db->db));
        QCOMPARE(chosen.classId, 0);
        QCOMPARE(chosen.className, QStringLiteral("未分类"));
        QVERIFY(!created);
    }

    void chooserCreatesAClassAndRefusesADuplicate() {
        TClassStore store(&db->db, TClassStore::TKind::Customers);
        TClassRec foo{0, QStringLiteral("Foo"), 0};
        QVERIFY(store.AddClass(foo));
        TMessageBoxRecorder boxes;
        TInputQueryAnswerer input;
        // Each click on btnNew uses up one answer, in this order. "fOO" differs from the stored
        // "Foo" only in case and still counts as a duplicate.
        input.answers = {QStringLiteral("fOO"), QStringLiteral("  "), QStringLiteral(" 新 类 ")};
        TClassRec chosen;
        bool created = false;
        OnModal([](QWidget* m) {
            auto* dlg = qobject_cast<TFmCustClass*>(m);
            dlg->btnNew->click(); // "fOO": refused
            dlg->btnNew->click(); // spaces only: refused
            dlg->btnNew->click(); // taken as typed
            dlg->btnOK->click();
        });
        QVERIFY(ChooseCustClass(nullptr, Current(-1, QString()), chosen, created, &db->db));
        // Three clicks give three prompts, so a refused name ends that attempt and does not ask
        // again by itself.
        QCOMPARE(input.calls.size(), 3);
        QCOMPARE(input.calls.first().caption, QStringLiteral("新加类别"));
        QCOMPARE(input.calls.first().prompt, QStringLiteral("请输入类别名称>>>"));
        // Exactly two messages, one for each refused name and in click order; the accepted third
        // name shows none.
        QCOMPARE(boxes.Texts(),
                 (QStringList{QStringLiteral("此类别已经存在，请添加一个新类别名称！"),
                              QStringLiteral("请输入新建的类别名称！")}));
        QVERIFY(created);
        QCOMPARE(chosen.className, QStringLiteral(" 新 类 "));
        QCOMPARE(chosen.classId, foo.classId + 1);
        TClassList list;
        // Two rows, "Foo" and the new class, show that the refused names stored nothing. The new
        // one comes last because its showIndex is one above foo's.
        QCOMPARE(store.GetClassList(list), 2);
        QCOMPARE(list.data.last().className, QStringLiteral(" 新 类 "));
        QCOMPARE(list.data.last().showIndex, foo.showIndex + 1);
    }

    void chooserCancelledAfterCreatingReportsTheNewClass() {
        TInputQueryAnswerer input;
        input.answers = {QStringLiteral("回头客")};
        TClassRec chosen{7, QStringLiteral("keep"), 0};
        bool created = false;
        OnModal([](QWidget* m) {
            auto* dlg = qobject_cast<TFmCustClass*>(m);
            dlg->btnNew->click();
            dlg->btnCancel->click();
        });
        // Cancelling takes back the choice but not the new class: the result is false and chosen
        // keeps id 7, while created is true and the row stays in the table. A caller must
        // therefore look at created even when the result is false.
        QVERIFY(!ChooseCustClass(nullptr, Current(-1, QString()), chosen, created, &db->db));
        QVERIFY(created);
        QCOMPARE(chosen.classId, 7);
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) as v from customer_class")), 1);
    }

    void filterGivesBackTheRecordUnchanged() {
        TCustSearch s;
        s.shopKey = QStringLiteral("小店");
        s.userId = 77;
        s.shopId = 42;
        s.ware = QStringLiteral("连衣裙");
        s.fromTime = QDateTime(QDate(2012, 2, 3), QTime(10, 11, 12));
        s.endTime = QDateTime(QDate(2012, 3, 4), QTime(0, 0));
        s.cashFrom = 12.5;
        s.cashEnd = 0;
        s.online = true;
        s.rank.flag(3) = s.rank.flag(19) = true;
        s.vipGrade.flag(0) = s.vipGrade.flag(6) = true;
        TFmCustSuperSearch dlg;
        // The shop key box is disabled, yet Same() still expects the shop key to come back with
        // the rest of the record.
        dlg.setEnableShop(false);
        dlg.setCustSearch(s);
        QVERIFY(!dlg.edtKey->isEnabled());
        QCOMPARE(dlg.edtCashFrom->text(), QStringLiteral("12.5"));
        QCOMPARE(dlg.edtCashEnd->text(), QStringLiteral("0"));
        OnModal([](QWidget* m) { qobject_cast<TFmCustSuperSearch*>(m)->btnOK->click(); });
        QVERIFY(dlg.ShowModal());
        QVERIFY(Same(dlg.custSearch(), s));

        // Unset dates stay unset too.
        TCustSearch empty;
        dlg.setCustSearch(empty);
        OnModal([](QWidget* m) { qobject_cast<TFmCustSuperSearch*>(m)->btnOK->click(); });
        QVERIFY(dlg.ShowModal());
        QVERIFY(Same(dlg.custSearch(), empty));
    }

    // Amounts are shown in full and read back as they were, however many digits they have.
    void amountsAreShownAndReadExactly_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("cents") << 12345.67 << QStringLiteral("12345.67");
        QTest::newRow("seven digits") << 1234567.0 << QStringLiteral("1234567");
        QTest::newRow("large with cents") << 98765432.1 << QStringLiteral("98765432.1");
        QTest::newRow("one cent") << 0.01 << QStringLiteral("0.01");
    }
    void amountsAreShownAndReadExactly() {
        QFETCH(double, value);
        QFETCH(QString, text);
        TFmCustSuperSearch dlg;
        TCustSearch s;
        s.cashFrom = value;
        s.cashEnd = value;
        dlg.setCustSearch(s);
        QCOMPARE(dlg.edtCashFrom->text(), text);
        QCOMPARE(dlg.edtCashEnd->text(), text);
        OnModal([](QWidget* m) { qobject_cast<TFmCustSuperSearch*>(m)->btnOK->click(); });
        QVERIFY(dlg.ShowModal());
        // QCOMPARE treats nearly equal doubles as equal, so the exact check is written with ==
        // inside QVERIFY.
        QVERIFY(dlg.custSearch().cashFrom == value);
        QVERIFY(dlg.custSearch().cashEnd == value);
    }

    // The whole text has to be a number: "12元" gives 0, not 12, while "19.90" gives 19.9.
    void amountsThatAreNotNumbersBoundNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("letters") << QStringLiteral("abc") << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("number then letters") << QStringLiteral("12元") << 0.0;
        QTest::newRow("decimal") << QStringLiteral("19.90") << 19.9;
    }
    void amountsThatAreNotNumbersBoundNothing() {
        QFETCH(QString, text);
        QFETCH(double, value);
        TFmCustSuperSearch dlg;
        TCustSearch s;
        // The bounds start at 5 and 50, so a 0 afterwards can only come from the text typed over
        // them and not from an untouched record.
        s.cashFrom = 5;
        s.cashEnd = 50;
        dlg.setCustSearch(s);
        dlg.edtCashFrom->setText(text);
        dlg.edtCashEnd->setText(text);
        OnModal([](QWidget* m) { qobject_cast<TFmCustSuperSearch*>(m)->btnOK->click(); });
        QVERIFY(dlg.ShowModal());
        QCOMPARE(dlg.custSearch().cashFrom, value);
        QCOMPARE(dlg.custSearch().cashEnd, value);
    }

    void groupBoxesTickTheirGrades() {
        TFmCustSuperSearch dlg;
        dlg.show();
        // Grades lie in groups of five, so the third of the group starting at index 10 is 10 + 2 =
        // 12.
        QCOMPARE(dlg.findChild<QCheckBox*>(QStringLiteral("chkCap3")), dlg.chkGrade[12]);
        // A grade ticked on its own is cleared by unticking all.
        dlg.chkGrade[7]->setChecked(true);
        // A simulated click also emits clicked(), which setChecked() does not, so the boxes are
        // driven the way a user would drive them.
        QTest::mouseClick(dlg.chkAll, Qt::LeftButton);
        for (QCheckBox* row : dlg.chkRow)
            QVERIFY(row->isChecked());
        for (QCheckBox* g : dlg.chkGrade)
            QVERIFY(g->isChecked());
        QTest::mouseClick(dlg.chkAll, Qt::LeftButton);
        for (QCheckBox* g : dlg.chkGrade)
            QVERIFY(!g->isChecked());
        QTest::mouseClick(dlg.findChild<QCheckBox*>(QStringLiteral("chkCap")), Qt::LeftButton);
        // Only indexes 10 to 14 may be ticked; the neighbours 9 and 15 must stay clear.
        for (int k = 0; k < TRank::Count; ++k)
            QCOMPARE(dlg.chkGrade[k]->isChecked(), k >= 10 && k < 15);
        QTest::mouseClick(dlg.chkVip, Qt::LeftButton);
        for (QCheckBox* v : dlg.chkVipLevel)
            QVERIFY(v->isChecked());
        // The dialog was shown modeless for the clicks. Qt does not apply a change of modality to
        // a visible window, so it is hidden before it is run as modal.
        dlg.hide();
        OnModal([](QWidget* m) { qobject_cast<TFmCustSuperSearch*>(m)->btnOK->click(); });
        QVERIFY(dlg.ShowModal());
        // Grade 13 lies inside the ticked group 10 to 14 and grade 3 outside it, so the ticks made
        // by the group box reach the record as single grades.
        QVERIFY(dlg.custSearch().rank.accepts(13) && !dlg.custSearch().rank.accepts(3));
        QVERIFY(dlg.custSearch().vipGrade.flag(0) && dlg.custSearch().vipGrade.flag(6));
    }

    // Every grade picture is shown whole: its label holds the picture, stays inside the
    // dialog's outline and reaches no control to its right.
    void gradePicturesAreNotClipped() {
        TFmCustSuperSearch dlg;
        dlg.show();
        // Sizes and positions are read only once the window is on screen, when the layout has been
        // applied.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Leaves out a one-pixel border on each side: for a width of 400 the allowed columns are 1
        // to 398.
        const QRect inside = dlg.rect().adjusted(1, 1, -1, -1);
        for (int k = 0; k < TRank::Count; ++k) {
            QLabel* image = dlg.imgGrade[k];
            const QString name = image->objectName();
            // A label playing a movie has no pixmap of its own, so the current frame is measured
            // instead.
            const QPixmap shown =
                image->movie() ? image->movie()->currentPixmap() : image->pixmap();
            QVERIFY2(!shown.isNull(), qPrintable(name));
            // Label sizes are in device-independent pixels. An image 40 pixels wide with a ratio
            // of 2 takes up only 20 of them.
            const QSize picture = shown.deviceIndependentSize().toSize();
            QVERIFY2(image->width() >= picture.width() && image->height() >= picture.height(),
                     qPrintable(QStringLiteral("%1: %2x%3 in %4x%5")
                                    .arg(name)
                                    .arg(picture.width())
                                    .arg(picture.height())
                                    .arg(image->width())
                                    .arg(image->height())));
            QVERIFY2(inside.contains(image->geometry()), qPrintable(name));
            // The last picture of a row has no box to its right: after k = 4, box 5 starts the
            // next row. QRect::right() is the last column inside the label, so a strict < means no
            // overlap.
            if (k % 5 != 4)
                QVERIFY2(image->geometry().right() < dlg.chkGrade[k + 1]->geometry().left(),
                         qPrintable(name));
        }
    }

    void cancellingKeepsTheCallersRecord() {
        TFmCustSuperSearch dlg;
        TCustSearch s;
        s.ware = QStringLiteral("袜子");
        dlg.setCustSearch(s);
        dlg.edtWare->setText(QStringLiteral("别的"));
        OnModal([](QWidget* m) { qobject_cast<TFmCustSuperSearch*>(m)->btnCancel->click(); });
        QVERIFY(!dlg.ShowModal());
        // The edited text was still in the box when the dialog closed, but only OK carries the
        // boxes over into the record.
        QCOMPARE(dlg.custSearch().ware, QStringLiteral("袜子"));
    }
};

QTEST_MAIN(TestCustDialogs)
#include "tst_custdialogs.moc"
