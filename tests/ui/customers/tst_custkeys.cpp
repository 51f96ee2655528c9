/*
 * Checks the customer screens as a keyboard or screen reader user meets them. The tests share one
 * fixture, which initTestCase starts before they run: its database and web object feed the
 * widgets, and its input recorder tells whether a name was asked for.
 */
#include "tests/ui/a11ysweep.h"
#include "tests/ui/customers/custuifixture.h"
#include "ui/customers/custclass.h"
#include "ui/customers/custmanage.h"
#include "ui/customers/customer.h"
#include "ui/customers/custsearch.h"
#include "ui/customers/custsupersearch.h"

#include <QComboBox>
#include <QTest>

class TestCustKeys : public QObject {
    Q_OBJECT
    TCustUiFixture fx;

private Q_SLOTS:
    void initTestCase() { QVERIFY(fx.Start(10, 40)); }

    // Enter in the class chooser confirms the class; it never opens "新加类别".
    void enterInTheClassChooserConfirms() {
        TFmCustClass dialog(nullptr, &fx.db.db);
        dialog.show();
        // Focus and key events need a window that is really on screen, so the test waits for it
        // before sending Enter.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.cbbClass->setFocus();
        QTest::keyClick(dialog.cbbClass, Qt::Key_Return);
        QVERIFY(fx.input.calls.isEmpty());
        QVERIFY(dialog.Result());
    }

    // Every control the keyboard reaches on the customer screens and dialogs has a spoken name.
    void everyFocusableControlHasAName() {
        std::vector<std::unique_ptr<QWidget>> screens;
        screens.push_back(std::make_unique<TFamCustomerSearch>(nullptr, fx.web));
        screens.push_back(std::make_unique<TFamCustomer>(nullptr, &fx.db.db, fx.web));
        screens.push_back(std::make_unique<TFamCustomerManage>(nullptr, &fx.db.db, fx.web));
        screens.push_back(std::make_unique<TFmCustSuperSearch>());
        screens.push_back(std::make_unique<TFmCustClass>(nullptr, &fx.db.db));
        QStringList missing;
        // Gaps from the five screens are gathered as "class:control" before the check, so one run
        // names them together.
        for (const auto& screen : screens)
            for (const QString& control : UnnamedFocusable(screen.get()))
                missing.append(QString::fromLatin1(screen->metaObject()->className()) +
                               QLatin1Char(':') + control);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
    }
};

QTEST_MAIN(TestCustKeys)
#include "tst_custkeys.moc"
