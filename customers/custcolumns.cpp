/*
 * Moves trades and customers between data set rows and plain records, and holds the column tables
 * of the lists. Positions are resolved by name once for a set; the readers and writers then take
 * them as a parameter and look up no names. Readers address a row by number, while the appenders
 * work on the set's new current row and post it whole or cancel it. The tables of the saved lists
 * start from those of the found lists, so a column added to a found list appears in both.
 */
#include "customers/custcolumns.h"

#include "store/swdataset.h"

// Assigns each position anew, so calling it again after the set was opened with other columns
// leaves nothing from the former layout. The positions hold for that layout only; using them on a
// set with another column order would read the wrong fields.
void TTradeCols::Resolve(const TSWDataSet& ds) {
    const auto f = [&ds](const char* name) { return ds.FieldIndex(QLatin1String(name)); };
    recordId = f("recordId");
    userId = f("userId");
    taobaoID = f("taobaoID");
    creditGrade = f("creditGrade");
    creditCores = f("creditCores");
    vipGrade = f("vipGrade");
    online = f("online");
    rateTime = f("rateTime");
    rateCash = f("rateCash");
    auctionTitle = f("auctionTitle");
    auctionSku = f("auctionSku");
    auctionLink = f("auctionLink");
    rateResult = f("rateResult");
    shopName = f("shopName");
    shopId = f("shopId");
    industry = f("industry");
    industryCn = f("industryCn");
    shopTaobaoID = f("shopTaobaoID");
    shopUrl = f("shopUrl");
}

// Covers the table's columns, the tick and the shop fields. The peer count and the contact columns
// that the customer manager adds are not among them; it looks those up itself.
void TCustCols::Resolve(const TSWDataSet& ds) {
    const auto f = [&ds](const char* name) { return ds.FieldIndex(QLatin1String(name)); };
    userId = f("userId");
    taobaoID = f("taobaoID");
    userLink = f("userLink");
    creditGrade = f("creditGrade");
    creditCores = f("creditCores");
    online = f("online");
    vipGrade = f("vipGrade");
    rateTime = f("rateTime");
    rateCash = f("rateCash");
    rateGoods = f("rateGoods");
    shopName = f("shopName");
    shopId = f("shopId");
    shopType = f("shopType");
    classId = f("classId");
    check = f("check");
    shopTaobaoID = f("shopTaobaoID");
    shopUrl = f("shopUrl");
}

namespace {

// A missing column and a stored 0 look the same to the caller. A caller that must tell them apart
// has to test the position itself, as the negative ratings scan of the manager does.
int64_t I(const TSWDataSet& ds, int row, int col) {
    return col < 0 ? 0 : ds.Int64At(row, col);
}
double D(const TSWDataSet& ds, int row, int col) {
    return col < 0 ? 0 : ds.DoubleAt(row, col);
}
QString T(const TSWDataSet& ds, int row, int col) {
    return col < 0 ? QString() : ds.TextAt(row, col);
}

// Writers of the current row; a column the set lacks is skipped.
bool SetI(TSWDataSet& ds, int col, int64_t v) {
    // A missing column counts as success, so the chains of && below run on past it; false means
    // that the set refused the value.
    return col < 0 || ds.SetInt64(col, v);
}
bool SetD(TSWDataSet& ds, int col, double v) {
    return col < 0 || ds.SetDouble(col, v);
}
bool SetT(TSWDataSet& ds, int col, const QString& v) {
    return col < 0 || ds.SetText(col, v);
}

} // namespace

namespace CustRows {

// Takes a const set and a row number, so loops can call it while the cursor stands on another row.
// The text fields of missing columns come back empty and the numbers 0, without any error.
TTradeRecord ReadTrade(const TSWDataSet& ds, int row, const TTradeCols& c) {
    TTradeRecord t;
    t.recordId = I(ds, row, c.recordId);
    t.userId = I(ds, row, c.userId);
    t.taobaoID = T(ds, row, c.taobaoID);
    // The set gives 64-bit integers and the record keeps grades in 16 bits, so values must lie
    // between -32768 and 32767 to arrive unchanged.
    t.creditGrade = static_cast<int16_t>(I(ds, row, c.creditGrade));
    t.creditCores = static_cast<int32_t>(I(ds, row, c.creditCores));
    t.vipGrade = static_cast<int16_t>(I(ds, row, c.vipGrade));
    t.online = static_cast<int16_t>(I(ds, row, c.online));
    t.rateTime = T(ds, row, c.rateTime);
    t.rateCash = D(ds, row, c.rateCash);
    t.auctionTitle = T(ds, row, c.auctionTitle);
    t.auctionSku = T(ds, row, c.auctionSku);
    t.auctionLink = T(ds, row, c.auctionLink);
    t.rateResult = static_cast<int32_t>(I(ds, row, c.rateResult));
    t.shopName = T(ds, row, c.shopName);
    t.shopId = I(ds, row, c.shopId);
    t.industry = static_cast<int32_t>(I(ds, row, c.industry));
    t.industryCn = T(ds, row, c.industryCn);
    t.shopTaobaoID = T(ds, row, c.shopTaobaoID);
    t.shopUrl = T(ds, row, c.shopUrl);
    return t;
}

// The tick, shopTaobaoID and shopUrl have positions in the customer columns but are not carried
// into the record; code that needs the tick reads it from the set.
TCustomer ReadCustomer(const TSWDataSet& ds, int row, const TCustCols& c) {
    TCustomer u;
    u.userId = I(ds, row, c.userId);
    u.taobaoID = T(ds, row, c.taobaoID);
    u.userLink = T(ds, row, c.userLink);
    u.creditGrade = static_cast<int16_t>(I(ds, row, c.creditGrade));
    u.creditCores = static_cast<int32_t>(I(ds, row, c.creditCores));
    u.online = static_cast<int16_t>(I(ds, row, c.online));
    u.vipGrade = static_cast<int16_t>(I(ds, row, c.vipGrade));
    u.rateTime = T(ds, row, c.rateTime);
    u.rateCash = D(ds, row, c.rateCash);
    u.rateGoods = T(ds, row, c.rateGoods);
    u.shopName = T(ds, row, c.shopName);
    u.shopId = I(ds, row, c.shopId);
    u.shopType = T(ds, row, c.shopType);
    u.classId = static_cast<int32_t>(I(ds, row, c.classId));
    return u;
}

bool AppendTrade(TSWDataSet& ds, const TTradeRecord& t, const TTradeCols& c) {
    if (!ds.Append())
        return false;
    // The chain stops at the first refused value, and Post stands last so that only a fully
    // written row is stored. The industry fields that ReadTrade can read are not written here.
    const bool ok = SetI(ds, c.recordId, t.recordId) && SetI(ds, c.userId, t.userId) &&
                    SetT(ds, c.taobaoID, t.taobaoID) && SetI(ds, c.creditGrade, t.creditGrade) &&
                    SetI(ds, c.creditCores, t.creditCores) && SetI(ds, c.vipGrade, t.vipGrade) &&
                    SetI(ds, c.online, t.online) && SetT(ds, c.rateTime, t.rateTime) &&
                    SetD(ds, c.rateCash, t.rateCash) && SetT(ds, c.auctionTitle, t.auctionTitle) &&
                    SetT(ds, c.auctionSku, t.auctionSku) &&
                    SetT(ds, c.auctionLink, t.auctionLink) &&
                    SetI(ds, c.rateResult, t.rateResult) && SetT(ds, c.shopName, t.shopName) &&
                    SetI(ds, c.shopId, t.shopId) && SetT(ds, c.shopTaobaoID, t.shopTaobaoID) &&
                    SetT(ds, c.shopUrl, t.shopUrl) && ds.Post();
    // Also reached when Post itself fails; the cancel keeps a half-filled row from staying open
    // and getting in the way of the next append.
    if (!ok)
        ds.Cancel();
    return ok;
}

// The purchase time, amount and goods are those of the one trade passed in, not a latest or a sum,
// so the order in which the caller hands over trades decides what the list shows. userLink,
// shopType and classId are left unset, as a trade does not carry them.
bool AppendCustomerFromTrade(TSWDataSet& ds, const TTradeRecord& t, const TCustCols& c) {
    if (!ds.Append())
        return false;
    // The tick starts at 0 explicitly, because the selection code compares it with 0 and 1.
    const bool ok = SetI(ds, c.check, 0) && SetI(ds, c.userId, t.userId) &&
                    SetT(ds, c.taobaoID, t.taobaoID) && SetI(ds, c.creditGrade, t.creditGrade) &&
                    SetI(ds, c.creditCores, t.creditCores) && SetI(ds, c.vipGrade, t.vipGrade) &&
                    SetT(ds, c.rateTime, t.rateTime) && SetD(ds, c.rateCash, t.rateCash) &&
                    SetT(ds, c.rateGoods, t.auctionTitle) && SetT(ds, c.shopName, t.shopName) &&
                    SetI(ds, c.shopId, t.shopId) && SetT(ds, c.shopTaobaoID, t.shopTaobaoID) &&
                    SetT(ds, c.shopUrl, t.shopUrl) && SetI(ds, c.online, t.online) && ds.Post();
    if (!ok)
        ds.Cancel();
    return ok;
}

} // namespace CustRows

namespace CustColumns {

const TListColumns& Found() {
    // Built at the first call and kept for the life of the program, so the returned reference
    // stays valid. The first text of each entry is a field name and has to match the data set's
    // spelling.
    static const TListColumns columns{
        {QStringLiteral("check"), QStringLiteral("选择"), 44, TColumnKind::Tick},
        {QStringLiteral("taobaoID"), QStringLiteral("买家会员名"), 150, TColumnKind::Text},
        {QStringLiteral("creditGrade"), QStringLiteral("信用级别"), 100, TColumnKind::BuyerGrade},
        {QStringLiteral("online"), QStringLiteral("旺旺在线"), 70, TColumnKind::Online},
        {QStringLiteral("vipGrade"), QStringLiteral("成长等级"), 70, TColumnKind::Vip},
        {QStringLiteral("rateTime"), QStringLiteral("最后购买时间"), 140, TColumnKind::Text},
    };
    return columns;
}

const TListColumns& Saved() {
    // The lambda copies the found columns and runs once, under the language's guarantee for local
    // statics. The names added here are those of the computed columns in the customer manager; its
    // doNotContact field has no column.
    static const TListColumns columns = [] {
        TListColumns all = Found();
        all.append({QStringLiteral("peerCount"), QStringLiteral("同行数"), 60, TColumnKind::Count});
        all.append(
            {QStringLiteral("lastContact"), QStringLiteral("最近联系"), 140, TColumnKind::Text});
        all.append(
            {QStringLiteral("contacts"), QStringLiteral("联系次数"), 60, TColumnKind::Count});
        all.append({QStringLiteral("note"), QStringLiteral("备注"), 160, TColumnKind::Text});
        return all;
    }();
    return columns;
}

const TListColumns& FoundTrades() {
    static const TListColumns columns{
        {QStringLiteral("auctionTitle"), QString(), 320, TColumnKind::Text},
        {QStringLiteral("rateCash"), QString(), 90, TColumnKind::Text},
        {QStringLiteral("rateTime"), QString(), 130, TColumnKind::Text},
    };
    return columns;
}

const TListColumns& SavedTrades() {
    // Built like Saved: a copy is extended, so the found trades' own table stays without the peer.
    static const TListColumns columns = [] {
        TListColumns all = FoundTrades();
        all.append({QStringLiteral("shopTaobaoID"), QString(), 120, TColumnKind::Text});
        return all;
    }();
    return columns;
}

} // namespace CustColumns
