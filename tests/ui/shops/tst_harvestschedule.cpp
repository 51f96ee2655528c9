// The scheduled harvest on the real saved-peer page: a test clock makes it due, the harvest
// bar runs it as the button would (without questions), an unfinished run goes first, and a
// busy page or a schedule not due starts nothing.
#include "customers/harvestjournal.h"
#include "customers/harvestschedule.h"
#include "shopuitest.h"
#include "store/accountdb.h"
#include "store/classstore.h"
#include "tests/support/uitestseams.h"
#include "ui/shops/harvestscheduledlg.h"
#include "ui/shops/harvestscheduler.h"
#include "ui/shops/shopharvest.h"
#include "ui/shops/shopmanage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <memory>

// Runs the scheduler against a real saved-peer page, with a simulated shop market behind it and a
// clock the tests set by hand. The account is filled once with three peers in one class; before
// each test the harvest tables are emptied and a new page and scheduler are built. A test stores a
// schedule, lets the scheduler look by timer or by a direct Check, waits for the page to go idle
// and then reads the result from the account tables. The clock and the customer classes carry over
// from one test to the next.
class TstHarvestSchedule : public QObject {
    Q_OBJECT
    TShopUiSession env;
    std::unique_ptr<TFamShopManage> frame;
    std::unique_ptr<THarvestScheduler> scheduler;
    QVector<int64_t> peers;
    int32_t peerClass = 0;
    // The scheduler reads this through a callback, so assigning it moves its clock. init does not
    // reset it: after one test sets it to 03:00, the later ones count from there, so they use
    // offsets such as now.addDays(-8).
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(2, 0));

    int64_t Scalar(const QString& sql) { return env.account.Scalar(sql); }
    // Stores a seven-day schedule for 03:00 and stamps lastRun after saving it, so due or not due
    // depends only on the arguments and the clock. A failed QVERIFY here leaves just this helper;
    // the calling test goes on, already marked as failed.
    void Schedule(bool enabled, const QDateTime& lastRun) {
        THarvestSchedule s;
        s.enabled = enabled;
        s.everyDays = 7;
        s.at = QTime(3, 0);
        s.peerClass = peerClass;
        s.intoClass = QStringLiteral("定时新客户");
        QVERIFY(HarvestSchedule::Save(*env.Db(), s, lastRun));
        QVERIFY(HarvestSchedule::StampRun(*env.Db(), lastRun));
    }
    // Both conditions are polled while events are handled, which is what lets the run progress.
    // The limit is 30 seconds.
    void WaitIdle() {
        QTRY_VERIFY_WITH_TIMEOUT(
            !frame->HarvestBar->Running() && frame->State() == int(TFamShopManage::Idle), 30000);
    }
    void Forget() {
        // Without the seen and peer records every rating counts as new again. customer_class is
        // not in the list, so classes made by an earlier test remain.
        for (const char* table : {"harvest_seen", "harvest_peer", "customer_trade", "customer_base",
                                  "harvest_run_peer", "harvest_run"})
            QVERIFY(env.Db()->ExecuteCommand(
                QStringLiteral("delete from %1").arg(QLatin1String(table))));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(env.Start());
        TSWUniDriver* db = env.Db();
        // The tables must exist before the first init, whose Forget deletes from them.
        QVERIFY(TSWAccountDB::EnsureHarvestTables(*db));
        TClassStore classes(db, TClassStore::TKind::Shops);
        TClassRec rec{0, QStringLiteral("对手"), 1};
        QVERIFY(classes.AddClass(rec));
        peerClass = rec.classId;
        TShopManageObj model(db);
        for (const Sim::TShop& s : env.sim->market().Shops()) {
            // Takes the first three shops with 25 ratings or more; a shop with 24 is passed over,
            // and once three are saved the rest are skipped.
            if (s.ratings.size() < 25 || peers.size() == 3)
                continue;
            TShop shop = SavedShop(s.userId, peerClass);
            shop.taobaoID = s.nick;
            QVERIFY(model.DoAddShop(shop, false));
            peers.append(s.userId);
        }
        QCOMPARE(peers.size(), 3);
    }
    void init() {
        Forget();
        frame = std::make_unique<TFamShopManage>(env.Db());
        frame->HarvestBar->SetPauseMs(0);
        frame->resize(1100, 600);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        // Both callbacks look up the members when called, so the scheduler gets the current page's
        // bar and the current test time, not copies made here.
        scheduler = std::make_unique<THarvestScheduler>(
            env.Db(), [this] { return frame->HarvestBar; }, [this] { return now; });
    }
    void cleanup() {
        // The scheduler goes first because its callback dereferences frame, which is null after
        // the next line.
        scheduler.reset();
        frame.reset();
    }

    void NotDueStartsNothing() {
        TMessageBoxRecorder boxes;
        // Thirty days exceed the seven-day interval, so only the off switch holds this run back.
        Schedule(false, now.addDays(-30)); // off
        QVERIFY(!scheduler->Check());
        Schedule(true, now.addDays(-1)); // on, the next run in six days
        QVERIFY(!scheduler->Check());
        QVERIFY(!frame->HarvestBar->Running());
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from harvest_run")), 0);
        QVERIFY(boxes.calls.isEmpty());
    }

    // The timer looks while the program runs; the test clock reaches the time.
    void DueRunsOnTheHarvestBarWithoutQuestions() {
        TMessageBoxRecorder boxes;
        TInputQueryAnswerer input;
        // Seven days after 3 March 03:00 is 10 March 03:00, one hour ahead of the clock.
        Schedule(true, QDateTime(QDate(2026, 3, 3), QTime(3, 0)));
        QSignalSpy due(scheduler.get(), &THarvestScheduler::RunDue);
        scheduler->Start(20);
        QTest::qWait(100);
        QCOMPARE(due.count(), 0); // 02:00, the run is at 03:00
        now = QDateTime(QDate(2026, 3, 10), QTime(3, 0));
        QTRY_COMPARE(due.count(), 1);
        // The run may already be over when the signal is noticed, so an idle page is accepted as
        // well.
        QVERIFY(frame->HarvestBar->Running() || frame->State() == int(TFamShopManage::Idle));
        WaitIdle();
        // With the timer stopped, only the direct Check below could raise the count again.
        scheduler->StopLooking();
        QVERIFY(
            frame->lblOperate->text().startsWith(QStringLiteral("更新同行客户完成：共3个同行")));
        QVERIFY(boxes.calls.isEmpty());
        QVERIFY(input.calls.isEmpty());
        const int64_t into = Scalar(
            QStringLiteral("select classId as v from customer_class where className='定时新客户'"));
        QVERIFY(into > 0);
        QVERIFY(Scalar(QStringLiteral("select count(*) as v from customer_base")) > 0);
        // No customer may lie in another class, so all the saved ones are in the class the
        // schedule names.
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from customer_base where classId<>%1")
                            .arg(into)),
                 0);
        const auto stamped = HarvestSchedule::Load(*env.Db());
        QVERIFY(stamped);
        QCOMPARE(stamped->lastRun, now);
        // Once: the same time again is not due.
        QVERIFY(!scheduler->Check());
        QCOMPARE(due.count(), 1);
    }

    // A run cut short goes first, then the schedule's own run.
    void AnUnfinishedRunIsContinuedFirst() {
        TMessageBoxRecorder boxes;
        TClassStore classes(env.Db(), TClassStore::TKind::Customers);
        const int32_t old = classes.EnsureClass(QStringLiteral("上次")).value_or(-1);
        QVERIFY(old > 0);
        THarvestJournal journal(env.Db());
        // Only writes the journal entry of a run for one peer and never finishes it, which is how
        // a cut-short run looks to the scheduler.
        QVERIFY(journal.StartRun({peers.at(1)}, old, false));
        Schedule(true, now.addDays(-8));
        QSignalSpy started(frame->HarvestBar, &TShopHarvestBar::RunStarted);
        QVERIFY(scheduler->Check());
        // The second start is awaited before WaitIdle, since the page could look idle between the
        // two runs.
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 30000);
        WaitIdle();
        QVERIFY(boxes.calls.isEmpty());
        // Two rows, not three: the old run was continued under its own entry and the schedule
        // added one.
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from harvest_run")), 2);
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from harvest_run where finished is "
                                       "null")),
                 0);
        // The cut-short run's peer went into its own class first.
        QVERIFY(Scalar(QStringLiteral("select count(*) as v from customer_base where classId=%1")
                           .arg(old)) > 0);
    }

    // The page is busy with the person's own work: the look is skipped, the next one runs.
    void ABusyPageIsSkipped() {
        Schedule(true, now.addDays(-8));
        frame->HarvestBar->SetIdle(false);
        QVERIFY(!scheduler->Check());
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from harvest_run")), 0);
        // The schedule is unchanged, so the next Check succeeding shows that the skipped look did
        // not use up the due run.
        frame->HarvestBar->SetIdle(true);
        QVERIFY(scheduler->Check());
        WaitIdle();
    }

    // "定时更新同行客户" edits what the scheduler reads; the last run is kept.
    void TheDialogSavesTheSchedule() {
        Schedule(false, now.addDays(-3));
        {
            TFmHarvestSchedule dialog(env.Db());
            QVERIFY(!dialog.chkEnabled->isChecked());
            QCOMPARE(dialog.edtDays->maximum(), 30);
            QCOMPARE(dialog.edtDays->minimum(), 1);
            dialog.chkEnabled->setChecked(true);
            dialog.edtDays->setValue(3);
            dialog.edtTime->setTime(QTime(22, 45));
            const int at = dialog.cbPeers->findText(QStringLiteral("对手"));
            // findText gives -1 for a missing text, and index 0 would be an entry ahead of the
            // classes.
            QVERIFY(at > 0);
            dialog.cbPeers->setCurrentIndex(at);
            // The spaces around the name must be gone in the stored schedule, as compared below.
            dialog.edtInto->setText(QStringLiteral("  晚间新客户 "));
            QVERIFY(dialog.SaveClicked());
        }
        const auto s = HarvestSchedule::Load(*env.Db());
        QVERIFY(s);
        QVERIFY(s->enabled);
        QCOMPARE(s->everyDays, 3);
        QCOMPARE(s->at, QTime(22, 45));
        QCOMPARE(s->peerClass, peerClass);
        QCOMPARE(s->intoClass, QStringLiteral("晚间新客户"));
        QCOMPARE(s->lastRun, now.addDays(-3));
        TFmHarvestSchedule again(env.Db());
        QVERIFY(again.chkEnabled->isChecked());
        QCOMPARE(again.cbPeers->currentText(), QStringLiteral("对手"));
        // Records the refusal for the empty class name, so no real message box stops the test.
        TMessageBoxRecorder boxes;
        again.edtInto->setText(QString());
        QVERIFY(!again.SaveClicked());
        QCOMPARE(boxes.Last(), QStringLiteral("请输入客户类别名称！"));
    }
};

QTEST_MAIN(TstHarvestSchedule)
#include "tst_harvestschedule.moc"
