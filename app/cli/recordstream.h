#pragma once

#include "core/jsonwriter.h"
#include "store/swrowcursor.h"

#include <span>
#include <string>
#include <vector>

// The records' JSON members (recordjson.h) written straight from the columns of a select:
// the same names, order and number types (the narrow fields wrap as the records' do), with
// no record and no tree in between.
enum class TMemberKind { Int64, Int32, Int16, Real, Text };

struct TMemberSource {
    const char* name;
    TMemberKind kind;
    const char* column; // null: no column gives it (always 0 or empty text)
};

class TRowMembers {
public:
    TRowMembers(const TSWRowCursor& row, std::span<const TMemberSource> members);
    // The members of the current row, into the open object.
    void Write(TJsonWriter& out, const TSWRowCursor& row) const;

private:
    struct TResolved {
        std::string key;
        TMemberKind kind;
        int column;
    };
    std::vector<TResolved> FMembers;
};

namespace RecordMembers {
// ShopToJson's members from shop_base.
std::span<const TMemberSource> Shop();
// TradeToJson's members from customer_trade.
std::span<const TMemberSource> Trade();
// CustomerToJson's members up to classId (left out) of the customer that a buyer's first
// trade gives: the trade's buyer fields, rateGoods its item title, no link and no shop type.
std::span<const TMemberSource> CustomerOfTrade();
} // namespace RecordMembers

// A select ordered by its first column, an id, read alongside another ordered by the same id:
// Seek moves forward to an id, so both are read once.
class TKeyedRows {
public:
    bool Open(TSWConnection* connection, const QString& sql);
    // True when a row of this id is current (ids asked in ascending order).
    bool Seek(int64_t id);
    const TSWRowCursor& Row() const { return FRows; }
    bool Failed() const { return FRows.Failed(); }
    const QString& Error() const { return FRows.Error(); }

private:
    TSWRowCursor FRows;
    bool FHave = false;
};
