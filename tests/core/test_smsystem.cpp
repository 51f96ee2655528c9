/*
 * Covers the conversion of calendar times to stamps, the choice and filling of the program's data
 * folder, and the settings file that ships with it. The folder tests build a small share folder in
 * a temporary directory, point environment variables at it and ask TSWSystem::GetAppPath() for the
 * path, which also creates and seeds the folder. That path is remembered for the whole process, so
 * the fixtures reset it before and after each test. The last test compares the shipped settings
 * with the built-in defaults by loading both through TSWGlobal.
 */
#include "core/apppath.h"
#include "core/inifile.h"
#include "core/smsystem.h"
#include "core/swglobal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
// Creates missing parent folders first, so a test can name a nested path directly. A failed mkpath
// shows up as a failed open, and a short write also gives false.
bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// An unreadable file gives a marker instead of empty bytes, so a comparison can't mistake a
// missing file for an empty one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
public:
    // The old state is read in the initialisers, before the body overwrites the variable. Two
    // objects for one name may be nested: they are destroyed in reverse order, so the outer one
    // restores the first value last.
    EnvVar(const char* name, const QString& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        qputenv(name, value.toUtf8());
    }
    // A variable that was not set is removed again, since an empty value is not the same as none.
    ~EnvVar() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* FName;
    bool FHad;
    QByteArray FOld;
};
} // namespace

// The fields of the date are read as UTC+8 and the zone attached to the QDateTime is ignored. So
// 08:00:00.250 on 1 January 1970 gives 250 ms, and midnight of that day lies eight hours before
// the epoch, at -28800000.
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

// Gives each test its own share folder with three shipped files. The tests choose the home folder
// themselves, through TROVEX_HOME or by calling SeedProgramFolder directly.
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
        // An earlier test in the same process may have resolved a path already, and GetAppPath
        // would return that one whatever the environment says.
        TSWSystem::ResetAppPath();
    }
    // Without this, later tests would be given a path inside a temporary folder that is deleted
    // with the fixture.
    void TearDown() override { TSWSystem::ResetAppPath(); }

    QTemporaryDir tmp;
    QString share;
};

// The home folder and its parent don't exist yet, so resolving the path has to create both before
// it copies the files.
TEST_F(ProgramFolder, TrovexHomeIsUsedAndSeeded) {
    const QString home = tmp.filePath(QStringLiteral("home/nested"));
    EnvVar h("TROVEX_HOME", home);
    EnvVar s("TROVEX_SHARE", share);
    const QString path = TSWSystem::GetAppPath();
    // The path ends in a slash, and callers rely on that when they append a file name directly.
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

// Seeding decides file by file: a folder already in use still receives the files it lacks.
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
    // Goes back before the checks, so that a path left relative would be looked up from the wrong
    // folder and fail. It also keeps the changed directory from leaking into later tests.
    QDir::setCurrent(cwd);
    EXPECT_TRUE(QDir::isAbsolutePath(path)) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/rel/home/")));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("system.ini")).isFile());
}

// With nothing to copy, seeding still creates the folder and reports success.
TEST_F(ProgramFolder, MissingShareFolderStillGivesAProgramFolder) {
    const QString home = tmp.filePath(QStringLiteral("bare"));
    EXPECT_TRUE(AppPath::SeedProgramFolder(home, tmp.filePath(QStringLiteral("no-share"))));
    EXPECT_TRUE(QFileInfo(home).isDir());
    EnvVar s("TROVEX_SHARE", share);
    EXPECT_EQ(AppPath::ShareDir(), QDir::cleanPath(share) + QLatin1Char('/'));
}

// Upgrades: what the user left as shipped follows the new version, what the user changed is
// kept with the new one beside it, and system.ini is never touched.
TEST_F(ProgramFolder, UpgradesReplaceOnlyWhatTheUserLeftAsShipped) {
    const QString home = tmp.filePath(QStringLiteral("up"));
    // The first seeding also records what was shipped, which is what later lets an untouched file
    // be told from an edited one.
    ASSERT_TRUE(AppPath::SeedProgramFolder(home, share));
    // Two files are changed and template/createdb.sql is left as shipped, so that each upgrade
    // rule has its own file.
    ASSERT_TRUE(writeFile(home + QStringLiteral("/resource/red_1.png"), "my own picture"));
    ASSERT_TRUE(writeFile(home + QStringLiteral("/system.ini"), "[user]\nid=me\n"));

    // The next version ships new contents of every file, and a new one.
    ASSERT_TRUE(writeFile(share + QStringLiteral("/system.ini"), "[sys]\nver=V10\n"));
    // SetUp made this file read-only, so it needs write permission before the next version can be
    // written over it.
    QFile::setPermissions(share + QStringLiteral("/template/createdb.sql"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(writeFile(share + QStringLiteral("/template/createdb.sql"), "create table u(y);"));
    ASSERT_TRUE(writeFile(share + QStringLiteral("/resource/red_1.png"), "png v2"));
    ASSERT_TRUE(writeFile(share + QStringLiteral("/xml/goodlist.xml"), "<new/>"));
    ASSERT_TRUE(AppPath::SeedProgramFolder(home, share));

    const QString p = home + QLatin1Char('/');
    EXPECT_EQ(readFile(p + QStringLiteral("template/createdb.sql")), "create table u(y);");
    // A .new file appears only where the user's own version was kept; a file that was simply
    // replaced leaves none.
    EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral("template/createdb.sql.new")));
    EXPECT_EQ(readFile(p + QStringLiteral("resource/red_1.png")), "my own picture");
    EXPECT_EQ(readFile(p + QStringLiteral("resource/red_1.png.new")), "png v2");
    EXPECT_EQ(readFile(p + QStringLiteral("xml/goodlist.xml")), "<new/>");
    EXPECT_EQ(readFile(p + QStringLiteral("system.ini")), "[user]\nid=me\n");
    // system.ini is the exception to the .new rule: the user's file differs from the new one, yet
    // nothing is put beside it.
    EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral("system.ini.new")));

    // A third version: the user's picture is still theirs, the .new follows the newest.
    ASSERT_TRUE(writeFile(share + QStringLiteral("/resource/red_1.png"), "png v3"));
    ASSERT_TRUE(AppPath::SeedProgramFolder(home, share));
    EXPECT_EQ(readFile(p + QStringLiteral("resource/red_1.png")), "my own picture");
    EXPECT_EQ(readFile(p + QStringLiteral("resource/red_1.png.new")), "png v3");
    // The shipped file did not change between the second and third versions, so this one stays as
    // the last upgrade left it.
    EXPECT_EQ(readFile(p + QStringLiteral("template/createdb.sql")), "create table u(y);");
    // The manifest says what was shipped, as sha256sum checks it.
    const QByteArray manifest = readFile(p + QLatin1String(AppPath::kManifestName));
    // The two spaces before the name and the line break after it make this match a whole name at
    // the end of a line, not part of a longer path.
    EXPECT_TRUE(manifest.contains("  template/createdb.sql\n"));
    EXPECT_TRUE(manifest.contains("  xml/goodlist.xml\n"));
}

// For the case without TROVEX_HOME, where the folder is derived from the user's data directory.
// Tests lay out old and new folders under data first and then call Resolve().
class UserFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        share = tmp.filePath(QStringLiteral("share"));
        ASSERT_TRUE(writeFile(share + QStringLiteral("/system.ini"), "[sys]\nver=V9\n"));
        data = tmp.filePath(QStringLiteral("data"));
        TSWSystem::ResetAppPath();
    }
    void TearDown() override { TSWSystem::ResetAppPath(); }

    // Sets up the environment, asks for the path and restores everything on return. The path is
    // still remembered afterwards, so a second call in one test needs ResetAppPath in between to
    // be worked out again.
    QString Resolve() {
        EnvVar x("XDG_DATA_HOME", data);
        EnvVar h("HOME", tmp.path());
        EnvVar s("TROVEX_SHARE", share);
        const QByteArray home = qgetenv("TROVEX_HOME");
        // A TROVEX_HOME inherited from the shell running the tests would override the data
        // directory. It is removed for the call and put back only if it was set.
        qunsetenv("TROVEX_HOME");
        const QString path = TSWSystem::GetAppPath();
        if (!home.isNull())
            qputenv("TROVEX_HOME", home);
        return path;
    }

    QTemporaryDir tmp;
    QString share, data;
};

TEST_F(UserFolder, IsTheSameWhateverTheProgramIsNamed) {
    const QString expected = data + QStringLiteral("/Trovex/Trovex/");
    EXPECT_EQ(Resolve(), expected);
    // Otherwise the second Resolve() would return the remembered path and the changed application
    // name would go untested.
    TSWSystem::ResetAppPath();
    const QString app = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("something-else"));
    EXPECT_EQ(Resolve(), expected);
    QCoreApplication::setApplicationName(app);
    EXPECT_TRUE(QFileInfo::exists(expected + QStringLiteral("system.ini")));
}

// The new folder lies inside the old one, so the contents move rather than the folder itself. Only
// the new folder's absence makes this a plain move; the next test has both in use.
TEST_F(UserFolder, TheDesktopsOldFolderMovesInWithItsAccounts) {
    const QString old = data + QStringLiteral("/Trovex/");
    ASSERT_TRUE(writeFile(old + QStringLiteral("system.ini"), "[web]\nservlet=http://mine\n"));
    ASSERT_TRUE(writeFile(old + QStringLiteral("account/alice/data.db"), "alice's"));
    ASSERT_TRUE(writeFile(old + QStringLiteral("demo/system.ini"), "[web]\n"));
    const QString path = Resolve();
    EXPECT_EQ(path, old + QStringLiteral("Trovex/"));
    // The user's settings arrive in place of the shipped ones, which would read "[sys]" here.
    EXPECT_EQ(readFile(path + QStringLiteral("system.ini")), "[web]\nservlet=http://mine\n");
    EXPECT_EQ(readFile(path + QStringLiteral("account/alice/data.db")), "alice's");
    // Shows that the file was moved and not copied.
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("system.ini")));
    // The demo's folder stays where run.sh looks for it.
    EXPECT_EQ(readFile(old + QStringLiteral("demo/system.ini")), "[web]\n");
}

// The choice is made per account: bob exists only in the old folder and is brought over, while
// alice exists in both, so the new data stays in use and the old data remains where it was.
TEST_F(UserFolder, WhenBothAreInUseTheOldAccountsAreAddedAndNoneReplaced) {
    const QString old = data + QStringLiteral("/Trovex/");
    const QString now = old + QStringLiteral("Trovex/");
    ASSERT_TRUE(writeFile(old + QStringLiteral("system.ini"), "[web]\n"));
    ASSERT_TRUE(writeFile(old + QStringLiteral("account/alice/data.db"), "old alice"));
    ASSERT_TRUE(writeFile(old + QStringLiteral("account/bob/data.db"), "bob"));
    ASSERT_TRUE(writeFile(now + QStringLiteral("system.ini"), "[user]\nid=alice\n"));
    ASSERT_TRUE(writeFile(now + QStringLiteral("account/alice/data.db"), "new alice"));
    EXPECT_EQ(Resolve(), now);
    EXPECT_EQ(readFile(now + QStringLiteral("account/alice/data.db")), "new alice");
    EXPECT_EQ(readFile(now + QStringLiteral("account/bob/data.db")), "bob");
    EXPECT_EQ(readFile(old + QStringLiteral("account/alice/data.db")), "old alice");
    EXPECT_EQ(readFile(now + QStringLiteral("system.ini")), "[user]\nid=alice\n");
}

// The shipped system.ini is never replaced, so it is where a user finds every key; it must
// say the defaults and nothing else.
TEST(ShippedSettings, ListEveryKeyWithItsDefault) {
    // The macro must expand to a string literal, as it is joined to the rest of the path at
    // compile time.
    const QString shipped = QStringLiteral(TROVEX_SOURCE_DIR "/share/system.ini");
    const TIniFile ini(shipped);
    const struct {
        const char* section;
        const char* keys;
    } expected[] = {{"user", "id op"},
                    {"web", "servlet website proxy connecttimeout lowspeedtime totaltimeout "
                            "maxbody maxpages maxratings maxratepages"},
                    {"sys", "ver qq color csvencoding loglevel"},
                    {"harvest", "pausems"}};
    // has_value() asks whether the key is listed at all, so a key with an empty value still
    // counts.
    for (const auto& s : expected)
        for (const QString& key : QString::fromLatin1(s.keys).split(QLatin1Char(' ')))
            EXPECT_TRUE(ini.Value(QLatin1String(s.section), key).has_value())
                << s.section << " " << key.toStdString();

    QTemporaryDir tmp;
    // Holds just a comment, so each setting read from it falls back to its built-in default.
    ASSERT_TRUE(writeFile(tmp.filePath(QStringLiteral("empty/system.ini")), "; nothing\n"));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("shipped"))));
    ASSERT_TRUE(QFile::copy(shipped, tmp.filePath(QStringLiteral("shipped/system.ini"))));
    // The folders are passed with a trailing slash, the same form that GetAppPath returns.
    const TSWGlobal defaults(tmp.filePath(QStringLiteral("empty/")), nullptr);
    const TSWGlobal listed(tmp.filePath(QStringLiteral("shipped/")), nullptr);
    // A default changed in the code but not in share/system.ini, or the other way round, fails one
    // of these comparisons, so the two have to be edited together.
    EXPECT_EQ(listed.Servlet(), defaults.Servlet());
    EXPECT_EQ(listed.WebSite(), defaults.WebSite());
    EXPECT_EQ(listed.Version(), defaults.Version());
    EXPECT_EQ(listed.QQ(), defaults.QQ());
    EXPECT_EQ(listed.SkinColor(), defaults.SkinColor());
    EXPECT_EQ(listed.CsvEncoding(), defaults.CsvEncoding());
    EXPECT_EQ(listed.HarvestPauseMs(), defaults.HarvestPauseMs());
    const TWebSettings& a = listed.Web();
    const TWebSettings& b = defaults.Web();
    EXPECT_EQ(a.proxy, b.proxy);
    EXPECT_EQ(a.connectTimeoutSec, b.connectTimeoutSec);
    EXPECT_EQ(a.lowSpeedTimeSec, b.lowSpeedTimeSec);
    EXPECT_EQ(a.totalTimeoutSec, b.totalTimeoutSec);
    EXPECT_EQ(a.maxBodyBytes, b.maxBodyBytes);
    EXPECT_EQ(a.maxPages, b.maxPages);
    EXPECT_EQ(a.maxRatings, b.maxRatings);
    EXPECT_EQ(a.maxRatePages, b.maxRatePages);
}
