#pragma once

#include "core/records.h"
#include "store/savebatch.h"
#include "store/swstatement.h"

#include <QString>
#include <functional>

class TSWUniDriver;

// Saving customers with their trades into a class of customer_base. UI thread only.
class TCustomerStore {
public:
    // Called with each customer and its trades; false stops the walk.
    using TVisit = std::function<bool(const TCustomer&, const TTradeRecordList&)>;
    // Walks its customers through the visit (TNetCustTradeObj::ForEachCustomer, say).
    using TSource = std::function<void(const TVisit&)>;

    struct TOptions {
        // A customer saved before keeps its class (only its data and new trades are saved).
        bool keepSavedClass = false;
        // Runs inside the transaction after the rows, with their tally; false rolls the batch
        // back.
        std::function<bool(const TSaveTally& tally, QString& error)> alsoInBatch;
    };

    explicit TCustomerStore(TSWUniDriver* conn) : FConn(conn) {}

    // Saves the source's customers into classId in one transaction, each with its trades; a
    // customer saved before moves into it unless kept. A customer whose row fails is
    // skipped; when the transaction fails nothing is kept.
    TSaveTally SaveBatch(int32_t classId, const TSource& source, const TOptions& options);
    TSaveTally SaveBatch(int32_t classId, const TSource& source) {
        return SaveBatch(classId, source, TOptions());
    }
    // The same into the class of that name, created in the same transaction when missing.
    TSaveTally SaveBatch(const QString& className, const TSource& source);

    // Writes one customer (online stored as 0, its own classId) and then each of its trades,
    // in whatever transaction is open; a trade that fails is skipped. The customer row's
    // result.
    bool SaveOne(const TCustomer& customer, const TTradeRecordList& trades);
    QString LastError() const { return FLastError; }
    // The trades the last SaveOne wrote, and of those the ones not saved before.
    int TradesWritten() const { return FTradesWritten; }
    int TradesAdded() const { return FTradesAdded; }

private:
    TSaveTally SaveInto(int32_t classId, const QString& className, const TSource& source,
                        const TOptions& options);

    TSWUniDriver* FConn = nullptr;
    QString FLastError;
    TSWStatement FSaveCustomer;
    TSWStatement FSaveTrade;
    TSWStatement FFindTrade;
    TSWStatement FFindClass;
    int FTradesWritten = 0;
    int FTradesAdded = 0;
};
