/*
 * Keeps the result of a shop search in two in-memory sets, the full origin and the view cut from
 * it. ClearDataSet opens both, AddShopRecord fills them batch by batch, and DoFilterShop can then
 * rebuild the view as often as wanted, because it reads only the origin. Ticks live in the view's
 * check column with FRowSelect as their running count, so emptying the view also resets that
 * count.
 */
#include "shops/shopdataproxy.h"

#include "shops/shoprows.h"
#include "store/dshelpers.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"

TShopDataProxyObj::TShopDataProxyObj(TSWUniDriver* AConn, TSWObject* AOwner) : TSWObject(AOwner) {
    // Without a driver the sets are created on a null connection; the other methods therefore test
    // the sets before they use them.
    TSWConnection* conn = AConn ? AConn->GetConnection() : nullptr;
    FData = TSWSystem::CreateDS(conn, true, QStringLiteral("userId"));
    FOriginData = TSWSystem::CreateDS(conn, true, QStringLiteral("userId"));
}

TShopDataProxyObj::~TShopDataProxyObj() = default;

bool TShopDataProxyObj::ClearDataSet() {
    FRowSelect = 0;
    const bool view = ShopRows::ResetEmpty(FData.get());
    const bool origin = ShopRows::ResetEmpty(FOriginData.get());
    if (!view || !origin)
        FLastError = QStringLiteral("cannot open the shop sets: ") +
                     (FData ? FData->LastError() : QStringLiteral("no database"));
    return view && origin;
}

bool TShopDataProxyObj::AddShopRecord(const TShopList& shops) {
    if (!FData || !FOriginData)
        return false;
    bool all = true;
    FData->DisableControls();
    for (const TShop& shop : shops.shops) {
        // A shop the view refuses is kept out of the origin too. The append stands left of the &&
        // so that it still runs after an earlier shop has turned the result false.
        if (ShopRows::AppendShop(FData.get(), shop, false))
            all = ShopRows::AppendShop(FOriginData.get(), shop, false) && all;
        else
            all = false;
    }
    FData->EnableControls();
    return all;
}

void TShopDataProxyObj::SelectRow(bool selected) {
    ShopRows::TickCurrent(FData.get(), selected, FRowSelect);
}

void TShopDataProxyObj::SelectAll(bool selected) {
    if (!FData || !FData->Active() || FData->FieldIndex(QStringLiteral("check")) < 0)
        return;
    const int rows = ShopRows::TickAll(FData.get(), selected);
    FRowSelect = selected ? rows : 0;
}

bool TShopDataProxyObj::RowInSelected() const {
    return FData && FData->Active() && !FData->Eof() && FData->RecNo() >= 0 &&
           TSWSystem::GetFieldInt64(FData.get(), QStringLiteral("check")) == 1;
}

bool TShopDataProxyObj::DataSetToModel(const TSWDataSet* query, TShop& shop) const {
    return ShopRows::CurrentToShop(query, shop);
}

bool TShopDataProxyObj::DataSetToModel(TShop& shop) const {
    return ShopRows::CurrentToShop(FData.get(), shop);
}

// Joins the conditions in use with "and"; an empty filter gives an empty string. Class 12, area
// O'x and online give: industry=12 and area like '%O''x%' and online=1.
QString TShopDataProxyObj::FilterExpression(const TShopSearch& filter) {
    QString expr;
    if (filter.classId > 0)
        expr = QStringLiteral("industry=") + QString::number(filter.classId);
    if (!filter.area.isEmpty()) {
        if (!expr.isEmpty())
            expr += QStringLiteral(" and ");
        QString area = filter.area;
        // Doubling the quote keeps it inside the literal; a single one would end the text early
        // and break the expression.
        area.replace(QLatin1Char('\''), QStringLiteral("''"));
        expr += QStringLiteral("area like '%") + area + QStringLiteral("%'");
    }
    if (filter.online) {
        if (!expr.isEmpty())
            expr += QStringLiteral(" and ");
        expr += QStringLiteral("online=1");
    }
    return expr;
}

void TShopDataProxyObj::DoFilterShop(const TShopSearch& filter) {
    FRowSelect = 0;
    FShopFilter = filter;
    if (!FOriginData || !FOriginData->Active())
        return;
    const QString expr = FilterExpression(filter);
    // The previous filter is switched off first, so the new one starts from the full origin and an
    // empty expression shows every row again.
    FOriginData->SetFiltered(false);
    if (!expr.isEmpty()) {
        if (!FOriginData->SetFilter(expr) || !FOriginData->SetFiltered(true)) {
            FLastError = FOriginData->LastError();
            return;
        }
    }
    FOriginData->First();

    FData->DisableControls();
    ShopRows::ResetEmpty(FData.get());
    const ShopRows::TShopColumns cols(*FOriginData);
    // "%" and "_" typed in the area are meant as text, not as like wildcards.
    const bool exactArea =
        filter.area.contains(QLatin1Char('%')) || filter.area.contains(QLatin1Char('_'));
    const int n = FOriginData->RecordCount();
    TShop shop;
    for (int row = 0; row < n; ++row) {
        Q_EMIT OnFiltering(FOriginData.get());
        if (!ShopRows::MatchKeyword(cols, row, filter, false) ||
            !ShopRows::MatchCredit(cols, row, filter))
            continue;
        // For the area "a_b" the record filter also lets "axb" through, since "_" stands for one
        // character there; this literal test drops it.
        if (exactArea && !cols.Area(row).contains(filter.area, Qt::CaseInsensitive))
            continue;
        // The column reader takes a row number, but CurrentToShop reads the current row, so the
        // cursor has to be moved to the row before the copy.
        if (FOriginData->MoveTo(row) && ShopRows::CurrentToShop(FOriginData.get(), shop))
            ShopRows::AppendShop(FData.get(), shop, false);
    }
    FData->EnableControls();
    Q_EMIT OnFiltered(FOriginData.get());
}
