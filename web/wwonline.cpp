#include "web/wwonline.h"

#include "core/records.h"
#include "store/swdataset.h"
#include "web/httpclient.h"
#include "web/wwstate.h"

#include <QMetaObject>

TWWOnlineThread::TWWOnlineThread(QObject* owner, const TWebSettings& settings)
    : QThread(owner), FSettings(settings), FContext(std::make_unique<QObject>()) {}

TWWOnlineThread::~TWWOnlineThread() {
    Terminate();
    wait();
}

void TWWOnlineThread::SetData(TSWDataSet* data) {
    std::lock_guard<std::mutex> g(FSign);
    FData = data;
    ++FGeneration;
    FIndex = 0;
}

TSWDataSet* TWWOnlineThread::Data() const {
    std::lock_guard<std::mutex> g(FSign);
    return FData.data();
}

void TWWOnlineThread::Refresh() {
    std::lock_guard<std::mutex> g(FSign);
    FIndex = 0;
    ++FGeneration;
}

void TWWOnlineThread::Pause() {
    std::lock_guard<std::mutex> g(FSign);
    FPaused = true;
    ++FGeneration; // an answer still under way belongs to the data before the pause
}

void TWWOnlineThread::Resume() {
    {
        std::lock_guard<std::mutex> g(FSign);
        if (FStop)
            return;
        FPaused = false;
    }
    FWake.notify_all();
    if (!isRunning())
        start();
}

bool TWWOnlineThread::Paused() const {
    std::lock_guard<std::mutex> g(FSign);
    return FPaused;
}

void TWWOnlineThread::Terminate() {
    {
        std::lock_guard<std::mutex> g(FSign);
        FStop = true;
    }
    FWake.notify_all();
}

bool TWWOnlineThread::RunOnOwnerThread(const std::function<void()>& fn) {
    // A queued call plus a wait that also ends on Terminate: the owner thread may itself be
    // waiting for this thread in the destructor, so a blocking call could never return.
    // fn refers to this thread's stack: once the wait has given up, a call still queued must
    // not run it, and a call already running must be waited for.
    struct TCall {
        bool started = false;
        bool done = false;
    };
    auto call = std::make_shared<TCall>();
    QMetaObject::invokeMethod(
        FContext.get(),
        [this, fn, call] {
            {
                std::lock_guard<std::mutex> g(FSign);
                if (FStop)
                    return;
                call->started = true;
            }
            fn();
            {
                std::lock_guard<std::mutex> g(FSign);
                call->done = true;
            }
            FWake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(FSign);
    FWake.wait(lock, [&] { return call->done || (FStop && !call->started); });
    return call->done;
}

void TWWOnlineThread::run() {
    THttpClient client(FSettings);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(FSign);
            FWake.wait(lock, [this] { return FStop || !FPaused; });
            if (FStop)
                return;
        }
        TBatch batch;
        bool have = false;
        if (!RunOnOwnerThread([&] { have = CollectBatch(batch); }))
            return;
        if (have) {
            TWWStateList states;
            if (QueryWWState(client, batch.accounts, states)) {
                if (!RunOnOwnerThread([&] { ApplyStates(batch, states); }))
                    return;
            }
        }
        std::unique_lock<std::mutex> lock(FSign);
        if (FWake.wait_for(lock, std::chrono::milliseconds(PassIntervalMs),
                           [this] { return FStop; }))
            return;
    }
}

bool TWWOnlineThread::CollectBatch(TBatch& batch) {
    TSWDataSet* data;
    {
        std::lock_guard<std::mutex> g(FSign);
        data = FData.data();
        batch.generation = FGeneration;
        if (FPaused)
            return false;
    }
    if (!data || !data->Active() || data->RecordCount() <= FIndex)
        return false;
    const int col = data->FieldIndex(QStringLiteral("taobaoID"));
    if (col < 0 || data->FieldIndex(QStringLiteral("online")) < 0)
        return false;
    // Direct reads by row: the cursor and the grid stay where the user left them.
    batch.first = FIndex;
    const int end = std::min(data->RecordCount(), FIndex + BatchSize);
    for (int row = FIndex; row < end; ++row) {
        const QString nick = data->TextAt(row, col);
        batch.names << nick;
        batch.accounts += nick + QLatin1Char(';');
    }
    return !batch.names.isEmpty();
}

void TWWOnlineThread::ApplyStates(const TBatch& batch, const TWWStateList& states) {
    TSWDataSet* data;
    {
        std::lock_guard<std::mutex> g(FSign);
        if (batch.generation != FGeneration || FPaused)
            return; // the data was reloaded or refreshed meanwhile: ask again
        data = FData.data();
    }
    if (!data || !data->Active())
        return;
    const int nickCol = data->FieldIndex(QStringLiteral("taobaoID"));
    const int onlineCol = data->FieldIndex(QStringLiteral("online"));
    if (nickCol < 0 || onlineCol < 0)
        return;
    data->DisableControls();
    // The grid's dataset may be read-only for the user; the mark is ours to write.
    const bool readOnly = data->ReadOnly();
    data->SetReadOnly(false);
    const TSWBookmark mark = data->GetBookmark();
    for (int i = 0; i < states.state.size(); ++i) {
        const int row = batch.first + i;
        if (row >= data->RecordCount())
            break;
        // Only the record that was asked about is marked, online or offline as answered.
        if (data->TextAt(row, nickCol) != batch.names.value(i))
            continue;
        const int64_t online = states.state[i].state == 1 ? 1 : 0;
        if (data->Int64At(row, onlineCol) == online)
            continue;
        if (data->MoveTo(row) && data->Edit() && data->SetInt64(onlineCol, online))
            data->Post();
        else
            data->Cancel();
    }
    if (mark.IsValid())
        data->GotoBookmark(mark);
    data->SetReadOnly(readOnly);
    data->EnableControls();
    FIndex = batch.first + static_cast<int>(batch.names.size());
    Q_EMIT PassDone(batch.first, static_cast<int>(batch.names.size()));
}
