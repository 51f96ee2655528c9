/*
 * Base behaviour of the account dialogs: one background request at a time, with input to the
 * dialog blocked while it runs. RunService marks the dialog busy, puts a TInputGuard on the
 * application and hands the work to RunOffUiThread; the answer comes back on the UI thread, lifts
 * the block and then runs the caller's handler. Closing is refused while busy. The free functions
 * at the end are password entry checks shared by the dialogs.
 */
#include "ui/account/accountwnd.h"

#include "core/swglobal.h"
#include "core/textcodec.h"
#include "ui/offuithread.h"
#include "ui/uisystem.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

// Installed on the application while a request runs: drops the dialog's input.
class TAccountWnd::TInputGuard : public QObject {
public:
    explicit TInputGuard(TAccountWnd* dialog) : FDialog(dialog) {}

protected:
    // A filter on the application sees an event before its receiver does; returning true ends the
    // event there.
    bool eventFilter(QObject* watched, QEvent* event) override {
        return FDialog->Ignored(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    TAccountWnd* FDialog;
};

TAccountWnd::TAccountWnd(TSWGlobal& session, QWidget* parent, const QString& caption)
    : TWnd(parent, caption), FSession(session) {
    lblTips = new QLabel(this);
    lblTips->setObjectName(QStringLiteral("lblTips"));
    lblTips->setStyleSheet(QStringLiteral("color: #1e5a3c; background: transparent;"));
}

// A request under way goes on alone: it works on copies, and its answer is dropped.
TAccountWnd::~TAccountWnd() = default;

TWebSettings TAccountWnd::ServiceWeb(const TSWGlobal& session) {
    TWebSettings web = session.Web();
    web.proxy.clear();
    return web;
}

void TAccountWnd::ShowTips(const QString& text) {
    lblTips->setText(text);
    lblTips->repaint();
    // repaint draws just the label; this handles other pending events. User input is left out, so
    // a click cannot start a handler in the middle of the caller.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TAccountWnd::RunService(std::function<void()> work, std::function<void()> done) {
    // A second request is dropped, not queued, and its done is not called.
    if (FBusy)
        return;
    FBusy = true;
    FGuard = std::make_unique<TInputGuard>(this);
    qApp->installEventFilter(FGuard.get());
    RunOffUiThread(this, std::move(work), [this, done = std::move(done)] {
        // The block is lifted before done runs, because done may close the dialog or start the
        // next request, and both are refused while FBusy is set. Destroying the guard also takes
        // it off the application.
        FGuard.reset();
        FBusy = false;
        done();
        Q_EMIT ServiceAnswered();
    });
}

void TAccountWnd::reject() {
    if (Busy())
        return;
    TWnd::reject();
}

void TAccountWnd::closeEvent(QCloseEvent* event) {
    if (Busy()) {
        event->ignore();
        return;
    }
    TWnd::closeEvent(event);
}

bool TAccountWnd::Ignored(QObject* watched, QEvent* event) const {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        break;
    default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Objects that are not widgets pass through. isAncestorOf is false across windows, so a
    // separate window opened from this dialog keeps its input even though the dialog is its
    // parent.
    if (widget == nullptr || (widget != this && !isAncestorOf(widget)))
        return false;
    // The title stays a handle to move the dialog by.
    return widget != lblTitle && widget != imgTitleBanner;
}

namespace {
class TNoSpaceFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compares the text the key produces, so a paste by shortcut is not caught here.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->text() == QStringLiteral(" "))
            return true;
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void DiscardTypedSpaces(QLineEdit* edit) {
    // The entry is the filter's parent and deletes it along with itself.
    edit->installEventFilter(new TNoSpaceFilter(edit));
}

bool CheckPasswordText(const QString& password, QLineEdit* edit) {
    if (TextCodec::IsGbkEncodable(password))
        return true;
    TSWSystem::MessageBox(QStringLiteral("密码中含有无法使用的字符（如表情符号或生僻字），"
                                         "请只使用字母、数字、常用符号和常用汉字！"),
                          TSWSystem::MB_ICONWARNING);
    if (edit != nullptr)
        edit->setFocus(Qt::OtherFocusReason);
    return false;
}

bool CheckPasswordEdges(const QString& password, QLineEdit* edit) {
    // Spaces inside are allowed: "ab cd" passes, "abcd " does not. trimmed also strips tabs and
    // other white space.
    if (password == password.trimmed())
        return true;
    TSWSystem::MessageBox(QStringLiteral("密码的开头和结尾不能有空格！"),
                          TSWSystem::MB_ICONINFORMATION);
    if (edit != nullptr)
        edit->setFocus(Qt::OtherFocusReason);
    return false;
}
