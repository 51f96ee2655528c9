// The account dialogs in their main states: empty, filled, progress text, and with the error
// box they show.
#include "account/msgmanage.h"
#include "app/gallery/gallery.h"
#include "core/smsystem.h"
#include "core/swglobal.h"
#include "store/accountdb.h"
#include "ui/account/about.h"
#include "ui/account/accountdata.h"
#include "ui/account/altpass.h"
#include "ui/account/feedback.h"
#include "ui/account/keyring.h"
#include "ui/account/login.h"
#include "ui/account/userregister.h"
#include "ui/account/viewmsg.h"
#include "ui/uisystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>

namespace {

// The pictures must not depend on the desktop the gallery runs on.
class TGalleryKeyring : public TKeyring {
public:
    // Installs itself as the process's keyring and keeps what SetKeyring returns, which the
    // destructor passes back. Objects of this class must therefore end in the reverse order of
    // their creation, as nested locals do; otherwise an older one would be put back too early.
    explicit TGalleryKeyring(bool available) : FAvailable(available) {
        FPrevious = SetKeyring(this);
    }
    ~TGalleryKeyring() override { SetKeyring(FPrevious); }
    // A copy would hold the same FPrevious and put it back when it ended, while the original
    // should still be installed.
    TGalleryKeyring(const TGalleryKeyring&) = delete;
    TGalleryKeyring& operator=(const TGalleryKeyring&) = delete;
    // The caller may pass null when it does not want the reason. When the keyring is available the
    // reason is cleared, so no old text stays in the caller's string.
    bool Available(QString* why) override {
        if (why != nullptr)
            *why = FAvailable ? QString() : QStringLiteral("没有可用的系统密钥环");
        return FAvailable;
    }
    // No password is ever found, so a dialog opened with this keyring starts without one from a
    // desktop. Write stores nothing and just reports the availability chosen in the constructor.
    std::optional<QString> Read(const QString&) override { return std::nullopt; }
    bool Write(const QString&, const QString&, QString*) override { return FAvailable; }
    bool Remove(const QString&) override { return true; }

private:
    bool FAvailable;
    TKeyring* FPrevious = nullptr;
};

// Must be called before the box is opened: the box blocks its caller, and the zero timer then
// fires inside the box's own event loop. There grab takes the picture and the box is closed, which
// lets the blocked call return.
void OnNextBox(const std::function<void(QWidget*)>& grab) {
    QTimer::singleShot(0, [grab] {
        QWidget* modal = QApplication::activeModalWidget();
        // The timer can fire before the box is up. It then queues itself again with the same grab,
        // so it keeps looking until a modal widget exists; a box has to follow each call.
        if (modal == nullptr) {
            OnNextBox(grab);
            return;
        }
        // The picture comes before the closing, as afterwards the box is no longer on show.
        grab(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
    });
}

// The dialog with the message box it shows, centred over it.
QImage WithBox(TGallery& g, QWidget* dialog, const QString& text, int flags) {
    // Taken before the box exists, so the dialog is pictured alone and the box can be laid over it
    // in the drawing.
    const QImage base = g.Shot(dialog);
    QImage box;
    // The lambda writes to the local box by reference. That holds because MessageBox returns only
    // once the timer has grabbed and closed the box, still within this function.
    OnNextBox([&](QWidget* modal) { box = g.Shot(modal); });
    TSWSystem::MessageBox(text, flags);
    // The canvas is as large as the dialog, or as the box with 40 to spare, whichever is greater
    // in each direction. A dialog of 300x200 with a box of 320x150 gives 360x200: the width comes
    // from the box, the height from the dialog.
    const QSize logical = base.deviceIndependentSize().toSize().expandedTo(
        box.deviceIndependentSize().toSize() + QSize(40, 40));
    const qreal dpr = base.devicePixelRatio();
    // The image is allocated in device pixels but drawn on in logical units, so the ratio is set
    // before the painter starts. At a ratio of 2, a logical 360x200 becomes 720x400 pixels.
    QImage canvas(logical * dpr, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    // A new QImage has undefined pixels; without this, the area beside a dialog smaller than the
    // canvas would show noise.
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    const QSizeF b = base.deviceIndependentSize(), m = box.deviceIndependentSize();
    // Half of the spare room goes on each side: a dialog 300 wide on a canvas of 360 starts at 30.
    p.drawImage(QPointF((logical.width() - b.width()) / 2, (logical.height() - b.height()) / 2),
                base);
    // A thin black veil, alpha 40 of 255, drawn between the two pictures so that it dims the
    // dialog and leaves the box at full brightness.
    p.fillRect(QRectF(QPointF(), QSizeF(logical)), QColor(0, 0, 0, 40));
    p.drawImage(QPointF((logical.width() - m.width()) / 2, (logical.height() - m.height()) / 2),
                box);
    return canvas;
}

// One session is shared by the scenes and built at the first call, so the program folder must be
// settled before any scene runs. PrepareSession runs again at each call, on the same object.
TSWGlobal& Session() {
    static TSWGlobal session(TSWSystem::GetAppPath(), nullptr);
    TAccountData::PrepareSession(session);
    return session;
}

const QString kAccount = QStringLiteral("seller@example.com");

} // namespace

TROVEX_GALLERY_SCENE("account-login") {
    // Stays installed for the whole scene. The dialog of the inner block ends before the second
    // keyring is put in place, so each dialog lives with one keyring from start to end.
    TGalleryKeyring keyring(true);
    {
        TFmLogin dlg(Session());
        g.Save(g.Shot(&dlg), QStringLiteral("account-login-empty.png"));
        dlg.edtUser->setText(kAccount);
        dlg.edtPwd->setText(QStringLiteral("secret1"));
        dlg.chkRemember->setChecked(true);
        g.Save(g.Shot(&dlg), QStringLiteral("account-login-filled.png"));
        dlg.lblTips->setText(QStringLiteral("正在登录..."));
        g.Save(g.Shot(&dlg), QStringLiteral("account-login-progress.png"));
        dlg.lblTips->setText(QStringLiteral("登录失败"));
        // No login is attempted here: WithBox opens the box itself and the dialog serves as the
        // background. The tip is set by hand to the text that goes with the error.
        g.Save(WithBox(g, &dlg, QStringLiteral("无此账号或密码错误，请检查您的输入！"),
                       TSWSystem::MB_ICONSTOP),
               QStringLiteral("account-login-error.png"));
        dlg.lblTips->setText(QStringLiteral("本地资源初始化失败"));
        g.Save(WithBox(g, &dlg,
                       QStringLiteral("帐号%1的本地数据文件无法打开。\n\n是否将它移到一旁（改名为"
                                      "data.db.broken-20261218-170405）并新建一个空的本地数据？"
                                      "原文件不会被删除。")
                           .arg(kAccount),
                       TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION),
               QStringLiteral("account-login-broken-database.png"));
    }
    // Replaces the first keyring for the last picture and must be in place before the dialog is
    // built. At the end of the scene the dialog goes first, then this keyring, then the first one,
    // so each puts back the right predecessor.
    TGalleryKeyring none(false);
    TFmLogin dlg(Session());
    dlg.edtUser->setText(kAccount);
    g.Save(g.Shot(&dlg), QStringLiteral("account-login-no-keyring.png"));
}

TROVEX_GALLERY_SCENE("account-register") {
    TGalleryKeyring keyring(true);
    TFmUserRegister dlg(Session());
    g.Save(g.Shot(&dlg), QStringLiteral("account-register-empty.png"));
    dlg.edtUser->setText(QStringLiteral("newcomer@example.com"));
    dlg.edtPwd->setText(QStringLiteral("fresh-pass"));
    dlg.edtConfirm->setText(QStringLiteral("fresh-pass"));
    g.Save(g.Shot(&dlg), QStringLiteral("account-register-filled.png"));
    dlg.lblTips->setText(QStringLiteral("正在注册..."));
    g.Save(g.Shot(&dlg), QStringLiteral("account-register-progress.png"));
    // Clears the progress text, which would otherwise still stand behind the error box.
    dlg.lblTips->clear();
    g.Save(WithBox(g, &dlg, QStringLiteral("用户密码和确认密码不一致，请重新输入！"),
                   TSWSystem::MB_ICONINFORMATION),
           QStringLiteral("account-register-error.png"));
}

// The states are set straight into the fields and the tip label; nothing is submitted and no
// password changes.
TROVEX_GALLERY_SCENE("account-altpass") {
    TFmAltPass dlg(Session());
    g.Save(g.Shot(&dlg), QStringLiteral("account-altpass-empty.png"));
    dlg.edtOld->setText(QStringLiteral("secret1"));
    dlg.edtPwd->setText(QStringLiteral("second-pass"));
    dlg.edtConfirm->setText(QStringLiteral("second-pass"));
    g.Save(g.Shot(&dlg), QStringLiteral("account-altpass-filled.png"));
    dlg.lblTips->setText(QStringLiteral("正在修改密码..."));
    g.Save(g.Shot(&dlg), QStringLiteral("account-altpass-progress.png"));
    dlg.lblTips->clear();
    g.Save(
        WithBox(g, &dlg, QStringLiteral("原密码错误，请重新输入！"), TSWSystem::MB_ICONINFORMATION),
        QStringLiteral("account-altpass-error.png"));
}

TROVEX_GALLERY_SCENE("account-feedback") {
    TFmFeedBack dlg(Session());
    g.Save(g.Shot(&dlg), QStringLiteral("account-feedback-empty.png"));
    dlg.mmoTxt->setPlainText(QStringLiteral(
        "希望导出客户时可以选择只导出在线的旺旺。\n另外，同行分类能否按收藏时间排序？谢谢！"));
    g.Save(g.Shot(&dlg), QStringLiteral("account-feedback-filled.png"));
    dlg.lblTips->setText(QStringLiteral("正在提交..."));
    g.Save(g.Shot(&dlg), QStringLiteral("account-feedback-progress.png"));
    dlg.lblTips->clear();
    g.Save(WithBox(g, &dlg, QStringLiteral("验证key无效，请重新登录！"), TSWSystem::MB_ICONSTOP),
           QStringLiteral("account-feedback-error.png"));
}

TROVEX_GALLERY_SCENE("account-about") {
    TFmAbout dlg;
    g.Save(g.Shot(&dlg), QStringLiteral("account-about.png"));
}

TROVEX_GALLERY_SCENE("account-viewmsg") {
    TSWGlobal& session = Session();
    QString message;
    // The message viewer needs the store of an open account. On failure the reason in message goes
    // into the gallery's failure list and the scene ends, since store must not be used then.
    if (!TSWAccountDB::OpenAccountData(session, QStringLiteral("gallery@example.com"), &message)) {
        g.Fail(QStringLiteral("account-viewmsg: ") + message);
        return;
    }
    auto* store = session.Get<TMsgManageObj>(TSWGlobal::SysMsgObj);
    // The condition is never true, so the query brings no rows and the first picture is empty
    // whatever the account already holds.
    store->DoQueryMessage(QStringLiteral("1<0"));
    {
        // The block ends this viewer before messages are added to the data it was given.
        TFmViewMsg empty(store->MsgData());
        g.Save(g.Shot(&empty), QStringLiteral("account-viewmsg-empty.png"));
    }
    // The third text carries tags on purpose: the picture shows whether the viewer displays them
    // as typed.
    const char* texts[] = {"您好！Trovex 2.2 已发布，新增按分类导出客户的功能，欢迎升级。",
                           "您反馈的导出问题已修复，感谢您的支持。",
                           "<b>这段文字按原样显示</b>，不会被当作网页。"};
    // The ids and dates follow the index: i = 0 gives gallery-1 on the 3rd of May, i = 2 gives
    // gallery-3 on the 5th. The single 0 before the day is enough because the day stays below 10.
    for (int i = 0; i < 3; ++i) {
        TFAQMessage m;
        m.msgId = QStringLiteral("gallery-%1").arg(i + 1);
        m.msgType = 1;
        m.author = QStringLiteral("Trovex客服");
        m.content = QString::fromUtf8(texts[i]);
        m.msgTime = QStringLiteral("2012年05月0%1日14时20分33秒").arg(i + 3);
        store->DoAddMessage(m);
    }
    TFmViewMsg dlg(store->MsgData());
    g.Save(g.Shot(&dlg), QStringLiteral("account-viewmsg-first.png"));
    // Two steps lead from the first of three messages to the third; the extra one presses on at
    // the end of the list.
    dlg.btnNextClick();
    dlg.btnNextClick();
    dlg.btnNextClick();
    g.Save(g.Shot(&dlg), QStringLiteral("account-viewmsg-last.png"));
}
