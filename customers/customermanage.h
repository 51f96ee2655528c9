#pragma once

#include "core/records.h"
#include "core/swobject.h"
#include "customers/contactstore.h"
#include "customers/custcolumns.h"
#include "customers/customerstore.h"
#include "store/swdataset.h"

#include <QHash>
#include <QSet>
#include <memory>

class TSWUniDriver;

// The saved customers of the account database: saving a customer with its trades, loading
// the customers of a class (rebuilt from their trades), filtering, ticking, moving and
// deleting. UI thread only.
class TCustomerManageObj : public TSWObject {
    Q_OBJECT
public:
    static constexpr int FetchBlockRows = 40;

    explicit TCustomerManageObj(TSWUniDriver* AConn, TSWObject* AOwner = nullptr);
    ~TCustomerManageObj() override;

    bool IsReady() const { return FReady; }
    TSWDataSet* Customers() const { return FCust.get(); }
    TSWDataSet* OrginCust() const { return FOriginCust.get(); }
    TSWDataSet* Trades() const { return FTrade.get(); }
    // The trades as read while a filter shows part of them; empty while every one is shown
    // (Trades() then holds them).
    TSWDataSet* OriginTrade() const { return FOriginTrade.get(); }
    void SetMasterSrc(TSWDataSet* master);
    int RowSelect() const { return FRowSelect; }
    int RowFetched() const { return FRowFetched; }
    bool ByKey() const { return FByKey; }
    const TCustSearch& Filter() const { return FFilter; }

    // Saves one customer on its own (online stored as 0, its classId) and then each of its
    // trades; a trade that fails is skipped. Batches go through TCustomerStore::SaveBatch.
    bool DoAddCustomer(const TCustomer& customer, const TTradeRecordList& trades);

    // Loads class classId (-1 all, -2 none, 0 unclassified): the number of saved customers
    // of that class, -1 when the count query fails. The customers are generated once, after
    // the last block of trades.
    int DoQueryCustomer(int32_t classId);
    // The saved customers the loaded class holds now: its count at the load less those deleted
    // or moved out since (-1 when the count failed).
    int ClassRows() const;
    void DoFilterCustomer(bool byKey, const TCustSearch& custSearch);
    void SelectRow(bool selected);
    void SelectAll(bool selected);
    // Deletes the ticked customers with their trades, one transaction each: how many.
    int DoDelSelect();
    // Moves the ticked customers to a class: how many.
    int DoUpdateCustClass(int32_t classId);
    // Moves every customer of a class (a deleted class's customers go to 0).
    bool DoUpdateCustClass(int32_t oldClassId, int32_t newClassId);

    // The number of different peer sellers among a buyer's saved trades, as of the last load
    // (0 for a buyer not loaded). The customer sets show it in the column "peerCount".
    int PeerCount(int64_t userId) const { return FPeerCounts.value(userId, 0); }

    // The contacts, flag and note of a buyer as of the last load or change. The customer
    // sets show them in "lastContact", "contacts", "doNotContact" and "note".
    TContactStore::TInfo ContactInfo(int64_t userId) const { return FContacts.value(userId); }
    // Reads a buyer's contacts again (after a chat was recorded) into the sets' rows.
    void ReloadContact(int64_t userId);
    // Sets or clears "勿扰" of one buyer, or of every ticked buyer shown (how many).
    bool SetDoNotContact(int64_t userId, bool on);
    int SetDoNotContactTicked(bool on);
    // The note of a buyer (at most TContactStore::MaxNoteLength characters).
    bool SetNote(int64_t userId, const QString& note);
    // Whether the customer at a row of the shown set is ticked, not flagged and not
    // contacted on `today`: the next one "联系下一个" may open.
    bool Contactable(int row, const QDate& today) const;
    // How many ticked customers shown were contacted on `today`.
    int TickedContactedOn(const QDate& today) const;

    // Every customer shown, with its trades as loaded, in order.
    int ForEachCustomer(bool tickedOnly,
                        const std::function<bool(const TCustomer&, const TTradeRecordList&)>& fn);

Q_SIGNALS:
    void AfterFetchRows(TSWDataSet* dataset, int fetchRows);
    void AfterFetchRecordSet(TSWDataSet* dataset);
    void OnFindCustomer(TSWDataSet* dataset, int fetchRows);
    void AfterBuffed(TSWDataSet* dataset);
    void OnFilterRecord(TSWDataSet* dataset);
    void AfterFiletered(TSWDataSet* dataset);
    void OnSlectRecord(TSWDataSet* dataset, int rows, int index);
    void AfterSelectRec(int rows, int selected);
    void OnModCustomerClass(TSWDataSet* dataset, int rows, int index);

private:
    void OnFetchRows(TSWDataSet& ds);
    void FinishQuery(bool oneBlock);
    void GenerateCustomerFromTrade();
    std::vector<int> CustomerFromTradeMap() const;
    void AppendCustomers(const std::vector<int>& tradeRows);
    void WatchOnline(bool on);
    void ShowAllTrades();
    void ShowTrades(const std::vector<int>& rows);
    // Brings the loaded trades back into FOriginTrade when FTrade holds them.
    bool OriginTrades();
    bool ReopenEmpty(TSWDataSet* ds, const QString& sql);
    void OnlineChanged(TSWDataSet& ds, int row, int col);
    bool TradePasses(int row, bool byKey, const TCustSearch& s) const;
    bool BuyerPasses(int64_t userId, const TCustSearch& s, const QSet<qint64>& negative) const;
    QSet<qint64> NegativeBuyers() const;
    bool AddComputedColumns(TSWDataSet* ds);
    void ApplyPeerCounts();
    void ApplyContact(TSWDataSet* ds, int row, const TContactStore::TInfo& info);
    void ApplyContactTo(int64_t userId);

    int FRowFetched = 0;
    TSWUniDriver* FConn = nullptr;
    std::unique_ptr<TSWDataSet> FCust;
    std::unique_ptr<TSWDataSet> FOriginCust;
    std::unique_ptr<TSWDataSet> FTrade;
    std::unique_ptr<TSWDataSet> FOriginTrade;
    int FRowSelect = 0;
    bool FByKey = false;
    TCustSearch FFilter;
    bool FReady = false;

    int32_t FQueryClass = ClassIds::NothingChosen;
    int FClassCount = 0; // of FQueryClass at the load
    bool FGenerated = false;
    bool FFetching = false;    // inside the select's block reading
    bool FTradesMoved = false; // the loaded trades are in FTrade, all shown
    QSet<qint64> FGone;        // buyers deleted or moved out of the loaded class
    TCustCols FCustCols;       // FCust and FOriginCust share the template
    TTradeCols FTradeCols;     // of FOriginTrade

    QHash<int64_t, int> FPeerCounts;                // of the loaded class, by buyer
    int FPeerCol = -1;                              // "peerCount" of FCust and FOriginCust
    QHash<int64_t, TContactStore::TInfo> FContacts; // of every buyer that has any
    int FLastContactCol = -1, FContactsCol = -1, FFlagCol = -1, FNoteCol = -1;
    std::unique_ptr<TCustomerStore> FStore; // keeps its statements prepared
};
