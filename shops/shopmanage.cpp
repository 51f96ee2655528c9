/*
 * Loads rows of shop_base into an origin set and copies them, whole or filtered, into the view
 * set, where ticks and row actions work. A listing has to be opened first: without an active
 * origin a filter leaves the view empty. Each filter starts again from the origin, so filters
 * replace one another instead of adding up. Deletes and class moves run their statement first, and
 * a row leaves the view and then the origin once that has succeeded. The sets are matched by
 * userId, since row positions differ between them after filtering.
 */
#include "shops/shopmanage.h"

#include "shops/peerstore.h"
#include "shops/shoprows.h"
#include "store/dshelpers.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"

#include <algorithm>

namespace {

// Has no condition of its own, because DoQueryShop appends the whole where clause, or nothing when
// all peers are listed.
const QString kSelectAll = QStringLiteral("select * from shop_base");

} // namespace

TShopManageObj::TShopManageObj(TSWUniDriver* AConn, TSWObject* AOwner)
    : TSWObject(AOwner), FConn(AConn) {
    TSWConnection* conn = AConn ? AConn->GetConnection() : nullptr;
    FData = TSWSystem::CreateDS(conn, true, QStringLiteral("userId"));
    FOriginData = TSWSystem::CreateDS(conn, true, QStringLiteral("userId"));
}

TShopManageObj::~TShopManageObj() = default;

int TShopManageObj::DoQueryShop(int classId) {
    FRowFetched = 0;
    FRowSelect = 0;
    if (!FData || !FOriginData)
        return -1;
    QString sql = kSelectAll;
    // The condition 1<0 yields no rows but still the columns, so both sets open with their fields.
    // Class 0 takes the last branch and lists the unclassified peers.
    if (classId == ClassIds::NothingChosen)
        sql += QStringLiteral(" where 1<0");
    else if (classId != ClassIds::All)
        sql += QStringLiteral(" where classId=") + QString::number(classId);

    // The first block is read inside the open; it is counted below like every later one.
    FOriginData->SetAfterFetch(nullptr);
    const int n = TSWSystem::BuildDS(FOriginData.get(), sql);
    if (n < 0) {
        FLastError = FOriginData->LastError();
        // A failed open also empties the view, so rows of the previous listing do not stay on
        // screen.
        ShopRows::ResetEmpty(FData.get());
        return -1;
    }
    if (FOriginData->FindField(QStringLiteral("online")))
        FOriginData->SetOnFieldChange(
            QStringLiteral("online"),
            [this](TSWDataSet& ds, int row, int col) { OnOriginOnlineChange(ds, row, col); });

    ShopRows::ResetEmpty(FData.get());
    // 40 rows take the short path, 41 the block path. With 100 rows the call by hand reports 40,
    // then Last() pulls in the remaining blocks and the handler reports 80 and 100.
    if (n > FetchBlock) {
        OnOriginAfterFetch(FOriginData.get());
        FOriginData->SetAfterFetch([this](TSWDataSet& ds) { OnOriginAfterFetch(&ds); });
        FOriginData->Last();
        FOriginData->SetAfterFetch(nullptr);
        // Every block is in: fill the view once, with its views suspended.
        Q_EMIT AfterFetchRecordSet(FOriginData.get());
        FData->DisableControls();
        FData->AppendRowsOf(*FOriginData);
        FData->First();
        Q_EMIT AfterBuffed(FOriginData.get());
        FData->EnableControls();
    } else {
        // One block, read whole inside the open: the view takes it without a second select.
        FData->DisableControls();
        FData->AppendRowsOf(*FOriginData);
        FData->First();
        FData->EnableControls();
        // On this path AfterFetchRows is not emitted, and both signals carry the view instead of
        // the origin.
        Q_EMIT AfterFetchRecordSet(FData.get());
        Q_EMIT AfterBuffed(FData.get());
    }
    return n;
}

void TShopManageObj::OnOriginAfterFetch(TSWDataSet* dataset) {
    // The last block may be short: the count never passes the total.
    FRowFetched = std::min(FRowFetched + FetchBlock, dataset->TotalCount());
    if (dataset->TotalCount() <= 0)
        return;
    Q_EMIT AfterFetchRows(dataset, FRowFetched);
}

// Carries a changed online value from the origin to the view. The row is looked up by userId
// because the row number given is the origin's; a shop that a filter left out of the view is not
// found and is skipped.
void TShopManageObj::OnOriginOnlineChange(TSWDataSet& ds, int row, int col) {
    const int64_t value = ds.Int64At(row, col);
    if (!FData || !FData->Active())
        return;
    const int userCol = ds.FieldIndex(QStringLiteral("userId"));
    const int viewRow = FData->Find(QStringLiteral("userId"),
                                    QVariant::fromValue<qint64>(ds.Int64At(row, userCol)));
    const int viewCol = FData->FieldIndex(QStringLiteral("online"));
    if (viewRow >= 0 && viewCol >= 0)
        FData->SetValueAt(viewRow, viewCol, QVariant::fromValue<qint64>(value));
}

void TShopManageObj::DoFilterShop(bool byKey, const TShopSearch& filter) {
    FRowSelect = 0;
    FByKey = byKey;
    FFilter = filter;
    if (!FData)
        return;
    FData->DisableControls();
    ShopRows::ResetEmpty(FData.get());
    if (FOriginData && FOriginData->Active()) {
        using namespace ShopRows;
        FOriginData->First();
        const TShopColumns cols(*FOriginData);
        // The column mapping is worked out once, since it is the same for every row copied below.
        const std::vector<int> map = FData->ColumnMapFrom(*FOriginData);
        const int n = FOriginData->RecordCount();
        for (int row = 0; row < n; ++row) {
            // Emitted for every origin row before its test, so receivers can count progress
            // whether or not the row passes.
            Q_EMIT OnFilterRecord(FData.get());
            const bool pass =
                byKey ? MatchKeyword(cols, row, filter, true)
                      : MatchKeyword(cols, row, filter, false) && MatchCredit(cols, row, filter) &&
                            MatchIndustry(cols, row, filter) && MatchArea(cols, row, filter) &&
                            MatchOnline(cols, row, filter);
            if (pass)
                FData->AppendCopyOf(*FOriginData, row, map);
        }
        FData->First();
    }
    FData->EnableControls();
    Q_EMIT AfterFiletered(FData.get());
}

bool TShopManageObj::DoAddShop(const TShop& shop, bool add2DataSet) {
    TPeerStore store(FConn);
    const bool ok = store.SaveOne(shop);
    if (!ok)
        FLastError = store.LastError();
    // The view is tried only after the origin took the shop. A shop the origin already holds is
    // therefore not added to the view, even when a filter is hiding it.
    if (add2DataSet && AppendShopIfAbsent(FOriginData.get(), shop))
        AppendShopIfAbsent(FData.get(), shop);
    return ok;
}

// Returns false for a closed set and for a userId already present, which keeps userId unique
// within the set.
bool TShopManageObj::AppendShopIfAbsent(TSWDataSet* set, const TShop& shop) {
    if (!set || !set->Active())
        return false;
    if (set->Find(QStringLiteral("userId"), QVariant::fromValue<qint64>(shop.userId)) >= 0)
        return false;
    return ShopRows::AppendShop(set, shop, true);
}

void TShopManageObj::RemoveFromOrigin(int64_t userId) {
    // Delete works on the current row, so Locate has to make the right one current first; when it
    // finds nothing, no row is removed.
    if (FOriginData && FOriginData->Active() &&
        FOriginData->Locate(QStringLiteral("userId"), QVariant::fromValue<qint64>(userId)))
        FOriginData->Delete();
}

bool TShopManageObj::CheckedAt(int row) const {
    const int col = FData->FieldIndex(QStringLiteral("check"));
    return col >= 0 && FData->Int64At(row, col) != 0;
}

// Walks the view and runs one statement per ticked row, with userId bound after the leading
// values, so shape must end with the userId placeholder. A row whose statement fails stays in the
// view with its tick, its error is kept in FLastError and the walk goes on. Returns how many
// statements succeeded.
int TShopManageObj::ForEachTicked(const QString& shape, const QVariantList& leading,
                                  bool notifyMove) {
    if (!FConn || !FData || !FData->Active())
        return 0;
    // Taken before the loop so that each notification carries the same total: three ticked rows
    // that all move give (3, 1), (3, 2), (3, 3).
    const int ticked = FRowSelect;
    int count = 0;
    FData->DisableControls();
    FData->First();
    while (!FData->Eof() && FData->RecNo() >= 0) {
        if (CheckedAt(FData->RecNo())) {
            const int64_t userId = TSWSystem::GetFieldInt64(FData.get(), QStringLiteral("userId"));
            QVariantList values = leading;
            values << QVariant::fromValue<qint64>(userId);
            if (FConn->ExecuteCommand(shape, values)) {
                ++count;
                // After a delete the following row is current, so calling Next as well would skip
                // it. Next is needed only when the delete fails, as the loop would otherwise stay
                // on the same row.
                if (!FData->Delete())
                    FData->Next();
                RemoveFromOrigin(userId);
                if (notifyMove)
                    Q_EMIT OnModShopClass(FData.get(), ticked, count);
                continue;
            }
            FLastError = FConn->LastDbError();
        }
        FData->Next();
    }
    FData->EnableControls();
    // The rows that left were ticked ones: the count follows what is still on screen.
    FRowSelect = std::max(0, FRowSelect - count);
    return count;
}

int TShopManageObj::DoDelSelect() {
    return ForEachTicked(QStringLiteral("delete from shop_base where userId=?"), {}, false);
}

int TShopManageObj::DoUpdateShopClass(int classId) {
    return ForEachTicked(QStringLiteral("update shop_base set classId=? where userId=?"), {classId},
                         true);
}

// Moves a whole class with a single statement and leaves both sets as they are, unlike the
// overload with one argument, which works through the ticked rows.
bool TShopManageObj::DoUpdateShopClass(int oldClassId, int newClassId) {
    if (!FConn)
        return false;
    return FConn->ExecuteCommand(QStringLiteral("update shop_base set classId=? where classId=?"),
                                 {newClassId, oldClassId});
}

namespace {

// Runs the statement for the view's current row and removes that row from the view on success. The
// caller gets userId and wasTicked back to update the origin and the tick count.
bool CurrentRowAction(TSWUniDriver* conn, TSWDataSet* view, const QString& shape,
                      const QVariantList& leading, int64_t& userId, bool& wasTicked) {
    if (!conn || !view || !view->Active() || view->RecNo() < 0)
        return false;
    // Both values are read before the delete, since afterwards another row is current.
    userId = TSWSystem::GetFieldInt64(view, QStringLiteral("userId"));
    wasTicked = TSWSystem::GetFieldInt64(view, QStringLiteral("check")) != 0;
    QVariantList values = leading;
    values << QVariant::fromValue<qint64>(userId);
    if (!conn->ExecuteCommand(shape, values))
        return false;
    view->Delete();
    return true;
}

} // namespace

bool TShopManageObj::DoDelCurrent() {
    int64_t userId = 0;
    bool ticked = false;
    if (!CurrentRowAction(FConn, FData.get(),
                          QStringLiteral("delete from shop_base where userId=?"), {}, userId,
                          ticked))
        return false;
    RemoveFromOrigin(userId);
    // The removed row counted as selected only if it was ticked.
    if (ticked && FRowSelect > 0)
        --FRowSelect;
    return true;
}

bool TShopManageObj::DoModCurShopClass(int classId) {
    int64_t userId = 0;
    bool ticked = false;
    if (!CurrentRowAction(FConn, FData.get(),
                          QStringLiteral("update shop_base set classId=? where userId=?"),
                          {classId}, userId, ticked))
        return false;
    RemoveFromOrigin(userId);
    if (ticked && FRowSelect > 0)
        --FRowSelect;
    return true;
}

bool TShopManageObj::DataSetToModel(TShop& shop) const {
    return ShopRows::CurrentToShop(FData.get(), shop);
}

void TShopManageObj::SelectRow(bool selected) {
    ShopRows::TickCurrent(FData.get(), selected, FRowSelect);
}

void TShopManageObj::SelectAll(bool selected) {
    if (!FData || !FData->Active())
        return;
    // The callback passes each step on as OnSlectRecord, so a receiver can show progress.
    const int rows = ShopRows::TickAll(FData.get(), selected, [this](int n, int row) {
        Q_EMIT OnSlectRecord(FData.get(), n, row);
    });
    // Unticking sets the count to 0, while AfterSelectRec still reports the rows handled: 12 rows
    // give (12, 12) or (12, 0).
    FRowSelect = selected ? rows : 0;
    Q_EMIT AfterSelectRec(rows, FRowSelect);
}
