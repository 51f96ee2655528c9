/*
 * Sends a text from the user to the service and keeps a copy among the local messages. The entry
 * cuts itself to MaxLength while it is edited; btnOKClick sends the text through RunSync, and Sent
 * handles the answer. On success Sent stores the text under the id the service returned and closes
 * with true; on failure the dialog stays open with the text still in it.
 */
#include "ui/account/feedback.h"

#include "account/datasync.h"
#include "account/msgmanage.h"
#include "core/swglobal.h"
#include "ui/account/accountdata.h"
#include "ui/uisystem.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <memory>

TFmFeedBack::TFmFeedBack(TSWGlobal& session, QWidget* parent)
    : TAccountWnd(session, parent, QStringLiteral("用户回馈")) {
    resize(362, 262);
    auto* prompt = new QLabel(QStringLiteral("请输入您的反馈意见>>>"), this);
    prompt->setGeometry(16, 32, 300, 20);
    mmoTxt = new QPlainTextEdit(this);
    mmoTxt->setObjectName(QStringLiteral("mmoTxt"));
    mmoTxt->setGeometry(16, 54, 330, 140);
    // Tab moves on to the submit button instead of going into the text.
    mmoTxt->setTabChangesFocus(true);
    connect(mmoTxt, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = mmoTxt->toPlainText();
        // Lengths count UTF-16 units, so an emoji outside the basic plane takes two. A paste that
        // makes 620 units is cut to 500, or to 499 when unit 500 is the first half of such a pair.
        if (text.size() <= MaxLength)
            return;
        // Typed or pasted past the limit: keep the first MaxLength characters.
        qsizetype keep = MaxLength;
        if (text.at(keep - 1).isHighSurrogate())
            --keep; // never half a character
        // setPlainText would emit textChanged and enter this handler again. It also puts the
        // cursor at the start, hence the move to the end afterwards.
        QSignalBlocker block(mmoTxt);
        mmoTxt->setPlainText(text.left(keep));
        mmoTxt->moveCursor(QTextCursor::End);
    });

    lblTips->setGeometry(16, 198, 330, 22);
    lblTips->clear();

    btnOK = new QPushButton(QStringLiteral("提交"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(190, height() - BottomHeight + 4, 76, 26);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(274, height() - BottomHeight + 4, 76, 26);
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &TFmFeedBack::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmFeedBack::reject);
    setTabOrder(mmoTxt, btnOK);
    setTabOrder(btnOK, btnCancel);
}

TFmFeedBack::~TFmFeedBack() = default;

void TFmFeedBack::showEvent(QShowEvent* event) {
    TAccountWnd::showEvent(event);
    mmoTxt->setFocus();
}

void TFmFeedBack::btnOKClick() {
    if (Busy())
        return;
    if (!TSWSystem::ValidateValue(mmoTxt, QStringLiteral("请输入您的反馈意见！")))
        return;
    // Read once, so the stored message holds exactly what was sent.
    const QString text = mmoTxt->toPlainText();
    ShowTips(QStringLiteral("正在提交..."));
    // Copied on the UI thread; the worker must not read the session.
    const QString key = FSession.LoginUser().sessionKey;
    RunSync<QString>(
        [=](TDataSync& sync, QString& id) { return sync.FeedBack(key, text, id); },
        [=, this](bool ok, const QString& error, const QString& id) { Sent(ok, error, text, id); });
}

void TFmFeedBack::Sent(bool ok, const QString& error, const QString& text,
                       const QString& messageId) {
    ShowTips(QString());
    if (!ok) {
        TSWSystem::MessageBox(error, TSWSystem::MB_ICONSTOP);
        return;
    }
    // Ensures the message store exists before Get below, whose result is used without a null
    // check.
    TAccountData::PrepareSession(FSession);
    TFAQMessage message;
    message.msgId = messageId;
    message.msgType = 0;
    message.author = FSession.LoginUser().id;
    message.content = text;
    // The time is that of the answer, not of the click, as text in TimeFormat.
    message.msgTime = FClock().toString(TimeFormat);
    FSession.Get<TMsgManageObj>(TSWGlobal::SysMsgObj)->DoAddMessage(message);
    TSWSystem::MessageBox(QStringLiteral("您的意见已成功提交，非常感谢！"),
                          TSWSystem::MB_ICONINFORMATION);
    CloseWithResult(true);
}
