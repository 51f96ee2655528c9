/*
 * Drives the peer screens by keyboard against one session that initTestCase starts for the whole
 * class. Two tests press Enter in a focused field and look at the outcome: an accepted chooser, or
 * one more ShowResults signal from the entry page. The third builds five screens without showing
 * them and gathers the controls that UnnamedFocusable reports. Recorders for input prompts and
 * message boxes turn an unwanted prompt into a recorded call that a test can check.
 */
#include "tests/support/uitestseams.h"
#include "tests/ui/a11ysweep.h"
#include "tests/ui/shops/shopuitest.h"
#include "ui/placeholder.h"
#include "ui/shops/shopclass.h"
#include "ui/shops/shopmanage.h"
#include "ui/shops/shopresult.h"
#include "ui/shops/shopsearch.h"
#include "ui/shops/shopsupersearch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestShopKeys : public QObject {
    Q_OBJECT
    TShopUiSession env;

private Q_SLOTS:
    void initTestCase() {
        // QSignalSpy keeps signal arguments as QVariants, so the criteria type that ShowResults
        // carries is registered before a spy is made.
        qRegisterMetaType<TShopSearch>();
        QVERIFY(env.Start(TShopUiSession::DefaultOptions(10)));
    }

    // Enter in the class chooser confirms the class; it never opens "新加类别".
    void enterInTheClassChooserConfirms() {
        TInputQueryAnswerer input;
        TFmShopClass dialog(env.Db());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.cbbClass->setFocus();
        QTest::keyClick(dialog.cbbClass, Qt::Key_Return);
        QVERIFY(input.calls.isEmpty());
        QVERIFY(dialog.Result());
        QCOMPARE(dialog.ClassRec().className, QStringLiteral("未分类"));
    }

    // Enter in the category searches as Enter in the keyword does.
    void enterInTheCategorySearches() {
        TMessageBoxRecorder boxes;
        TFamShopSearch page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy results(&page, &TFamShopSearch::ShowResults);
        TPlaceholder::Of(page.edtKey)->SetText(QStringLiteral("连衣裙"));
        TPlaceholder::Of(page.cbbClass)->SetText(page.cbbClass->itemText(1));
        page.cbbClass->setFocus();
        // An editable combo box takes its typing in the inner line edit, so the key is sent there.
        QTest::keyClick(page.cbbClass->lineEdit(), Qt::Key_Return);
        QCOMPARE(results.count(), 1);
        QVERIFY(boxes.calls.isEmpty());
        page.edtKey->setFocus();
        // Key_Enter is the keypad key and Key_Return the main one, so the two fields cover both.
        QTest::keyClick(page.edtKey, Qt::Key_Enter);
        QCOMPARE(results.count(), 2);
    }

    // Every control the keyboard reaches on the peer screens and dialogs has a spoken name.
    void everyFocusableControlHasAName() {
        std::vector<std::unique_ptr<QWidget>> screens;
        screens.push_back(std::make_unique<TFamShopSearch>());
        screens.push_back(std::make_unique<TFamShop>(env.Db()));
        screens.push_back(std::make_unique<TFamShopManage>(env.Db()));
        screens.push_back(std::make_unique<TFmShopSuperSearch>());
        screens.push_back(std::make_unique<TFmShopClass>(env.Db()));
        // Gathered over all screens before the check, so one failing run lists each gap as
        // "class:control".
        QStringList missing;
        for (const auto& screen : screens)
            for (const QString& control : UnnamedFocusable(screen.get()))
                missing.append(QString::fromLatin1(screen->metaObject()->className()) +
                               QLatin1Char(':') + control);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
    }
};

QTEST_MAIN(TestShopKeys)
#include "tst_shopkeys.moc"
