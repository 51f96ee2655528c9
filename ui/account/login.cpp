/*
 * The login dialog: it signs the user in, opens the account's local data and records the result in
 * the session. FormCreate builds the controls and FillRemembered puts in the last account's
 * password, if one was kept. btnLoginClick sends the request through RunSync, and LoginAnswered
 * opens the database, settles whether the password is remembered, and then updates the session and
 * closes with true. Registration runs in its own dialog and can end this one as well; a password
 * recovery request leaves it open.
 */
#include "ui/account/login.h"

#include "account/datasync.h"
#include "core/smencrypt.h"
#include "core/swglobal.h"
#include "ui/account/accountdata.h"
#include "ui/account/keyring.h"
#include "ui/account/userregister.h"
#include "ui/linklabel.h"
#include "ui/smimgbtn.h"
#include "ui/swgraphics.h"
#include "ui/sysresobj.h"
#include "ui/uisystem.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <memory>

TFmLogin::TFmLogin(TSWGlobal& session, QWidget* parent)
    : TAccountWnd(session, parent, QStringLiteral("Trovex2012")) {
    FormCreate();
}

TFmLogin::~TFmLogin() = default;

void TFmLogin::FormCreate() {
    resize(362, 300);
    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(0, 0, 362, 110);
    TSWGraphics::LoadFrameResource(imgLogo, QStringLiteral("logintitle"), QStringLiteral("PNG"));
    // Puts the picture behind its siblings, so the title bar controls it overlaps stay visible.
    imgLogo->lower();

    imgMinimize = new TSMImgBtn(this);
    imgMinimize->setObjectName(QStringLiteral("imgMinimize"));
    imgMinimize->SetAutoSize(true);
    imgMinimize->setToolTip(QStringLiteral("最小化"));
    TSystemResObj::SetBtnPopMin(imgMinimize);
    // Needs the final width, so the button's image is set first. Its right edge then touches the
    // left edge of the close button.
    imgMinimize->move(imgClose->x() - imgMinimize->width(), 1);
    connect(imgMinimize, &TSMImgBtn::clicked, this, &QWidget::showMinimized);

    auto label = [this](const QString& text, int y) {
        auto* l = new QLabel(text, this);
        l->setGeometry(40, y, 50, 24);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    label(QStringLiteral("帐号："), 126);
    edtUser = new QLineEdit(this);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtUser->setGeometry(96, 126, 190, 24);
    edtUser->setPlaceholderText(QStringLiteral("您的邮箱"));

    label(QStringLiteral("密码："), 160);
    edtPwd = new QLineEdit(this);
    edtPwd->setObjectName(QStringLiteral("edtPwd"));
    edtPwd->setGeometry(96, 160, 190, 24);
    edtPwd->setEchoMode(QLineEdit::Password);
    // Blocks typed spaces only; the padding FillRemembered sets from code still gets in.
    DiscardTypedSpaces(edtPwd);

    chkRemember = new QCheckBox(QStringLiteral("记住密码"), this);
    chkRemember->setObjectName(QStringLiteral("chkRemember"));
    chkRemember->setGeometry(96, 192, 100, 22);

    auto* linkRegister = new TLinkLabel(QStringLiteral("免费注册"), this, false);
    connect(linkRegister, &TLinkLabel::clicked, this, [this] { lblRegisterClick(); });
    lblRegister = linkRegister;
    lblRegister->setObjectName(QStringLiteral("lblRegister"));
    lblRegister->setGeometry(296, 126, 60, 24);
    auto* linkFindPass = new TLinkLabel(QStringLiteral("找回密码"), this, false);
    connect(linkFindPass, &TLinkLabel::clicked, this, [this] { lblFindPassClick(); });
    lblFindPass = linkFindPass;
    lblFindPass->setObjectName(QStringLiteral("lblFindPass"));
    lblFindPass->setGeometry(296, 160, 60, 24);

    btnLogin = new QPushButton(QStringLiteral("登录"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setGeometry(96, 222, 190, 30);
    // Enter in either entry logs in.
    btnLogin->setDefault(true);
    btnLogin->setAutoDefault(true);
    connect(btnLogin, &QPushButton::clicked, this, &TFmLogin::btnLoginClick);

    // The base class created this label before the controls here. It is moved to the strip at the
    // bottom of the form and raised, so later siblings do not cover it.
    lblTips->setGeometry(20, height() - BottomHeight, 322, BottomHeight - 1);
    lblTips->clear();
    lblTips->raise();

    setTabOrder(edtUser, edtPwd);
    setTabOrder(edtPwd, chkRemember);
    setTabOrder(chkRemember, btnLogin);

    // Comes last because FillRemembered uses the password entry and the check box made above.
    edtUser->setText(FSession.LoginUser().id);
    FillRemembered();
}

void TFmLogin::FillRemembered() {
    const TUser& saved = FSession.LoginUser();
    QString why;
    // The first call may wait for the keyring to answer, so opening this dialog can take as long
    // as the keyring's timeout. The reason in why goes into the tooltip.
    const bool keyring = Keyring().Available(&why);
    if (!keyring) {
        chkRemember->setEnabled(false);
        chkRemember->setStyleSheet(QStringLiteral("QCheckBox:disabled { color: #8a9a91; }"));
        const QString hint =
            QStringLiteral("无法记住密码：%1。密码只保存在系统密钥环中，不会写入文件。").arg(why);
        chkRemember->setToolTip(hint);
        lblNoKeyring = new QLabel(QStringLiteral("（系统密钥环不可用）"), this);
        lblNoKeyring->setObjectName(QStringLiteral("lblNoKeyring"));
        lblNoKeyring->setStyleSheet(QStringLiteral("color: #8a9a91; background: transparent;"));
        lblNoKeyring->setToolTip(hint);
        lblNoKeyring->setGeometry(chkRemember->x() + 84, chkRemember->y(), 160, 22);
    }
    std::optional<QString> remembered;
    // An option of 1 means the user asked for the password to be remembered. The keyring comes
    // first; the copy in the settings is tried just when the keyring gave nothing.
    if (saved.option == 1 && keyring)
        remembered = Keyring().Read(saved.id);
    if (!remembered && saved.option == 1 && !saved.pass.isEmpty()) {
        // An older version kept it scrambled in system.ini; the next login moves it.
        const QString plain = DecryptStr(saved.pass, SMEncrypt::PasswordKey);
        if (!plain.isEmpty()) {
            remembered = plain;
            FLegacy = true;
        }
    }
    // Nothing kept, or an empty entry: the user starts with a cleared password and the box
    // unticked.
    if (!remembered || remembered->isEmpty()) {
        chkRemember->setChecked(false);
        edtPwd->clear();
        return;
    }
    // A password recovered from the old settings can be shown even without a keyring. The box then
    // stays unticked, as the password could not be kept again.
    chkRemember->setChecked(keyring);
    QString shown = *remembered;
    // Fills a short password up with spaces, so the row of dots does not give away its length: one
    // that is three short gets three spaces. btnLoginClick trims them off again, and without that
    // the login would send the padding too.
    if (shown.size() < PaddedLength)
        shown = shown.leftJustified(PaddedLength, QLatin1Char(' '));
    edtPwd->setText(shown);
}

void TFmLogin::showEvent(QShowEvent* event) {
    TAccountWnd::showEvent(event);
    // The focus goes to the first thing still missing. With both entries filled it goes to the
    // button, so one key press logs in.
    if (edtUser->text().isEmpty())
        edtUser->setFocus();
    else if (edtPwd->text().isEmpty())
        edtPwd->setFocus();
    else
        btnLogin->setFocus();
}

void TFmLogin::btnLoginClick() {
    if (Busy())
        return;
    if (!TSWSystem::ValidateValue(edtUser, QStringLiteral("请输入用户帐号！")) ||
        !TSWSystem::ValidateValue(edtPwd, QStringLiteral("请输入用户密码！")))
        return;
    // The account is taken as typed, while the password loses its outer spaces, including the
    // padding of a remembered one. The check below sees the trimmed form, the same one that is
    // sent.
    const QString account = edtUser->text();
    const QString password = edtPwd->text().trimmed();
    if (!CheckPasswordText(password, edtPwd))
        return;
    ShowTips(QStringLiteral("正在登录..."));

    // Read here because the request lambda runs on the worker and must not touch the session.
    const QString version = FSession.Version();
    RunSync<TUser>([=](TDataSync& sync,
                       TUser& user) { return sync.UserLogin(account, password, user, version); },
                   [=, this](bool ok, const QString& error, const TUser& user) {
                       LoginAnswered(ok, error, user, account, password);
                   });
}

// Takes user by value, as its option is filled in here before it goes into the session.
void TFmLogin::LoginAnswered(bool ok, const QString& error, TUser user, const QString& account,
                             const QString& password) {
    if (!ok) {
        ShowTips(QStringLiteral("登录失败"));
        TSWSystem::MessageBox(error, TSWSystem::MB_ICONSTOP);
        return;
    }
    ShowTips(QStringLiteral("正在初始化本地资源..."));
    // Runs before the session or the keyring is changed, so a database that does not open leaves
    // the previous user in place. Open has already shown its messages by then; the dialog stays up
    // for another try.
    if (!TAccountData::Open(FSession, account, [this](const QString& t) { ShowTips(t); }))
        return;
    ShowTips(QStringLiteral("登陆成功"));
    // A disabled box counts as unticked, so without a keyring the option is 0.
    int16_t option = chkRemember->isEnabled() && chkRemember->isChecked() ? 1 : 0;
    // Must come before option is used: Remember takes it by reference and sets it back to 0 when
    // the keyring refuses the password. Both the session's user and the saved account then get the
    // value that really holds.
    Remember(account, password, option);
    user.option = option;
    FSession.SetLoginUser(user);
    // No form of the password goes to system.ini; a remembered one is in the keyring.
    FSession.SetAccount(account, QString(), option);
    CloseWithResult(true);
}

void TFmLogin::Remember(const QString& account, const QString& password, int16_t& option) {
    // Logging in with the box unticked also deletes a password kept earlier for this account. The
    // result is not looked at, so the login goes on either way.
    if (option != 1) {
        Keyring().Remove(account);
        return;
    }
    QString error;
    if (Keyring().Write(account, password, &error))
        return;
    // A failed write does not stop the login; the user is told to type the password next time.
    option = 0;
    TSWSystem::MessageBox(
        QStringLiteral("密码未能保存到系统密钥环（%1），下次登录请重新输入密码。").arg(error),
        TSWSystem::MB_ICONWARNING);
}

void TFmLogin::lblRegisterClick() {
    if (Busy())
        return;
    // Runs modally on top of this dialog. If it is cancelled, the login dialog stays as it was.
    TFmUserRegister dialog(FSession, this);
    if (!dialog.ShowModal())
        return;
    // Copied out while the dialog still exists. The option is 0 because nothing was put in the
    // keyring here, so the next start does not look for a password.
    TUser user = dialog.FUser;
    user.option = 0;
    FSession.SetLoginUser(user);
    CloseWithResult(true);
}

void TFmLogin::lblFindPassClick() {
    if (Busy())
        return;
    // Just the account is needed here; the password entry may be empty.
    if (!TSWSystem::ValidateValue(edtUser, QStringLiteral("请输入您的用户帐号！")))
        return;
    const QString account = edtUser->text();
    if (TSWSystem::MessageBox(QStringLiteral("为帐号%1找回密码？").arg(account),
                              TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION) != TSWSystem::IDYES)
        return;
    ShowTips(QStringLiteral("正在请求发送邮件..."));
    // This request returns no value of its own, so the int merely fills RunSync's type parameter
    // and both lambdas ignore it.
    RunSync<int>(
        [=](TDataSync& sync, int&) { return sync.FindPassword(account); },
        [=, this](bool ok, const QString& error, const int&) {
            // Either way the dialog stays open, since the user still has to log in afterwards.
            if (ok) {
                ShowTips(QStringLiteral("密码找回请求已发送"));
                TSWSystem::MessageBox(
                    QStringLiteral("密码重置链接地址已发送您的邮箱%1，请查收！").arg(account),
                    TSWSystem::MB_ICONINFORMATION);
            } else {
                ShowTips(QStringLiteral("密码找回请求失败"));
                TSWSystem::MessageBox(error, TSWSystem::MB_ICONSTOP);
            }
        });
}
