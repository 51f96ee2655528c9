#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVector>
#include <cstdint>
#include <optional>

class TSWUniDriver;

// The account's schedule of the harvest of saved peers ("定时更新同行客户"): off by default;
// every N days at HH:MM, the peers of a class (or all) into a customer class. Kept in the
// account database (harvest_schedule), not in system.ini.
struct THarvestSchedule {
    static constexpr int MinDays = 1;
    static constexpr int MaxDays = 30;

    bool enabled = false;
    int everyDays = 7;
    QTime at = QTime(3, 0);
    int32_t peerClass = -1; // -1: all saved peers
    QString intoClass = QStringLiteral("新客户");
    QDateTime lastRun; // invalid: never ran
    QDateTime since;   // when the schedule was last saved

    bool operator==(const THarvestSchedule&) const = default;
};

namespace HarvestSchedule {

// When the next run is due. After a run: N days after the last run's day, at HH:MM. Never
// ran: the first HH:MM from `since` on. A last run later than `now` (the clock was moved
// back) counts as made now, so that the run neither repeats nor waits for the old future.
QDateTime NextDue(const THarvestSchedule& s, const QDateTime& now);
// On and the next due time has come. A time missed while nothing ran is due once: the run
// is stamped with its start and the next one counts from there.
bool IsDue(const THarvestSchedule& s, const QDateTime& now);

// The stored schedule (the defaults when none was saved); nothing when it cannot be read.
std::optional<THarvestSchedule> Load(TSWUniDriver& db);
// Stores everything but lastRun, which stays as it was; `since` becomes `now`.
bool Save(TSWUniDriver& db, const THarvestSchedule& s, const QDateTime& now);
// Stamps the start of a scheduled run.
bool StampRun(TSWUniDriver& db, const QDateTime& when);

// The seller ids of the saved peers of a class (-1: all), in the order they were saved.
std::optional<QVector<int64_t>> PeersOf(TSWUniDriver& db, int32_t peerClass);

} // namespace HarvestSchedule
