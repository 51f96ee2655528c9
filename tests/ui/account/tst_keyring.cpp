#include "ui/account/keyring.h"

#include <QCoreApplication>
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
        if (!skip.isEmpty())
            QSKIP(qPrintable(QStringLiteral("keyring test skipped: %1").arg(skip)));
        QString why;
        if (!keyring.Available(&why))
            QFAIL(
                qPrintable(QStringLiteral("the keyring of the session bus is not usable: ") + why));
    }

    void writeReadReplaceRemove() {
        QVERIFY(!keyring.Read(account).has_value());
        QString error;
        QVERIFY2(keyring.Write(account, QStringLiteral("pa$$ 密码"), &error), qPrintable(error));
        QCOMPARE(keyring.Read(account).value_or(QString()), QStringLiteral("pa$$ 密码"));
        QVERIFY(keyring.Write(account, QStringLiteral("second"), &error));
        QCOMPARE(keyring.Read(account).value_or(QString()), QStringLiteral("second"));
        QVERIFY(keyring.Remove(account));
        QVERIFY(!keyring.Read(account).has_value());
        QVERIFY(keyring.Remove(account)); // nothing left to remove
    }

    void entriesAreKeptPerAccount() {
        const QString other = account + QStringLiteral(".other");
        QVERIFY(keyring.Write(account, QStringLiteral("one")));
        QVERIFY(keyring.Write(other, QStringLiteral("two")));
        QCOMPARE(keyring.Read(account).value_or(QString()), QStringLiteral("one"));
        QCOMPARE(keyring.Read(other).value_or(QString()), QStringLiteral("two"));
        QVERIFY(keyring.Remove(account) && keyring.Remove(other));
    }
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
