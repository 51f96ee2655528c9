/*
 * Owns the keep-alive thread and turns its verification results into signals for the window. Start
 * configures the thread from the session and connects it, the results arrive in the two slots on
 * this object's thread, and FConnected remembers whether the connection stood, so that only
 * changes are announced. Pause and Resume bracket a change of user, and the destructor goes
 * through Stop.
 */
#include "ui/main/sessionwatch.h"

#include "account/msgmanage.h"
#include "core/swglobal.h"

TSessionWatch::TSessionWatch(TSWGlobal* session, TKeepAliveThread::TTickSource ticks,
                             QObject* parent)
    : QObject(parent), FSession(session), FTicks(std::move(ticks)) {}

TSessionWatch::~TSessionWatch() {
    Stop();
}

void TSessionWatch::Start() {
    if (FKeepAlive != nullptr || FSession == nullptr)
        return;
    // Created without a parent because Stop deletes it; session data and connections are in place
    // before it starts.
    auto* thread = new TKeepAliveThread(nullptr, FTicks);
    thread->SetServlet(FSession->Servlet());
    thread->SetVersion(FSession->Version());
    thread->SetWebSettings(FSession->Web());
    thread->SetUser(FSession->LoginUser());
    // The thread waits in each of these until the window has handled it.
    connect(thread, &TKeepAliveThread::KeepAliveState, this, &TSessionWatch::OnKeepAliveState,
            Qt::BlockingQueuedConnection);
    connect(thread, &TKeepAliveThread::ServiceMessage, this, &TSessionWatch::OnServiceMessage,
            Qt::BlockingQueuedConnection);
    FKeepAlive = thread;
    thread->start();
}

void TSessionWatch::Stop() {
    if (FKeepAlive == nullptr)
        return;
    TKeepAliveThread* thread = FKeepAlive;
    // The thread may be blocked in a signal until this side handles it, so a plain wait here could
    // hang both. FKeepAlive is cleared only after the thread has ended.
    thread->TerminateAndWait();
    FKeepAlive = nullptr;
    delete thread;
}

void TSessionWatch::Pause() {
    if (FKeepAlive != nullptr)
        FKeepAlive->Pause();
}

void TSessionWatch::Resume(bool userChanged) {
    if (FKeepAlive == nullptr)
        return;
    if (userChanged && FSession != nullptr)
        FKeepAlive->SetUser(FSession->LoginUser());
    FKeepAlive->Resume();
}

void TSessionWatch::OnKeepAliveState(const TKeepAliveState& state) {
    switch (state.r) {
    case 1:
        // From a fresh start the results 1, 1, 0, 0, 1 announce confirmed, lost, confirmed.
        if (!FConnected) {
            FConnected = true;
            Q_EMIT ConnectionConfirmed();
        }
        break;
    // The three refusals leave FConnected as it was.
    case -2:
        Q_EMIT Refused(state.r, QStringLiteral("您的帐号存在异常已被禁用！"));
        break;
    case -3:
        Q_EMIT Refused(state.r, QStringLiteral("您的帐号在别处已登录，您将被迫下线！"));
        break;
    case -4:
        Q_EMIT Refused(state.r, QStringLiteral("您当前所使用版本过旧，请下载新版本！"));
        break;
    default:
        if (FConnected) {
            FConnected = false;
            Q_EMIT ConnectionLost();
        }
        break;
    }
}

void TSessionWatch::OnServiceMessage(int messageType, const TFAQMessage& message) {
    if (messageType != 1 || FSession == nullptr)
        return;
    const TFAQMessage copy = message;
    if (auto* store = FSession->Get<TMsgManageObj>(TSWGlobal::SysMsgObj))
        store->DoAddMessage(copy);
    FSession->SetNewMsg(true);
}
