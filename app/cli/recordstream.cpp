/*
 * Writes the columns of database rows as JSON members without filling a record first. Constant
 * tables pair a member name with a number type and a source column. A TRowMembers turns those
 * column names into positions once and then writes row after row by position. TKeyedRows is the
 * forward-only side of a merge, moved along by the ids its caller asks for.
 */
#include "app/cli/recordstream.h"

namespace {

using K = TMemberKind;

const TMemberSource kShop[] = {
    {"userId", K::Int64, "userId"},           {"taobaoID", K::Text, "taobaoID"},
    {"creditGrade", K::Int16, "creditGrade"}, {"shopName", K::Text, "shopName"},
    {"shopId", K::Int64, "shopId"},           {"industry", K::Int32, "industry"},
    {"industryCn", K::Text, "industryCn"},    {"isB2C", K::Int16, "isB2C"},
    {"shopType", K::Text, "shopType"},        {"area", K::Text, "area"},
    {"online", K::Int16, "online"},           {"goodsList", K::Text, "goodsList"},
    {"goodsAmount", K::Int32, "goodsAmount"}, {"shopUrl", K::Text, "shopUrl"},
    {"logoUrl", K::Text, "logoUrl"},          {"classId", K::Int32, "classId"},
};

const TMemberSource kTrade[] = {
    {"recordId", K::Int64, "recordId"},
    {"userId", K::Int64, "userId"},
    {"taobaoID", K::Text, "taobaoID"},
    {"creditGrade", K::Int16, "creditGrade"},
    {"creditCores", K::Int32, "creditCores"},
    {"vipGrade", K::Int16, "vipGrade"},
    {"rateTime", K::Text, "rateTime"},
    {"rateCash", K::Real, "rateCash"},
    {"auctionTitle", K::Text, "auctionTitle"},
    {"auctionSku", K::Text, "auctionSku"},
    {"auctionLink", K::Text, "auctionLink"},
    {"rateResult", K::Int32, "rateResult"},
    {"shopName", K::Text, "shopName"},
    {"shopId", K::Int64, "shopId"},
    {"industry", K::Int32, "industry"},
    {"industryCn", K::Text, "industryCn"},
    {"shopTaobaoID", K::Text, "shopTaobaoID"},
    {"shopUrl", K::Text, "shopUrl"},
    {"online", K::Int16, "online"},
};

// The two null columns are still written, so the output keeps the same set of members for each
// row.
const TMemberSource kCustomerOfTrade[] = {
    {"userId", K::Int64, "userId"},           {"taobaoID", K::Text, "taobaoID"},
    {"userLink", K::Text, nullptr},           {"creditGrade", K::Int16, "creditGrade"},
    {"creditCores", K::Int32, "creditCores"}, {"online", K::Int16, "online"},
    {"vipGrade", K::Int16, "vipGrade"},       {"rateTime", K::Text, "rateTime"},
    {"rateCash", K::Real, "rateCash"},        {"rateGoods", K::Text, "auctionTitle"},
    {"shopName", K::Text, "shopName"},        {"shopId", K::Int64, "shopId"},
    {"shopType", K::Text, nullptr},
};

} // namespace

namespace RecordMembers {

std::span<const TMemberSource> Shop() {
    return kShop;
}

std::span<const TMemberSource> Trade() {
    return kTrade;
}

std::span<const TMemberSource> CustomerOfTrade() {
    return kCustomerOfTrade;
}

} // namespace RecordMembers

// Positions are looked up against this cursor once, so Write needs a cursor over a select with the
// same column order. A null column is kept as -1.
TRowMembers::TRowMembers(const TSWRowCursor& row, std::span<const TMemberSource> members) {
    FMembers.reserve(members.size());
    for (const TMemberSource& m : members)
        FMembers.push_back({m.name, m.kind, m.column ? row.Column(m.column) : -1});
}

void TRowMembers::Write(TJsonWriter& out, const TSWRowCursor& row) const {
    for (const TResolved& m : FMembers) {
        out.Key(m.key);
        switch (m.kind) {
        case K::Int64:
            out.Int(row.Int(m.column));
            break;
        case K::Int32:
            out.Int(static_cast<int32_t>(row.Int(m.column)));
            break;
        case K::Int16:
            // The cast keeps the low 16 bits: a stored 70000 is written as 4464.
            out.Int(static_cast<int16_t>(row.Int(m.column)));
            break;
        case K::Real:
            out.Real(row.Real(m.column));
            break;
        case K::Text:
            out.Text(row.Text(m.column));
            break;
        }
    }
}

// The first row is read ahead so that Seek has something to compare. An empty select is still a
// success: FHave is false, but nothing failed.
bool TKeyedRows::Open(TSWConnection* connection, const QString& sql) {
    FHave = FRows.Open(connection, sql) && FRows.Next();
    return !FRows.Failed();
}

// Stops at the first id not below the one asked and keeps that row for later calls. With rows 3
// and 7, Seek(5) drops 3 and gives false on 7, then Seek(7) gives true without reading.
bool TKeyedRows::Seek(int64_t id) {
    while (FHave && FRows.Int(0) < id)
        FHave = FRows.Next();
    return FHave && FRows.Int(0) == id;
}
