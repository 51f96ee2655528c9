/*
 * Keeps the progress of harvests in the account database, so that a run cut short can be resumed
 * and later runs know which ratings were read. StartRun writes the run and its ordered peers, Run
 * loads it back with the peers still to do, MarkPeerDone records each finished peer and FinishRun
 * closes the run. SeenRecords and NewestRate give what earlier harvests of a seller read. StartRun
 * opens its own transaction, while MarkPeerDone works in the one its caller has open.
 */
#include "customers/harvestjournal.h"

#include "store/accountdb.h"
#include "store/swunidriver.h"

#include <QDateTime>

namespace {

// int64_t is long on some platforms and long long on others; the cast to qint64 gives QVariant one
// definite type.
QVariant I(int64_t v) {
    return QVariant::fromValue<qint64>(v);
}

// Local time in a zero-padded 24-hour form, so that stored times sort correctly as text.
QString Now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

} // namespace

THarvestJournal::THarvestJournal(TSWUniDriver* AConn, TSWObject* AOwner)
    : TSWObject(AOwner), FConn(AConn) {
    // Databases opened without the session (tests, tools) gain the tables here.
    if (FConn)
        TSWAccountDB::EnsureHarvestTables(*FConn);
}

bool THarvestJournal::Exec(const QString& shape, const QVariantList& values) {
    if (!FConn)
        return false;
    if (FConn->ExecuteCommand(shape, values))
        return true;
    SetLastError(FConn->LastDbError());
    return false;
}

// An empty result can mean a failed query or a value that is not valid; the last error is set only
// for a failed query on an open connection.
std::optional<int64_t> THarvestJournal::Scalar(const QString& sql, const char* field) {
    if (!FConn || FConn->BuildDS(sql) < 0) {
        if (FConn)
            SetLastError(FConn->LastDbError());
        return std::nullopt;
    }
    const QVariant v = FConn->GetFieldValue(QLatin1String(field));
    FConn->CloseDS();
    if (!v.isValid())
        return std::nullopt;
    return v.toLongLong();
}

std::optional<int64_t> THarvestJournal::StartRun(const QVector<int64_t>& sellers, int32_t intoClass,
                                                 bool full) {
    if (!FConn || !FConn->StartTransaction()) {
        if (FConn)
            SetLastError(FConn->LastDbError());
        return std::nullopt;
    }
    const QString now = Now();
    // Closes whatever run was still open, so at most one run is unfinished and Resume has a clear
    // choice. This is part of the transaction: if the new run can't be written, the old one stays
    // resumable.
    bool ok =
        Exec(QStringLiteral("update harvest_run set finished=? where finished is null"), {now});
    ok = ok && Exec(QStringLiteral("insert into harvest_run(intoClass,fullRead,started) "
                                   "values(?,?,?)"),
                    {I(intoClass), I(full ? 1 : 0), now});
    // Read inside the same transaction, so the highest id is taken as that of the row just
    // inserted.
    const std::optional<int64_t> runId =
        ok ? Scalar(QStringLiteral("select max(runId) as v from harvest_run"), "v") : std::nullopt;
    ok = ok && runId.has_value();
    // The position in the list becomes pos, which keeps the caller's order and later identifies
    // the row to mark done. The loop ends at the first failed insert.
    for (int i = 0; ok && i < sellers.size(); ++i)
        ok = Exec(QStringLiteral("insert into harvest_run_peer(runId,pos,userId) values(?,?,?)"),
                  {I(*runId), I(i), I(sellers.at(i))});
    if (!ok) {
        FConn->RollbackTransaction();
        return std::nullopt;
    }
    if (!FConn->CommitTransaction()) {
        SetLastError(FConn->LastDbError());
        return std::nullopt;
    }
    return runId;
}

std::optional<THarvestJournal::TRun> THarvestJournal::UnfinishedRun() {
    const auto runId = Scalar(
        QStringLiteral("select max(runId) as v from harvest_run where finished is null"), "v");
    if (!runId)
        return std::nullopt;
    return Run(*runId);
}

// Loads in three steps: the run itself, the figures of its finished peers, then the peers not yet
// done. A run id without a row gives nothing, and that case sets no error.
std::optional<THarvestJournal::TRun> THarvestJournal::Run(int64_t runId) {
    if (!FConn)
        return std::nullopt;
    TRun run;
    run.runId = runId;
    if (FConn->BuildDS(QStringLiteral("select intoClass, fullRead from harvest_run where "
                                      "runId=%1")
                           .arg(runId)) != 1) {
        FConn->CloseDS();
        return std::nullopt;
    }
    run.intoClass = FConn->GetFieldValue(QStringLiteral("intoClass")).toInt();
    run.full = FConn->GetFieldValue(QStringLiteral("fullRead")).toInt() != 0;
    FConn->CloseDS();
    // The tally row is first written when a peer is done; until then the figures stay zero.
    if (FConn->BuildDS(QStringLiteral("select pages, newBuyers, newTrades, alreadySaved from "
                                      "harvest_run_tally where runId=%1")
                           .arg(runId)) == 1) {
        run.done.pages = FConn->GetFieldValue(QStringLiteral("pages")).toInt();
        run.done.newBuyers = FConn->GetFieldValue(QStringLiteral("newBuyers")).toInt();
        run.done.newTrades = FConn->GetFieldValue(QStringLiteral("newTrades")).toInt();
        run.done.alreadySaved = FConn->GetFieldValue(QStringLiteral("alreadySaved")).toInt();
    }
    FConn->CloseDS();
    // Counts finished peers as well, while pending holds only those with done=0. The difference is
    // how many were done before a resume.
    run.total = static_cast<int>(
        Scalar(
            QStringLiteral("select count(*) as v from harvest_run_peer where runId=%1").arg(runId),
            "v")
            .value_or(0));
    // A peer deleted since the run began is still harvested by its seller id.
    const int n = FConn->BuildDS(
        QStringLiteral("select p.pos as pos, p.userId as userId, s.taobaoID as taobaoID, "
                       "s.shopName as shopName, s.shopId as shopId, s.industry as industry, "
                       "s.industryCn as industryCn, s.shopUrl as shopUrl, s.classId as classId "
                       "from harvest_run_peer p left join shop_base s on s.userId=p.userId "
                       "where p.runId=%1 and p.done=0 order by p.pos")
            .arg(runId));
    if (n < 0) {
        SetLastError(FConn->LastDbError());
        return std::nullopt;
    }
    // For a seller without a shop_base row the left join yields nulls, so the shop fields convert
    // to empty text or 0, and userId still comes from the run's own row.
    for (int i = 0; i < n; ++i, FConn->MoveNext()) {
        TPendingPeer peer;
        peer.pos = FConn->GetFieldValue(QStringLiteral("pos")).toInt();
        peer.shop.userId = FConn->GetFieldValue(QStringLiteral("userId")).toLongLong();
        peer.shop.taobaoID = FConn->GetFieldValue(QStringLiteral("taobaoID")).toString();
        peer.shop.shopName = FConn->GetFieldValue(QStringLiteral("shopName")).toString();
        peer.shop.shopId = FConn->GetFieldValue(QStringLiteral("shopId")).toLongLong();
        peer.shop.industry = FConn->GetFieldValue(QStringLiteral("industry")).toInt();
        peer.shop.industryCn = FConn->GetFieldValue(QStringLiteral("industryCn")).toString();
        peer.shop.shopUrl = FConn->GetFieldValue(QStringLiteral("shopUrl")).toString();
        peer.shop.classId = FConn->GetFieldValue(QStringLiteral("classId")).toInt();
        run.pending.append(peer);
    }
    FConn->CloseDS();
    return run;
}

bool THarvestJournal::FinishRun(int64_t runId) {
    return Exec(QStringLiteral("update harvest_run set finished=? where runId=?"),
                {Now(), I(runId)});
}

// If the query fails the count is negative and the loop doesn't run, so the set comes back empty
// and the seller is read as if never harvested.
QSet<qint64> THarvestJournal::SeenRecords(int64_t seller) {
    QSet<qint64> seen;
    if (!FConn)
        return seen;
    const int n = FConn->BuildDS(
        QStringLiteral("select recordId from harvest_seen where userId=%1").arg(seller));
    for (int i = 0; i < n; ++i, FConn->MoveNext())
        seen.insert(FConn->GetFieldValue(QStringLiteral("recordId")).toLongLong());
    FConn->CloseDS();
    return seen;
}

// An empty result means no newest time is known; the harvest then recognises old ratings by their
// ids alone.
QString THarvestJournal::NewestRate(int64_t seller) {
    QString newest;
    if (FConn && FConn->BuildDS(QStringLiteral("select newestRate from harvest_peer where "
                                               "userId=%1")
                                    .arg(seller)) == 1)
        newest = FConn->GetFieldValue(QStringLiteral("newestRate")).toString();
    if (FConn)
        FConn->CloseDS();
    return newest;
}

// Opens no transaction of its own: the caller must have one open and roll it back on false, or a
// failure midway would leave some of the rows written. After the first failure the remaining
// writes are skipped.
bool THarvestJournal::MarkPeerDone(int64_t runId, int pos, int64_t seller,
                                   const QVector<qint64>& records, const QString& newestRate,
                                   const TFigures& figures) {
    bool ok = true;
    // Ids seen at an earlier harvest may be among the records; "or ignore" passes over them where
    // a plain insert would fail on a duplicate key.
    for (qint64 id : records)
        ok = ok && Exec(QStringLiteral("insert or ignore into harvest_seen(userId,recordId) "
                                       "values(?,?)"),
                        {I(seller), I(id)});
    // The replace below rewrites the whole row, so the stored time is read first and the later one
    // kept. A harvest that read no ratings passes an empty time, which sorts before any other and
    // leaves the stored one in force.
    const QString kept = NewestRate(seller);
    const QString newest = newestRate > kept ? newestRate : kept;
    ok = ok && Exec(QStringLiteral("insert or replace into harvest_peer(userId,newestRate,"
                                   "lastHarvest) values(?,?,?)"),
                    {I(seller), newest, Now()});
    ok = ok && Exec(QStringLiteral("update harvest_run_peer set done=1 where runId=? and pos=?"),
                    {I(runId), I(pos)});
    // Makes sure the run has a tally row, since the update that follows would otherwise match
    // nothing and lose the figures.
    ok = ok && Exec(QStringLiteral("insert or ignore into harvest_run_tally(runId) values(?)"),
                    {I(runId)});
    // Adds to the stored figures instead of replacing them, so they cover all finished peers
    // across resumes: 12 pages stored and 5 more make 17.
    ok = ok && Exec(QStringLiteral("update harvest_run_tally set pages=pages+?, "
                                   "newBuyers=newBuyers+?, newTrades=newTrades+?, "
                                   "alreadySaved=alreadySaved+? where runId=?"),
                    {figures.pages, figures.newBuyers, figures.newTrades, figures.alreadySaved,
                     I(runId)});
    return ok;
}
