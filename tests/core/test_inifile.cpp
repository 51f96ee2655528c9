#include "core/inifile.h"
#include "core/savefile.h"
#include "core/textcodec.h"
#include "tinyfs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray Before("[user]\nid=alice\nsn=\nop=1\n[web]\nservlet=http://127.0.0.1:1\n");

const TIniFile::TValues NewUser{{QStringLiteral("id"), QStringLiteral("bob")},
                                {QStringLiteral("sn"), QString()},
                                {QStringLiteral("op"), QStringLiteral("0")}};

} // namespace

// A full disk: the small rewrite fits in Qt's buffer, and the old file must survive it.
TEST(IniFileFullDisk, RewriteFailsAndKeepsTheOldFile) {
    TTinyFs fs;
    if (!fs.Ready())
        GTEST_SKIP() << fs.SkipReason();
    const QString ini = fs.FilePath(QStringLiteral("system.ini"));
    ASSERT_TRUE(WriteFile(ini, Before));
    ASSERT_TRUE(fs.Fill());

    QString error;
    EXPECT_FALSE(TIniFile::SetValues(ini, QStringLiteral("user"), NewUser, &error));
    EXPECT_EQ(ReadFile(ini), Before);
    EXPECT_TRUE(error.contains(QStringLiteral("磁盘已满"))) << error.toStdString();
    EXPECT_TRUE(error.contains(fs.Path())) << error.toStdString();
    // Nothing of the attempt is left beside it.
    EXPECT_EQ(QDir(fs.Path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    fs.Empty();
    EXPECT_TRUE(TIniFile::SetValues(ini, QStringLiteral("user"), NewUser, &error));
    EXPECT_EQ(TIniFile(ini).Text(QStringLiteral("user"), QStringLiteral("id")),
              QStringLiteral("bob"));
}

TEST(IniFileFullDisk, WriteSeamFailureKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("system.ini"));
    ASSERT_TRUE(WriteFile(ini, Before));
    SaveFile::TFaultHandler previous = SaveFile::SetFaultHandler(
        [](const QString&) { return QStringLiteral("No space left on device"); });
    QString error;
    const bool ok = TIniFile::SetValues(ini, QStringLiteral("user"), NewUser, &error);
    SaveFile::SetFaultHandler(std::move(previous));
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    EXPECT_EQ(ReadFile(ini), Before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A file that ends inside a UTF-8 sequence is no UTF-8 file: it reads as GBK, and reads the
// same after a line is added (which used to turn it from "UTF-8" into GBK).
TEST(IniFileEncoding, UnfinishedSequenceAtTheEndIsNotUtf8) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("system.ini"));
    const QByteArray korean = QStringLiteral("한국").toUtf8();
    ASSERT_TRUE(WriteFile(ini, "[user]\nid=" + korean + "\n[sys]\nnote=\xEC"));
    const QString asGbk = TextCodec::FromGbk(korean);
    EXPECT_EQ(TIniFile(ini).Text(QStringLiteral("user"), QStringLiteral("id")), asGbk);

    ASSERT_TRUE(TIniFile::SetValues(ini, QStringLiteral("web"),
                                    {{QStringLiteral("proxy"), QStringLiteral("p:1")}}));
    const TIniFile after(ini);
    EXPECT_EQ(after.Text(QStringLiteral("user"), QStringLiteral("id")), asGbk);
    EXPECT_EQ(after.Text(QStringLiteral("web"), QStringLiteral("proxy")), QStringLiteral("p:1"));
    // The bytes before the new lines are those of the file as it was.
    EXPECT_TRUE(ReadFile(ini).startsWith("[user]\nid=" + korean + "\n[sys]\nnote=\xEC\n"));

    // Every complete sequence still reads as UTF-8.
    ASSERT_TRUE(WriteFile(ini, "[user]\nid=" + korean));
    EXPECT_EQ(TIniFile(ini).Text(QStringLiteral("user"), QStringLiteral("id")),
              QStringLiteral("한국"));
}
