/*
 * Looks at the stored schedule on each timer tick and starts the harvest when it is due. Check
 * reads the schedule afresh each time, so an edit takes effect at the next look, and it tests the
 * bar first to spare the database while a run is going.
 */
#include "ui/shops/harvestscheduler.h"

#include "customers/harvestschedule.h"
#include "ui/shops/shopharvest.h"

THarvestScheduler::THarvestScheduler(TSWUniDriver* db, TBarFn bar, TClock clock, QObject* parent)
    : QObject(parent), FDb(db), FBar(std::move(bar)), FClock(std::move(clock)) {
    if (!FClock)
        FClock = [] { return QDateTime::currentDateTime(); };
    connect(&FTimer, &QTimer::timeout, this, &THarvestScheduler::Check);
}

void THarvestScheduler::Start(int intervalMs) {
    FTimer.start(intervalMs);
}

bool THarvestScheduler::Check() {
    TShopHarvestBar* bar = FBar ? FBar() : nullptr;
    if (!FDb || !bar || bar->Running() || !bar->Idle())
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
    // Sent before the start is tried, so a receiver must not take it as proof of a running
    // harvest; the return value below tells that.
    Q_EMIT RunDue();
    return bar->StartScheduled(*peers, schedule->intoClass);
}
