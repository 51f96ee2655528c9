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
    using TFetchRowsEvent = std::function<void(TSWDataSet* dataset, int fetchRows)>;
    using TFetchRecordSet = std::function<void(TSWDataSet* dataset)>;
    using TAfterBuffered = std::function<void(TSWDataSet* dataset)>;
    using TOnFilteringNotify = std::function<void(TSWDataSet* dataset)>;
    using TOnFilteredNotify = std::function<void(TSWDataSet* dataset)>;
    using TOnSelectRecord = std::function<void(TSWDataSet* dataset, int rows, int index)>;
    using TAfterSelectRecord = std::function<void(int rows, int selected)>;
    using TOnMoveRecordNotify = std::function<void(TSWDataSet* dataset, int rows, int index)>;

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

    void SetAfterFetchRows(TFetchRowsEvent h) { FFetchRowsEvent = std::move(h); }
    void SetAfterFetchRecordSet(TFetchRecordSet h) { FFetchRecordSet = std::move(h); }
    void SetAfterBuffed(TAfterBuffered h) { FAfterBuffered = std::move(h); }
    void SetOnFilterRecord(TOnFilteringNotify h) { FOnFilterRecord = std::move(h); }
    void SetAfterFiletered(TOnFilteredNotify h) { FAfterFiletered = std::move(h); }
    void SetOnSlectRecord(TOnSelectRecord h) { FOnSelectRecord = std::move(h); }
    void SetAfterSelectRec(TAfterSelectRecord h) { FAfterSelectRec = std::move(h); }
    void SetOnModShopClass(TOnMoveRecordNotify h) { FOnModShopClass = std::move(h); }

private:
    void OnOriginAfterFetch(TSWDataSet* dataset);
    void OnOriginOnlineChange(TSWDataSet& ds, int row, int col);
    bool AppendShopIfAbsent(TSWDataSet* set, const TShop& shop);
    void RemoveFromOrigin(int64_t userId);
    // Runs the statement for every ticked view row; those that succeed leave both sets.
    int ForEachTicked(const QString& shape, const QVariantList& leading, bool notifyMove);
    bool CheckedAt(int row) const;

    int FRowFetched = 0;
    TFetchRowsEvent FFetchRowsEvent;
    TFetchRecordSet FFetchRecordSet;
    TAfterBuffered FAfterBuffered;
    TOnFilteringNotify FOnFilterRecord;
    TOnFilteredNotify FAfterFiletered;
    TOnSelectRecord FOnSelectRecord;
    TAfterSelectRecord FAfterSelectRec;
    TOnMoveRecordNotify FOnModShopClass;
    TSWUniDriver* FConn = nullptr;
    std::unique_ptr<TSWDataSet> FData;
    std::unique_ptr<TSWDataSet> FOriginData;
    int FRowSelect = 0;
    bool FByKey = false;
    TShopSearch FFilter;
};
