#pragma once

#include <QCollator>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class TSWDataSet;

// How a column's values are ordered. Auto: numeric fields as numbers; a text field as dates
// when every value reads as a date ("2012.02.27", "2012-02-27 10:11"), as numbers when every
// value reads as a number, otherwise as Chinese text by pinyin.
enum class TSortKind { Auto, Number, Date, Text };

// Sort keys of one column, one per visible row of a dataset, computed once and kept up to
// date as rows come, go and change. Empty cells (NULL or "") come first in ascending order;
// equal keys keep the dataset's order in both directions.
class TSortKeys {
public:
    TSortKeys();

    void Clear();
    // Keys of column col for every visible row; kind Auto is resolved here from the values.
    void Build(const TSWDataSet& ds, int col, TSortKind kind);
    int Column() const { return FCol; }
    TSortKind Kind() const { return FKind; }
    int Size() const { return static_cast<int>(FHas.size()); }

    // Rows first..first+count-1 of the dataset were inserted / removed.
    void Insert(const TSWDataSet& ds, int first, int count);
    void Remove(int first, int count);
    // Reads row's key again; true when it changed.
    bool Update(const TSWDataSet& ds, int row);

    // Key order only: <0, 0, >0.
    int Compare(int a, int b) const;
    // The strict order of the sorted view: by key in the given direction, then by row.
    bool Before(int a, int b, bool descending) const {
        const int c = Compare(a, b);
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return a < b;
    }
    // Every visible row sorted (row numbers of the dataset).
    std::vector<int> SortedRows(bool descending) const;

    // The collator of text columns: pinyin, digits by value.
    static QCollator& Collator();
    // A date text as yyyymmddhhmmss, nothing when it is not a date.
    static std::optional<int64_t> DateKey(const QString& text);

private:
    void NumberAt(const TSWDataSet& ds, int row, uint8_t& has, uint64_t& num) const;

    int FCol = -1;
    TSortKind FKind = TSortKind::Text;
    bool FIntField = false;
    std::vector<uint8_t> FHas;  // 0 empty, 1 value
    std::vector<uint64_t> FNum; // order-preserving number or date
    // Text columns: the collation key and the text it was made from (shared with the
    // dataset), so that an unchanged cell is recognised without making its key again.
    std::vector<QCollatorSortKey> FText;
    std::vector<QString> FSource;
};
