// The harvest schedule: when a run is due (a missed run, several missed periods, a clock
// moved back, the boundary), and the schedule kept in the account database.
#include "customers/harvestschedule.h"
#include "custtestdb.h"

#include <gtest/gtest.h>

using namespace HarvestSchedule;

namespace {

// A null text gives an invalid date-time, which the table uses for a missing last run or save
// time. Text that does not match the pattern also gives an invalid value, so a mistyped date would
// count as missing.
QDateTime At(const char* text) {
    if (!text)
        return {};
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm"));
}

} // namespace

// The next run is a calendar day plus the time of day, not a number of hours: a daily run made at
// 22:00 on 1 March is due again at 03:00 on the 2nd. Without a last run, the first 03:00 at or
// after the save counts, and the period is not added.
TEST(HarvestScheduleDue, TableOfCases) {
    struct Case {
        const char* what;
        bool enabled;
        int everyDays;
        const char* at;
        const char* lastRun; // null: never ran
        const char* since;   // when the schedule was saved
        const char* now;
        bool due;
        const char* next;
    };
    // When the last run lies years ahead of the clock, the period counts from now: 2 March 2026
    // plus 3 days gives the 5th. A period of 99 is cut to 30, so 1 March leads to 31 March.
    const Case cases[] = {
        {"off is never due", false, 1, "03:00", "2026-03-01 03:00", "2026-02-01 10:00",
         "2026-04-01 12:00", false, "2026-03-02 03:00"},
        {"saved after the time of day: the first run is the next day", true, 7, "03:00", nullptr,
         "2026-03-01 10:00", "2026-03-01 23:59", false, "2026-03-02 03:00"},
        {"saved before the time of day: the same day", true, 7, "03:00", nullptr,
         "2026-03-01 01:00", "2026-03-01 03:00", true, "2026-03-01 03:00"},
        {"never ran, the first time missed while closed", true, 7, "03:00", nullptr,
         "2026-03-01 10:00", "2026-03-05 09:00", true, "2026-03-02 03:00"},
        {"a minute before", true, 7, "03:00", "2026-03-01 03:00", nullptr, "2026-03-08 02:59",
         false, "2026-03-08 03:00"},
        {"exactly on time", true, 7, "03:00", "2026-03-01 03:00", nullptr, "2026-03-08 03:00", true,
         "2026-03-08 03:00"},
        {"daily, ran late yesterday: today at the time", true, 1, "03:00", "2026-03-01 22:00",
         nullptr, "2026-03-02 03:00", true, "2026-03-02 03:00"},
        {"missed while closed: due once at the next start", true, 7, "03:00", "2026-03-01 03:00",
         nullptr, "2026-03-09 18:00", true, "2026-03-08 03:00"},
        {"several periods missed: still one due run", true, 2, "03:00", "2026-03-01 03:00", nullptr,
         "2026-03-20 12:00", true, "2026-03-03 03:00"},
        {"after the missed run, counted from its start", true, 2, "03:00", "2026-03-20 12:00",
         nullptr, "2026-03-21 12:00", false, "2026-03-22 03:00"},
        {"clock moved back an hour after a run: no second run", true, 1, "03:00",
         "2026-03-02 03:00", nullptr, "2026-03-02 02:30", false, "2026-03-03 03:00"},
        {"clock moved back years: waits one period, not years", true, 3, "03:00",
         "2031-06-01 03:00", nullptr, "2026-03-02 12:00", false, "2026-03-05 03:00"},
        {"thirty days", true, 30, "23:30", "2026-01-31 23:30", nullptr, "2026-03-02 23:30", true,
         "2026-03-02 23:30"},
        {"a period out of range is read as the nearest limit", true, 99, "03:00",
         "2026-03-01 03:00", nullptr, "2026-03-31 03:00", true, "2026-03-31 03:00"},
    };
    for (const Case& c : cases) {
        THarvestSchedule s;
        s.enabled = c.enabled;
        s.everyDays = c.everyDays;
        s.at = QTime::fromString(QString::fromLatin1(c.at), QStringLiteral("hh:mm"));
        s.lastRun = At(c.lastRun);
        s.since = At(c.since);
        EXPECT_EQ(IsDue(s, At(c.now)), c.due) << c.what;
        // A missed time is returned as it was, in the past: every 2 days from 1 March is still 3
        // March on the 20th.
        EXPECT_EQ(NextDue(s, At(c.now)), At(c.next)) << c.what;
    }
}

TEST(HarvestScheduleStore, DefaultsSaveAndStamp) {
    TAccountTestDb t;
    ASSERT_TRUE(t.Open());
    const auto none = Load(t.db);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, THarvestSchedule()); // off until saved

    THarvestSchedule s;
    s.enabled = true;
    s.everyDays = 3;
    s.at = QTime(21, 15);
    s.peerClass = 4;
    s.intoClass = QStringLiteral("每周新客户");
    const QDateTime saved = At("2026-03-01 10:00");
    ASSERT_TRUE(Save(t.db, s, saved));
    ASSERT_TRUE(StampRun(t.db, At("2026-03-02 21:15")));
    // Saving again keeps the last run.
    s.everyDays = 4;
    // s.lastRun is still invalid here, so this save would wipe the stamp if it wrote that field.
    ASSERT_TRUE(Save(t.db, s, saved));
    const auto back = Load(t.db);
    ASSERT_TRUE(back.has_value());
    // The save time went in as an argument and the stamp went straight to the database, so s needs
    // both before the whole struct is compared.
    s.since = saved;
    s.lastRun = At("2026-03-02 21:15");
    EXPECT_EQ(*back, s);
    // Load returns one schedule, so a second row would not show in the comparison above.
    EXPECT_EQ(t.Scalar(QStringLiteral("select count(*) as v from harvest_schedule")), 1);
}

TEST(HarvestScheduleStore, PeersOfAClassOrAll) {
    TAccountTestDb t;
    ASSERT_TRUE(t.Open());
    // Inserted as 30, 10, 20, so the ascending lists below cannot come from insertion order.
    for (const auto& [id, cls] : {std::pair{30, 1}, {10, 2}, {20, 1}})
        ASSERT_TRUE(t.db.ExecuteCommand(
            QStringLiteral("insert into shop_base(userId,taobaoID,classId) values(?,?,?)"),
            {id, QStringLiteral("p%1").arg(id), cls}));
    EXPECT_EQ(PeersOf(t.db, 1), (QVector<int64_t>{20, 30}));
    // -1 takes the peers of every class.
    EXPECT_EQ(PeersOf(t.db, -1), (QVector<int64_t>{10, 20, 30}));
    EXPECT_EQ(PeersOf(t.db, 9), QVector<int64_t>());
}
