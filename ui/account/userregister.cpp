/*
 * Takes an account name and a password typed twice, checks them locally and registers the account
 * through a job run by RunSync. btnRegisterClick makes its checks before the request; Registered
 * receives the answer, opens the local data and then enters the account in the session and closes
 * with success. A refused check, a failed request or local data that does not open leaves the
 * dialog up for another try.
 */
#include "ui/account/userregister.h"

#include "account/datasync.h"
#include "core/swglobal.h"
#include "store/accountdb.h"
#include "ui/account/accountdata.h"
#include "ui/account/keyring.h"
#include "ui/uisystem.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

TFmUserRegister::TFmUserRegister(TSWGlobal& session, QWidget* parent)
    : TAccountWnd(session, parent, QStringLiteral("免费注册Trovex")) {
    resize(362, 250);
    // Builds one caption with its edit field and returns the field; the dialog owns both as their
    // parent. The masked rows also go through DiscardTypedSpaces.
    auto row = [this](const QString& caption, const char* name, int y, bool masked) {
        auto* l = new QLabel(caption, this);
        l->setGeometry(30, y, 80, 24);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(116, y, 200, 24);
        if (masked) {
            e->setEchoMode(QLineEdit::Password);
            DiscardTypedSpaces(e);
        }
        return e;
    };
    edtUser = row(QStringLiteral("您的邮箱："), "edtUser", 48, false);
    edtUser->setToolTip(QStringLiteral("登录帐号"));
    edtUser->setPlaceholderText(QStringLiteral("登录帐号"));
    edtPwd = row(QStringLiteral("密    码："), "edtPwd", 84, true);
    edtPwd->setToolTip(QStringLiteral("6~16个字符"));
    edtPwd->setPlaceholderText(QStringLiteral("6~16个字符"));
    edtConfirm = row(QStringLiteral("确认密码："), "edtConfirm", 120, true);

    btnRegister = new QPushButton(QStringLiteral("立即注册"), this);
    btnRegister->setObjectName(QStringLiteral("btnRegister"));
    btnRegister->setGeometry(116, 160, 200, 30);
    btnRegister->setDefault(true);
    btnRegister->setAutoDefault(true);
    connect(btnRegister, &QPushButton::clicked, this, &TFmUserRegister::btnRegisterClick);

    // The tips label comes from the base class and is laid over the bottom banner. At height 250
    // it covers 215 to 248, one pixel short, so the border line at 249 stays visible.
    lblTips->setGeometry(20, height() - BottomHeight, 322, BottomHeight - 1);
    lblTips->clear();
    lblTips->raise();
    setTabOrder(edtUser, edtPwd);
    setTabOrder(edtPwd, edtConfirm);
    setTabOrder(edtConfirm, btnRegister);
}

TFmUserRegister::~TFmUserRegister() = default;

void TFmUserRegister::showEvent(QShowEvent* event) {
    TAccountWnd::showEvent(event);
    edtUser->setFocus();
}

void TFmUserRegister::btnRegisterClick() {
    using namespace TSWSystem;
    // Nothing is started while Busy reports true, so a second click cannot send the same
    // registration twice.
    if (Busy())
        return;
    if (!ValidateValue(edtUser, QStringLiteral("请输入用户帐号！")) ||
        !ValidateValue(edtPwd, QStringLiteral("请输入用户密码！")))
        return;
    // Outer spaces do not count towards the six characters: four letters with two spaces on each
    // side are 8 characters long but count as 4 and are refused.
    if (edtPwd->text().trimmed().size() < 6) {
        MessageBox(QStringLiteral("您所输入的密码过短！"), MB_ICONINFORMATION);
        return;
    }
    if (!CheckPasswordEdges(edtPwd->text(), edtPwd))
        return;
    if (!ValidateValue(edtConfirm, QStringLiteral("请输入确认密码！")))
        return;
    // The raw texts are compared, without trimming. A mismatch clears just the confirmation, so
    // the first entry can be kept and retyped against.
    if (edtPwd->text() != edtConfirm->text()) {
        MessageBox(QStringLiteral("用户密码和确认密码不一致，请重新输入！"), MB_ICONINFORMATION);
        edtConfirm->clear();
        edtConfirm->setFocus();
        return;
    }
    const QString account = edtUser->text();
    const QString password = edtPwd->text();
    // The account name becomes a folder name: refuse one that cannot before registering it.
    QString nameError;
    if (!TSWAccountDB::CheckAccountName(account, &nameError)) {
        MessageBox(nameError, MB_ICONWARNING);
        edtUser->setFocus();
        return;
    }
    if (!CheckPasswordText(password, edtPwd))
        return;
    ShowTips(QStringLiteral("正在注册..."));

    const QString version = FSession.Version();
    // The job captures account, password and version by value and uses neither the widgets nor the
    // session. The answer handler captures this as well, since it continues in Registered.
    RunSync<TUser>([=](TDataSync& sync,
                       TUser& user) { return sync.UserRegister(account, password, user, version); },
                   [=, this](bool ok, const QString& error, const TUser& user) {
                       Registered(ok, error, user, account);
                   });
}

void TFmUserRegister::Registered(bool ok, const QString& error, const TUser& user,
                                 const QString& account) {
    // FUser takes the answer before ok is tested, so after a failed attempt it can differ from its
    // initial state; rely on it once ShowModal has returned true.
    FUser = user;
    if (!ok) {
        ShowTips(QStringLiteral("注册失败"));
        TSWSystem::MessageBox(error, TSWSystem::MB_ICONSTOP);
        return;
    }
    ShowTips(QStringLiteral("注册成功，正在初始化..."));
    // Open reports its progress through the callback into the tips line. When it returns false,
    // the keyring and the session's account are left as they were by this method.
    if (!TAccountData::Open(FSession, account, [this](const QString& t) { ShowTips(t); }))
        return;
    ShowTips(QStringLiteral("正在登录..."));
    // Not remembered: no form of the password is kept.
    Keyring().Remove(account);
    FSession.SetAccount(account, QString(), 0);
    CloseWithResult(true);
}
