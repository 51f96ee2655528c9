#pragma once

#include "core/records.h"
#include "core/swobject.h"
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
    void GenerateCustomerFromTrade();
    void DoFilterCustomer(bool byKey, const TCustSearch& custSearch);
    void SelectRow(bool selected);
    void SelectAll(bool selected);
    // Deletes the ticked customers with their trades, one transaction each: how many.
    int DoDelSelect();
    // Moves the ticked customers to a class: how many.
    int DoUpdateCustClass(int32_t classId);
    // Moves every customer of a class (a deleted class's customers go to 0).
    bool DoUpdateCustClass(int32_t oldClassId, int32_t newClassId);

    // The number of different peer shops among a buyer's saved trades, as of the last load
    // (0 for a buyer not loaded). The customer sets show it in the column "peerCount".
    int PeerCount(int64_t userId) const { return FPeerCounts.value(userId, 0); }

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
    bool ReopenEmpty(TSWDataSet* ds, const QString& sql);
    void OnlineChanged(TSWDataSet& ds, int row, int col);
    bool TradePasses(int row, bool byKey, const TCustSearch& s) const;
    bool AddPeerColumn(TSWDataSet* ds);
    void ApplyPeerCounts();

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
    bool FGenerated = false;
    bool FFetching = false; // inside the select's block reading
    QSet<qint64> FGone;     // buyers deleted or moved out of the loaded class
    TCustCols FCustCols;    // FCust and FOriginCust share the template
    TTradeCols FTradeCols;  // of FOriginTrade

    QHash<int64_t, int> FPeerCounts;        // of the loaded class, by buyer
    int FPeerCol = -1;                      // "peerCount" of FCust and FOriginCust
    std::unique_ptr<TCustomerStore> FStore; // keeps its statements prepared
};
