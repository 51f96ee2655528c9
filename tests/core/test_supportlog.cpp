/*
 * Drives the process-wide support log through its static calls and checks what ends up on disk.
 * Tests in the fixture open the log under a fresh temporary directory, write lines and read the
 * file back while the log is still open, so lines must reach the file without a Close. The open
 * log outlives a test body, which is why TearDown closes it. Masking is checked on its own, with
 * no file.
 */
#include "core/supportlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {
// A file that cannot be opened reads as empty, so a "does not contain" check alone would also pass
// on a missing log.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class SupportLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // Nothing here creates state/Trovex, so Open has to make the folders itself.
        path = tmp.filePath(QStringLiteral("state/Trovex/trovex.log"));
    }
    // Runs before the members are destroyed, so the log is closed by the time tmp removes its
    // directory.
    void TearDown() override { SupportLog::Close(); }
    QTemporaryDir tmp;
    QString path;
};

TEST_F(SupportLogTest, WritesAtItsLevelIntoItsFolder) {
    ASSERT_TRUE(SupportLog::Open(path, SupportLog::TLevel::Info));
    SupportLog::Info(QStringLiteral("crawl"), QStringLiteral("TShopSearch started"));
    SupportLog::Write(SupportLog::TLevel::Debug, QStringLiteral("crawl"), QStringLiteral("page"));
    // The line break in the message must come out as a space, so that one record stays one line.
    SupportLog::Error(QStringLiteral("crawl"), QStringLiteral("failed:\ntwo lines"));
    const QByteArray log = ReadAll(path);
    EXPECT_TRUE(log.contains(" info crawl: TShopSearch started\n")) << log.constData();
    EXPECT_FALSE(log.contains("page"));
    EXPECT_TRUE(log.contains(" error crawl: failed: two lines\n")) << log.constData();
    // Only its owner reads it.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    // Opening the same path again replaces the level; at Off even an error is dropped.
    ASSERT_TRUE(SupportLog::Open(path, SupportLog::TLevel::Off));
    SupportLog::Error(QStringLiteral("crawl"), QStringLiteral("not written"));
    EXPECT_FALSE(ReadAll(path).contains("not written"));
    // Level names are trimmed and matched without regard to case, and an unknown name falls back
    // to Info.
    EXPECT_EQ(SupportLog::LevelFromText(QStringLiteral(" Debug ")), SupportLog::TLevel::Debug);
    EXPECT_EQ(SupportLog::LevelFromText(QStringLiteral("off")), SupportLog::TLevel::Off);
    EXPECT_EQ(SupportLog::LevelFromText(QStringLiteral("nonsense")), SupportLog::TLevel::Info);
}

TEST_F(SupportLogTest, RotatesAtOneMebibyteKeepingThree) {
    ASSERT_TRUE(SupportLog::Open(path, SupportLog::TLevel::Info));
    // 5500 lines of more than 1000 bytes come to over 5,500,000 bytes, beyond five mebibytes
    // (5,242,880).
    const QString line(1000, QLatin1Char('x'));
    // Enough for the file to fill five times.
    for (int i = 0; i < 5 * 1100; ++i)
        SupportLog::Info(QStringLiteral("fill"), QString::number(i) + line);
    for (int n = 1; n <= SupportLog::kKeptFiles; ++n) {
        const QFileInfo old(path + QLatin1Char('.') + QString::number(n));
        EXPECT_TRUE(old.exists()) << n;
        // The extra 2000 bytes leave room for one line of just over 1000 to cross the limit.
        EXPECT_LE(old.size(), SupportLog::kRotateBytes + 2000) << n;
    }
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".4")));
    EXPECT_LE(QFileInfo(path).size(), SupportLog::kRotateBytes + 2000);
    // The newest line is in the current file.
    EXPECT_TRUE(ReadAll(path).contains(QByteArray::number(5 * 1100 - 1) + "xxx"));
}

TEST(SupportLogMask, SecretValuesNeverReachTheLog) {
    const struct {
        const char* text;
        const char* secret;
    } cases[] = {
        {"login u=ann password=hunter22 t=1", "hunter22"},
        {"k=abc sessionKey=S3SS10N", "S3SS10N"},
        {"{\"sign\":\"5f4dcc3b\",\"r\":1}", "5f4dcc3b"},
        {"api_key: K-123-X", "K-123-X"},
        {"token=t0k3n&u=ann", "t0k3n"},
        {"sn=encrypted-pass", "encrypted-pass"},
        {"Pwd = qwerty", "qwerty"},
    };
    // Requiring "***" as well catches a result that merely lost the text.
    for (const auto& c : cases) {
        const QString masked = SupportLog::Masked(QString::fromLatin1(c.text));
        EXPECT_FALSE(masked.contains(QLatin1String(c.secret))) << masked.toStdString();
        EXPECT_TRUE(masked.contains(QStringLiteral("***"))) << masked.toStdString();
    }
    EXPECT_EQ(SupportLog::Masked(QStringLiteral("login -> 1")), QStringLiteral("login -> 1"));
}

using SupportLogDeathTest = SupportLogTest;

TEST_F(SupportLogDeathTest, AFatalSignalWritesABacktrace) {
    // The child is a fork of this process, so that it writes into this test's file.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The handler must let the signal still end the process: a child that exits normally after
    // writing its backtrace fails here.
    EXPECT_EXIT(
        {
            SupportLog::Open(path, SupportLog::TLevel::Info);
            SupportLog::InstallCrashHandler();
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QByteArray log = ReadAll(path);
    EXPECT_TRUE(log.contains("fatal signal")) << log.constData();
    EXPECT_TRUE(log.contains("backtrace:\n")) << log.constData();
    // Needs at least three line ends, so the signal line and the "backtrace:" heading are not
    // enough by themselves.
    EXPECT_GT(log.count('\n'), 2) << log.constData();
}
