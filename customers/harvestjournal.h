#pragma once

#include "core/records.h"
#include "core/swobject.h"

#include <QSet>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

class TSWUniDriver;

// What the repeated harvest of saved peers keeps in the account database: per peer seller
// the rating records already seen and the newest rating time, and the runs with their peers
// in order, so that a run cut short continues with the peers not yet done. UI thread only.
class THarvestJournal : public TSWObject {
    Q_OBJECT
public:
    explicit THarvestJournal(TSWUniDriver* AConn, TSWObject* AOwner = nullptr);

    // A peer of a run still to harvest, with what the saved shop says of it.
    struct TPendingPeer {
        int pos = 0;
        TShop shop;
    };
    // What the peers done in a run found, summed.
    struct TFigures {
        int pages = 0;
        int newBuyers = 0;
        int newTrades = 0;
        int alreadySaved = 0;
    };
    struct TRun {
        int64_t runId = 0;
        int32_t intoClass = 0;
        bool full = false;
        int total = 0; // peers in the run
        QVector<TPendingPeer> pending;
        TFigures done; // of the peers done so far
    };

    // A new run over these sellers, in order; an unfinished older run is closed first. The
    // run's id, or nothing when it could not be written.
    std::optional<int64_t> StartRun(const QVector<int64_t>& sellers, int32_t intoClass, bool full);
    // The newest run that is not finished, with its peers not yet done.
    std::optional<TRun> UnfinishedRun();
    std::optional<TRun> Run(int64_t runId);
    bool FinishRun(int64_t runId);

    QSet<qint64> SeenRecords(int64_t seller);
    QString NewestRate(int64_t seller);
    // Within the caller's transaction: the peer's records seen, its newest rating time (kept
    // when `newestRate` is older or empty), its place in the run done and its figures added
    // to the run's.
    bool MarkPeerDone(int64_t runId, int pos, int64_t seller, const QVector<qint64>& records,
                      const QString& newestRate, const TFigures& figures);

private:
    bool Exec(const QString& shape, const QVariantList& values);
    std::optional<int64_t> Scalar(const QString& sql, const char* field);

    TSWUniDriver* FConn = nullptr;
};
