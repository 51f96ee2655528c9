#pragma once

#include "core/records.h"
#include "core/swobject.h"
#include "customers/custcolumns.h"
#include "store/swdataset.h"

#include <QHash>
#include <QSet>
#include <QVector>
#include <functional>
#include <memory>

class TSWUniDriver;

// The trades collected by one crawl and the customers derived from them (one per buyer, with
// the values of the buyer's first trade), their ticks and the advanced filter. Nothing here
// is written to the database. UI thread only.
class TNetCustTradeObj : public TSWObject {
    Q_OBJECT
public:
    explicit TNetCustTradeObj(TSWUniDriver* AConn, TSWObject* AOwner = nullptr);
    ~TNetCustTradeObj() override;

    // The three sets opened (false when the account database is not connected).
    bool IsReady() const { return FReady; }

    TSWDataSet* Customer() const { return FCustomer.get(); }
    TSWDataSet* Trades() const { return FTrades.get(); }
    TSWDataSet* OriginTrade() const { return FOriginTrade.get(); }
    // The set whose current row selects the rows of Trades() (normally Customer()).
    void SetMasterSrc(TSWDataSet* master);
    int RowSelect() const { return FRowSelect; }
    const TCustSearch& CustFilter() const { return FCustFilter; }

    // Adds a trade and, for a new buyer, its customer; a known rating is not added again.
    // False when nothing could be added.
    bool AddTradeRecord(const TTradeRecord& trade);
    // Adds every record in order, the customer set's controls disabled meanwhile; the number
    // of trades added.
    int AddTradeRecord(const TTradeRecordList& trades);
    // Empties the three sets (a new crawl); true when all three opened.
    bool ClearDataSet();

    // Ticks of customers: the current one, or every visible one.
    void SelectRow(bool selected);
    void SelectAll(bool selected);
    bool RowInSelected() const;

    bool DataSetToModel(TSWDataSet* data, TTradeRecord& trade) const;
    bool DataSetToModel(TSWDataSet* data, TTradeRecordList& trades) const;
    // Every collected trade of the current customer, in collection order.
    bool DataSetToModel(TTradeRecordList& trades) const;
    bool DataSetToModel(TCustomer& customer) const;

    // Rebuilds customers and trades from the collected trades that match.
    void DoFilterTrade(const TCustSearch& custSearch);
    // The expression the filter gives the collected trades (the grade and VIP tests are
    // applied per row).
    static QString FilterExpression(const TCustSearch& custSearch);

    // A walk over all customers: remembers the current one and goes to the first; End goes
    // back. The controls stay disabled in between.
    TSWBookmark DoStartCollectCust();
    void DoEndCollectCust(TSWBookmark& bookMark);

    // Calls fn with every visible customer (only the ticked ones when tickedOnly) and its
    // collected trades, in customer order; stops early when fn returns false. The number of
    // customers passed.
    int ForEachCustomer(bool tickedOnly,
                        const std::function<bool(const TCustomer&, const TTradeRecordList&)>& fn);

Q_SIGNALS:
    void OnFiltering(TSWDataSet* dataset);
    void OnFiltered(TSWDataSet* dataset);

private:
    bool OpenSet(TSWDataSet* ds);
    bool AddToViews(const TTradeRecord& trade);
    TTradeRecordList TradesOf(int64_t userId) const;

    int FRowSelect = 0;
    std::unique_ptr<TSWDataSet> FCustomer;
    std::unique_ptr<TSWDataSet> FOriginTrade;
    std::unique_ptr<TSWDataSet> FTrades;
    TCustSearch FCustFilter;
    bool FReady = false;

    TCustCols FCustCols;
    TTradeCols FTradeCols;                // FOriginTrade and FTrades share the template
    QSet<qint64> FOriginIds;              // recordIds in FOriginTrade
    QSet<qint64> FTradeIds;               // recordIds in FTrades (hidden detail rows included)
    QHash<qint64, QVector<int>> FByBuyer; // userId -> rows of FOriginTrade, in order
};
