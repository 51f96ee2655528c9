#pragma once

#include "core/records.h"
#include "core/swobject.h"

#include <functional>
#include <memory>

class TSWDataSet;
class TSWUniDriver;

// The shops a shop search found, in memory only: the origin set receives every shop, the
// view set (what the grid shows) is the origin or what the last filter kept of it. Both
// have the columns of shop_base; nothing is written to the database.
class TShopDataProxyObj : public TSWObject {
    Q_OBJECT
public:
    explicit TShopDataProxyObj(TSWUniDriver* AConn, TSWObject* AOwner = nullptr);
    ~TShopDataProxyObj() override;

    // Opens both sets empty; call before every search. False when a set cannot be opened.
    bool ClearDataSet();
    // Appends the batch to the view and, for each shop that went in there, to the origin.
    // True when every shop went into both.
    bool AddShopRecord(const TShopList& shops);

    // Ticks or unticks the view's current row. The count follows only real changes.
    void SelectRow(bool selected);
    void SelectAll(bool selected);
    bool RowInSelected() const;

    bool DataSetToModel(const TSWDataSet* query, TShop& shop) const;
    bool DataSetToModel(TShop& shop) const;

    // Refills the view from the origin: category, area and online through the origin's
    // record filter, then the keyword and credit tests.
    void DoFilterShop(const TShopSearch& filter);
    // The record filter expression DoFilterShop sets on the origin set.
    static QString FilterExpression(const TShopSearch& filter);

    TSWDataSet* Shops() const { return FData.get(); }
    TSWDataSet* Origin() const { return FOriginData.get(); }
    int RowSelect() const { return FRowSelect; }
    const TShopSearch& LastFilter() const { return FShopFilter; }

Q_SIGNALS:
    void OnFiltering(TSWDataSet* dataset);
    void OnFiltered(TSWDataSet* dataset);

private:
    int FRowSelect = 0;
    std::unique_ptr<TSWDataSet> FData;
    std::unique_ptr<TSWDataSet> FOriginData;
    TShopSearch FShopFilter;
};
