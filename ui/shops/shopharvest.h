#pragma once

#include "customers/harvest.h"

#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class TSWUniDriver;

// The "更新同行客户" action of the saved-peers page: the new buyers of the ticked peers (or of
// the whole listed class) saved into a customer class, peer after peer, with its progress
// line, pause, continue and stop, a summary at the end, and the question to continue a run
// that was cut short. The page gives the peers and its status line, and is told when the
// run begins and ends so that it can switch its controls.
class TShopHarvestBar : public QWidget {
    Q_OBJECT
public:
    TShopHarvestBar(TSWUniDriver* db, QLabel* status, QWidget* parent = nullptr);
    ~TShopHarvestBar() override;

    // The seller ids to harvest: the ticked peers, else every listed one.
    using TPeersFn = std::function<QVector<int64_t>()>;
    void SetPeers(TPeersFn peers) { FPeers = std::move(peers); }
    // The wait between two peers ([harvest] pausems).
    void SetPauseMs(int ms);

    bool Running() const;
    bool Idle() const { return FIdle; }
    THarvestObj* Harvest() const { return FHarvest.get(); }

    // The scheduled start: as the button, without questions or the box at the end. An
    // unfinished run is continued first, then these peers are harvested into the customer
    // class `intoClass` (created when missing). False when the page is busy or nothing
    // could start (the status line says why).
    bool StartScheduled(const QVector<int64_t>& peers, const QString& intoClass);

    QPushButton* btnHarvest = nullptr; // "更新同行客户"
    QPushButton* btnPause = nullptr;   // "暂停" / "继续", while running
    QPushButton* btnStop = nullptr;    // "停止", while running

public Q_SLOTS:
    void StartClicked();
    void PauseClicked();
    void StopClicked();
    // The page's own state allows a new run (idle) or not.
    void SetIdle(bool idle);

Q_SIGNALS:
    void RunStarted();
    void RunEnded(const THarvestSummary& summary);
    // Customers were saved into this class, or it was created for the run: the customer
    // pages show it.
    void CustomersSaved(int32_t classId);

private:
    void ShowRunning(bool running);
    void Ended(const THarvestSummary& summary);
    // A new run over the peers into the class of that name; quiet: failures on the status
    // line, not in a box.
    bool StartNew(const QVector<int64_t>& peers, const QString& intoClass, bool quiet);
    void Refuse(const QString& text, int icon, bool quiet);

    TSWUniDriver* FDb = nullptr;
    QLabel* FStatus = nullptr;
    std::unique_ptr<THarvestObj> FHarvest;
    TPeersFn FPeers;
    QString FIntoClass;     // the customer class chosen last
    int32_t FRunClass = -1; // the class of the run under way
    bool FIdle = true;
    bool FQuiet = false; // the run under way was started by the schedule
    // The scheduled run waiting for the unfinished one to end.
    QVector<int64_t> FQueuedPeers;
    QString FQueuedInto;
};
