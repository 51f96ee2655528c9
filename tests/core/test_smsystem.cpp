#include "core/apppath.h"
#include "core/smsystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
public:
    EnvVar(const char* name, const QString& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        qputenv(name, value.toUtf8());
    }
    ~EnvVar() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};
} // namespace

TEST(DateTimeToUnixEx, TakesTheCalendarTimeAsUtcPlus8) {
    struct Case {
        int y, mo, d, h, mi, s, ms;
        int64_t expected;
    } cases[] = {
        {1970, 1, 1, 8, 0, 0, 250, 250},
        {1970, 1, 1, 0, 0, 0, 0, -28800000},
        {2012, 5, 3, 14, 20, 33, 123, 1336026033123},
        {2038, 1, 19, 11, 14, 8, 999, 2147483648999}, // past 32-bit seconds
    };
    for (const auto& c : cases) {
        const QDate date(c.y, c.mo, c.d);
        const QTime time(c.h, c.mi, c.s, c.ms);
        // The same calendar time in any zone gives the same stamp.
        for (const QDateTime& dt : {QDateTime(date, time), QDateTime(date, time, Qt::UTC),
                                    QDateTime(date, time, QTimeZone(-5 * 3600))})
            EXPECT_EQ(TSWSystem::DateTimeToUnixEx(dt), c.expected) << c.y << "-" << c.h;
    }
}

class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        share = tmp.filePath(QStringLiteral("share"));
        ASSERT_TRUE(writeFile(share + QStringLiteral("/system.ini"), "[sys]\nver=V9\n"));
        ASSERT_TRUE(
            writeFile(share + QStringLiteral("/template/createdb.sql"), "create table t(x);"));
        ASSERT_TRUE(writeFile(share + QStringLiteral("/resource/red_1.png"), "png"));
        // Shipped files are read-only; the seeded copies must be the user's to change.
        QFile::setPermissions(share + QStringLiteral("/template/createdb.sql"),
                              QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        TSWSystem::ResetAppPath();
    }
    void TearDown() override { TSWSystem::ResetAppPath(); }

    QTemporaryDir tmp;
    QString share;
};

TEST_F(ProgramFolder, TrovexHomeIsUsedAndSeeded) {
    const QString home = tmp.filePath(QStringLiteral("home/nested"));
    EnvVar h("TROVEX_HOME", home);
    EnvVar s("TROVEX_SHARE", share);
    const QString path = TSWSystem::GetAppPath();
    EXPECT_EQ(path, QDir::cleanPath(home) + QLatin1Char('/'));
    EXPECT_EQ(readFile(path + QStringLiteral("system.ini")), QByteArray("[sys]\nver=V9\n"));
    EXPECT_EQ(readFile(path + QStringLiteral("template/createdb.sql")),
              QByteArray("create table t(x);"));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("resource/red_1.png")).isFile());
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("template/createdb.sql")).isWritable());
    // Resolved once: a change of the environment needs ResetAppPath.
    EnvVar other("TROVEX_HOME", tmp.filePath(QStringLiteral("other")));
    EXPECT_EQ(TSWSystem::GetAppPath(), path);
}

TEST_F(ProgramFolder, ExistingFilesAreNeverOverwritten) {
    const QString home = tmp.filePath(QStringLiteral("home"));
    ASSERT_TRUE(writeFile(home + QStringLiteral("/system.ini"), "[user]\nid=mine\n"));
    ASSERT_TRUE(writeFile(home + QStringLiteral("/template/createdb.sql"), "edited"));
    EnvVar h("TROVEX_HOME", home);
    EnvVar s("TROVEX_SHARE", share);
    const QString path = TSWSystem::GetAppPath();
    EXPECT_EQ(readFile(path + QStringLiteral("system.ini")), QByteArray("[user]\nid=mine\n"));
    EXPECT_EQ(readFile(path + QStringLiteral("template/createdb.sql")), QByteArray("edited"));
    // What was missing is still filled in.
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("resource/red_1.png")).isFile());
    // Seeding again changes nothing.
    EXPECT_TRUE(AppPath::SeedProgramFolder(path, share));
    EXPECT_EQ(readFile(path + QStringLiteral("template/createdb.sql")), QByteArray("edited"));
}

TEST_F(ProgramFolder, RelativeTrovexHomeIsMadeAbsolute) {
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    EnvVar h("TROVEX_HOME", QStringLiteral("rel/home"));
    EnvVar s("TROVEX_SHARE", share);
    const QString path = TSWSystem::GetAppPath();
    QDir::setCurrent(cwd);
    EXPECT_TRUE(QDir::isAbsolutePath(path)) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/rel/home/")));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("system.ini")).isFile());
}

TEST_F(ProgramFolder, MissingShareFolderStillGivesAProgramFolder) {
    const QString home = tmp.filePath(QStringLiteral("bare"));
    EXPECT_TRUE(AppPath::SeedProgramFolder(home, tmp.filePath(QStringLiteral("no-share"))));
    EXPECT_TRUE(QFileInfo(home).isDir());
    EnvVar s("TROVEX_SHARE", share);
    EXPECT_EQ(AppPath::ShareDir(), QDir::cleanPath(share) + QLatin1Char('/'));
}
