/*
 * Copies shops between TShop records and the rows of a dataset, keeps the tick in the "check"
 * column, and tests rows against the criteria of a TShopSearch. A set has to be open before rows
 * go in: ResetEmpty gives it the columns without rows, AppendShop fills it, and CurrentToShop
 * reads the current row back under the same column names. The Match functions each test one
 * criterion of one row, reading the cells through a TShopColumns built beforehand for that set.
 */
#include "shops/shoprows.h"

#include "store/dshelpers.h"
#include "store/swdataset.h"

namespace ShopRows {

// The condition is false for every row, so the query yields the columns and no data. ResetEmpty
// compares a set's SQL with this exact text to tell whether the columns are already there.
const QString EmptyTemplate = QStringLiteral("select * from shop_base where 1<0");

bool AppendShop(TSWDataSet* set, const TShop& shop, bool withClass) {
    if (!set || !set->Active() || !set->Append())
        return false;
    bool ok = true;
    // After the first failed write, ok stays false and the later calls do nothing, so a failure
    // cannot be hidden by a later success. A column the set lacks gives a negative index and does
    // not count as a failure.
    const auto put = [&](const char* field, const QVariant& v) {
        const int col = set->FieldIndex(QLatin1String(field));
        if (ok && col >= 0)
            ok = set->SetValue(col, v);
    };
    put("check", 0);
    put("userId", qint64(shop.userId));
    put("taobaoID", shop.taobaoID);
    put("creditGrade", int(shop.creditGrade));
    put("shopName", shop.shopName);
    put("shopId", qint64(shop.shopId));
    put("industry", shop.industry);
    put("industryCn", shop.industryCn);
    put("isB2C", int(shop.isB2C));
    put("shopType", shop.shopType);
    put("area", shop.area);
    put("online", int(shop.online));
    put("goodsList", shop.goodsList);
    put("goodsAmount", shop.goodsAmount);
    put("shopUrl", shop.shopUrl);
    put("logoUrl", shop.logoUrl);
    if (withClass)
        put("classId", shop.classId);
    // Post is needed only while the new row is still being edited; in Browse state nothing is
    // pending.
    if (ok && set->State() != TSWDataSetState::Browse)
        ok = set->Post();
    // Reached by a failed write as well as a failed Post; the half-filled row is dropped.
    if (!ok)
        set->Cancel();
    return ok;
}

// On false the record is untouched. Cells are read as 64-bit integers and narrowed to the width of
// the record's fields; rows that AppendShop wrote came from those same fields, so their values
// fit.
bool CurrentToShop(const TSWDataSet* set, TShop& shop) {
    if (!set || !set->Active() || set->IsEmpty() || set->RecNo() < 0)
        return false;
    using namespace TSWSystem;
    shop.userId = GetFieldInt64(set, QStringLiteral("userId"));
    shop.taobaoID = GetFieldText(set, QStringLiteral("taobaoID"));
    shop.creditGrade = static_cast<int16_t>(GetFieldInt64(set, QStringLiteral("creditGrade")));
    shop.shopName = GetFieldText(set, QStringLiteral("shopName"));
    shop.shopId = GetFieldInt64(set, QStringLiteral("shopId"));
    shop.industry = static_cast<int32_t>(GetFieldInt64(set, QStringLiteral("industry")));
    shop.industryCn = GetFieldText(set, QStringLiteral("industryCn"));
    shop.isB2C = static_cast<int16_t>(GetFieldInt64(set, QStringLiteral("isB2C")));
    shop.shopType = GetFieldText(set, QStringLiteral("shopType"));
    shop.area = GetFieldText(set, QStringLiteral("area"));
    shop.online = static_cast<int16_t>(GetFieldInt64(set, QStringLiteral("online")));
    shop.goodsList = GetFieldText(set, QStringLiteral("goodsList"));
    shop.goodsAmount = static_cast<int32_t>(GetFieldInt64(set, QStringLiteral("goodsAmount")));
    shop.shopUrl = GetFieldText(set, QStringLiteral("shopUrl"));
    shop.logoUrl = GetFieldText(set, QStringLiteral("logoUrl"));
    return true;
}

bool ResetEmpty(TSWDataSet* set) {
    if (!set)
        return false;
    // The same SQL text means the columns already fit, so emptying the rows is enough and the
    // query need not run again. Both paths switch the filter off, so that an earlier one does not
    // hide rows appended later.
    if (set->Active() && set->Sql() == EmptyTemplate) {
        set->SetFiltered(false);
        set->EmptyDataSet();
        return true;
    }
    set->SetFiltered(false);
    return TSWSystem::BuildDS(set, EmptyTemplate) == 0;
}

void TickCurrent(TSWDataSet* set, bool selected, int& rowSelect) {
    if (!set || !set->Active() || set->RecNo() < 0)
        return;
    const int col = set->FieldIndex(QStringLiteral("check"));
    const int want = selected ? 1 : 0;
    // A row already in the wanted state is left alone, which keeps rowSelect exact: from 3,
    // ticking an unticked row gives 4, and ticking it again still gives 4.
    if (col < 0 || set->AsInt64(col) == want)
        return;
    if (set->SetValue(col, want) && set->Post())
        rowSelect += selected ? 1 : -1;
    else
        set->Cancel();
}

// The result counts rows, not changes: with 5 rows of which 2 were ticked already, it is 5. No
// selection counter is updated here, unlike in TickCurrent.
int TickAll(TSWDataSet* set, bool selected, const std::function<void(int, int)>& before) {
    if (!set || !set->Active())
        return 0;
    const int col = set->FieldIndex(QStringLiteral("check"));
    const int rows = set->RecordCount();
    // Writing cells directly keeps the current row where it is.
    set->DisableControls();
    // Without a "check" column the loop body never runs, so before is not called either.
    for (int row = 0; row < rows && col >= 0; ++row) {
        if (before)
            before(rows, row + 1);
        set->SetValueAt(row, col, selected ? 1 : 0);
    }
    set->EnableControls();
    return rows;
}

// Only a reference to the set is kept, so the set must outlive this object. The positions are
// those at construction; build a new object after the set is opened with other columns.
TShopColumns::TShopColumns(const TSWDataSet& set)
    : FSet(set), FShopName(set.FieldIndex(QStringLiteral("shopName"))),
      FTaobaoID(set.FieldIndex(QStringLiteral("taobaoID"))),
      FGoodsList(set.FieldIndex(QStringLiteral("goodsList"))),
      FArea(set.FieldIndex(QStringLiteral("area"))),
      FCreditGrade(set.FieldIndex(QStringLiteral("creditGrade"))),
      FIndustry(set.FieldIndex(QStringLiteral("industry"))),
      FOnline(set.FieldIndex(QStringLiteral("online"))) {}

QString TShopColumns::ShopName(int row) const {
    return FSet.TextAt(row, FShopName);
}
QString TShopColumns::TaobaoID(int row) const {
    return FSet.TextAt(row, FTaobaoID);
}
QString TShopColumns::GoodsList(int row) const {
    return FSet.TextAt(row, FGoodsList);
}
QString TShopColumns::Area(int row) const {
    return FSet.TextAt(row, FArea);
}
int64_t TShopColumns::CreditGrade(int row) const {
    return FSet.Int64At(row, FCreditGrade);
}
int64_t TShopColumns::Industry(int row) const {
    return FSet.Int64At(row, FIndustry);
}
int64_t TShopColumns::Online(int row) const {
    return FSet.Int64At(row, FOnline);
}

// The empty keyword is tested first, so it passes in scope mode even when no field flag is set.
bool MatchKeyword(const TShopColumns& c, int row, const TShopSearch& f, bool anyField) {
    if (f.keyWord.isEmpty())
        return true;
    const auto has = [&](const QString& text) { return text.contains(f.keyWord); };
    if (anyField)
        return has(c.ShopName(row)) || has(c.TaobaoID(row)) || has(c.GoodsList(row));
    return (f.byShop && has(c.ShopName(row))) || (f.byOwner && has(c.TaobaoID(row))) ||
           (f.byWare && has(c.GoodsList(row)));
}

bool MatchCredit(const TShopColumns& c, int row, const TShopSearch& f) {
    if (!f.rank.any())
        return true;
    const int64_t g = c.CreditGrade(row);
    // The range test comes first because the flags are indexed from 0: grade 5 reads flag 4, while
    // grade 0 or 21 fails without touching the flags.
    return g >= 1 && g <= TRank::Count && f.rank.flag(static_cast<int>(g) - 1);
}

bool MatchIndustry(const TShopColumns& c, int row, const TShopSearch& f) {
    // 0 is "不限" and -1 no entry: neither bounds the category.
    return f.classId <= 0 || c.Industry(row) == f.classId;
}

bool MatchArea(const TShopColumns& c, int row, const TShopSearch& f) {
    return f.area.isEmpty() || c.Area(row).toLower().contains(f.area.toLower());
}

// With the criterion on, only the exact value 1 passes, which is what ApplyShopOnlineStates stores
// for a shop that is online.
bool MatchOnline(const TShopColumns& c, int row, const TShopSearch& f) {
    return !f.online || c.Online(row) == 1;
}

} // namespace ShopRows
