#include "ui/shops/harvestscheduler.h"

#include "customers/harvestschedule.h"
#include "ui/shops/shopharvest.h"

THarvestScheduler::THarvestScheduler(TSWUniDriver* db, TShopHarvestBar* bar, TClock clock,
                                     QObject* parent)
    : QObject(parent), FDb(db), FBar(bar), FClock(std::move(clock)) {
    if (!FClock)
        FClock = [] { return QDateTime::currentDateTime(); };
    connect(&FTimer, &QTimer::timeout, this, &THarvestScheduler::Check);
}

void THarvestScheduler::Start(int intervalMs) {
    FTimer.start(intervalMs);
}

bool THarvestScheduler::Check() {
    if (!FDb || !FBar || FBar->Running() || !FBar->Idle())
        return false;
    const auto schedule = HarvestSchedule::Load(*FDb);
    const QDateTime now = FClock();
    if (!schedule || !HarvestSchedule::IsDue(*schedule, now))
        return false;
    const auto peers = HarvestSchedule::PeersOf(*FDb, schedule->peerClass);
    if (!peers)
        return false;
    // Stamped first: a run that cannot start or is cut short waits for the next due time.
    HarvestSchedule::StampRun(*FDb, now);
    Q_EMIT RunDue();
    return FBar->StartScheduled(*peers, schedule->intoClass);
}
