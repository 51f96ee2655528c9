#pragma once

// Internals shared by the dataset's sources: the column storage, the value indexes and the
// index walk. Included only by store/swdataset*.cpp.

#include "store/swdataset.h"

#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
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

namespace DataSetStore {

// A growable array of plain values, grown with realloc: a large block grows by remapping its
// pages rather than copying them, so a load never holds two copies of a column at once.
template <typename T> class PodArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodArray() = default;
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    PodArray(PodArray&& o) noexcept : FData(o.FData), FSize(o.FSize), FCap(o.FCap) {
        o.FData = nullptr;
        o.FSize = o.FCap = 0;
    }
    PodArray& operator=(PodArray&& o) noexcept {
        if (this != &o) {
            std::free(FData);
            FData = o.FData;
            FSize = o.FSize;
            FCap = o.FCap;
            o.FData = nullptr;
            o.FSize = o.FCap = 0;
        }
        return *this;
    }
    ~PodArray() { std::free(FData); }

    size_t size() const { return FSize; }
    size_t capacity() const { return FCap; }
    const T* data() const { return FData; }
    T* mutable_data() { return FData; }
    T& operator[](size_t i) { return FData[i]; }
    const T& operator[](size_t i) const { return FData[i]; }
    void reserve(size_t n) {
        if (n > FCap)
            Resize(n);
    }
    void push_back(T v) {
        if (FSize == FCap)
            Resize(Grown(FSize + 1));
        FData[FSize++] = v;
    }
    // Adds n uninitialised values at the end; returns the first of them.
    T* extend(size_t n) {
        if (FSize + n > FCap)
            Resize(Grown(FSize + n));
        T* at = FData + FSize;
        FSize += n;
        return at;
    }
    void truncate(size_t n) {
        if (n < FSize)
            FSize = n;
    }
    void shrink_to_fit() {
        if (FCap > FSize && FSize > 0)
            Resize(FSize);
    }

private:
    size_t Grown(size_t need) const { return std::max({need, FCap + FCap / 2, size_t(16)}); }
    void Resize(size_t n) {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        void* p = std::realloc(FData, n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        FData = static_cast<T*>(p);
        FCap = n;
    }

    T* FData = nullptr;
    size_t FSize = 0;
    size_t FCap = 0;
};

} // namespace DataSetStore

// One column of typed cells; only the array of its type is used. Texts are kept as UTF-8,
// back to back in one block per column, each cell a reference (offset << 24 | length) into
// it; a cell is decoded to a QString only where it is read. A write appends the new text and
// points the cell at it, so bytes are never changed in place and cells may share them.
struct TSWDataSet::Column {
    static constexpr uint64_t LongText = 0xFFFFFF; // length field of a text with a length prefix

    TSWFieldType type = TSWFieldType::Text;
    uint32_t rows = 0;
    DataSetStore::PodArray<uint64_t> nulls; // one bit per row, 1 = NULL
    DataSetStore::PodArray<uint8_t> ints;   // intWidth bytes a cell
    uint8_t intWidth = 1;                   // as wide as the widest value held
    DataSetStore::PodArray<double> reals;
    DataSetStore::PodArray<uint64_t> refs; // text cells
    DataSetStore::PodArray<char> arena;    // their UTF-8
    size_t garbage = 0;                    // bytes of texts written over since the last compaction
    std::vector<QByteArray> blobs;

    // Texts repeat a lot down a column (shop names, categories): a short text equal to one of
    // the recent ones takes its bytes.
    std::array<uint64_t, 64> recent{};
    std::array<uint8_t, 64> recentSet{};

    // The last text decoded, for readers that take a reference.
    mutable QString shown;
    mutable uint64_t shownRef = UINT64_MAX;

    int64_t Int(uint32_t r) const {
        const uint8_t* p = ints.data() + static_cast<size_t>(r) * intWidth;
        switch (intWidth) {
        case 1:
            return static_cast<int8_t>(*p);
        case 2: {
            int16_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case 4: {
            int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        default: {
            int64_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        }
    }
    void SetInt(uint32_t r, int64_t v) {
        const uint8_t w = v == static_cast<int8_t>(v)    ? 1
                          : v == static_cast<int16_t>(v) ? 2
                          : v == static_cast<int32_t>(v) ? 4
                                                         : 8;
        if (w > intWidth)
            WidenInts(w);
        Put(ints.mutable_data() + static_cast<size_t>(r) * intWidth, intWidth, v);
    }
    static void Put(uint8_t* p, uint8_t width, int64_t v) {
        switch (width) {
        case 1:
            *p = static_cast<uint8_t>(static_cast<int8_t>(v));
            break;
        case 2: {
            const int16_t n = static_cast<int16_t>(v);
            std::memcpy(p, &n, sizeof n);
            break;
        }
        case 4: {
            const int32_t n = static_cast<int32_t>(v);
            std::memcpy(p, &n, sizeof n);
            break;
        }
        default:
            std::memcpy(p, &v, sizeof v);
        }
    }
    // Rewrites every cell at the new width, from the last one, in the same block.
    void WidenInts(uint8_t w) {
        const size_t n = ints.size() / intWidth;
        ints.reserve(ints.capacity() / intWidth * w);
        ints.extend(n * (w - intWidth));
        uint8_t* base = ints.mutable_data();
        for (size_t i = n; i-- > 0;) {
            const int64_t v = Int(static_cast<uint32_t>(i));
            Put(base + i * w, w, v);
        }
        intWidth = w;
    }

    bool Null(uint32_t r) const { return (nulls[r >> 6] >> (r & 63)) & 1; }
    void SetNull(uint32_t r, bool null) {
        const uint64_t bit = uint64_t(1) << (r & 63);
        if (null)
            nulls[r >> 6] |= bit;
        else
            nulls[r >> 6] &= ~bit;
    }

    QByteArrayView Utf8Of(uint64_t ref) const {
        size_t off = static_cast<size_t>(ref >> 24);
        size_t len = static_cast<size_t>(ref & LongText);
        if (len == 0)
            return QByteArrayView("", 0);
        if (len == LongText) {
            std::memcpy(&len, arena.data() + off, sizeof len);
            off += sizeof len;
        }
        return QByteArrayView(arena.data() + off, static_cast<qsizetype>(len));
    }
    QByteArrayView Utf8(uint32_t r) const { return Utf8Of(refs[r]); }
    QString Text(uint32_t r) const { return QString::fromUtf8(Utf8(r)); }
    const QString& Shown(uint32_t r) const {
        if (refs[r] != shownRef) {
            shown = Text(r);
            shownRef = refs[r];
        }
        return shown;
    }

    // The slot of a short text in the recent texts, SIZE_MAX for a long one.
    static size_t RecentSlot(const char* s, size_t len) {
        if (len == 0 || len > 64)
            return SIZE_MAX;
        const size_t n = std::min<size_t>(len, 8);
        uint64_t head = 0, tail = 0;
        std::memcpy(&head, s, n);
        std::memcpy(&tail, s + len - n, n);
        return static_cast<size_t>(
            ((head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ len) * 0x9E3779B97F4A7C15ULL) >> 58);
    }
    bool IsRecent(size_t slot, const char* s, size_t len) const {
        if (slot == SIZE_MAX || !recentSet[slot])
            return false;
        const QByteArrayView had = Utf8Of(recent[slot]);
        return static_cast<size_t>(had.size()) == len && std::memcmp(had.data(), s, len) == 0;
    }
    void Remember(size_t slot, uint64_t ref) {
        if (slot != SIZE_MAX) {
            recent[slot] = ref;
            recentSet[slot] = 1;
        }
    }

    // The reference of a copy of the text, appended unless a recent text is equal.
    uint64_t AddText(const char* s, size_t len) {
        if (len == 0)
            return 0;
        const size_t slot = RecentSlot(s, len);
        if (IsRecent(slot, s, len))
            return recent[slot];
        // s may point into this very arena, which can move as it grows.
        const bool inside =
            arena.size() > 0 && s >= arena.data() && s < arena.data() + arena.size();
        const size_t from = inside ? static_cast<size_t>(s - arena.data()) : 0;
        const size_t off = arena.size();
        const bool prefixed = len >= LongText;
        char* at = arena.extend(len + (prefixed ? sizeof len : 0));
        if (inside)
            s = arena.data() + from;
        if (prefixed) {
            std::memcpy(at, &len, sizeof len);
            at += sizeof len;
        }
        std::memcpy(at, s, len);
        const uint64_t ref = (static_cast<uint64_t>(off) << 24) | (prefixed ? LongText : len);
        Remember(slot, ref);
        return ref;
    }
    void SetText(uint32_t r, const char* s, size_t len) { refs[r] = AddText(s, len); }
    // Encodes straight into the arena; the room left over is given back.
    void SetText(uint32_t r, const QString& t) {
        const size_t most = static_cast<size_t>(t.size()) * 3;
        if (most == 0 || most >= LongText) {
            const QByteArray u = t.toUtf8();
            SetText(r, u.constData(), static_cast<size_t>(u.size()));
            return;
        }
        const size_t off = arena.size();
        char* at = arena.extend(most);
        QStringEncoder utf8(QStringEncoder::Utf8);
        const size_t len = static_cast<size_t>(utf8.appendToBuffer(at, t) - at);
        const size_t slot = RecentSlot(at, len);
        if (IsRecent(slot, at, len)) {
            arena.truncate(off);
            refs[r] = recent[slot];
            return;
        }
        arena.truncate(off + len);
        refs[r] = len == 0 ? 0 : (static_cast<uint64_t>(off) << 24) | len;
        Remember(slot, refs[r]);
    }

    // A text cell is about to be written again: its old bytes may be garbage now (unless other
    // cells share them). When that estimate passes half the block, the live texts are copied
    // into a new block, keeping shared texts shared.
    void Overwritten(uint32_t r) {
        garbage += static_cast<size_t>(Utf8(r).size());
        if (garbage > 64 * 1024 && garbage > arena.size() / 2)
            Compact();
    }
    void Compact() {
        DataSetStore::PodArray<char> fresh;
        fresh.reserve(arena.size() > garbage ? arena.size() - garbage : 0);
        std::unordered_map<uint64_t, uint64_t> moved;
        for (uint32_t r = 0; r < rows; ++r) {
            if (Null(r) || refs[r] == 0) {
                refs[r] = 0;
                continue;
            }
            auto [it, added] = moved.try_emplace(refs[r], 0);
            if (added) {
                const QByteArrayView t = Utf8(r);
                const size_t len = static_cast<size_t>(t.size());
                const size_t off = fresh.size();
                const bool prefixed = len >= LongText;
                char* at = fresh.extend(len + (prefixed ? sizeof len : 0));
                if (prefixed) {
                    std::memcpy(at, &len, sizeof len);
                    at += sizeof len;
                }
                std::memcpy(at, t.data(), len);
                it->second = (static_cast<uint64_t>(off) << 24) | (prefixed ? LongText : len);
            }
            refs[r] = it->second;
        }
        arena = std::move(fresh);
        garbage = 0;
        recentSet.fill(0);
        shownRef = UINT64_MAX;
    }

    void Grow() {
        if ((rows & 63) == 0)
            nulls.push_back(~uint64_t(0)); // rows start NULL
        ++rows;
        switch (type) {
        case TSWFieldType::Integer:
            std::memset(ints.extend(intWidth), 0, intWidth);
            break;
        case TSWFieldType::Real:
            reals.push_back(0);
            break;
        case TSWFieldType::Text:
            refs.push_back(0);
            break;
        case TSWFieldType::Blob:
            blobs.emplace_back();
            break;
        }
    }
    // A non-NULL cell of a column of the same type, which may be this one.
    void CopyCell(const Column& s, uint32_t from, uint32_t to) {
        SetNull(to, false);
        switch (type) {
        case TSWFieldType::Integer:
            SetInt(to, s.Int(from));
            break;
        case TSWFieldType::Real:
            reals[to] = s.reals[from];
            break;
        case TSWFieldType::Text:
            if (&s == this) {
                refs[to] = refs[from];
            } else {
                const QByteArrayView t = s.Utf8(from);
                SetText(to, t.data(), static_cast<size_t>(t.size()));
            }
            break;
        case TSWFieldType::Blob:
            blobs[to] = s.blobs[from];
            break;
        }
    }
    // Appends copies of the given rows of a column of the same type, which may be this one.
    // Room and NULL bits for all of them first, then the cells that are not NULL.
    void AppendFrom(const Column& s, const std::vector<uint32_t>& from) {
        const uint32_t first = rows;
        const size_t n = from.size();
        while (nulls.size() * 64 < first + n)
            nulls.push_back(~uint64_t(0)); // rows start NULL
        if (type == TSWFieldType::Integer && s.intWidth > intWidth)
            WidenInts(s.intWidth);
        switch (type) {
        case TSWFieldType::Integer:
            std::memset(ints.extend(n * intWidth), 0, n * intWidth);
            break;
        case TSWFieldType::Real:
            std::memset(reals.extend(n), 0, n * sizeof(double));
            break;
        case TSWFieldType::Text:
            std::memset(refs.extend(n), 0, n * sizeof(uint64_t));
            break;
        case TSWFieldType::Blob:
            blobs.resize(blobs.size() + n);
            break;
        }
        rows = first + static_cast<uint32_t>(n);
        for (size_t k = 0; k < n; ++k) {
            const uint32_t r = from[k];
            if (s.Null(r))
                continue;
            const uint32_t to = first + static_cast<uint32_t>(k);
            SetNull(to, false);
            switch (type) {
            case TSWFieldType::Integer:
                Put(ints.mutable_data() + static_cast<size_t>(to) * intWidth, intWidth, s.Int(r));
                break;
            case TSWFieldType::Real:
                reals[to] = s.reals[r];
                break;
            case TSWFieldType::Text:
                if (&s == this) {
                    refs[to] = refs[r];
                } else {
                    const QByteArrayView t = s.Utf8(r);
                    SetText(to, t.data(), static_cast<size_t>(t.size()));
                }
                break;
            case TSWFieldType::Blob:
                blobs[to] = s.blobs[r];
                break;
            }
        }
    }
    // This column, holding no row, becomes a copy of every row of s: block by block, not cell
    // by cell.
    void CopyAll(const Column& s) {
        auto copy = [](auto& to, const auto& from) {
            to.truncate(0);
            if (from.size() > 0)
                std::memcpy(to.extend(from.size()), from.data(), from.size() * sizeof(from[0]));
        };
        copy(nulls, s.nulls);
        copy(ints, s.ints);
        intWidth = s.intWidth;
        copy(reals, s.reals);
        copy(refs, s.refs);
        copy(arena, s.arena);
        garbage = s.garbage;
        blobs = s.blobs;
        recent = s.recent;
        recentSet = s.recentSet;
        shownRef = UINT64_MAX;
        rows = s.rows;
    }
    void Reserve(size_t n) {
        nulls.reserve((n + 63) / 64);
        switch (type) {
        case TSWFieldType::Integer:
            ints.reserve(n * intWidth);
            break;
        case TSWFieldType::Real:
            reals.reserve(n);
            break;
        case TSWFieldType::Text:
            refs.reserve(n);
            break;
        case TSWFieldType::Blob:
            blobs.reserve(n);
            break;
        }
    }
    // Room for the texts of the rows still to be read, guessed from one of them: room never
    // used is never touched, so costs no memory, and the texts grow without being copied.
    void ReserveTexts(size_t rowsToCome, size_t sampleLen) {
        arena.reserve(rowsToCome * std::min<size_t>(256, 2 * sampleLen + 8));
    }
    // Gives back what growth reserved beyond the rows and texts held.
    void Trim() {
        nulls.shrink_to_fit();
        ints.shrink_to_fit();
        reals.shrink_to_fit();
        refs.shrink_to_fit();
        arena.shrink_to_fit();
    }
    // The text block counts as far as it is filled: room reserved beyond is never touched.
    size_t Bytes() const {
        size_t b = sizeof(Column) + nulls.capacity() * 8 + ints.capacity() + reals.capacity() * 8 +
                   refs.capacity() * 8 + arena.size() + blobs.capacity() * sizeof(QByteArray);
        if (!shown.isEmpty())
            b += 16 + static_cast<size_t>(shown.capacity() + 1) * 2;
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
