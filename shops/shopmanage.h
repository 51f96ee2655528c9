#pragma once

#include "core/records.h"
#include "core/swobject.h"

#include <QString>
#include <functional>
#include <memory>

class TSWDataSet;
class TSWUniDriver;

// The saved peers of the management page: lists one class block-wise (origin set), shows
// the listing or a filter of it (view set), keeps ticks, saves, deletes and moves peers.
// Outside values reach the database only as bound parameters.
class TShopManageObj : public TSWObject {
    Q_OBJECT
public:
    static constexpr int FetchBlock = 40;

    explicit TShopManageObj(TSWUniDriver* AConn, TSWObject* AOwner = nullptr);
    ~TShopManageObj() override;

    // -2 nothing chosen (empty), -1 all saved peers, 0 unclassified, 1.. a class.
    // The row count, -1 when the listing cannot be opened.
    int DoQueryShop(int classId);
    // byKey: keyword in any of shopName, taobaoID, goodsList. Otherwise keyword in the
    // scope fields, credit, category, area and online all must pass.
    void DoFilterShop(bool byKey, const TShopSearch& filter);
    // Saves (replaces) the peer in its classId on its own (batches go through TPeerStore);
    // with add2DataSet also puts it into the listing when it does not hold it yet.
    bool DoAddShop(const TShop& shop, bool add2DataSet);
    int DoDelSelect();
    bool DoDelCurrent();
    int DoUpdateShopClass(int classId);
    bool DoUpdateShopClass(int oldClassId, int newClassId);
    bool DoModCurShopClass(int classId);
    bool DataSetToModel(TShop& shop) const;
    void SelectRow(bool selected);
    void SelectAll(bool selected);

    TSWDataSet* ShopData() const { return FData.get(); }
    TSWDataSet* ShopOrgin() const { return FOriginData.get(); }
    int RowSelect() const { return FRowSelect; }

Q_SIGNALS:
    void AfterFetchRows(TSWDataSet* dataset, int fetchRows);
    void AfterFetchRecordSet(TSWDataSet* dataset);
    void AfterBuffed(TSWDataSet* dataset);
    void OnFilterRecord(TSWDataSet* dataset);
    void AfterFiletered(TSWDataSet* dataset);
    void OnSlectRecord(TSWDataSet* dataset, int rows, int index);
    void AfterSelectRec(int rows, int selected);
    void OnModShopClass(TSWDataSet* dataset, int rows, int index);

private:
    void OnOriginAfterFetch(TSWDataSet* dataset);
    void OnOriginOnlineChange(TSWDataSet& ds, int row, int col);
    bool AppendShopIfAbsent(TSWDataSet* set, const TShop& shop);
    void RemoveFromOrigin(int64_t userId);
    // Runs the statement for every ticked view row; those that succeed leave both sets.
    int ForEachTicked(const QString& shape, const QVariantList& leading, bool notifyMove);
    bool CheckedAt(int row) const;

    int FRowFetched = 0;
    TSWUniDriver* FConn = nullptr;
    std::unique_ptr<TSWDataSet> FData;
    std::unique_ptr<TSWDataSet> FOriginData;
    int FRowSelect = 0;
    bool FByKey = false;
    TShopSearch FFilter;
};
