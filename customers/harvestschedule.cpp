/*
 * Works out when the next harvest is due and keeps the schedule in a single row with id 1. NextDue
 * and IsDue compute from the values passed in and touch neither clock nor database; Load, Save and
 * StampRun make sure of the tables before they use them. Save and StampRun write different columns
 * of the row, so storing settings keeps the last run and stamping a run keeps stored settings.
 */
#include "customers/harvestschedule.h"

#include "store/accountdb.h"
#include "store/swunidriver.h"

namespace HarvestSchedule {

namespace {

const QString kStamp = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Null and text not in the form of kStamp both become an invalid time, which NextDue takes as not
// set.
QDateTime ReadTime(const QVariant& v) {
    return v.isNull() ? QDateTime() : QDateTime::fromString(v.toString(), kStamp);
}

QVariant WriteTime(const QDateTime& t) {
    return t.isValid() ? QVariant(t.toString(kStamp)) : QVariant();
}

} // namespace

QDateTime NextDue(const THarvestSchedule& s, const QDateTime& now) {
    if (s.lastRun.isValid()) {
        const QDateTime ran = qMin(s.lastRun, now);
        // The day of the run counts, not its hour: a run on the 1st at 22:00, every 7 days at
        // 03:00, is next due on the 8th at 03:00. An interval of 0 counts as 1 and one of 45 as
        // 30.
        return QDateTime(ran.date().addDays(qBound(THarvestSchedule::MinDays, s.everyDays,
                                                   THarvestSchedule::MaxDays)),
                         s.at);
    }
    if (!s.since.isValid())
        return QDateTime(now.date(), s.at);
    const QDateTime since = qMin(s.since, now);
    QDateTime first(since.date(), s.at);
    // Saved at 10:00 for 03:00, that day's time has passed, so the first run falls on the next
    // day; saved at 02:00 it falls on the same day.
    if (first < since)
        first = first.addDays(1);
    return first;
}

bool IsDue(const THarvestSchedule& s, const QDateTime& now) {
    return s.enabled && now >= NextDue(s, now);
}

std::optional<THarvestSchedule> Load(TSWUniDriver& db) {
    if (!TSWAccountDB::EnsureHarvestTables(db))
        return std::nullopt;
    const int n = db.BuildDS(QStringLiteral("select enabled, everyDays, atTime, peerClass, "
                                            "intoClass, lastRun, since from harvest_schedule "
                                            "where id=1"));
    // A failed query gives nothing, while a query without a row falls through to the defaults.
    if (n < 0) {
        db.CloseDS();
        return std::nullopt;
    }
    THarvestSchedule s;
    if (n == 1) {
        s.enabled = db.GetFieldValue(QStringLiteral("enabled")).toInt() != 0;
        s.everyDays =
            qBound(THarvestSchedule::MinDays, db.GetFieldValue(QStringLiteral("everyDays")).toInt(),
                   THarvestSchedule::MaxDays);
        const QTime at =
            QTime::fromString(db.GetFieldValue(QStringLiteral("atTime")).toString(), u"hh:mm");
        // Text that is no time leaves the default hour in place.
        if (at.isValid())
            s.at = at;
        s.peerClass = db.GetFieldValue(QStringLiteral("peerClass")).toInt();
        s.intoClass = db.GetFieldValue(QStringLiteral("intoClass")).toString();
        s.lastRun = ReadTime(db.GetFieldValue(QStringLiteral("lastRun")));
        s.since = ReadTime(db.GetFieldValue(QStringLiteral("since")));
    }
    db.CloseDS();
    return s;
}

bool Save(TSWUniDriver& db, const THarvestSchedule& s, const QDateTime& now) {
    if (!TSWAccountDB::EnsureHarvestTables(db))
        return false;
    // The row may not exist yet, so one statement inserts or updates it. lastRun is in neither
    // list, so a changed interval still counts from the last run.
    return db.ExecuteCommand(
        QStringLiteral("insert into harvest_schedule(id,enabled,everyDays,atTime,peerClass,"
                       "intoClass,since) values(1,?,?,?,?,?,?) on conflict(id) do update set "
                       "enabled=excluded.enabled, everyDays=excluded.everyDays, "
                       "atTime=excluded.atTime, peerClass=excluded.peerClass, "
                       "intoClass=excluded.intoClass, since=excluded.since"),
        {s.enabled ? 1 : 0,
         qBound(THarvestSchedule::MinDays, s.everyDays, THarvestSchedule::MaxDays),
         s.at.toString(QStringLiteral("hh:mm")), s.peerClass, s.intoClass, WriteTime(now)});
}

bool StampRun(TSWUniDriver& db, const QDateTime& when) {
    return TSWAccountDB::EnsureHarvestTables(db) &&
           db.ExecuteCommand(QStringLiteral("insert into harvest_schedule(id,lastRun) "
                                            "values(1,?) on conflict(id) do update set "
                                            "lastRun=excluded.lastRun"),
                             {WriteTime(when)});
}

std::optional<QVector<int64_t>> PeersOf(TSWUniDriver& db, int32_t peerClass) {
    // Any negative class drops the condition; 0 is still filtered on as a class id.
    const QString where =
        peerClass < 0 ? QString() : QStringLiteral(" where classId=%1").arg(peerClass);
    const int n =
        db.BuildDS(QStringLiteral("select userId from shop_base%1 order by rowid").arg(where));
    if (n < 0) {
        db.CloseDS();
        return std::nullopt;
    }
    QVector<int64_t> sellers;
    for (int i = 0; i < n; ++i, db.MoveNext())
        sellers.append(db.GetFieldValue(QStringLiteral("userId")).toLongLong());
    db.CloseDS();
    return sellers;
}

} // namespace HarvestSchedule
