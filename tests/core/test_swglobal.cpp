#include "core/swglobal.h"
#include "core/textcodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Session : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString ini() const { return dir.filePath(QStringLiteral("system.ini")); }
    QTemporaryDir dir;
};
} // namespace

TEST_F(Session, DefaultsWithoutSystemIni) {
    TSWGlobal g(dir.path(), nullptr);
    EXPECT_EQ(g.AppPath(), dir.path() + QLatin1Char('/'));
    EXPECT_EQ(g.Version(), Q("v2.02"));
    EXPECT_EQ(g.SkinColor(), Q("$00D3E5C9"));
    EXPECT_EQ(g.Servlet(), Defaults::Servlet);
    EXPECT_EQ(g.WebSite(), Defaults::WebSite);
    EXPECT_EQ(g.QQ(), Defaults::QQ);
    EXPECT_TRUE(g.LoginUser().id.isEmpty());
    EXPECT_TRUE(g.LoginUser().pass.isEmpty());
    EXPECT_EQ(g.LoginUser().option, 0);
    EXPECT_FALSE(g.NewMsg());
    // Reading never creates the file.
    EXPECT_FALSE(QFile::exists(ini()));
}

TEST_F(Session, SettingsAreReadAndVersionLowerCased) {
    ASSERT_TRUE(writeFile(ini(), "[user]\nid=alice\nsn=5ACA57CC\nop=1\n"
                                 "[web]\nservlet=http://127.0.0.1:9/svc\nwebsite=https://x.test\n"
                                 "[sys]\nver=V3.10B\nqq=123456\ncolor=16777215\n"));
    TSWGlobal g(dir.path(), nullptr);
    EXPECT_EQ(g.Version(), Q("v3.10b"));
    EXPECT_EQ(g.Servlet(), Q("http://127.0.0.1:9/svc"));
    EXPECT_EQ(g.WebSite(), Q("https://x.test"));
    EXPECT_EQ(g.QQ(), Q("123456"));
    EXPECT_EQ(g.SkinColor(), Q("16777215"));
    EXPECT_EQ(g.LoginUser().id, Q("alice"));
    EXPECT_EQ(g.LoginUser().pass, Q("5ACA57CC"));
    EXPECT_EQ(g.LoginUser().option, 1);
}

TEST_F(Session, HandWrittenValuesWithCommasAreKept) {
    ASSERT_TRUE(writeFile(ini(), "[user]\nid=a,b\n[web]\nwebsite=https://x.test/p?a=1,2\n"));
    TSWGlobal g(dir.path(), nullptr);
    EXPECT_EQ(g.LoginUser().id, Q("a,b"));
    EXPECT_EQ(g.WebSite(), Q("https://x.test/p?a=1,2"));
}

TEST_F(Session, SetAccountWritesOnlyTheUserSection) {
    const QByteArray rest = "; Settings of Trovex\n"
                            "[web]\n"
                            "; base URL of the account service\n"
                            "servlet=http://127.0.0.1:18620\n"
                            "proxy=\n"
                            "\n"
                            "[sys]\n"
                            "ver=V2.02\n"
                            "color=$00D3E5C9\n";
    ASSERT_TRUE(writeFile(ini(), rest));
    {
        TSWGlobal g(dir.path(), nullptr);
        ASSERT_TRUE(g.SetAccount(Q("卖家,小王"), Q("5ACA57CC"), 1));
    }
    const QByteArray written = readFile(ini());
    // Every line of the other sections, comments included, is still there as it was.
    EXPECT_TRUE(written.startsWith(rest)) << written.toStdString();
    TSWGlobal again(dir.path(), nullptr);
    EXPECT_EQ(again.LoginUser().id, Q("卖家,小王"));
    EXPECT_EQ(again.LoginUser().pass, Q("5ACA57CC"));
    EXPECT_EQ(again.LoginUser().option, 1);
    EXPECT_EQ(again.Servlet(), Q("http://127.0.0.1:18620"));
    EXPECT_EQ(again.Version(), Q("v2.02"));

    // A second call replaces the values in place and keeps other [user] keys.
    ASSERT_TRUE(writeFile(ini(), "[user]\nid=old\nextra=keep\nsn=AA\n[sys]\nver=V1\n"));
    ASSERT_TRUE(again.SetAccount(Q("bob"), QString(), 0));
    EXPECT_EQ(readFile(ini()),
              QByteArray("[user]\nid=bob\nextra=keep\nsn=\nop=0\n[sys]\nver=V1\n"));
    TSWGlobal third(dir.path(), nullptr);
    EXPECT_EQ(third.LoginUser().id, Q("bob"));
    EXPECT_EQ(third.Version(), Q("v1"));
}

// Files written by hand or by the old program read as they did there.
TEST_F(Session, SettingsReadAsTheOldProgramReadThem) {
    struct Case {
        const char* file;
        QString servlet;
        QString version;
        QString user;
    } cases[] = {
        // Names ignore letter case.
        {"[WEB]\nServlet=http://h/a\n[SYS]\nVer=V3\n[User]\nID=bob\n", Q("http://h/a"), Q("v3"),
         Q("bob")},
        // ";" is a comment only at the start of a line; a value keeps it.
        {"; top\n[web]\n  ;servlet=http://commented\nservlet=http://h/x?a=1;b\n",
         Q("http://h/x?a=1;b"), Q("v2.02"), QString()},
        // One pair of matching quotes is dropped; a lone quote is text and swallows nothing.
        {"[web]\nservlet=\"http://q/\"\n[sys]\nver='V4'\n", Q("http://q/"), Q("v4"), QString()},
        {"[web]\nservlet=\"http://h\n[user]\nid=bob\n", Q("\"http://h"), Q("v2.02"), Q("bob")},
        // A section given twice reads as one; the first value wins.
        {"[user]\nid=first\n[sys]\nver=V5\n[user]\nid=second\nop=1\n", Defaults::Servlet, Q("v5"),
         Q("first")},
        // CRLF line ends and a UTF-8 byte order mark.
        {"\xEF\xBB\xBF[user]\r\nid=\xE5\x8D\x96\xE5\xAE\xB6\r\n", Defaults::Servlet, Q("v2.02"),
         Q("卖家")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(ini(), c.file));
        TSWGlobal g(dir.path(), nullptr);
        EXPECT_EQ(g.Servlet(), c.servlet) << c.file;
        EXPECT_EQ(g.Version(), c.version) << c.file;
        EXPECT_EQ(g.LoginUser().id, c.user) << c.file;
    }
}

TEST_F(Session, AFileThatIsNotUtf8IsReadAsGbkAndStaysGbk) {
    const QByteArray gbkName = TextCodec::ToGbk(Q("卖家小王"));
    const QByteArray rest = "[sys]\n; " + TextCodec::ToGbk(Q("版本")) + "\nver=V2\n";
    ASSERT_TRUE(writeFile(ini(), "[user]\nid=" + gbkName + "\n" + rest));
    {
        TSWGlobal g(dir.path(), nullptr);
        EXPECT_EQ(g.LoginUser().id, Q("卖家小王"));
        ASSERT_TRUE(g.SetAccount(Q("买家"), QString(), 0));
    }
    EXPECT_EQ(readFile(ini()),
              "[user]\nid=" + TextCodec::ToGbk(Q("买家")) + "\nsn=\nop=0\n" + rest);

    // A name GBK cannot hold turns the file into UTF-8, with every line still readable.
    {
        TSWGlobal g(dir.path(), nullptr);
        ASSERT_TRUE(g.SetAccount(Q("한국"), QString(), 0));
    }
    EXPECT_EQ(readFile(ini()), Q("[user]\nid=한국\nsn=\nop=0\n[sys]\n; 版本\nver=V2\n").toUtf8());
    TSWGlobal again(dir.path(), nullptr);
    EXPECT_EQ(again.LoginUser().id, Q("한국"));
}

TEST_F(Session, SetAccountReadsBackWhateverTheFileHeld) {
    // Two [user] sections: the later one loses the keys, so the new account reads back.
    ASSERT_TRUE(
        writeFile(ini(), "[user]\nid=old\n[sys]\nver=V1\n[USER]\nID=older\nsn=x\nkeep=1\n"));
    {
        TSWGlobal g(dir.path(), nullptr);
        ASSERT_TRUE(g.SetAccount(Q("new"), Q("s"), 1));
    }
    EXPECT_EQ(readFile(ini()),
              QByteArray("[user]\nid=new\nsn=s\nop=1\n[sys]\nver=V1\n[USER]\nkeep=1\n"));

    // Values that quoting or padding would change read back as given.
    for (const QString& value :
         {Q("\"quoted\""), Q(" padded "), Q("'x'"), Q("a;b"), Q("\"open"), Q("=eq=")}) {
        {
            TSWGlobal g(dir.path(), nullptr);
            ASSERT_TRUE(g.SetAccount(value, value, 1));
        }
        TSWGlobal back(dir.path(), nullptr);
        EXPECT_EQ(back.LoginUser().id, value);
        EXPECT_EQ(back.LoginUser().pass, value);
        EXPECT_EQ(back.Version(), Q("v1"));
    }
    // A line break would start a line of its own: refused, the file unchanged.
    const QByteArray before = readFile(ini());
    TSWGlobal g(dir.path(), nullptr);
    EXPECT_FALSE(g.SetAccount(Q("a\n[web]\nservlet=http://evil"), QString(), 0));
    EXPECT_EQ(readFile(ini()), before);
}

TEST_F(Session, SetAccountReportsAnUnwritableFile) {
    TSWGlobal g(dir.filePath(QStringLiteral("missing/folder")), nullptr);
    EXPECT_FALSE(g.SetAccount(Q("a"), Q("b"), 0));
}

TEST_F(Session, MembersAreOwnedAndFreed) {
    auto* g = new TSWGlobal(dir.path(), nullptr);
    QPointer<QObject> db = new QObject;
    QPointer<QObject> msgs = new QObject;
    g->SetMember(TSWGlobal::DB, db);
    g->SetMember(TSWGlobal::SysMsgObj, msgs);
    EXPECT_EQ(g->GetMember(TSWGlobal::DB), db.data());
    // Replacing a member frees the old one.
    g->SetMember(TSWGlobal::DB, new QObject);
    EXPECT_TRUE(db.isNull());
    delete g;
    EXPECT_TRUE(msgs.isNull());
}
