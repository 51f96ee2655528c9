/*
 * Lets the logged-in user replace the password. btnOKClick checks the three entries locally, one
 * message at a time, and sends the request through RunSync once they all pass. Changed then
 * handles the answer on the UI thread: it updates the session's user, the keyring entry if there
 * is one, and the saved account, then closes the dialog with true. After a failure the session is
 * untouched and the dialog stays open for another try.
 */
#include "ui/account/altpass.h"

#include "account/datasync.h"
#include "core/swglobal.h"
#include "ui/account/keyring.h"
#include "ui/uisystem.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

TFmAltPass::TFmAltPass(TSWGlobal& session, QWidget* parent)
    : TAccountWnd(session, parent, QStringLiteral("修改密码")) {
    // Builds one caption and password entry at height y and returns the entry; the three rows
    // differ just in caption, object name and position.
    auto row = [this](const QString& caption, const char* name, int y) {
        auto* l = new QLabel(caption, this);
        l->setGeometry(30, y, 80, 24);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(116, y, 200, 24);
        e->setEchoMode(QLineEdit::Password);
        DiscardTypedSpaces(e);
        return e;
    };
    edtOld = row(QStringLiteral("原 密 码："), "edtOld", 44);
    edtPwd = row(QStringLiteral("新 密 码："), "edtPwd", 80);
    edtPwd->setToolTip(QStringLiteral("6~16个字符"));
    edtPwd->setPlaceholderText(QStringLiteral("6~16个字符"));
    edtConfirm = row(QStringLiteral("确认密码："), "edtConfirm", 116);

    lblTips->setGeometry(30, 146, 300, 22);
    lblTips->clear();

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(190, height() - BottomHeight + 4, 76, 26);
    // Enter in an entry presses this button; with autoDefault off, Cancel does not take that role
    // when it gets the focus.
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(274, height() - BottomHeight + 4, 76, 26);
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &TFmAltPass::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmAltPass::reject);
    setTabOrder(edtOld, edtPwd);
    setTabOrder(edtPwd, edtConfirm);
    setTabOrder(edtConfirm, btnOK);
    setTabOrder(btnOK, btnCancel);
}

TFmAltPass::~TFmAltPass() = default;

void TFmAltPass::showEvent(QShowEvent* event) {
    TAccountWnd::showEvent(event);
    edtOld->setFocus();
}

void TFmAltPass::btnOKClick() {
    using namespace TSWSystem;
    if (Busy())
        return;
    if (!ValidateValue(edtOld, QStringLiteral("请输入您的原密码！")) ||
        !ValidateValue(edtPwd, QStringLiteral("请输入您的新密码！")))
        return;
    // The length is measured without outer spaces, so six characters of which two are trailing
    // spaces count as four and are refused as too short. This comes before the edge check, which
    // would otherwise report the spaces first.
    if (edtPwd->text().trimmed().size() < 6) {
        MessageBox(QStringLiteral("您所输入的密码过短！"), MB_ICONINFORMATION);
        return;
    }
    if (!CheckPasswordEdges(edtPwd->text(), edtPwd))
        return;
    if (!ValidateValue(edtConfirm, QStringLiteral("请输入您的确认密码！")))
        return;
    const TUser& user = FSession.LoginUser();
    // Compared with the password held in the session, so a mistyped old password is reported
    // without a request.
    if (edtOld->text() != user.pass) {
        MessageBox(QStringLiteral("原密码错误，请重新输入！"), MB_ICONINFORMATION);
        edtOld->setFocus();
        return;
    }
    if (edtPwd->text() != edtConfirm->text()) {
        MessageBox(QStringLiteral("新密码和确认密码不一致，请重新输入！"), MB_ICONINFORMATION);
        return;
    }
    if (edtPwd->text() == user.pass) {
        MessageBox(QStringLiteral("新密码和原密码未改变！"), MB_ICONINFORMATION);
        return;
    }
    const QString newPassword = edtPwd->text();
    if (!CheckPasswordText(newPassword, edtPwd))
        return;
    ShowTips(QStringLiteral("正在修改密码..."));

    // Copies, because user refers into the session and the request runs on another thread. The
    // worker lambda captures these values and not the dialog; the answer lambda below may use
    // this, since it is run on the UI thread and dropped if the dialog has gone.
    const QString id = user.id, key = user.sessionKey, oldPassword = user.pass;
    RunSync<QString>(
        [=](TDataSync& sync, QString& newKey) {
            return sync.AltPassword(id, key, oldPassword, newPassword, newKey);
        },
        [=, this](bool ok, const QString& error, const QString& newKey) {
            Changed(ok, error, newPassword, newKey);
        });
}

void TFmAltPass::Changed(bool ok, const QString& error, const QString& newPassword,
                         const QString& newKey) {
    if (!ok) {
        ShowTips(QString());
        TSWSystem::MessageBox(error, TSWSystem::MB_ICONSTOP);
        return;
    }
    ShowTips(QString());
    // A reference, so the two assignments change the session itself. The new key must replace the
    // old one here, as later requests take theirs from LoginUser.
    TUser& user = FSession.LoginUser();
    user.pass = newPassword;
    user.sessionKey = newKey;
    // A remembered password follows the change; no form of it goes to system.ini.
    if (Keyring().Read(user.id).has_value())
        Keyring().Write(user.id, newPassword);
    // Saves the account again with an empty password and the same remember option, so the user's
    // choice at login is kept.
    FSession.SetAccount(user.id, QString(), user.option);
    TSWSystem::MessageBox(QStringLiteral("密码修改成功！"), TSWSystem::MB_ICONINFORMATION);
    CloseWithResult(true);
}
