#pragma once

#include "app/cli/recordstream.h"
#include "customers/contactstore.h"

#include <functional>
#include <string>
#include <vector>

// The saved customers of a class as the customer model loads them (one per buyer with
// trades, rebuilt from the buyer's first trade, in buyer order) with their stored class,
// contacts and trades, read in one pass over the trades ordered by buyer beside the classes,
// contacts and marks ordered the same way. Only the current buyer is held.
class TSavedCustomers {
public:
    // False with Error() when a select cannot be prepared.
    bool Open(TSWConnection* db, int32_t classId);
    // To the next buyer, whose first trade is then the current row of Trades(); false after
    // the last one or on a failure (Failed()).
    bool NextBuyer();

    int64_t UserId() const { return FUser; }
    const TContactStore::TInfo& Contact() const { return FContact; }
    // The class kept in customer_base (0 for a buyer not there).
    int32_t StoredClass();
    const TSWRowCursor& Trades() const { return FTrades; }
    // Steps over the buyer's trades, handing each to `each` first when given; the number of
    // different peers among them (as PeerCount counts them).
    int ReadTrades(const std::function<void(const TSWRowCursor&)>& each = {});

    bool Failed() const;
    QString Error() const;

private:
    TSWRowCursor FTrades;
    TKeyedRows FClasses, FContacts, FMarks;
    TSWConnection* FDb = nullptr;
    int FUserCol = -1, FSellerCol = -1, FShopCol = -1;
    bool FHave = false;    // the trades have a current row
    bool FInBuyer = false; // it is a trade of the current buyer
    int64_t FUser = 0;
    TContactStore::TInfo FContact;
    std::vector<std::string> FPeers;
};
