#pragma once

#include "core/records.h"
#include "store/export/listcolumn.h"

class TSWDataSet;

// Column positions of the trade and customer sets, resolved once per opening, so that the
// row loops of the models do not look fields up by name. -1 = the set lacks the column,
// which is then skipped on write and read as 0 or empty text.
struct TTradeCols {
    int recordId = -1, userId = -1, taobaoID = -1, creditGrade = -1, creditCores = -1,
        vipGrade = -1, online = -1, rateTime = -1, rateCash = -1, auctionTitle = -1,
        auctionSku = -1, auctionLink = -1, rateResult = -1, shopName = -1, shopId = -1,
        industry = -1, industryCn = -1, shopTaobaoID = -1, shopUrl = -1;
    void Resolve(const TSWDataSet& ds);
};

struct TCustCols {
    int userId = -1, taobaoID = -1, userLink = -1, creditGrade = -1, creditCores = -1, online = -1,
        vipGrade = -1, rateTime = -1, rateCash = -1, rateGoods = -1, shopName = -1, shopId = -1,
        shopType = -1, classId = -1, check = -1, shopTaobaoID = -1, shopUrl = -1;
    void Resolve(const TSWDataSet& ds);
};

namespace CustRows {

// The trade at a visible row (the 17 fields a trade set carries; industry fields too when
// the set has them).
TTradeRecord ReadTrade(const TSWDataSet& ds, int row, const TTradeCols& c);
TCustomer ReadCustomer(const TSWDataSet& ds, int row, const TCustCols& c);

// Appends and posts one trade row; on failure the row is cancelled.
bool AppendTrade(TSWDataSet& ds, const TTradeRecord& t, const TTradeCols& c);
// Appends and posts the customer that a buyer's first trade gives (check 0, rateGoods = the
// item title); on failure the row is cancelled.
bool AppendCustomerFromTrade(TSWDataSet& ds, const TTradeRecord& t, const TCustCols& c);

} // namespace CustRows

// The columns of the customer lists: the grids, their exports (window and command line) and
// the gallery read these tables.
namespace CustColumns {
// The buyers a crawl found.
const TListColumns& Found();
// The saved buyers: the found columns and how many peers each bought from.
const TListColumns& Saved();
// The trades under the current buyer (no titles).
const TListColumns& FoundTrades();
// The saved trades also name the peer.
const TListColumns& SavedTrades();
} // namespace CustColumns
