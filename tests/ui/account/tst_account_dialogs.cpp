/*
 * Drives the login, registration, password change, feedback and message dialogs with clicks and
 * key presses against the reference account service on a loopback port. A typical test builds a
 * temporary program folder whose system.ini points at that service, opens a dialog on the folder's
 * session, waits for the answer, and then checks the dialog, the recorded message boxes, the files
 * on disk and the keyring double. The service lives as long as the test class and keeps its
 * accounts, so tests that change or create an account use a name of their own. Folder, keyring and
 * box recorder are local to a test and start fresh.
 */
#include "account/datasync.h"
#include "account/msgmanage.h"
#include "core/smencrypt.h"
#include "store/accountdb.h"
#include "store/swconnection.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"
#include "tests/support/uitestseams.h"
#include "tests/ui/account/accountuitest.h"
#include "ui/account/altpass.h"
#include "ui/account/feedback.h"
#include "ui/account/login.h"
#include "ui/account/userregister.h"
#include "ui/account/viewmsg.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>

namespace {

const QString kVersion = QStringLiteral("v2.02");
const QString kAccount = QStringLiteral("seller@example.com");
// Seven characters, which the padding checks rely on: filled up to 16 it gains 9 spaces. Tests
// that log in as kAccount need this password to stay valid on the service.
const QString kPassword = QStringLiteral("secret1");

// Holds every request until Release(), then answers a successful login.
class TGateServer {
public:
    TGateServer() {
        // Runs on a thread of the server. The request is counted and announced before the wait, so
        // the test can learn that it is being held; the wait gives up FLock, which lets Requests()
        // and Release() in meanwhile.
        FServer.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock<std::mutex> g(FLock);
            ++FRequests;
            FArrived.notify_all();
            FOpen.wait(g, [this] { return FReleased; });
            // Only a login gets r=1 and a key; a request with another act is answered with r=0.
            res.set_content(req.get_param_value("act") == "login" ? R"({"r":1,"v":"k1"})"
                                                                  : R"({"r":0})",
                            "application/json");
        });
        // The port is bound on the constructing thread, so Url() is right as soon as the object
        // exists; only the accept loop runs on FThread.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
    }
    ~TGateServer() {
        // Must come first: a handler still waiting on FOpen would keep the server from finishing,
        // and the join below would hang. This matters when a test fails before its own Release().
        Release();
        FServer.stop();
        FThread.join();
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }
    bool WaitForRequest() {
        std::unique_lock<std::mutex> g(FLock);
        // Returns at once if a request has already come, since the count never goes down; false
        // after 10 seconds without one.
        return FArrived.wait_for(g, std::chrono::seconds(10), [this] { return FRequests > 0; });
    }
    int Requests() {
        std::lock_guard<std::mutex> g(FLock);
        return FRequests;
    }
    void Release() {
        std::lock_guard<std::mutex> g(FLock);
        // The gate stays open from here on: later requests pass the wait without stopping, and a
        // second call, as from the destructor, changes nothing.
        FReleased = true;
        FOpen.notify_all();
    }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    // Guards FRequests and FReleased, which the server's threads and the test's thread share.
    std::mutex FLock;
    // FArrived tells the test that a request is in; FOpen tells the held handlers that they may
    // answer.
    std::condition_variable FOpen, FArrived;
    int FRequests = 0;
    bool FReleased = false;
};

// A failing QVERIFY here returns from this helper only. The failure is recorded, but the calling
// test goes on with its next line.
void Show(QWidget& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// Clicks and waits for the service's answer to be handled.
bool ClickAndWait(TAccountWnd& dialog, QPushButton* button) {
    // The spy is set up before the click so that a quick answer is not missed. The result is false
    // after 15 seconds without the signal, as when the dialog refuses the input and sends nothing;
    // a refusal by the service still counts as an answer.
    QSignalSpy answered(&dialog, &TAccountWnd::ServiceAnswered);
    QTest::mouseClick(button, Qt::LeftButton);
    return answered.wait(15000);
}

// A missing file and an empty one both give an empty array, so existence needs a check of its own.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QtTest runs the private slots as tests, calls initTestCase() before them and takes the rows of a
// test from the slot of the same name ending in _data. The members svc, Register() and Login() are
// outside the slots section, so they are not run as tests.
class TestAccountDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<TServiceRunner> svc;

    // Goes straight to the service, without a dialog or a program folder, so the account exists
    // there while no local database or system.ini entry is made for it.
    void Register(const QString& account, const QString& password) {
        TDataSync sync(nullptr, svc->Url());
        TUser u;
        QVERIFY2(sync.UserRegister(account, password, u, kVersion),
                 qPrintable(sync.GetLastError()));
    }

    // Logs in through the dialog; true when it closed with success.
    bool Login(TProgramFolder& folder, const QString& password, bool remember) {
        // The dialog lives only for this call, so a caller may Restart() the folder afterwards;
        // the logged-in user stays in the session.
        TFmLogin dlg(*folder.session);
        dlg.show();
        dlg.edtUser->setText(kAccount);
        dlg.edtPwd->setText(password);
        dlg.chkRemember->setChecked(remember);
        // Result() is read only once the answer has been handled; a timeout gives false as well.
        return ClickAndWait(dlg, dlg.btnLogin) && dlg.Result();
    }

private Q_SLOTS:
    void initTestCase() {
        svc = std::make_unique<TServiceRunner>();
        QVERIFY(svc->Started());
        // Done once for the class. The password change test registers other accounts because a new
        // password for this one would make the later logins fail.
        Register(kAccount, kPassword);
    }

    // The same folder is used by two sessions. A message stored after the first login and found
    // after the second shows that the database was opened again, not built anew.
    void loginCreatesTheDatabaseThenReusesIt() {
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc->Url());
        TFmLogin dlg(*folder.session);
        Show(dlg);
        QTest::keyClicks(dlg.edtUser, kAccount);
        QTest::keyClicks(dlg.edtPwd, kPassword);
        QVERIFY(ClickAndWait(dlg, dlg.btnLogin));
        QVERIFY2(dlg.Result(), qPrintable(boxes.Texts().join(QLatin1Char('|'))));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.lblTips->text(), QStringLiteral("登陆成功"));
        QVERIFY(QFile::exists(folder.DbPath(kAccount)));
        QCOMPARE(folder.session->LoginUser().id, kAccount);
        QVERIFY(!folder.session->LoginUser().sessionKey.isEmpty());
        // User() reads system.ini from disk with a fresh QSettings, so this checks what was saved,
        // not what the session holds in memory.
        QCOMPARE(folder.User(QStringLiteral("id")), kAccount);

        // Something the second login must find again.
        TFAQMessage m;
        m.msgId = QStringLiteral("kept-1");
        m.content = QStringLiteral("第一次登录");
        QVERIFY(folder.session->Get<TMsgManageObj>(TSWGlobal::SysMsgObj)->DoAddMessage(m));

        // Destroys the first session along with its objects, which is why the message store is
        // fetched anew after the second login.
        folder.Restart();
        QVERIFY(Login(folder, kPassword, false));
        auto* store = folder.session->Get<TMsgManageObj>(TSWGlobal::SysMsgObj);
        QCOMPARE(store->DoQueryMessage(QStringLiteral("msgId='kept-1'")), 1);
        QVERIFY(boxes.calls.isEmpty());
    }

    void wrongPasswordShowsTheServiceTextAndStaysOpen() {
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc->Url());
        TFmLogin dlg(*folder.session);
        Show(dlg);
        dlg.edtUser->setText(kAccount);
        dlg.edtPwd->setText(QStringLiteral("wrong-pass"));
        // The refusal also arrives as an answer, so this is true; whether the login worked is told
        // by Result().
        QVERIFY(ClickAndWait(dlg, dlg.btnLogin));
        QVERIFY(!dlg.Result());
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.lblTips->text(), QStringLiteral("登录失败"));
        QCOMPARE(boxes.calls.size(), 1);
        QCOMPARE(boxes.Last(), QStringLiteral("无此账号或密码错误，请检查您的输入！"));
        QCOMPARE(boxes.calls[0].flags, int(TSWSystem::MB_ICONSTOP));
        // No local database may appear for an account that the service has not confirmed.
        QVERIFY(!QFile::exists(folder.DbPath(kAccount)));
    }

    // Each row fills the fields and names the one box expected; nothing reaches the service.
    void inputChecksComeInOrderAndSendNothing_data() {
        // The columns are the dialog to open, the text of its edits in order, the one message
        // expected, and the object name of the edit that must have the focus afterwards. An empty
        // focus means that the row doesn't check it.
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // U+1F600 has no code in GBK, while the letters around it have one, so a single character
        // is enough to refuse the password.
        const QString emoji = QStringLiteral("abc\U0001F600def");
        const QString gbk = QStringLiteral("密码中含有无法使用的字符（如表情符号或生僻字），"
                                           "请只使用字母、数字、常用符号和常用汉字！");
        // Fields separated by "|"; EMOJI stands for a password GBK cannot hold.
        auto row = [&](const char* name, const char* dialog, const char* fields, const QString& msg,
                       const char* focus) {
            // The split keeps empty parts: "|secret1" gives an empty account and a password, and
            // "||" gives three empty fields.
            QStringList list = QString::fromUtf8(fields).split(QLatin1Char('|'));
            for (QString& f : list)
                if (f == QLatin1String("EMOJI"))
                    f = emoji;
            QTest::newRow(name) << QString::fromLatin1(dialog) << list << msg
                                << QString::fromLatin1(focus);
        };
        // login: user, password
        row("login: no account", "login", "|secret1", QStringLiteral("请输入用户帐号！"),
            "edtUser");
        row("login: no password", "login", "seller@example.com|",
            QStringLiteral("请输入用户密码！"), "edtPwd");
        row("login: not GBK", "login", "seller@example.com|EMOJI", gbk, "edtPwd");
        // registration: user, password, confirm
        row("register: no account", "register", "||", QStringLiteral("请输入用户帐号！"),
            "edtUser");
        // The confirmation is filled in and differs, yet the message is about the empty password:
        // that check comes first.
        row("register: no password", "register", "new@example.com||x",
            QStringLiteral("请输入用户密码！"), "edtPwd");
        // Nine characters typed in, but five once the spaces at both ends are left out, so the
        // password is too short. It also starts with a space, which shows that the length is
        // checked before the edges.
        row("register: five and spaces", "register", "new@example.com|  12345  |",
            QStringLiteral("您所输入的密码过短！"), "");
        const QString edges = QStringLiteral("密码的开头和结尾不能有空格！");
        // Seven characters remain without the space, enough for the length check, so the rule
        // about the edges is what stops it.
        row("register: pasted leading space", "register", "new@example.com| secret1| secret1",
            edges, "edtPwd");
        row("register: pasted trailing space", "register", "new@example.com|secret1 |secret1 ",
            edges, "edtPwd");
        // Six characters pass the length check, where the five above did not; the missing
        // confirmation is the next thing to be reported.
        row("register: no confirm", "register", "new@example.com|123456|",
            QStringLiteral("请输入确认密码！"), "edtConfirm");
        row("register: mismatch", "register", "new@example.com|123456|1234567",
            QStringLiteral("用户密码和确认密码不一致，请重新输入！"), "edtConfirm");
        // The account name becomes a folder below account/, so a slash in it would lead to another
        // path. Password and confirmation agree here, which leaves the name as the only fault.
        row("register: bad folder name", "register", "a/b@example.com|123456|123456",
            QStringLiteral("账户名不能包含“/”或“\\”！"), "edtUser");
        row("register: not GBK", "register", "new@example.com|EMOJI|EMOJI", gbk, "edtPwd");
        // password change: old, new, confirm (the session's password is secret1)
        row("change: no old", "change", "|abcdef|abcdef", QStringLiteral("请输入您的原密码！"),
            "edtOld");
        row("change: no new", "change", "secret1||", QStringLiteral("请输入您的新密码！"),
            "edtPwd");
        // Seven characters with the spaces and five without them; as in registration, the trimmed
        // length counts and is checked ahead of the edges.
        row("change: too short", "change", "secret1| 12345 |",
            QStringLiteral("您所输入的密码过短！"), "");
        row("change: pasted trailing space", "change", "secret1|newpass1 |newpass1 ", edges,
            "edtPwd");
        // A tab at the edge is refused like a space.
        row("change: pasted leading tab", "change", "secret1|\tnewpass1|\tnewpass1", edges,
            "edtPwd");
        row("change: no confirm", "change", "secret1|abcdef|",
            QStringLiteral("请输入您的确认密码！"), "edtConfirm");
        // The old password is wrong and the two new ones differ as well; the old password must be
        // reported first. The row below has the same pair with the right old password and gets the
        // mismatch message.
        row("change: wrong old", "change", "secret2|abcdef|abcdeg",
            QStringLiteral("原密码错误，请重新输入！"), "edtOld");
        row("change: mismatch", "change", "secret1|abcdef|abcdeg",
            QStringLiteral("新密码和确认密码不一致，请重新输入！"), "");
        // Everything agrees, so only the comparison of the new password with the old one is left
        // to refuse it.
        row("change: unchanged", "change", "secret1|secret1|secret1",
            QStringLiteral("新密码和原密码未改变！"), "");
        row("change: not GBK", "change", "secret1|EMOJI|EMOJI", gbk, "edtPwd");
    }
    void inputChecksComeInOrderAndSendNothing() {
        QFETCH(QString, dialog);
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc->Url());
        // The password change compares the old password with the session's user, so the user is
        // set by hand here. A real login would add requests to the service's log, which has to
        // stay as it is.
        folder.session->LoginUser().id = kAccount;
        folder.session->LoginUser().pass = kPassword;
        const int before = svc->Log().size();

        // Declared after the folder, so the dialog is destroyed before the session it refers to.
        // It owns the dialog; the typed pointer d in the branches is needed just to reach the
        // edits and the button.
        std::unique_ptr<TAccountWnd> dlg;
        QPushButton* button = nullptr;
        QList<QLineEdit*> edits;
        if (dialog == QLatin1String("login")) {
            auto* d = new TFmLogin(*folder.session);
            edits = {d->edtUser, d->edtPwd};
            button = d->btnLogin;
            dlg.reset(d);
        } else if (dialog == QLatin1String("register")) {
            auto* d = new TFmUserRegister(*folder.session);
            edits = {d->edtUser, d->edtPwd, d->edtConfirm};
            button = d->btnRegister;
            dlg.reset(d);
        } else {
            auto* d = new TFmAltPass(*folder.session);
            edits = {d->edtOld, d->edtPwd, d->edtConfirm};
            button = d->btnOK;
            dlg.reset(d);
        }
        Show(*dlg);
        // setText() puts the text in as it is, without the filter that drops typed spaces, so the
        // rows can hold the edge spaces that a paste would bring.
        for (int i = 0; i < edits.size(); ++i)
            edits[i]->setText(fields.value(i));
        // A plain click, as ClickAndWait() would sit out its 15 seconds when nothing is sent.
        QTest::mouseClick(button, Qt::LeftButton);
        // The whole list is compared, so a second box after the expected one fails too.
        QCOMPARE(boxes.Texts(), QStringList{message});
        if (!focus.isEmpty())
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // On a mismatch the registration dialog also empties the confirmation, which is the third
        // edit.
        if (message.contains(QStringLiteral("不一致")) && dialog == QLatin1String("register"))
            QVERIFY(edits[2]->text().isEmpty());
        QVERIFY(!dlg->Busy());
        QVERIFY(dlg->isVisible());
        // Runs the event loop for a moment, so that a request started in spite of the message
        // could still reach the log before it is counted.
        QTest::qWait(50);
        QCOMPARE(svc->Log().size(), before);
    }

    // Typing "ab cd" leaves "abcd" in a password field, and " x " leaves "x", while the account
    // field keeps "a b". Only key presses are filtered; text that comes in whole is covered by the
    // input check rows.
    void aTypedSpaceIsDiscardedInPasswordFields() {
        TFakeKeyring keyring;
        TProgramFolder folder(svc->Url());
        TFmUserRegister dlg(*folder.session);
        Show(dlg);
        QTest::keyClicks(dlg.edtPwd, QStringLiteral("ab cd"));
        QTest::keyClicks(dlg.edtConfirm, QStringLiteral(" x "));
        QTest::keyClicks(dlg.edtUser, QStringLiteral("a b"));
        QCOMPARE(dlg.edtPwd->text(), QStringLiteral("abcd"));
        QCOMPARE(dlg.edtConfirm->text(), QStringLiteral("x"));
        QCOMPARE(dlg.edtUser->text(), QStringLiteral("a b"));
    }

    void registrationLogsInWithoutStoringThePassword() {
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc->Url());
        TFmLogin login(*folder.session);
        Show(login);
        const QString account = QStringLiteral("newcomer@example.com");
        const int loginsBefore = svc->Requests(QStringLiteral("login"));
        // Has to be set up before lblRegisterClick(), which doesn't return until the registration
        // dialog has closed. The function fills in that dialog while the call is still running.
        OnModal([&](QWidget* modal) {
            auto* reg = qobject_cast<TFmUserRegister*>(modal);
            QVERIFY(reg != nullptr);
            QTest::keyClicks(reg->edtUser, account);
            QTest::keyClicks(reg->edtPwd, QStringLiteral("fresh-pass"));
            QTest::keyClicks(reg->edtConfirm, QStringLiteral("fresh-pass"));
            QTest::keyClick(reg->edtConfirm, Qt::Key_Return); // the default button
        });
        // When this returns, the login dialog must have its own success too, taken over from the
        // registration, though its fields were never filled in.
        login.lblRegisterClick();
        QVERIFY2(login.Result(), qPrintable(boxes.Texts().join(QLatin1Char('|'))));
        QCOMPARE(folder.session->LoginUser().id, account);
        QCOMPARE(folder.session->LoginUser().option, int16_t(0));
        QVERIFY(!folder.session->LoginUser().sessionKey.isEmpty());
        QVERIFY(QFile::exists(folder.DbPath(account)));
        QCOMPARE(folder.User(QStringLiteral("id")), account);
        // User() gives an empty string for a missing key as well as for an empty one; either way
        // no password is left in system.ini.
        QCOMPARE(folder.User(QStringLiteral("sn")), QString());
        QCOMPARE(folder.User(QStringLiteral("op")), QStringLiteral("0"));
        QVERIFY(keyring.entries.isEmpty());
        // Logged in by the registration itself, without a login request.
        QCOMPARE(svc->Requests(QStringLiteral("login")), loginsBefore);
    }

    void registrationOfAnExistingAccountShowsTheServiceText() {
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc->Url());
        TFmUserRegister dlg(*folder.session);
        Show(dlg);
        dlg.edtUser->setText(kAccount);
        // Long enough and equal to the confirmation, so the local checks pass and the refusal
        // comes from the service.
        dlg.edtPwd->setText(QStringLiteral("another1"));
        dlg.edtConfirm->setText(QStringLiteral("another1"));
        QVERIFY(ClickAndWait(dlg, dlg.btnRegister));
        QVERIFY(!dlg.Result());
        QCOMPARE(dlg.lblTips->text(), QStringLiteral("注册失败"));
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("注册帐号已存在！")});
    }

    void resetQuestionDeclinedSendsNothing() {
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc->Url());
        TFmLogin dlg(*folder.session);
        Show(dlg);
        // The link is reached and pressed from the keyboard too.
        QVERIFY(dlg.lblFindPass->focusPolicy() & Qt::TabFocus);
        dlg.lblFindPass->setFocus();
        // With an empty account the link only asks for one, and this box shows that the key press
        // reached it.
        QTest::keyClick(dlg.lblFindPass, Qt::Key_Space);
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("请输入您的用户帐号！")});

        dlg.edtUser->setText(kAccount);
        // The recorder hands this out as the answer to the next question.
        boxes.answers = {TSWSystem::IDNO};
        const int before = svc->Requests(QStringLiteral("fpwd"));
        dlg.lblFindPassClick();
        QCOMPARE(boxes.Last(), QStringLiteral("为帐号%1找回密码？").arg(kAccount));
        QCOMPARE(boxes.calls.last().flags, int(TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION));
        QVERIFY(!dlg.Busy());
        // Gives a request sent in spite of the "no" the time to show up in the count below.
        QTest::qWait(50);
        QCOMPARE(svc->Requests(QStringLiteral("fpwd")), before);

        boxes.answers = {TSWSystem::IDYES};
        // Created after the declined round and before the accepted one, so it waits for the answer
        // to this request.
        QSignalSpy answered(&dlg, &TAccountWnd::ServiceAnswered);
        dlg.lblFindPassClick();
        QVERIFY(answered.wait(15000));
        QCOMPARE(svc->Requests(QStringLiteral("fpwd")), before + 1);
        QCOMPARE(dlg.lblTips->text(), QStringLiteral("密码找回请求已发送"));
        QCOMPARE(boxes.Last(),
                 QStringLiteral("密码重置链接地址已发送您的邮箱%1，请查收！").arg(kAccount));
    }

    void whileARequestRunsTheDialogIgnoresInput() {
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        // Declared first and therefore destroyed last, after the dialog that talks to it.
        TGateServer gate;
        TProgramFolder folder(gate.Url());
        TFmLogin dlg(*folder.session);
        Show(dlg);
        dlg.edtUser->setText(kAccount);
        dlg.edtPwd->setText(kPassword);
        QSignalSpy answered(&dlg, &TAccountWnd::ServiceAnswered);
        QTest::mouseClick(dlg.btnLogin, Qt::LeftButton);
        // Blocks this thread without running its events, so the request must travel on another
        // thread for the gate to see it. From here to Release() the dialog is certain to be
        // waiting for its answer.
        QVERIFY(gate.WaitForRequest());
        QVERIFY(dlg.Busy());
        QCOMPARE(dlg.lblTips->text(), QStringLiteral("正在登录..."));
        // A second click, typing, Esc and closing are all ignored; the dialog still paints.
        QTest::mouseClick(dlg.btnLogin, Qt::LeftButton);
        QTest::keyClicks(dlg.edtUser, QStringLiteral("zzz"));
        QTest::keyClick(&dlg, Qt::Key_Escape);
        dlg.close();
        dlg.repaint();
        // Lets queued events run, so that a close or a second request that was merely delayed
        // would show in the checks below.
        QTest::qWait(100);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.edtUser->text(), kAccount);
        QCOMPARE(gate.Requests(), 1);
        gate.Release();
        QVERIFY(answered.wait(15000));
        QVERIFY2(dlg.Result(), qPrintable(boxes.Texts().join(QLatin1Char('|'))));
        // Still one: the second click was dropped, not kept for the time after the answer.
        QCOMPARE(gate.Requests(), 1);
    }

    void rememberTickedUntickedAndLegacy() {
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc->Url());

        // Ticked: the keyring has it, system.ini has no form of it.
        QVERIFY(Login(folder, kPassword, true));
        QCOMPARE(keyring.entries.value(kAccount), kPassword);
        QCOMPARE(folder.User(QStringLiteral("sn")), QString());
        QCOMPARE(folder.User(QStringLiteral("op")), QStringLiteral("1"));
        // Searches the raw bytes of the whole file, so the clear password would be found under any
        // key; the empty sn above covers the scrambled form.
        QVERIFY(!FileBytes(folder.Path(QStringLiteral("system.ini"))).contains("secret1"));
        {
            // The block ends this dialog before the next Restart() destroys the session it was
            // built on.
            TFmLogin next(folder.Restart());
            QVERIFY(next.chkRemember->isChecked());
            QCOMPARE(next.edtUser->text(), kAccount);
            // Padded to 16 with spaces; the login trims them again.
            QCOMPARE(next.edtPwd->text(), kPassword + QString(9, QLatin1Char(' ')));
            next.show();
            QVERIFY(ClickAndWait(next, next.btnLogin));
            QVERIFY(next.Result());
        }

        // Unticked: the entry goes, nothing is filled in next time.
        folder.Restart();
        QVERIFY(Login(folder, kPassword, false));
        // Logging in without the tick must remove the entry made by the first login, not just
        // leave it unused.
        QVERIFY(!keyring.entries.contains(kAccount));
        QCOMPARE(folder.User(QStringLiteral("op")), QStringLiteral("0"));
        {
            TFmLogin next(folder.Restart());
            QVERIFY(!next.chkRemember->isChecked());
            QVERIFY(next.edtPwd->text().isEmpty());
        }
        QVERIFY(boxes.calls.isEmpty());
    }

    void legacyScrambledPasswordMovesToTheKeyring_data() {
        QTest::addColumn<bool>("keyringAvailable");
        QTest::newRow("keyring") << true;
        QTest::newRow("no keyring") << false;
    }
    void legacyScrambledPasswordMovesToTheKeyring() {
        QFETCH(bool, keyringAvailable);
        TFakeKeyring keyring;
        // Set before the dialog is built, because the state of the check box is tested right after
        // construction.
        keyring.available = keyringAvailable;
        TMessageBoxRecorder boxes;
        // The [user] section as it looks with a remembered password in the file: the account, the
        // scrambled password under sn, and the flag op=1.
        const QByteArray user = "id=" + kAccount.toUtf8() +
                                "\nsn=" + EncryptStr(kPassword, SMEncrypt::PasswordKey).toUtf8() +
                                "\nop=1\n";
        TProgramFolder folder(svc->Url(), user);
        TFmLogin dlg(*folder.session);
        QVERIFY(dlg.LegacyPassword());
        QCOMPARE(dlg.edtPwd->text(), kPassword + QString(9, QLatin1Char(' ')));
        // op=1 alone doesn't tick the box; without a keyring it is off and disabled, since there
        // is no place to remember the password.
        QCOMPARE(dlg.chkRemember->isChecked(), keyringAvailable);
        QCOMPARE(dlg.chkRemember->isEnabled(), keyringAvailable);
        if (!keyringAvailable)
            QVERIFY(dlg.chkRemember->toolTip().contains(QStringLiteral("密钥环")) &&
                    dlg.lblNoKeyring != nullptr);
        Show(dlg);
        QVERIFY(ClickAndWait(dlg, dlg.btnLogin));
        QVERIFY(dlg.Result());
        // One login removes the scrambled password from the file in both rows, with a keyring to
        // take it over or without one.
        QCOMPARE(folder.User(QStringLiteral("sn")), QString());
        QCOMPARE(folder.User(QStringLiteral("op")),
                 keyringAvailable ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(keyring.entries.value(kAccount), keyringAvailable ? kPassword : QString());
        QVERIFY(boxes.calls.isEmpty());
        TFmLogin next(folder.Restart());
        QVERIFY(!next.LegacyPassword());
        // With a keyring the next start fills the field from there; without one the password is
        // gone from the disk and the field stays empty.
        QCOMPARE(next.edtPwd->text().isEmpty(), !keyringAvailable);
    }

    void brokenDatabaseIsOfferedAsideAndKept_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("junk");
        const QByteArray text = "this is not a database, but the user's file all the same";
        // An empty file and another program's database open as SQLite, and are no account
        // database all the same.
        QByteArray foreign;
        {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("other.db"));
            {
                // The inner block closes the connection before the file is read, so that the bytes
                // taken are those of a finished database.
                TSWConnection other;
                QVERIFY(other.Open(path));
                QVERIFY(other.Exec(QStringLiteral("create table notes(id integer, body text)")));
            }
            foreign = FileBytes(path);
        }
        // Three kinds of content, each declined and accepted, make six rows.
        QTest::newRow("declined") << int(TSWSystem::IDNO) << text;
        QTest::newRow("accepted") << int(TSWSystem::IDYES) << text;
        QTest::newRow("empty file declined") << int(TSWSystem::IDNO) << QByteArray();
        QTest::newRow("empty file accepted") << int(TSWSystem::IDYES) << QByteArray();
        QTest::newRow("foreign database declined") << int(TSWSystem::IDNO) << foreign;
        QTest::newRow("foreign database accepted") << int(TSWSystem::IDYES) << foreign;
    }
    void brokenDatabaseIsOfferedAsideAndKept() {
        QFETCH(int, answer);
        QFETCH(QByteArray, junk);
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        // Two boxes are expected in this order: the failure notice, closed with OK, and then the
        // question whether to move the file aside, which gets the row's answer.
        boxes.answers = {TSWSystem::IDOK, answer};
        TProgramFolder folder(svc->Url());
        const QString db = folder.DbPath(kAccount);
        // The account's folder normally comes with the first login, so it is made here for the
        // junk file to lie in.
        QVERIFY(QDir().mkpath(QFileInfo(db).path()));
        {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(junk);
        }
        TFmLogin dlg(*folder.session);
        Show(dlg);
        dlg.edtUser->setText(kAccount);
        dlg.edtPwd->setText(kPassword);
        QVERIFY(ClickAndWait(dlg, dlg.btnLogin));
        QCOMPARE(boxes.calls.size(), 2);
        QCOMPARE(boxes.calls[0].text, TSWAccountDB::ConnectFailedText);
        QCOMPARE(boxes.calls[0].flags, int(TSWSystem::MB_ICONSTOP));
        QCOMPARE(boxes.calls[1].flags, int(TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION));
        // The question must name the file to be kept, so the user knows where the old data went.
        QVERIFY(boxes.calls[1].text.contains(QStringLiteral("data.db.broken-")));

        // The pattern also matches -wal and -shm files moved along with the database, so a count
        // of one means the database file alone was put aside.
        const QStringList aside =
            QDir(QFileInfo(db).path())
                .entryList({QStringLiteral("data.db.broken-*")}, QDir::Files, QDir::Name);
        if (answer == TSWSystem::IDNO) {
            QVERIFY(!dlg.Result());
            QVERIFY(dlg.isVisible());
            QCOMPARE(dlg.lblTips->text(), QStringLiteral("本地资源初始化失败"));
            // After a "no" the file must lie there byte for byte as before, with no copy next to
            // it.
            QCOMPARE(FileBytes(db), junk);
            QVERIFY(aside.isEmpty());
        } else {
            // After a "yes" the same login goes through, without a second click or a new request
            // by the test.
            QVERIFY(dlg.Result());
            QCOMPARE(aside.size(), 1);
            QCOMPARE(FileBytes(QFileInfo(db).path() + QLatin1Char('/') + aside.first()), junk);
            // A new, working database in its place.
            auto* store = folder.session->Get<TMsgManageObj>(TSWGlobal::SysMsgObj);
            // An empty condition counts all messages; a fresh database has none.
            QCOMPARE(store->DoQueryMessage(QString()), 0);
        }
    }

    // The service says yes but the local database cannot be built: the user stays at the dialog,
    // no half-built data.db is left, and nothing is offered to be moved aside.
    void localDataThatCannotBeCreatedKeepsTheUserAtTheDialog_data() {
        QTest::addColumn<bool>("registration");
        QTest::newRow("login") << false;
        QTest::newRow("registration") << true;
    }
    void localDataThatCannotBeCreatedKeepsTheUserAtTheDialog() {
        QFETCH(bool, registration);
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc->Url());
        // The template was put there by the folder's seeding. Without it the database can't be
        // built, although the service accepts the account.
        QVERIFY(QFile::remove(folder.Path(QStringLiteral("template/createdb.sql"))));
        // The registration needs a name that the service doesn't know yet, or it would be refused
        // there before local data came into play.
        const QString account = registration ? QStringLiteral("no-template@example.com") : kAccount;
        std::unique_ptr<TAccountWnd> dlg;
        QPushButton* button = nullptr;
        if (registration) {
            auto* d = new TFmUserRegister(*folder.session);
            d->edtUser->setText(account);
            d->edtPwd->setText(kPassword);
            d->edtConfirm->setText(kPassword);
            button = d->btnRegister;
            dlg.reset(d);
        } else {
            auto* d = new TFmLogin(*folder.session);
            d->edtUser->setText(account);
            d->edtPwd->setText(kPassword);
            button = d->btnLogin;
            dlg.reset(d);
        }
        Show(*dlg);
        QVERIFY(ClickAndWait(*dlg, button));
        QVERIFY(!dlg->Result());
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->lblTips->text(), QStringLiteral("本地资源初始化失败"));
        // One box only: there is no broken file here, so the question about moving one aside must
        // not follow.
        QCOMPARE(boxes.Texts(), QStringList{TSWAccountDB::InitFailedText});
        QVERIFY(!QFile::exists(folder.DbPath(account)));
        // The account is not noted in system.ini either. HasUserKey() asks for the key itself,
        // because User() can't tell a missing key from an empty one.
        QVERIFY(!folder.HasUserKey(QStringLiteral("id")));
    }

    void movingAsideTakesTheJournalFilesAlong() {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("data.db"));
        // The database and its two SQLite companions get different contents, such as "bytes-wal",
        // so a mix-up of the files would be seen.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile f(db + QLatin1String(suffix));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("bytes") + suffix);
        }
        // A fixed time makes the name predictable: 2026-12-18 17:04:05 becomes 20261218-170405,
        // with 4 and 5 padded to two digits.
        const QDateTime when(QDate(2026, 12, 18), QTime(17, 4, 5));
        QString error;
        QVERIFY2(TAccountData::MoveAside(db, when, &error), qPrintable(error));
        const QString aside = dir.filePath(QStringLiteral("data.db.broken-20261218-170405"));
        QCOMPARE(TAccountData::BrokenName(db, when), aside);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QVERIFY(!QFile::exists(db + QLatin1String(suffix)));
            QCOMPARE(FileBytes(aside + QLatin1String(suffix)), QByteArray("bytes") + suffix);
        }
        // A second failure in the same second never overwrites the first one's files.
        QFile again(db);
        QVERIFY(again.open(QIODevice::WriteOnly));
        again.close();
        // The name for this second is already taken, so the move is refused. The new data.db stays
        // where it is and the earlier file keeps its bytes.
        QVERIFY(!TAccountData::MoveAside(db, when, &error));
        QVERIFY(QFile::exists(db));
        QCOMPARE(FileBytes(aside), QByteArray("bytes"));
    }

    void passwordChangeKeepsTheFlagAndFollowsTheKeyring_data() {
        QTest::addColumn<bool>("remembered");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }
    void passwordChangeKeepsTheFlagAndFollowsTheKeyring() {
        QFETCH(bool, remembered);
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        // An account for each row, since the first row leaves the service with a changed password.
        const QString account = remembered ? QStringLiteral("change1@example.com")
                                           : QStringLiteral("change2@example.com");
        Register(account, QStringLiteral("first-pass"));
        TProgramFolder folder(svc->Url());
        {
            // Written out because Login() is fixed to kAccount. The block destroys the dialog,
            // while the session stays logged in for the password change.
            TFmLogin dlg(*folder.session);
            dlg.show();
            dlg.edtUser->setText(account);
            dlg.edtPwd->setText(QStringLiteral("first-pass"));
            dlg.chkRemember->setChecked(remembered);
            QVERIFY(ClickAndWait(dlg, dlg.btnLogin) && dlg.Result());
        }
        const QString oldKey = folder.session->LoginUser().sessionKey;
        TFmAltPass dlg(*folder.session);
        Show(dlg);
        QTest::keyClicks(dlg.edtOld, QStringLiteral("first-pass"));
        QTest::keyClicks(dlg.edtPwd, QStringLiteral("second-pass"));
        QTest::keyClicks(dlg.edtConfirm, QStringLiteral("second-pass"));
        QVERIFY(ClickAndWait(dlg, dlg.btnOK));
        QVERIFY2(dlg.Result(), qPrintable(boxes.Texts().join(QLatin1Char('|'))));
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("密码修改成功！")});
        const TUser& user = folder.session->LoginUser();
        QCOMPARE(user.pass, QStringLiteral("second-pass"));
        // The change brings a new session key, and the session must take it over, since later
        // requests are made with that key.
        QVERIFY(!user.sessionKey.isEmpty() && user.sessionKey != oldKey);
        QCOMPARE(folder.User(QStringLiteral("op")),
                 remembered ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(folder.User(QStringLiteral("sn")), QString());
        // A remembered password is replaced in the keyring; one that wasn't remembered must not
        // get there through the change.
        QCOMPARE(keyring.entries.value(account),
                 remembered ? QStringLiteral("second-pass") : QString());
        // Asks the service directly, past the session and the dialog, whether the new password
        // holds there.
        TDataSync sync(nullptr, svc->Url());
        TUser u;
        QVERIFY(sync.UserLogin(account, QStringLiteral("second-pass"), u, kVersion));
    }

    void feedbackIsStoredAsAMessageOfTheUser() {
        TFakeKeyring keyring;
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc->Url());
        // A real login, as the feedback needs a session key that the service accepts and an open
        // database to be stored in.
        QVERIFY(Login(folder, kPassword, false));
        TFmFeedBack dlg(*folder.session);
        // The fixed clock makes the stored time comparable: 9:05:02 on 7 March 2026 must come out
        // with two digits in each part after the year.
        dlg.SetClock([] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2)); });
        Show(dlg);
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("请输入您的反馈意见！")});
        boxes.calls.clear();

        // 600 characters go in and MaxLength stay. The character is a Chinese one, so the limit is
        // seen to count characters, not encoded bytes.
        dlg.mmoTxt->setPlainText(QString(600, QChar(0x597D)));
        QCOMPARE(dlg.mmoTxt->toPlainText().size(), TFmFeedBack::MaxLength);
        // Quotes, both slashes, a line break and an apostrophe have meanings in JSON, paths or
        // SQL; the text must come back from the database unchanged.
        const QString text = QStringLiteral("能否导出\"全部\"客户？路径 a/b\\c\n第二行 it's");
        dlg.mmoTxt->setPlainText(text);
        QVERIFY(ClickAndWait(dlg, dlg.btnOK));
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("您的意见已成功提交，非常感谢！")});
        QVERIFY(!dlg.isVisible());

        auto* store = folder.session->Get<TMsgManageObj>(TSWGlobal::SysMsgObj);
        QCOMPARE(store->DoQueryMessage(QStringLiteral("msgType=0")), 1);
        TSWDataSet* data = store->MsgData();
        QCOMPARE(data->AsText(QStringLiteral("author")), kAccount);
        QCOMPARE(data->AsText(QStringLiteral("content")), text);
        QCOMPARE(data->AsText(QStringLiteral("msgTime")),
                 QStringLiteral("2026年03月07日 09时05分02秒"));
        QVERIFY(!data->AsText(QStringLiteral("msgId")).isEmpty());
    }

    void feedbackWithAnInvalidKeyShowsTheServiceText() {
        TMessageBoxRecorder boxes;
        TProgramFolder folder(svc->Url());
        // Set by hand without a login, so the service doesn't know it and refuses the feedback.
        folder.session->LoginUser().sessionKey = QStringLiteral("no-such-key");
        TFmFeedBack dlg(*folder.session);
        Show(dlg);
        dlg.mmoTxt->setPlainText(QStringLiteral("hello"));
        QVERIFY(ClickAndWait(dlg, dlg.btnOK));
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("验证key无效，请重新登录！")});
        QVERIFY(dlg.isVisible());
    }

    void viewerStepsThroughThreeMessages() {
        TFakeKeyring keyring;
        TProgramFolder folder(svc->Url());
        TSWGlobal& session = *folder.session;
        // Opens the account's database without a login, since the viewer needs only the message
        // store and no service.
        QVERIFY(TSWAccountDB::OpenAccountData(session, kAccount, nullptr));
        auto* store = session.Get<TMsgManageObj>(TSWGlobal::SysMsgObj);
        // Message i has author 客服i and the day 0i of May, so the author alone tells which message
        // is on view, and 3 is the newest.
        for (int i = 1; i <= 3; ++i) {
            TFAQMessage m;
            m.msgId = QString::number(i);
            m.msgType = 1;
            m.author = QStringLiteral("客服%1").arg(i);
            // Markup is shown as it was sent, never interpreted.
            m.content =
                QStringLiteral("<b>第%1条</b> <img src=\"http://example.com/x.png\">").arg(i);
            m.msgTime = QStringLiteral("2012年05月0%1日14时20分33秒").arg(i);
            QVERIFY(store->DoAddMessage(m));
        }
        // The viewer works on the store's own data set, so the store, and the session that holds
        // it, must outlive the dialog.
        TFmViewMsg dlg(store->MsgData());
        Show(dlg);
        auto author = [&] { return dlg.edtAuthor->text(); };
        // The newest opens first; there is no next one.
        QCOMPARE(author(), QStringLiteral("客服3"));
        QCOMPARE(dlg.mmoContent->toPlainText(),
                 QStringLiteral("<b>第3条</b> <img src=\"http://example.com/x.png\">"));
        QCOMPARE(dlg.edtTime->text(), QStringLiteral("2012年05月03日14时20分33秒"));
        // "Prior" leads to the older messages; at the newest one it is the only way to go.
        QVERIFY(dlg.btnPrior->isEnabled() && !dlg.btnNext->isEnabled());

        // A button to click, and what must hold after the click: the author on view and which of
        // the two buttons is enabled.
        struct Step {
            QPushButton* button;
            const char* author;
            bool prior, next;
        };
        // From 3 the walk goes to 2, 1, 2, 3 and 2, so both ends are reached and left again.
        const Step steps[] = {
            {dlg.btnPrior, "客服2", true, true},
            {dlg.btnPrior, "客服1", false, true}, // the first: "<上一条" off
            {dlg.btnNext, "客服2", true, true},
            {dlg.btnNext, "客服3", true, false}, // the last: "下一条>" off at once
            {dlg.btnPrior, "客服2", true, true}, // and back again
        };
        for (const Step& s : steps) {
            QTest::mouseClick(s.button, Qt::LeftButton);
            QCOMPARE(author(), QString::fromUtf8(s.author));
            QCOMPARE(dlg.btnPrior->isEnabled(), s.prior);
            QCOMPARE(dlg.btnNext->isEnabled(), s.next);
        }
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
    }

    // With no message in the data set both buttons are off, and the clicks on them must neither
    // move anything nor switch them on.
    void viewerOfAnEmptyRunShowsNothing() {
        TProgramFolder folder(svc->Url());
        QVERIFY(TSWAccountDB::OpenAccountData(*folder.session, kAccount, nullptr));
        auto* store = folder.session->Get<TMsgManageObj>(TSWGlobal::SysMsgObj);
        TFmViewMsg dlg(store->MsgData());
        Show(dlg);
        QVERIFY(dlg.edtAuthor->text().isEmpty());
        QTest::mouseClick(dlg.btnNext, Qt::LeftButton);
        QTest::mouseClick(dlg.btnPrior, Qt::LeftButton);
        QVERIFY(!dlg.btnNext->isEnabled() && !dlg.btnPrior->isEnabled());
    }
};

// Supplies main() with the application object that the widgets need. The class is declared in this
// .cpp, so its moc file is included below it.
QTEST_MAIN(TestAccountDialogs)
#include "tst_account_dialogs.moc"
