/*
 * Merges four selects on the buyer's id, with the trades setting the pace. NextBuyer takes the id
 * from the current trade and seeks contacts and marks to it, StoredClass seeks the classes only
 * when asked, and ReadTrades uses up the buyer's trades. The trades cursor is one row ahead
 * throughout, which is how the end of a buyer is noticed.
 */
#include "app/cli/savedcustomers.h"

#include "core/records.h"
#include "customers/tradeselect.h"
#include "store/swconnection.h"

#include <algorithm>

bool TSavedCustomers::Open(TSWConnection* db, int32_t classId) {
    FDb = db;
    const QString sql = TradeSelect::Sql(classId);
    const bool opened =
        FTrades.Open(db, sql) &&
        FClasses.Open(db, QStringLiteral("select userId,classId from customer_base order by "
                                         "userId")) &&
        FContacts.Open(db, QStringLiteral("select userId,max(contactTime),count(*) from "
                                          "customer_contact group by userId order by userId")) &&
        FMarks.Open(db, QStringLiteral("select userId,doNotContact,note from customer_mark "
                                       "order by userId"));
    if (!opened)
        return false;
    FUserCol = FTrades.Column("userId");
    FSellerCol = FTrades.Column("shopTaobaoID");
    FShopCol = FTrades.Column("shopId");
    FHave = FTrades.Next();
    // No buyer is entered yet, so the first NextBuyer must not skip the trade just read.
    FInBuyer = false;
    return !FTrades.Failed();
}

bool TSavedCustomers::NextBuyer() {
    // Trades the caller left unread are skipped here; otherwise the same buyer would be given
    // again.
    if (FInBuyer)
        ReadTrades();
    if (!FHave)
        return false;
    FInBuyer = true;
    FUser = FTrades.Int(FUserCol);
    // Cleared first, so that a buyer without contacts or marks does not keep those of the previous
    // one.
    FContact = TContactStore::TInfo();
    if (FContacts.Seek(FUser)) {
        const std::string_view last = FContacts.Row().Text(1);
        FContact.lastContact = QString::fromUtf8(last.data(), static_cast<qsizetype>(last.size()));
        FContact.contacts = static_cast<int>(FContacts.Row().Int(2));
    }
    if (FMarks.Seek(FUser)) {
        FContact.doNotContact = FMarks.Row().Int(1) != 0;
        const std::string_view note = FMarks.Row().Text(2);
        FContact.note = QString::fromUtf8(note.data(), static_cast<qsizetype>(note.size()));
    }
    return true;
}

int32_t TSavedCustomers::StoredClass() {
    return static_cast<int32_t>(FClasses.Seek(FUser) ? FClasses.Row().Int(1) : 0);
}

// Leaves the cursor on the next buyer's first trade, so a second call for the same buyer hands out
// nothing and returns 0.
int TSavedCustomers::ReadTrades(const std::function<void(const TSWRowCursor&)>& each) {
    FPeers.clear();
    while (FInBuyer) {
        if (each)
            each(FTrades);
        // A peer is its seller's name, else its shop id; a trade with neither names none.
        const std::string_view seller = FTrades.Text(FSellerCol);
        const int64_t shop = FTrades.Int(FShopCol);
        // The prefixes keep a seller named "12" apart from shop id 12. The key is a copy, made
        // before Next moves the row under `seller`.
        std::string key;
        if (!seller.empty())
            key.append("n:").append(seller);
        else if (shop > 0)
            key.append("i:").append(std::to_string(shop));
        if (!key.empty() && std::find(FPeers.begin(), FPeers.end(), key) == FPeers.end())
            FPeers.push_back(std::move(key));
        FHave = FTrades.Next();
        FInBuyer = FHave && FTrades.Int(FUserCol) == FUser;
    }
    return static_cast<int>(FPeers.size());
}

bool TSavedCustomers::Failed() const {
    return FTrades.Failed() || FClasses.Failed() || FContacts.Failed() || FMarks.Failed();
}

QString TSavedCustomers::Error() const {
    for (const TSWRowCursor* c : {&FTrades, &FClasses.Row(), &FContacts.Row(), &FMarks.Row()})
        if (c->Failed())
            return c->Error();
    // No cursor reports a failure here, so the connection's last error is given, or an empty text
    // before Open.
    return FDb ? FDb->LastError() : QString();
}
