#pragma once

#include "core/swglobal.h"
#include "web/endpoints.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

class TSWDataSet;

// Keeps the online marks of a management screen's dataset fresh: every 50 ms one pass asks
// the status service for the next 40 accounts (fields taobaoID and online) and marks each as
// answered. The dataset is read and written only on the thread that owns this object (the UI
// thread); the status request itself runs on the refresher's thread, so a slow service never
// freezes the window. Created paused; each mark follows the answer, online or offline.
class TWWOnlineThread : public QThread {
    Q_OBJECT
public:
    static constexpr int BatchSize = 40;
    static constexpr int PassIntervalMs = 50;

    explicit TWWOnlineThread(QObject* owner = nullptr,
                             const TWebSettings& settings = CurrentWebSettings());
    ~TWWOnlineThread() override;

    // FData: the owner's dataset; never freed here.
    void SetData(TSWDataSet* data);
    TSWDataSet* Data() const;
    // The next passes start again from the first record.
    void Refresh();
    // Starts the thread on first use; no pass runs while paused.
    void Pause();
    void Resume();
    bool Paused() const;
    // Ends the loop after the current pass (the destructor also waits for it).
    void Terminate();
    // Records covered since the last Refresh (UI thread).
    int Index() const { return FIndex; }

Q_SIGNALS:
    // After the states of a batch were applied (UI thread); for screens and tests.
    void PassDone(int first, int count);

protected:
    void run() override;

private:
    struct TBatch {
        QString accounts;
        QStringList names;
        int first = 0;
        quint64 generation = 0;
    };
    bool CollectBatch(TBatch& batch);                                         // UI thread
    void ApplyStates(const TBatch& batch, const struct TWWStateList& states); // UI thread
    // Runs fn on the owner thread and waits, unless told to stop.
    bool RunOnOwnerThread(const std::function<void()>& fn);

    TWebSettings FSettings;
    mutable std::mutex FSign; // guards FData, the flags and the generation
    std::condition_variable FWake;
    QPointer<TSWDataSet> FData;
    bool FPaused = true;
    bool FStop = false;
    quint64 FGeneration = 0;
    int FIndex = 0;
    std::unique_ptr<QObject> FContext; // receives the hand-overs on the owner thread
};
