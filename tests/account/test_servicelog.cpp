// The log for support while the account service is used: each request's action and result
// code, and never the password, the session key or a signature.
#include "account/datasync.h"
#include "core/supportlog.h"
#include "tests/account/accountfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ServiceLog, ActionsAndCodesButNoSecret) {
    TServiceRunner svc;
    ASSERT_TRUE(svc.Started());
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("trovex.log"));
    // Opened at Debug level, so what is written at that level is searched for secrets too.
    ASSERT_TRUE(SupportLog::Open(path, SupportLog::TLevel::Debug));
    const QString account = QStringLiteral("log.user@example.com");
    const QString password = QStringLiteral("Pa55-word-one");
    const QString newPassword = QStringLiteral("Pa55-word-two");
    TDataSync sync(nullptr, svc.Url());
    TUser user;
    ASSERT_TRUE(sync.UserRegister(account, password, user, QStringLiteral("v2.02")));
    ASSERT_TRUE(sync.UserLogin(account, password, user, QStringLiteral("v2.02")));
    // Copied now, because the same user object is passed to the failing login further down.
    const QString sessionKey = user.sessionKey;
    ASSERT_FALSE(sessionKey.isEmpty());
    QString newKey;
    EXPECT_TRUE(sync.AltPassword(account, sessionKey, password, newPassword, newKey));
    EXPECT_FALSE(
        sync.UserLogin(account, QStringLiteral("wrong-pass"), user, QStringLiteral("v2.02")));
    // The log is closed before it is read back, so the search runs over the finished file.
    SupportLog::Close();

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("service: register -> 1"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("service: login -> 1"))) << log.toStdString();
    // Two logins were sent, one good and one with a wrong password. The result code of the second
    // is left open here, but it must be logged as well.
    EXPECT_GE(log.count(QStringLiteral("service: login -> ")), 2) << log.toStdString();
    // An empty value is skipped because every string contains the empty one. The word sign is
    // searched literally, so a signature logged under that name fails the test.
    for (const QString& secret :
         {password, newPassword, sessionKey, newKey, QStringLiteral("sign")})
        EXPECT_TRUE(secret.isEmpty() || !log.contains(secret)) << secret.toStdString() << "\n"
                                                               << log.toStdString();
}
