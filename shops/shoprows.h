#pragma once

#include "core/records.h"

#include <QString>
#include <functional>
#include <vector>

class TSWDataSet;

// Moving shops between records and dataset rows (columns of shop_base), and the row tests
// of the shop filters.
namespace ShopRows {

// "select * from shop_base where 1<0": the empty template of every shop set.
extern const QString EmptyTemplate;

// Appends a row with check 0 and the fields userId .. logoUrl (and classId when withClass)
// from the record; columns the set lacks are skipped. Cancels and returns false on error.
bool AppendShop(TSWDataSet* set, const TShop& shop, bool withClass);

// The current row's userId .. logoUrl into shop (not classId, not check); NULL reads as 0 or
// "". False when the set is null, closed or has no current row.
bool CurrentToShop(const TSWDataSet* set, TShop& shop);

// Opens the set on the empty template, or empties it when it is already open on the same
// columns. False when it cannot be opened.
bool ResetEmpty(TSWDataSet* set);

// Ticks or unticks the current row. rowSelect follows only a real change; an error cancels
// the edit and leaves it as it was.
void TickCurrent(TSWDataSet* set, bool selected, int& rowSelect);
// Ticks or unticks every row, the current row kept; before(rows, row number from 1) runs
// ahead of each. The number of rows (0 for a closed set).
int TickAll(TSWDataSet* set, bool selected, const std::function<void(int, int)>& before = {});

// Column positions of one set, resolved once for the row tests.
class TShopColumns {
public:
    explicit TShopColumns(const TSWDataSet& set);
    QString ShopName(int row) const;
    QString TaobaoID(int row) const;
    QString GoodsList(int row) const;
    QString Area(int row) const;
    int64_t CreditGrade(int row) const;
    int64_t Industry(int row) const;
    int64_t Online(int row) const;

private:
    const TSWDataSet& FSet;
    int FShopName, FTaobaoID, FGoodsList, FArea, FCreditGrade, FIndustry, FOnline;
};

// Exact, case-sensitive containment. Any-field mode: shopName, taobaoID or goodsList.
// Scope mode: only the fields whose flag is set; no flag fails. Empty keyword passes.
bool MatchKeyword(const TShopColumns& c, int row, const TShopSearch& f, bool anyField);
// No rank flag passes everything; else grade 1..20 with its flag set.
bool MatchCredit(const TShopColumns& c, int row, const TShopSearch& f);
// Negative classId passes; else industry must equal it.
bool MatchIndustry(const TShopColumns& c, int row, const TShopSearch& f);
// Empty area passes; else the row's area contains it, ignoring case.
bool MatchArea(const TShopColumns& c, int row, const TShopSearch& f);
bool MatchOnline(const TShopColumns& c, int row, const TShopSearch& f);

} // namespace ShopRows
