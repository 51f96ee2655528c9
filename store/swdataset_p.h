/*
 * Cells lie in typed vectors addressed by a physical row number, with NULL kept as a flag beside
 * them. Integer and real keys share one number map, texts and blobs share one text map, and an
 * entry lists the rows holding that value. EachMatch converts the sought value to the column's
 * type, scans the flags when it is NULL and otherwise asks the index. Cells and index entries are
 * separate stores, so code that changes an indexed cell has to update both.
 */
#pragma once

// Internals shared by the dataset's sources: the column storage, the value indexes and the
// index walk. Included only by store/swdataset*.cpp.

#include "store/swdataset.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace DataSetStore {

inline constexpr uint32_t NoRow = UINT32_MAX;

struct QStringHasher {
    size_t operator()(const QString& s) const noexcept { return qHash(s); }
};

// Uses the bits of the double as the key, so only exactly equal numbers meet: 0.1 + 0.2 is not
// found under 0.3.
inline int64_t RealKey(double d) {
    if (d == 0)
        d = 0; // -0.0 and 0.0 are one key
    int64_t k;
    std::memcpy(&k, &d, sizeof k);
    return k;
}

} // namespace DataSetStore

// One column of typed cells; only the vector of its type is used.
struct TSWDataSet::Column {
    TSWFieldType type = TSWFieldType::Text;
    std::vector<int64_t> ints;
    std::vector<double> reals;
    std::vector<QString> texts;
    std::vector<QByteArray> blobs;
    // 1 marks NULL; the typed vector still holds a filler at that row, so both vectors keep the
    // same length.
    std::vector<uint8_t> nulls;

    // Texts repeat a lot down a column (shop names, categories); equal texts share one copy.
    std::array<QString, 64> recent;
    // A 64-slot cache picked by the low six hash bits. On a hit s takes over the slot's buffer; on
    // a miss s replaces the slot, so two texts fighting for one slot only lose sharing, never
    // their value.
    void Intern(QString& s) {
        if (s.isEmpty() || s.size() > 256)
            return;
        QString& slot = recent[qHash(s) & 63];
        if (slot == s)
            s = slot;
        else
            slot = s;
    }

    // Adds one NULL cell. Every column must grow together, since one physical row number addresses
    // them all.
    void Grow() {
        nulls.push_back(1);
        switch (type) {
        case TSWFieldType::Integer:
            ints.push_back(0);
            break;
        case TSWFieldType::Real:
            reals.push_back(0);
            break;
        case TSWFieldType::Text:
            texts.emplace_back();
            break;
        case TSWFieldType::Blob:
            blobs.emplace_back();
            break;
        }
    }
    // A non-NULL cell of a column of the same type; the text or blob is shared, not copied.
    void CopyCell(const Column& s, uint32_t from, uint32_t to) {
        nulls[to] = 0;
        switch (type) {
        case TSWFieldType::Integer:
            ints[to] = s.ints[from];
            break;
        case TSWFieldType::Real:
            reals[to] = s.reals[from];
            break;
        case TSWFieldType::Text:
            texts[to] = s.texts[from];
            break;
        case TSWFieldType::Blob:
            blobs[to] = s.blobs[from];
            break;
        }
    }
    // n is the total number of rows to hold, not the number to add.
    void Reserve(size_t n) {
        nulls.reserve(n);
        switch (type) {
        case TSWFieldType::Integer:
            ints.reserve(n);
            break;
        case TSWFieldType::Real:
            reals.reserve(n);
            break;
        case TSWFieldType::Text:
            texts.reserve(n);
            break;
        case TSWFieldType::Blob:
            blobs.reserve(n);
            break;
        }
    }
    size_t Bytes() const {
        size_t b = nulls.capacity() + ints.capacity() * 8 + reals.capacity() * 8 +
                   texts.capacity() * sizeof(QString) + blobs.capacity() * sizeof(QByteArray);
        // Shared texts have the same data pointer, so a buffer is counted once however many cells
        // use it.
        std::unordered_set<const QChar*> seen;
        for (const QString& t : texts)
            if (!t.isEmpty() && seen.insert(t.constData()).second)
                b += 16 + static_cast<size_t>(t.capacity() + 1) * 2; // header + UTF-16
        for (const QByteArray& t : blobs)
            if (!t.isEmpty())
                b += 16 + static_cast<size_t>(t.capacity() + 1);
        return b;
    }
};

// Rows per value of one column, ascending; NULL cells are not held.
struct TSWDataSet::Index {
    // The first row sits inline, so a value that occurs once needs no vector allocation.
    struct Rows {
        uint32_t first = DataSetStore::NoRow;
        std::vector<uint32_t> more; // all above first, ascending
        bool Empty() const { return first == DataSetStore::NoRow; }
        // The row must not be held yet, as duplicates are not checked. With first 5 and more {8},
        // adding 3 gives first 3 and more {5, 8}; adding 6 then gives {5, 6, 8}.
        void Add(uint32_t r) {
            if (first == DataSetStore::NoRow) {
                first = r;
            } else if (r < first) {
                more.insert(more.begin(), first);
                first = r;
            } else {
                more.insert(std::lower_bound(more.begin(), more.end(), r), r);
            }
        }
        // Removing first promotes the lowest of more, which keeps the order. A row that is not
        // held is ignored.
        void Remove(uint32_t r) {
            if (first == r) {
                if (more.empty()) {
                    first = DataSetStore::NoRow;
                } else {
                    first = more.front();
                    more.erase(more.begin());
                }
            } else {
                auto it = std::lower_bound(more.begin(), more.end(), r);
                if (it != more.end() && *it == r)
                    more.erase(it);
            }
        }
        // Returns true when f stopped the walk. f must not add or remove rows here, as that would
        // invalidate the loop over more.
        template <typename F> bool Each(F&& f) const {
            if (first == DataSetStore::NoRow)
                return false;
            if (f(first))
                return true;
            for (uint32_t r : more)
                if (f(r))
                    return true;
            return false;
        }
    };
    // Holds integers as they are and reals by RealKey.
    std::unordered_map<int64_t, Rows> numbers;
    // Holds texts as they are and blobs as lowercase hex, so the bytes 01 FF are found under
    // "01ff".
    std::unordered_map<QString, Rows, DataSetStore::QStringHasher> texts;
    size_t Bytes() const {
        return numbers.size() * 64 + texts.size() * 72 + numbers.bucket_count() * 8 +
               texts.bucket_count() * 8;
    }
};

// Physical rows whose column equals the value, ascending; calls f until it returns true.
template <typename F> bool TSWDataSet::EachMatch(int col, const QVariant& value, F&& f) const {
    Cell key;
    if (!Convert(col, value, key))
        return false;
    // The index has no NULL cells, so this case walks all physical rows and must skip deleted ones
    // itself. The indexed cases need no such test because RemoveRow drops a row from the indexes.
    // Both can yield rows that are outside the view.
    if (key.null) {
        for (uint32_t r = 0; r < FPhysCount; ++r)
            if (!FDeleted[r] && CellNull(r, col) && f(r))
                return true;
        return false;
    }
    const Index* idx = IndexFor(col);
    switch (FColumns[static_cast<size_t>(col)]->type) {
    case TSWFieldType::Integer:
    case TSWFieldType::Real: {
        const int64_t k = FColumns[static_cast<size_t>(col)]->type == TSWFieldType::Integer
                              ? key.i
                              : DataSetStore::RealKey(key.d);
        auto it = idx->numbers.find(k);
        return it != idx->numbers.end() && it->second.Each(f);
    }
    case TSWFieldType::Text: {
        auto it = idx->texts.find(key.t);
        return it != idx->texts.end() && it->second.Each(f);
    }
    case TSWFieldType::Blob: {
        auto it = idx->texts.find(QString::fromLatin1(key.b.toHex()));
        return it != idx->texts.end() && it->second.Each(f);
    }
    }
    return false;
}
