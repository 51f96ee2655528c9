/*
 * Checks password storage in the system keyring, first by direct calls to TSystemKeyring and then
 * by logging in through the dialog against a service runner. initTestCase runs before the rest and
 * decides whether they run at all. The tests share one keyring object and one random account name,
 * so each removes what it stored: the first expects no entry at its start, and the login test
 * expects the remember box to open unticked.
 */
#include "account/datasync.h"
#include "tests/support/uitestseams.h"
#include "tests/ui/account/accountuitest.h"
#include "ui/account/keyring.h"
#include "ui/account/login.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

// The system keyring itself: run by with-keyring.sh under a private session bus.
class TestKeyring : public QObject {
    Q_OBJECT
    TSystemKeyring keyring;
    // A name of this run only: tests of other developers share the machine.
    QString account = QStringLiteral("keyring-test-%1@example.com")
                          .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));

private Q_SLOTS:
    void initTestCase() {
        const QString skip = qEnvironmentVariable("TROVEX_KEYRING_SKIP");
        // QSKIP in initTestCase skips the whole class, and the variable's text becomes the reason
        // shown. Unset and empty both mean that the tests run.
        if (!skip.isEmpty())
            QSKIP(qPrintable(QStringLiteral("keyring test skipped: %1").arg(skip)));
        // An unusable keyring fails the run instead of skipping it, so a broken session bus can't
        // pass for a deliberate skip.
        QString why;
        if (!keyring.Available(&why))
            QFAIL(
                qPrintable(QStringLiteral("the keyring of the session bus is not usable: ") + why));
    }

    void writeReadReplaceRemove() {
        // A missing entry reads as an empty optional, which keeps it apart from a stored empty
        // password.
        QVERIFY(!keyring.Read(account).has_value());
        QString error;
        // Punctuation, a space and Chinese characters show up any loss of encoding on the way in
        // or out.
        QVERIFY2(keyring.Write(account, QStringLiteral("pa$$ 密码"), &error), qPrintable(error));
        QCOMPARE(keyring.Read(account).value_or(QString()), QStringLiteral("pa$$ 密码"));
        QVERIFY(keyring.Write(account, QStringLiteral("second"), &error));
        QCOMPARE(keyring.Read(account).value_or(QString()), QStringLiteral("second"));
        QVERIFY(keyring.Remove(account));
        QVERIFY(!keyring.Read(account).has_value());
        QVERIFY(keyring.Remove(account)); // nothing left to remove
    }

    void entriesAreKeptPerAccount() {
        // This name begins with the whole first name, so a lookup that matched only a prefix would
        // mix up the two entries.
        const QString other = account + QStringLiteral(".other");
        QVERIFY(keyring.Write(account, QStringLiteral("one")));
        QVERIFY(keyring.Write(other, QStringLiteral("two")));
        QCOMPARE(keyring.Read(account).value_or(QString()), QStringLiteral("one"));
        QCOMPARE(keyring.Read(other).value_or(QString()), QStringLiteral("two"));
        QVERIFY(keyring.Remove(account) && keyring.Remove(other));
    }

    // The login dialog over the real keyring: ticked keeps the password there and nowhere
    // else, the next start fills it in, unticked removes it.
    void loginRemembersInTheKeyring() {
        TServiceRunner svc;
        QVERIFY(svc.Started());
        const QString password = QStringLiteral("keyring-pass");
        TDataSync sync(nullptr, svc.Url());
        TUser u;
        QVERIFY(sync.UserRegister(account, password, u, QStringLiteral("v2.02")));
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc.Url());
        // Gives 0 when no successful login came within 15 seconds, 1 when it succeeded with the
        // box unticked on opening, and 2 when it succeeded with the box already ticked.
        auto login = [&](bool remember) {
            TFmLogin dlg(folder.Restart());
            dlg.show();
            dlg.edtUser->setText(account);
            if (dlg.edtPwd->text().isEmpty())
                dlg.edtPwd->setText(password);
            // Has to be read before the next line overwrites the state the dialog opened with.
            const bool filled = dlg.chkRemember->isChecked();
            dlg.chkRemember->setChecked(remember);
            QSignalSpy answered(&dlg, &TAccountWnd::ServiceAnswered);
            QTest::mouseClick(dlg.btnLogin, Qt::LeftButton);
            return answered.wait(15000) && dlg.Result() ? (filled ? 2 : 1) : 0;
        };
        QCOMPARE(login(true), 1);
        QCOMPARE(keyring.Read(account).value_or(QString()), password);
        QCOMPARE(folder.User(QStringLiteral("sn")), QString());
        QCOMPARE(login(false), 2); // filled in from the keyring this time
        QVERIFY(!keyring.Read(account).has_value());
        QVERIFY2(boxes.calls.isEmpty(), qPrintable(boxes.Texts().join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
