#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

class TShopHarvestBar;
class TSWUniDriver;

// Starts the account's scheduled harvest (HarvestSchedule) on the saved-peer page's harvest
// bar when it is due: looked at every CheckIntervalMs while the program runs, hidden or not,
// and once when asked (after the main window opened, for a time missed while closed). A
// busy page is skipped until the next look.
class THarvestScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr int CheckIntervalMs = 60000;
    // The clock the schedule is read against; the system's when empty.
    using TClock = std::function<QDateTime()>;

    // The bar is asked for at each look (the page may be created on first use).
    using TBarFn = std::function<TShopHarvestBar*()>;

    THarvestScheduler(TSWUniDriver* db, TBarFn bar, TClock clock = {}, QObject* parent = nullptr);

    // Looks every intervalMs from now on.
    void Start(int intervalMs = CheckIntervalMs);
    void StopLooking() { FTimer.stop(); }

public Q_SLOTS:
    // One look: true when the scheduled run started.
    bool Check();

Q_SIGNALS:
    // A scheduled run is about to start (the day's copy of the database goes first).
    void RunDue();

private:
    TSWUniDriver* FDb = nullptr;
    TBarFn FBar;
    TClock FClock;
    QTimer FTimer;
};
