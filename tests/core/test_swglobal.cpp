#include "core/swglobal.h"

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
