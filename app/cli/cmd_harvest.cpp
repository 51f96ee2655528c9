// harvest: the new buyers of many saved peers, remembered between runs.
#include "app/cli/cliclasses.h"
#include "app/cli/commands.h"
#include "app/cli/stopsignals.h"
#include "customers/harvest.h"
#include "customers/harvestschedule.h"
#include "shops/shopmanage.h"
#include "store/accountbackup.h"
#include "store/classstore.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// Collects new buyers from saved peers in one of three ways: a new run over chosen peers, the
// continuation of an interrupted run, or the stored schedule. Each way logs in, creates a
// THarvestObj, claims the account, calls Start or Resume, and hands over to RunToEnd, which turns
// the harvest's signals into output lines and an exit code. One TStopSignals object serves both
// the wait for the claim and the run, so a signal caught between the two still counts.
const QString kUsage = QStringLiteral(
    "harvest --peers CLASS|--all --into CLASS [--full] [--wait] | harvest --resume [--wait] | "
    "harvest --scheduled");

TJsonValue PeerLine(const THarvestPeerResult& r) {
    TJsonObjectBuilder b;
    b.Add(QStringLiteral("seller"), static_cast<int64_t>(r.shop.userId))
        .Add(QStringLiteral("nick"), r.shop.taobaoID)
        .Add(QStringLiteral("pages"), static_cast<int64_t>(r.pages))
        .Add(QStringLiteral("newBuyers"), static_cast<int64_t>(r.newBuyers))
        .Add(QStringLiteral("newTrades"), static_cast<int64_t>(r.newTrades))
        .Add(QStringLiteral("alreadySaved"), static_cast<int64_t>(r.alreadySaved))
        .Add(QStringLiteral("stop"), HarvestStopText(r.stop));
    // The error key is present only when there is text, so a reader of these lines must treat it
    // as optional.
    if (!r.error.isEmpty())
        b.Add(QStringLiteral("error"), r.error);
    return b.Build();
}

// The summary key marks this line. Peer lines share keys such as pages and newBuyers, so a script
// needs the mark to avoid adding the totals to the single results.
TJsonValue SummaryLine(const THarvestSummary& s) {
    return TJsonObjectBuilder()
        .Add(QStringLiteral("summary"), TJsonValue::MakeBool(true))
        .Add(QStringLiteral("peers"), static_cast<int64_t>(s.peers))
        .Add(QStringLiteral("done"), static_cast<int64_t>(s.done))
        .Add(QStringLiteral("failed"), static_cast<int64_t>(s.failed))
        .Add(QStringLiteral("pages"), static_cast<int64_t>(s.pages))
        .Add(QStringLiteral("newBuyers"), static_cast<int64_t>(s.newBuyers))
        .Add(QStringLiteral("newTrades"), static_cast<int64_t>(s.newTrades))
        .Add(QStringLiteral("alreadySaved"), static_cast<int64_t>(s.alreadySaved))
        .Add(QStringLiteral("finished"), TJsonValue::MakeBool(s.finished))
        .Build();
}

// The seller ids of the saved peers of a class, in the listing's order.
std::optional<QVector<int64_t>> PeersOf(TCliContext& ctx, int32_t classId) {
    TShopManageObj shops(&ctx.DB());
    if (shops.DoQueryShop(classId) < 0) {
        TCliContext::Say(shops.GetLastError());
        return std::nullopt;
    }
    // A class without peers gives an empty list, not nullopt. Callers rely on the difference:
    // nullopt means the query failed and its error has been said, while the empty list is theirs
    // to report.
    QVector<int64_t> sellers;
    TSWDataSet* data = shops.ShopData();
    // The dataset is the one inside shops, so moving it selects the row from which DataSetToModel
    // fills the shop.
    for (data->First(); !data->Eof(); data->Next()) {
        TShop shop;
        shops.DataSetToModel(shop);
        sellers.append(shop.userId);
    }
    return sellers;
}

// The account's harvest lock, taken before anything of a run is read and held to its end;
// with `wait` taken once the other harvest has ended. 0, or the code to exit with.
int ClaimAccount(THarvestObj& harvest, bool wait, const TStopSignals& stop) {
    THarvestLock::TTake take = harvest.Claim();
    // Only Busy is worth waiting for. Another failure, or Busy without wait, goes straight to the
    // error and the Storage code at the end.
    if (take == THarvestLock::TTake::Busy && wait) {
        TCliContext::Say(harvest.GetLastError());
        TCliContext::Say(QStringLiteral("waiting for the other harvest to end (--wait)"));
        QEventLoop loop;
        QTimer poll;
        // Each tick tries the claim again and writes the result to take. The loop ends on whatever
        // is not Busy, so a claim that starts to fail for another reason ends the wait too,
        // instead of polling forever.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            take = harvest.Claim();
            if (take != THarvestLock::TTake::Busy)
                loop.quit();
        });
        QObject::connect(&stop, &TStopSignals::StopRequested, &loop, &QEventLoop::quit);
        poll.start(250);
        // A signal caught before the connection above was made will not quit this loop. Entering
        // it then would leave the command waiting although the user had already asked it to stop.
        if (stop.Caught() == 0)
            loop.exec();
        // A claim that succeeded wins over a signal that came at the same moment. The function
        // then returns Ok, and RunToEnd sees the caught signal and stops the run there.
        if (take != THarvestLock::TTake::Taken && stop.Caught() != 0)
            return stop.ExitCode();
    }
    if (take == THarvestLock::TTake::Taken)
        return CliExit::Ok;
    TCliContext::Say(harvest.GetLastError());
    return CliExit::Storage;
}

// Runs the started harvest to its end with its lines; the exit code. `stop` stops it between
// pages: the peers done stay saved, the current one is left to do.
int RunToEnd(TCliContext& ctx, THarvestObj& harvest, TStopSignals& stop) {
    QObject::connect(&stop, &TStopSignals::StopRequested, &harvest, &THarvestObj::Stop);
    // The loop is also the context object of the handlers below. When it is destroyed on return
    // they are disconnected, which matters because RunScheduled may call this function twice with
    // the same harvest: otherwise old handlers would print lines twice and write to a summary that
    // no longer exists.
    QEventLoop loop;
    THarvestSummary summary;
    QObject::connect(&harvest, &THarvestObj::PeerStarted, &loop,
                     [](int index, int total, const TShop& shop) {
                         TCliContext::Say(QStringLiteral("peer %1/%2: %3 (seller id %4)")
                                              .arg(index)
                                              .arg(total)
                                              .arg(shop.taobaoID)
                                              .arg(shop.userId));
                     });
    QObject::connect(&harvest, &THarvestObj::NetFail, &loop, [](int count) {
        TCliContext::Say(QStringLiteral("network failure %1, trying again").arg(count));
    });
    QObject::connect(&harvest, &THarvestObj::PeerDone, &loop,
                     [&ctx](const THarvestPeerResult& r) { ctx.EmitLine(PeerLine(r)); });
    QObject::connect(&harvest, &THarvestObj::Finished, &loop, [&](const THarvestSummary& s) {
        summary = s;
        loop.quit();
    });
    // Caught before the run began: it ends at once, its peers left to do.
    if (stop.Caught() != 0)
        QMetaObject::invokeMethod(&harvest, &THarvestObj::Stop, Qt::QueuedConnection);
    // A Stop queued above is delivered only once this loop runs, when the handlers are in place.
    // The summary is filled by the Finished handler alone, so its values mean nothing before the
    // loop returns.
    loop.exec();
    ctx.EmitLine(SummaryLine(summary));
    TCliContext::Say(QStringLiteral("%1 of %2 peers done, %3 new buyers, %4 new trades, %5 "
                                    "buyers already saved (left in their classes)")
                         .arg(summary.done)
                         .arg(summary.peers)
                         .arg(summary.newBuyers)
                         .arg(summary.newTrades)
                         .arg(summary.alreadySaved));
    // The signal is checked before summary.finished, so a run that completes just as a signal
    // arrives still exits with the signal's code.
    if (stop.Caught() != 0) {
        TCliContext::Say(QStringLiteral("stopped by %1; harvest --resume continues with the "
                                        "peers not done")
                             .arg(QLatin1String(stop.Name())));
        return stop.ExitCode();
    }
    return summary.finished ? CliExit::Ok : CliExit::CrawlFailed;
}

// The stored schedule when it is due: the day's copy of the database, an unfinished run
// continued first, then the run of the schedule. One line when nothing is due.
int RunScheduled(TCliContext& ctx) {
    if (const int rc = ctx.Login())
        return rc;
    TSWUniDriver& db = ctx.DB();
    const auto schedule = HarvestSchedule::Load(db);
    if (!schedule) {
        TCliContext::Say(QStringLiteral("cannot read the harvest schedule: ") + db.LastDbError());
        return CliExit::Storage;
    }
    // Read once and used for the due check, the next due time, the database copy and the stamp, so
    // that all four agree even if midnight passes during the call.
    const QDateTime now = QDateTime::currentDateTime();
    // Not being due is a success, so a task that calls this often gets exit code 0 or its
    // CliExit::Ok equivalent. The next key appears only while the schedule is enabled.
    if (!HarvestSchedule::IsDue(*schedule, now)) {
        TJsonObjectBuilder line;
        line.Add(QStringLiteral("due"), TJsonValue::MakeBool(false))
            .Add(QStringLiteral("enabled"), TJsonValue::MakeBool(schedule->enabled));
        if (schedule->enabled)
            line.Add(QStringLiteral("next"),
                     HarvestSchedule::NextDue(*schedule, now).toString(Qt::ISODate));
        ctx.EmitLine(line.Build());
        return CliExit::Ok;
    }
    THarvestObj harvest(&db, ctx.Session().Web());
    harvest.SetPauseMs(ctx.Session().HarvestPauseMs());
    TStopSignals stop;
    // Another harvest of the account under way: this due time is left to the next call.
    if (const int rc = ClaimAccount(harvest, false, stop))
        return rc;
    QString error;
    bool copyDue = false;
    // The copyDue flag separates a copy that failed from a day on which none was due, and only the
    // former is reported. The harvest goes on in both cases.
    if (!TAccountBackup::DailyIfDue(db.ConnectionString(), now, &error, &copyDue) && copyDue)
        TCliContext::Say(QStringLiteral("the day's copy of the database failed and was "
                                        "removed: ") +
                         error);
    // Stamped at the start: a run cut short is continued at the next due time, not retried
    // at every call.
    if (!HarvestSchedule::StampRun(db, now)) {
        TCliContext::Say(QStringLiteral("cannot stamp the scheduled run: ") + db.LastDbError());
        return CliExit::Storage;
    }
    if (harvest.PendingRun()) {
        TCliContext::Say(QStringLiteral("continuing the harvest that was cut short first"));
        if (!harvest.Resume()) {
            TCliContext::Say(harvest.GetLastError());
            return CliExit::Storage;
        }
        const int rc = RunToEnd(ctx, harvest, stop);
        // Ok and CrawlFailed both lead on to the schedule's own run, so trouble in the continued
        // harvest does not hold it back. The remaining code RunToEnd can return is the one for a
        // stop signal, and that must end the whole command.
        if (rc != CliExit::Ok && rc != CliExit::CrawlFailed)
            return rc; // stopped by a signal
    }
    const auto sellers = HarvestSchedule::PeersOf(db, schedule->peerClass);
    // The run has already been stamped, so ending here also uses up this due time.
    if (!sellers || sellers->isEmpty()) {
        TCliContext::Say(QStringLiteral("no saved peers to harvest"));
        return CliExit::NotFound;
    }
    TClassStore classes(&db, TClassStore::TKind::Customers);
    // A missing result becomes -1, so a single negative test covers it. The peers were checked
    // first, so a run without peers leaves the target class alone.
    const int32_t classId = classes.EnsureClass(schedule->intoClass).value_or(-1);
    if (classId < 0) {
        TCliContext::Say(classes.GetLastError());
        return CliExit::Storage;
    }
    // The last argument is the one CmdHarvest fills from --full, so a scheduled run is never a
    // full one.
    if (!harvest.Start(*sellers, classId, false)) {
        TCliContext::Say(harvest.GetLastError());
        return CliExit::Storage;
    }
    return RunToEnd(ctx, harvest, stop);
}

} // namespace

int CmdHarvest(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    const QStringList switches = {QStringLiteral("all"), QStringLiteral("resume"),
                                  QStringLiteral("full"), QStringLiteral("wait"),
                                  QStringLiteral("scheduled")};
    if (!args.Accept(words, 0,
                     {QStringLiteral("peers"), QStringLiteral("all"), QStringLiteral("into"),
                      QStringLiteral("resume"), QStringLiteral("full"), QStringLiteral("wait"),
                      QStringLiteral("scheduled")},
                     kUsage, switches))
        return CliExit::Usage;
    if (args.Has(QStringLiteral("scheduled"))) {
        // The raw words are counted, so --scheduled --wait is refused, and so is --scheduled given
        // twice.
        if (words.size() != 1) {
            TCliContext::Say(QStringLiteral("--scheduled runs the stored schedule; give it "
                                            "alone. Usage: ") +
                             kUsage);
            return CliExit::Usage;
        }
        return RunScheduled(ctx);
    }
    const bool resume = args.Has(QStringLiteral("resume"));
    const bool all = args.Has(QStringLiteral("all"));
    const bool byClass = args.Has(QStringLiteral("peers"));
    const QString into = args.Value(QStringLiteral("into")).trimmed();
    // The --wait option is deliberately absent from this test: it concerns the claim on the
    // account, not what is harvested, and may accompany --resume.
    if (resume &&
        (all || byClass || args.Has(QStringLiteral("into")) || args.Has(QStringLiteral("full")))) {
        TCliContext::Say(QStringLiteral("--resume continues the last run as it was started; "
                                        "give it alone. Usage: ") +
                         kUsage);
        return CliExit::Usage;
    }
    // The comparison all == byClass is true when both are given and when neither is, so exactly
    // one must be present. For example, --all with --peers A compares true with true and is
    // refused. The target name was trimmed, so one made of spaces counts as missing.
    if (!resume && (all == byClass || into.isEmpty())) {
        TCliContext::Say(QStringLiteral("give --peers CLASS or --all, and --into CLASS. Usage: ") +
                         kUsage);
        return CliExit::Usage;
    }
    if (const int rc = ctx.Login())
        return rc;

    THarvestObj harvest(&ctx.DB(), ctx.Session().Web());
    harvest.SetPauseMs(ctx.Session().HarvestPauseMs());
    // Ctrl-C stops the wait for the lock, and a run between pages: the peers done stay saved,
    // the current one is left to do and --resume continues with it.
    TStopSignals stop;
    if (const int rc = ClaimAccount(harvest, args.Has(QStringLiteral("wait")), stop))
        return rc;
    if (resume) {
        if (!harvest.Resume()) {
            TCliContext::Say(QStringLiteral("nothing to resume: no harvest was cut short"));
            return CliExit::NotFound;
        }
    } else {
        QVector<int64_t> sellers;
        if (all) {
            // Here -1 takes the place of a class id and selects the peers of all classes.
            const auto list = PeersOf(ctx, -1);
            if (!list)
                return CliExit::Storage;
            sellers = *list;
        } else {
            const auto classId =
                ResolveClass(ctx, ClassKind::Peers, args.Value(QStringLiteral("peers")));
            if (!classId)
                return CliExit::NotFound;
            const auto list = PeersOf(ctx, *classId);
            if (!list)
                return CliExit::Storage;
            sellers = *list;
        }
        if (sellers.isEmpty()) {
            TCliContext::Say(QStringLiteral("no saved peers to harvest"));
            return CliExit::NotFound;
        }
        if (harvest.PendingRun())
            TCliContext::Say(QStringLiteral("an earlier harvest was cut short; starting a new "
                                            "one (harvest --resume would have continued it)"));
        TClassStore classes(&ctx.DB(), TClassStore::TKind::Customers);
        const int32_t classId = classes.EnsureClass(into).value_or(-1);
        if (classId < 0) {
            TCliContext::Say(classes.GetLastError());
            return CliExit::Storage;
        }
        if (!harvest.Start(sellers, classId, args.Has(QStringLiteral("full")))) {
            TCliContext::Say(harvest.GetLastError());
            return CliExit::Storage;
        }
    }

    // Start or Resume has already returned when RunToEnd connects its handlers. This works as long
    // as the harvest sends its signals later, from the event loop; one sent inside Start would go
    // unseen, and a missed Finished would leave the loop running.
    return RunToEnd(ctx, harvest, stop);
}
