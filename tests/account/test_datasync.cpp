/*
 * Drives the TDataSync client against two kinds of server. The DataSyncTest cases run a real
 * service once for each store, SQLite and PostgreSQL, and check what a call returns, the text it
 * leaves in GetLastError and the state the service keeps. The DataSyncAnswers cases put canned
 * replies in the service's place, so that any answer code or broken body can be forced and the
 * sent request read back. Session keys link the calls: registration, login and password change
 * each issue one, and the newest key replaces the one before.
 */
#include "account/datasync.h"
#include "account/serviceprotocol.h"
#include "core/smencrypt.h"
#include "tests/account/accountfixture.h"
#include "tests/tools/account-service/pgserver.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace ServiceProtocol;

namespace {

// The version the tests send unless they need another. The refusal case raises the service's
// minimum to v2.10 and relies on this one being lower.
const QString kVersion = QStringLiteral("v2.02");

// Takes UTF-16 literals, so Chinese texts and control characters compare exactly as written. The
// text ends at the first zero character.
QString Q(const char16_t* s) {
    return QString::fromUtf16(s);
}

enum class TStoreKind { Sqlite, Postgres };

// The store of one run: empty for SQLite, or a fresh database of the tests' own PostgreSQL
// (the service then fails to start, saying why, when that server could not start).
QString Database(TStoreKind kind) {
    if (kind == TStoreKind::Sqlite)
        return {};
    // Each call asks for another database, so accounts registered by one test cannot make a
    // registration in the next one fail as a duplicate.
    const QString db = TPgServer::Shared().NewDatabase();
    // An empty name must not be passed on: it selects SQLite, and the PostgreSQL run would then
    // pass without ever using PostgreSQL. The unusable address makes Started() fail in SetUp
    // instead.
    return db.isEmpty() ? QStringLiteral("postgresql:///unavailable") : db;
}

// The protocol against each store: the same cases over SQLite and over PostgreSQL.
class DataSyncTest : public ::testing::TestWithParam<TStoreKind> {
protected:
    // googletest builds a new fixture object for each test, so each test gets a service of its
    // own, and GetParam() can already be read in the constructor.
    DataSyncTest() : svc({}, Database(GetParam())) {}
    // The start is checked here and not in the constructor because ASSERT macros return from the
    // function they are in, which a constructor does not allow. A failure here also keeps the test
    // body from running.
    void SetUp() override {
        ASSERT_TRUE(svc.Started())
            << svc.Error().toStdString() << " " << TPgServer::Shared().Error().toStdString();
    }

    // Registers an account and returns its key.
    QString Register(const QString& account, const QString& pass = QStringLiteral("secret1")) {
        // Uses EXPECT inside, since ASSERT cannot be used in a function that returns a value. A
        // failed registration is therefore recorded, but the calling test goes on.
        TDataSync sync(nullptr, svc.Url());
        TUser user;
        EXPECT_TRUE(sync.UserRegister(account, pass, user, kVersion))
            << sync.GetLastError().toStdString();
        return user.sessionKey;
    }

    // The answer code of a hand-made request.
    int Raw(const QString& act, const TParams& params) {
        // Goes around TDataSync so that a test can choose each field, the time stamp and the
        // signature itself. A failed transfer cannot be mistaken for a refusal: ReadAnswer then
        // gives NoAnswerCode, which is none of the codes 1, -1 and -5 expected by the callers.
        THttpClient http;
        return ReadAnswer(http.Get(BuildUrl(svc.Url(), act, params))).code;
    }

    TServiceRunner svc;
};

TEST_P(DataSyncTest, RegisterLoginAndAccountsFillTheRecord) {
    TDataSync sync(nullptr, svc.Url());
    TUser user;
    ASSERT_TRUE(sync.UserRegister(QStringLiteral("ann@example.com"), QStringLiteral("secret1"),
                                  user, kVersion));
    EXPECT_EQ(sync.GetLastError(), Q(u"注册成功！"));
    EXPECT_EQ(user.id, QStringLiteral("ann@example.com"));
    // The account name doubles as the mail address, so the client fills both fields from the one
    // argument.
    EXPECT_EQ(user.email, user.id);
    // The record keeps the password as typed, although the requests carry only its MD5 digest.
    EXPECT_EQ(user.pass, QStringLiteral("secret1"));
    EXPECT_EQ(user.sessionKey.size(), 32);

    TUser again;
    ASSERT_TRUE(sync.UserLogin(QStringLiteral("ann@example.com"), QStringLiteral("secret1"), again,
                               kVersion));
    EXPECT_EQ(sync.GetLastError(), Q(u"用户登录成功！"));
    EXPECT_EQ(again.sessionKey.size(), 32);
    // A login issues a new key even though the one from the registration was still good.
    EXPECT_NE(again.sessionKey, user.sessionKey);
}

// Every reason the service refuses for, with the text each action gives it.
TEST_P(DataSyncTest, RefusalsCarryTheActionsTexts) {
    const QString ann = QStringLiteral("ann@example.com");
    // This key has to stay current until the last AltPassword call below. The refused logins in
    // between issue no new key, so each refusal there has just the one cause under test.
    const QString key = Register(ann);
    Register(QStringLiteral("off@example.com"));
    ASSERT_TRUE(svc.Service().SetDisabled(QStringLiteral("off@example.com"), true));
    TDataSync sync(nullptr, svc.Url());
    TUser u;
    QString out;

    EXPECT_FALSE(sync.UserRegister(ann, QStringLiteral("other12"), u, kVersion));
    EXPECT_EQ(sync.GetLastError(), Q(u"注册帐号已存在！"));
    // A refused registration gives no key, yet the record already holds the account name that was
    // tried.
    EXPECT_TRUE(u.sessionKey.isEmpty());
    EXPECT_EQ(u.id, ann);

    EXPECT_FALSE(sync.UserRegister(QString(), QStringLiteral("secret1"), u, kVersion));
    EXPECT_EQ(sync.GetLastError(), Q(u"参数格式错误！"));

    EXPECT_FALSE(sync.UserLogin(ann, QStringLiteral("wrong12"), u, kVersion));
    EXPECT_EQ(sync.GetLastError(), Q(u"无此账号或密码错误，请检查您的输入！"));
    EXPECT_FALSE(sync.UserLogin(QStringLiteral("nobody@example.com"), QStringLiteral("secret1"), u,
                                kVersion));
    // An unknown account gets the same text as a wrong password, so a login does not tell which of
    // the two was the case.
    EXPECT_EQ(sync.GetLastError(), Q(u"无此账号或密码错误，请检查您的输入！"));
    // The password is the right one here, which leaves the disabled mark as the reason to refuse.
    EXPECT_FALSE(
        sync.UserLogin(QStringLiteral("off@example.com"), QStringLiteral("secret1"), u, kVersion));
    EXPECT_EQ(sync.GetLastError(), Q(u"此账号已被禁用！"));

    EXPECT_FALSE(
        sync.AltPassword(ann, key, QStringLiteral("wrong12"), QStringLiteral("new1234"), out));
    EXPECT_EQ(sync.GetLastError(), Q(u"原密码错误！"));
    // The old password is right and the key has the usual 32 characters but was not issued, so the
    // key alone decides.
    EXPECT_FALSE(sync.AltPassword(ann, QStringLiteral("0123456789abcdef0123456789abcdef"),
                                  QStringLiteral("secret1"), QStringLiteral("new1234"), out));
    EXPECT_EQ(sync.GetLastError(), Q(u"登录回话已失效，请重新登录！"));

    EXPECT_FALSE(sync.FindPassword(QStringLiteral("nobody@example.com")));
    EXPECT_EQ(sync.GetLastError(), Q(u"您所请求的账号不存在！"));

    EXPECT_FALSE(sync.FeedBack(QStringLiteral("not-a-key"), QStringLiteral("hello"), out));
    EXPECT_EQ(sync.GetLastError(), Q(u"验证key无效，请重新登录！"));

    // A raised minimum version refuses new accounts, logins and a session made before it.
    svc.Service().SetMinVersion(QStringLiteral("v2.10"));
    // The name is not registered yet. With a taken name the test could not tell a version refusal
    // from a duplicate by the result alone.
    EXPECT_FALSE(sync.UserRegister(QStringLiteral("new@example.com"), QStringLiteral("secret1"), u,
                                   kVersion));
    EXPECT_EQ(sync.GetLastError(), Q(u"无效版本号，此版本已废弃，请下载最新！"));
    EXPECT_FALSE(sync.UserLogin(ann, QStringLiteral("secret1"), u, kVersion));
    EXPECT_EQ(sync.GetLastError(), Q(u"当前版本不可用，请下载最新版！"));
    // AltPassword sends no version, so the service has to judge by what it knows of the session,
    // which was opened with kVersion.
    EXPECT_FALSE(
        sync.AltPassword(ann, key, QStringLiteral("secret1"), QStringLiteral("new1234"), out));
    EXPECT_EQ(sync.GetLastError(), Q(u"当前版本不可用，请下载最新版！"));
    // The minimum is inclusive: v2.10 is accepted when the minimum is v2.10.
    EXPECT_TRUE(sync.UserLogin(ann, QStringLiteral("secret1"), u, QStringLiteral("v2.10")));
}

TEST_P(DataSyncTest, PasswordChangeReplacesPasswordAndKey) {
    const QString ann = QStringLiteral("ann@example.com");
    const QString key = Register(ann);
    TDataSync sync(nullptr, svc.Url());
    QString newKey;
    ASSERT_TRUE(
        sync.AltPassword(ann, key, QStringLiteral("secret1"), QStringLiteral("new1234"), newKey));
    EXPECT_EQ(sync.GetLastError(), Q(u"修改密码成功！"));
    EXPECT_EQ(newKey.size(), 32);
    EXPECT_NE(newKey, key);

    QString id;
    // Feedback serves as the probe for a key because it needs no password. The old key must fail
    // as soon as the change is answered, without waiting for another login.
    EXPECT_FALSE(sync.FeedBack(key, QStringLiteral("old key"), id));
    EXPECT_TRUE(sync.FeedBack(newKey, QStringLiteral("new key"), id));
    TUser u;
    EXPECT_FALSE(sync.UserLogin(ann, QStringLiteral("secret1"), u, kVersion));
    EXPECT_TRUE(sync.UserLogin(ann, QStringLiteral("new1234"), u, kVersion));
}

TEST_P(DataSyncTest, ResetRequestWritesAMailToTheOutbox) {
    Register(QStringLiteral("ann@example.com"));
    TDataSync sync(nullptr, svc.Url());
    ASSERT_TRUE(sync.FindPassword(QStringLiteral("ann@example.com")));
    EXPECT_EQ(sync.GetLastError(), Q(u"密码找回请求已发送！"));
    const QDir outbox(svc.Service().OutboxFolder());
    const QStringList mails = outbox.entryList(QDir::Files);
    // Stops the test here if no mail was written, since mails.first() must not be called on an
    // empty list.
    ASSERT_EQ(mails.size(), 1);
    QFile f(outbox.filePath(mails.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString mail = QString::fromUtf8(f.readAll());
    // The match includes the line end, so the address must be complete and the To header must be
    // the first line of the mail.
    EXPECT_TRUE(mail.startsWith(QStringLiteral("To: ann@example.com\r\n")));
    EXPECT_TRUE(mail.contains(QStringLiteral("/reset.do?token=")));
}

TEST_P(DataSyncTest, NameWithQuoteAmpersandAndSpaceTravelsIntact) {
    // Each odd character would break a different step if left as it is: the quotation mark ends a
    // JSON string, while &, =, #, %, + and the space have a meaning in a URL. The "%41" would come
    // out as "A" if the name were decoded once too often.
    const QString odd = QStringLiteral("a\"b&c=d#e %41+f@example.com");
    Register(odd);
    TDataSync sync(nullptr, svc.Url());
    TUser u;
    EXPECT_TRUE(sync.UserLogin(odd, QStringLiteral("secret1"), u, kVersion))
        << sync.GetLastError().toStdString();
    // The name is not cut at the "&" or the quotation mark.
    EXPECT_FALSE(sync.UserLogin(QStringLiteral("a\"b"), QStringLiteral("secret1"), u, kVersion));
    // "a" is what remains when the name is cut at the quotation mark, and the name tried before it
    // is what remains when it is cut at the ampersand. Neither may exist as an account.
    EXPECT_FALSE(sync.UserLogin(QStringLiteral("a"), QStringLiteral("secret1"), u, kVersion));
    // Nor trimmed: a trailing space is another account.
    EXPECT_FALSE(sync.UserLogin(odd + QLatin1Char(' '), QStringLiteral("secret1"), u, kVersion));
}

TEST_P(DataSyncTest, FeedbackTextArrivesEscapedAndEncoded) {
    const QString key = Register(QStringLiteral("ann@example.com"));
    // Mixes what the escaping has to handle: quotation marks, a slash, a backslash, a lone line
    // feed, a carriage return with line feed, a tab and text outside ASCII.
    const QString text = Q(u"say \"hi\"/a\\b\nline\r\n中文\tend");
    TDataSync sync(nullptr, svc.Url());
    QString id;
    ASSERT_TRUE(sync.FeedBack(key, text, id));
    EXPECT_EQ(sync.GetLastError(), Q(u"回馈成功！"));
    const std::vector<TFeedbackRow> rows = svc.Service().Feedbacks();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].user, QStringLiteral("ann@example.com"));
    // Shows two steps in a row: backslash escaping, then URL encoding. A quotation mark becomes \"
    // and then %5C%22, a slash becomes \/ and then %5C%2F, and a space becomes +. The carriage
    // return gets no backslash and travels as %0D, while the line feed after it becomes \n and
    // then %5Cn.
    EXPECT_EQ(rows[0].raw, QStringLiteral("say+%5C%22hi%5C%22%5C%2Fa%5C%5Cb%5Cnline%0D%5Cn"
                                          "%E4%B8%AD%E6%96%87%5Ctend"));
    // Undoing both steps must give back the very text that was typed, including the carriage
    // return.
    EXPECT_EQ(rows[0].content, text);
}

TEST_P(DataSyncTest, LaterLoginMakesTheFirstKeyInvalid) {
    const QString first = Register(QStringLiteral("ann@example.com"));
    TDataSync sync(nullptr, svc.Url());
    TUser u;
    // The service keeps one current key for an account, so this login retires the key from the
    // registration.
    ASSERT_TRUE(
        sync.UserLogin(QStringLiteral("ann@example.com"), QStringLiteral("secret1"), u, kVersion));
    QString id;
    EXPECT_FALSE(sync.FeedBack(first, QStringLiteral("x"), id));
    EXPECT_EQ(sync.GetLastError(), Q(u"验证key无效，请重新登录！"));
    EXPECT_TRUE(sync.FeedBack(u.sessionKey, QStringLiteral("x"), id));
}

// Hand-made requests: missing fields, a forged signature and a replayed (stale) time stamp.
TEST_P(DataSyncTest, MalformedForgedAndReplayedRequestsAreRefused) {
    const QString ann = QStringLiteral("ann@example.com");
    Register(ann);
    // The password field carries the MD5 digest, and the signature is built over that digest too,
    // not over the typed password.
    const QString pd = StrToMD5(QStringLiteral("secret1"));
    // Leaves the time stamp and the signature open, so that a case can sign one set of values and
    // send another.
    auto login = [&](const QString& t, const QString& sign) {
        return Raw(QStringLiteral("login"), {{QStringLiteral("u"), ann},
                                             {QStringLiteral("p"), pd},
                                             {QStringLiteral("pt"), ProductTag},
                                             {QStringLiteral("v"), kVersion},
                                             {QStringLiteral("t"), t},
                                             {QStringLiteral("sign"), sign}});
    };
    const QString now = TimeStamp();
    EXPECT_EQ(login(now, Sign({ann, pd, ProductTag, kVersion, now})), 1);
    // The time stamp is still fresh and the signature is right, so neither of those checks would
    // stop this request. The service must remember what it has already accepted.
    EXPECT_EQ(login(now, Sign({ann, pd, ProductTag, kVersion, now})), -5) << "replayed";
    // Signed for v9.99 but sent with kVersion: the signature no longer fits the fields and is not
    // a repeat of an earlier one either.
    EXPECT_EQ(login(now, Sign({ann, pd, ProductTag, QStringLiteral("v9.99"), now})), -5);
    // Time stamps count milliseconds, so 11 * 60 * 1000 = 660000 is eleven minutes. The signature
    // is made over the shifted stamp and fits, which leaves the age as the reason for -5.
    const QString stale = QString::number(now.toLongLong() - 11 * 60 * 1000);
    EXPECT_EQ(login(stale, Sign({ann, pd, ProductTag, kVersion, stale})), -5);
    // The window has an upper side as well: a stamp eleven minutes in the future is refused like
    // an old one.
    const QString ahead = QString::number(now.toLongLong() + 11 * 60 * 1000);
    EXPECT_EQ(login(ahead, Sign({ann, pd, ProductTag, kVersion, ahead})), -5);
    // Nine minutes, 540000 ms, is still accepted. Together with the stale case this puts the limit
    // for old stamps between nine and eleven minutes.
    const QString recent = QString::number(now.toLongLong() - 9 * 60 * 1000);
    EXPECT_EQ(login(recent, Sign({ann, pd, ProductTag, kVersion, recent})), 1);

    // With the account name alone each action lacks fields, the signature among them. The answer
    // must be -1 for bad parameters and not -5 for a bad signature.
    for (const char* act : {"register", "login", "mpwd", "fpwd", "feedback", "verify", "msg"})
        EXPECT_EQ(Raw(QString::fromLatin1(act), {{QStringLiteral("u"), ann}}), -1) << act;
    THttpClient http;
    // The address is put together by hand because p has to hold "{broken", which is not a JSON
    // object. That counts as bad parameters too.
    EXPECT_EQ(
        ReadAnswer(http.Get(svc.Url() + QStringLiteral("/client.do?act=login&p=%7Bbroken"))).code,
        -1);
}

TEST_P(DataSyncTest, LogLinesHoldNoSecrets) {
    const QString key = Register(QStringLiteral("ann@example.com"));
    TDataSync sync(nullptr, svc.Url());
    TUser u;
    ASSERT_TRUE(
        sync.UserLogin(QStringLiteral("ann@example.com"), QStringLiteral("secret1"), u, kVersion));
    const QStringList log = svc.Log();
    // One line for each request, the registration and the login. The exact count makes sure the
    // loop below really looks at something.
    ASSERT_EQ(log.size(), 2);
    for (const QString& line : log) {
        EXPECT_TRUE(line.contains(QStringLiteral("u=ann@example.com")));
        // Looks for the digest because that is the form in which the password travels.
        EXPECT_FALSE(line.contains(StrToMD5(QStringLiteral("secret1"))));
        // Neither request sends a key, the service only hands them out. These two checks therefore
        // show that answers do not reach the log.
        EXPECT_FALSE(line.contains(key));
        EXPECT_FALSE(line.contains(u.sessionKey));
        EXPECT_FALSE(line.contains(QStringLiteral("sign")));
    }
}

// A captured password change sent again is refused, and changes nothing.
TEST_P(DataSyncTest, ReplayedPasswordChangeIsRefused) {
    const QString ann = QStringLiteral("ann@example.com");
    const QString key = Register(ann);
    const QString p = StrToMD5(QStringLiteral("secret1"));
    const QString np = StrToMD5(QStringLiteral("new1234"));
    const QString t = TimeStamp();
    // Kept in one object so that both sends are the same in each field, as a repeated request
    // would be.
    const TParams mpwd{
        {QStringLiteral("u"), ann}, {QStringLiteral("k"), key},
        {QStringLiteral("p"), p},   {QStringLiteral("np"), np},
        {QStringLiteral("t"), t},   {QStringLiteral("sign"), Sign({ann, key, p, np, t})}};
    EXPECT_EQ(Raw(QStringLiteral("mpwd"), mpwd), 1);
    // By now the key and the old password are both out of date, which would give -3 or -2. The
    // answer -5 shows that the repeat is noticed before either of them is looked at.
    EXPECT_EQ(Raw(QStringLiteral("mpwd"), mpwd), -5);
    TDataSync sync(nullptr, svc.Url());
    TUser u;
    // The password from the first request is still in force after the refused repeat.
    EXPECT_TRUE(sync.UserLogin(ann, QStringLiteral("new1234"), u, kVersion));
}

// Requests sent back to back, as the keep-alive fetches messages, are each their own request.
TEST_P(DataSyncTest, ABurstOfMessageFetchesIsAllAnswered) {
    const QString ann = QStringLiteral("ann@example.com");
    const QString key = Register(ann);
    constexpr int kMessages = 40;
    for (int i = 0; i < kMessages; ++i)
        ASSERT_TRUE(svc.Service().PostMessage(ann, QStringLiteral("support"), QString::number(i)));
    THttpClient http;
    std::vector<int> codes;
    for (int i = 0; i < kMessages; ++i) {
        // A new stamp for each pass. The other signed values stay the same, so the stamp is all
        // that tells two fetches apart, and a stamp used twice would give the same signature
        // twice, like the repeats refused above.
        const QString t = TimeStamp();
        codes.push_back(ReadAnswer(http.Get(BuildUrl(svc.Url(), QStringLiteral("msg"),
                                                     {{QStringLiteral("u"), ann},
                                                      {QStringLiteral("k"), key},
                                                      {QStringLiteral("pt"), ProductTag},
                                                      {QStringLiteral("t"), t},
                                                      {QStringLiteral("sign"),
                                                       Sign({ann, key, ProductTag, t})}})))
                            .code);
    }
    // Comparing the whole list shows at which places a fetch was refused, where a check inside the
    // loop would have to name the pass itself.
    EXPECT_EQ(codes, std::vector<int>(kMessages, 1));
    // A fetch hands out one message and takes it off the queue, so 40 good answers leave nothing
    // waiting.
    EXPECT_EQ(svc.Service().WaitingMessages(ann), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, DataSyncTest,
                         ::testing::Values(TStoreKind::Sqlite, TStoreKind::Postgres),
                         [](const ::testing::TestParamInfo<TStoreKind>& info) {
                             // The name becomes part of the full test name, where googletest
                             // accepts letters, digits and underscores, so a run can be filtered
                             // by store.
                             return std::string(info.param == TStoreKind::Sqlite ? "Sqlite"
                                                                                 : "Postgres");
                         });

// The client against canned answers: the text of every code per action.
struct TCodeCase {
    const char* act;
    int code;
    const char16_t* text; // nullptr: the table has none, the last error stays
};

// One code has a different meaning for each action: -2 is a taken name for register, a disabled
// account for login, a wrong old password for mpwd and an unknown account for fpwd. The last row
// has a positive code other than 1, which must not pass for success.
const TCodeCase kCodeCases[] = {
    {"register", 1, u"注册成功！"},
    {"register", 0, u"系统异常，未知错误！"},
    {"register", -1, u"参数格式错误！"},
    {"register", -2, u"注册帐号已存在！"},
    {"register", -3, nullptr},
    {"register", -4, u"无效版本号，此版本已废弃，请下载最新！"},
    {"register", -5, u"无效签名！"},
    {"login", 1, u"用户登录成功！"},
    {"login", 0, u"登录失败，系统未知错误！"},
    {"login", -1, u"参数格式无效！"},
    {"login", -2, u"此账号已被禁用！"},
    {"login", -3, u"无此账号或密码错误，请检查您的输入！"},
    {"login", -4, u"当前版本不可用，请下载最新版！"},
    {"login", -5, u"系统异常，签名错误！"},
    {"mpwd", 1, u"修改密码成功！"},
    {"mpwd", 0, u"修改密码失败，系统未知错误！"},
    {"mpwd", -1, u"参数格式无效！"},
    {"mpwd", -2, u"原密码错误！"},
    {"mpwd", -3, u"登录回话已失效，请重新登录！"},
    {"mpwd", -4, u"当前版本不可用，请下载最新版！"},
    {"mpwd", -5, u"系统异常，签名错误！"},
    {"fpwd", 1, u"密码找回请求已发送！"},
    {"fpwd", 0, u"密码找回请求失败，系统未知错误！"},
    {"fpwd", -1, u"参数格式无效！"},
    {"fpwd", -2, u"您所请求的账号不存在！"},
    {"fpwd", -3, nullptr},
    {"fpwd", -4, nullptr},
    {"fpwd", -5, u"系统异常，签名错误！"},
    {"feedback", 1, u"回馈成功！"},
    {"feedback", 0, u"用户回馈失败，系统未知错误！"},
    {"feedback", -1, u"参数格式无效！"},
    {"feedback", -2, nullptr},
    {"feedback", -3, u"验证key无效，请重新登录！"},
    {"feedback", -4, nullptr},
    {"feedback", -5, u"系统异常，签名错误！"},
    {"login", 7, nullptr},
};

// Runs the action on the client; returns its result and gives its answer value.
bool RunAction(TDataSync& sync, const QString& act, QString& value) {
    // A new record for each call, so a key found in it afterwards can only come from this answer.
    TUser u;
    bool ok = false;
    if (act == u"register") {
        ok = sync.UserRegister(QStringLiteral("a"), QStringLiteral("b"), u, kVersion);
        value = u.sessionKey;
    } else if (act == u"login") {
        ok = sync.UserLogin(QStringLiteral("a"), QStringLiteral("b"), u, kVersion);
        value = u.sessionKey;
    } else if (act == u"mpwd") {
        ok = sync.AltPassword(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("b"),
                              QStringLiteral("c"), value);
    } else if (act == u"fpwd") {
        // This action returns no value, so the caller's string stays as it was; the caller leaves
        // fpwd out of the value check for that reason.
        ok = sync.FindPassword(QStringLiteral("a"));
    } else {
        // A name without a branch of its own also ends here. The caller compares the action that
        // arrived with the one in the table, so such a row would fail there.
        ok = sync.FeedBack(QStringLiteral("k"), QStringLiteral("t"), value);
    }
    return ok;
}

TEST(DataSyncAnswers, EveryCodeGivesTheTextOfItsAction) {
    TCannedServer canned;
    for (const TCodeCase& c : kCodeCases) {
        SCOPED_TRACE(std::string(c.act) + " " + std::to_string(c.code));
        // The value is sent along with refusals as well, which lets the test show that the client
        // drops it unless the code is 1.
        canned.Answer("{\"r\":" + std::to_string(c.code) + ",\"v\":\"val\"}");
        TDataSync sync(nullptr, canned.Url());
        // A marker to tell a text that was left alone from one that was set. Rows with nullptr
        // expect to find it unchanged.
        sync.SetLastError(QStringLiteral("before"));
        QString value;
        const bool ok = RunAction(sync, QString::fromLatin1(c.act), value);
        EXPECT_EQ(canned.LastAct(), QString::fromLatin1(c.act));
        EXPECT_EQ(ok, c.code == 1);
        EXPECT_EQ(sync.GetLastError(), c.text ? Q(c.text) : QStringLiteral("before"));
        if (c.code == 1 && QString::fromLatin1(c.act) != u"fpwd") {
            EXPECT_EQ(value, QStringLiteral("val"));
        }
        if (c.code != 1) {
            EXPECT_TRUE(value.isEmpty());
        }
    }
}

TEST(DataSyncAnswers, BrokenAnswersAndNoAnswer) {
    TCannedServer canned;
    // The first three bodies arrive but hold no code: a page that is not JSON, an object without
    // "r" and an array. The last two count as no answer at all: an empty body, and a sound one
    // under status 500, whose content must not be used.
    struct {
        std::string body;
        int status;
        const char16_t* text;
    } cases[] = {
        {"<html><body>500 Internal Error</body></html>", 200, u"未知的服务响应！"},
        {"{\"x\":1}", 200, u"未知的服务响应！"},
        {"[1,2]", 200, u"未知的服务响应！"},
        {"", 200, u"服务端无响应当前服务请求！"},
        {"{\"r\":1,\"v\":\"k\"}", 500, u"服务端无响应当前服务请求！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        canned.Answer(c.body, c.status, "text/html");
        TDataSync sync(nullptr, canned.Url());
        TUser u;
        EXPECT_FALSE(sync.UserLogin(QStringLiteral("a"), QStringLiteral("b"), u, kVersion));
        EXPECT_EQ(sync.GetLastError(), Q(c.text));
    }
    // Nothing listens on this port, so here the connection itself fails. The user sees the same
    // text as for an empty answer.
    TDataSync nobody(nullptr, QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort()));
    QString id;
    EXPECT_FALSE(nobody.FeedBack(QStringLiteral("k"), QStringLiteral("t"), id));
    EXPECT_EQ(nobody.GetLastError(), Q(u"服务端无响应当前服务请求！"));
}

TEST(DataSyncAnswers, LoginWithoutValueAndWithTrailingText) {
    TCannedServer canned;
    canned.Answer("{\"r\":1}");
    TDataSync sync(nullptr, canned.Url());
    TUser u;
    // A key from an earlier session. A success without "v" must clear it, or the client would go
    // on with a key that this login did not give.
    u.sessionKey = QStringLiteral("old");
    EXPECT_TRUE(sync.UserLogin(QStringLiteral("a"), QStringLiteral("b"), u, kVersion));
    EXPECT_TRUE(u.sessionKey.isEmpty());
    // The code may come as a string instead of a number, and text after the closing brace is
    // ignored.
    canned.Answer("{\"r\":\"1\",\"v\":\"key\"}<!-- served by x -->");
    EXPECT_TRUE(sync.UserLogin(QStringLiteral("a"), QStringLiteral("b"), u, kVersion));
    EXPECT_EQ(u.sessionKey, QStringLiteral("key"));
}

// What travels: the parameter object in the template's order, the signature over the
// values in the table's order, and the client's user agent.
TEST(DataSyncAnswers, RequestObjectAndSignature) {
    TCannedServer canned;
    canned.Answer("{\"r\":1}");
    // A service address that ends in a slash has to work as well.
    TDataSync sync(nullptr, canned.Url() + QStringLiteral("/"));
    TUser u;
    // The blanks around the name are part of it and must travel untouched.
    sync.UserLogin(QStringLiteral(" ann "), QStringLiteral("pw"), u, QStringLiteral("v2.02"));
    const QString p = canned.LastP();
    const QJsonObject o = QJsonDocument::fromJson(p.toUtf8()).object();
    const QString pd = StrToMD5(QStringLiteral("pw"));
    // The client makes the time stamp itself, so it is read back from the request to work out the
    // expected signature.
    const QString t = o.value(QStringLiteral("t")).toString();
    // Compared as text because QJsonObject sorts its keys and would hide the order of the fields.
    // The signature is the MD5 of the values joined with "&": name, password digest, product tag,
    // version and time stamp.
    EXPECT_EQ(
        p, QStringLiteral("{\"u\":\" ann \",\"p\":\"%1\",\"pt\":\"p100\",\"v\":\"v2.02\","
                          "\"t\":\"%2\",\"sign\":\"%3\"}")
               .arg(pd, t,
                    StrToMD5(QStringLiteral(" ann &") + pd + QStringLiteral("&p100&v2.02&") + t)));
    EXPECT_EQ(canned.LastAgent(), THttpClient::DefaultUserAgent);

    QString v;
    sync.AltPassword(QStringLiteral("a"), QStringLiteral("K"), QStringLiteral("o"),
                     QStringLiteral("n"), v);
    const QJsonObject m = QJsonDocument::fromJson(canned.LastP().toUtf8()).object();
    const QString mt = m.value(QStringLiteral("t")).toString();
    // The old digest comes before the new one. Since both are 32 characters long, only the
    // signature and the field names show whether they were swapped.
    EXPECT_EQ(m.value(QStringLiteral("sign")).toString(),
              StrToMD5(QStringLiteral("a&K&") + StrToMD5(QStringLiteral("o")) + QLatin1Char('&') +
                       StrToMD5(QStringLiteral("n")) + QLatin1Char('&') + mt));
    EXPECT_EQ(m.value(QStringLiteral("np")).toString(), StrToMD5(QStringLiteral("n")));

    sync.FindPassword(QStringLiteral("a"));
    const QJsonObject f = QJsonDocument::fromJson(canned.LastP().toUtf8()).object();
    // Just the name, the time stamp and the signature travel; the signature covers the first two.
    EXPECT_EQ(f.keys().size(), 3);
    EXPECT_EQ(f.value(QStringLiteral("sign")).toString(),
              StrToMD5(QStringLiteral("a&") + f.value(QStringLiteral("t")).toString()));

    sync.FeedBack(QStringLiteral("K"), QStringLiteral("a b"), v);
    const QJsonObject b = QJsonDocument::fromJson(canned.LastP().toUtf8()).object();
    // The space is already a plus inside the JSON value, before the whole object is encoded for
    // the URL.
    EXPECT_EQ(b.value(QStringLiteral("qa")).toString(), QStringLiteral("a+b"));
    // The feedback text is not among the signed values: key, product tag and time stamp are.
    EXPECT_EQ(b.value(QStringLiteral("sign")).toString(),
              StrToMD5(QStringLiteral("K&p100&") + b.value(QStringLiteral("t")).toString()));
}

} // namespace
