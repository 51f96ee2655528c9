/*
 * Turns one dataset column into sort keys held in memory, so that comparing and sorting rows needs
 * no dataset reads. Build settles the kind of ordering and fills parallel arrays indexed by row: a
 * flag for "has a value", plus either a 64-bit unsigned number or a collation key with its source
 * text. Insert, Remove and Update keep those arrays in step with the dataset under the kind Build
 * chose; Insert and Update read the rows, so the dataset must already hold the new state. Compare
 * and SortedRows then work from the arrays alone.
 */
#include "store/rowsort.h"

#include "store/swdataset.h"

#include <QLocale>
#include <algorithm>
#include <bit>
#include <numeric>

namespace {

constexpr uint64_t SignBit = uint64_t(1) << 63;

// Flipping the sign bit makes unsigned order equal signed order: -1 becomes 0x7FFF...FF, just
// below 0, which becomes 0x8000...00.
uint64_t IntKey(int64_t v) {
    return static_cast<uint64_t>(v) ^ SignBit;
}

// Doubles as unsigned integers in the same order (negatives flipped whole).
uint64_t RealKey(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    // A larger negative magnitude has larger bits, so negatives are inverted; positives get the
    // top bit to land above them. The keys of -2.0, -1.0 and 1.0 start with 0x3FFF, 0x400F and
    // 0xBFF0.
    return (bits & SignBit) != 0 ? ~bits : bits | SignBit;
}

// Digits from text[i] on, at most max of them, at least one.
bool Digits(const QString& text, qsizetype& i, int max, int& value) {
    value = 0;
    int n = 0;
    // QChar::isDigit also accepts digits of other scripts, for which subtracting '0' would give
    // nonsense, hence the ASCII limit. On failure i has not moved.
    while (i < text.size() && n < max && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        value = value * 10 + (text.at(i).unicode() - '0');
        ++i;
        ++n;
    }
    return n > 0;
}

bool DateSeparator(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('/');
}

std::optional<double> NumberOf(const QString& text) {
    bool ok = false;
    // The C locale keeps the decimal point a '.', whatever the user's system settings. Text that
    // is blank after trimming is not a number.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace

TSortKeys::TSortKeys() = default;

QCollator& TSortKeys::Collator() {
    // One collator serves every text key, because sort keys compare meaningfully only when made
    // with the same settings. Changing it while keys exist would mix incompatible ones. Numeric
    // mode puts "a2" before "a10".
    static QCollator collator = [] {
        QCollator c(QLocale(QStringLiteral("zh@collation=pinyin")));
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

std::optional<int64_t> TSortKeys::DateKey(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const qsizetype start = i;
    // Digits stops after four, so a fifth year digit is left over and fails the separator test.
    if (!Digits(text, i, 4, y) || i - start != 4 || i >= text.size() || !DateSeparator(text.at(i)))
        return std::nullopt;
    const QChar sep = text.at(i++);
    // The second separator must equal the first: "2012-02.27" is refused.
    if (!Digits(text, i, 2, mo) || i >= text.size() || text.at(i) != sep)
        return std::nullopt;
    ++i;
    if (!Digits(text, i, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    // The time is optional, and so are its minutes and seconds; parts not given stay 0. A lone
    // space after the day is accepted as trailing blank.
    if (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('T'))) {
        ++i;
        if (Digits(text, i, 2, h) && i < text.size() && text.at(i) == QLatin1Char(':')) {
            ++i;
            if (!Digits(text, i, 2, mi))
                return std::nullopt;
            if (i < text.size() && text.at(i) == QLatin1Char(':')) {
                ++i;
                if (!Digits(text, i, 2, s))
                    return std::nullopt;
            }
        } else if (i < text.size() && !text.at(i).isSpace()) {
            return std::nullopt;
        }
    }
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    // Leftover characters refuse the whole text, so "2012-02-27 abc" or a third day digit never
    // yields a key.
    if (i != text.size())
        return std::nullopt;
    // Each part after the year has at most two digits, so none spills into its neighbour and
    // integer order is time order. "2012-02-27 10:11" gives 20120227101100, and "2012.2.7" gives
    // 20120207000000.
    return ((((int64_t(y) * 100 + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + s;
}

void TSortKeys::Clear() {
    // Without a column, Insert, Remove and Update do nothing until the next Build.
    FCol = -1;
    FHas.clear();
    FNum.clear();
    FText.clear();
    FSource.clear();
}

namespace {

// Fills the FText slot of an empty row so that indexes stay aligned. Its value never decides an
// order, since the FHas flag is looked at first.
const QCollatorSortKey& EmptyKey() {
    static const QCollatorSortKey key = TSortKeys::Collator().sortKey(QString());
    return key;
}

} // namespace

void TSortKeys::NumberAt(const TSWDataSet& ds, int row, uint8_t& has, uint64_t& num) const {
    // Both outputs are reset first, so rows without a value all carry num 0 and Update sees no
    // change between two of them.
    has = 0;
    num = 0;
    if (ds.IsNullAt(row, FCol))
        return;
    if (FKind == TSortKind::Number) {
        if (FIntField) {
            num = IntKey(ds.Int64At(row, FCol));
        } else if (ds.Field(FCol).type == TSWFieldType::Real) {
            num = RealKey(ds.DoubleAt(row, FCol));
        } else {
            const auto v = NumberOf(ds.TextAt(row, FCol));
            // Text that does not parse leaves the row marked empty, so it sorts with the empty
            // cells. This can happen when the kind was given explicitly or a later row does not
            // fit the kind Auto chose.
            if (!v)
                return;
            num = RealKey(*v);
        }
    } else {
        const auto v = DateKey(ds.TextAt(row, FCol));
        if (!v)
            return;
        num = IntKey(*v);
    }
    has = 1;
}

void TSortKeys::Build(const TSWDataSet& ds, int col, TSortKind kind) {
    // A reload that keeps the rows it had (a crawl's next batch) reuses their text keys.
    std::vector<QCollatorSortKey> oldKeys;
    std::vector<QString> oldTexts;
    if (col == FCol && FKind == TSortKind::Text) {
        oldKeys.swap(FText);
        oldTexts.swap(FSource);
    }
    Clear();
    if (col < 0 || col >= ds.FieldCount())
        return;
    FCol = col;
    const int n = ds.LoadedCount();
    const TSWFieldType type = ds.Field(col).type;
    FIntField = type == TSWFieldType::Integer;
    if (kind == TSortKind::Auto) {
        if (type == TSWFieldType::Integer || type == TSWFieldType::Real) {
            kind = TSortKind::Number;
        } else {
            // Empty cells do not vote, and a single misfit rules a kind out; the scan ends once
            // both are out. A cell of only spaces fits neither, which makes the column Text. A
            // column with no values at all is Text too.
            bool dates = true, numbers = true, any = false;
            for (int row = 0; row < n && (dates || numbers); ++row) {
                const QString t = ds.TextAt(row, col);
                if (t.isEmpty())
                    continue;
                any = true;
                dates = dates && DateKey(t).has_value();
                numbers = numbers && NumberOf(t).has_value();
            }
            kind = !any      ? TSortKind::Text
                   : dates   ? TSortKind::Date
                   : numbers ? TSortKind::Number
                             : TSortKind::Text;
        }
    }
    FKind = kind == TSortKind::Auto ? TSortKind::Text : kind;
    if (FKind != TSortKind::Text || oldTexts.empty()) {
        Insert(ds, 0, n);
        return;
    }
    FHas.resize(static_cast<size_t>(n));
    FText.reserve(static_cast<size_t>(n));
    FSource.reserve(static_cast<size_t>(n));
    QCollator& collator = Collator();
    for (int row = 0; row < n; ++row) {
        QString t = ds.TextAt(row, col);
        const auto r = static_cast<size_t>(row);
        FHas[r] = t.isEmpty() ? 0 : 1;
        // Reuse goes by row position: when 100 rows grow to 150 at the end, only the 50 new ones
        // need a key. Rows that moved fail the text test and get a fresh key, so the result is
        // right either way.
        if (r < oldTexts.size() && t == oldTexts[r])
            FText.push_back(oldKeys[r]);
        else
            FText.push_back(t.isEmpty() ? EmptyKey() : collator.sortKey(t));
        FSource.push_back(std::move(t));
    }
}

// The new rows must already be in the dataset at first..first+count-1. A first equal to Size()
// appends; anything beyond is ignored.
void TSortKeys::Insert(const TSWDataSet& ds, int first, int count) {
    if (FCol < 0 || count <= 0 || first < 0 || first > Size())
        return;
    const auto at = static_cast<std::ptrdiff_t>(first);
    const auto cnt = static_cast<size_t>(count);
    FHas.insert(FHas.begin() + at, cnt, 0);
    if (FKind == TSortKind::Text) {
        // Sort keys cannot be default-constructed as placeholders, so they are collected here and
        // inserted in one go, shifting the later rows once.
        std::vector<QCollatorSortKey> keys;
        std::vector<QString> texts;
        keys.reserve(cnt);
        texts.reserve(cnt);
        QCollator& collator = Collator();
        for (int row = first; row < first + count; ++row) {
            QString t = ds.TextAt(row, FCol);
            FHas[static_cast<size_t>(row)] = t.isEmpty() ? 0 : 1;
            keys.push_back(t.isEmpty() ? EmptyKey() : collator.sortKey(t));
            texts.push_back(std::move(t));
        }
        FText.insert(FText.begin() + at, keys.begin(), keys.end());
        FSource.insert(FSource.begin() + at, std::make_move_iterator(texts.begin()),
                       std::make_move_iterator(texts.end()));
    } else {
        FNum.insert(FNum.begin() + at, cnt, 0);
        for (int row = first; row < first + count; ++row)
            NumberAt(ds, row, FHas[static_cast<size_t>(row)], FNum[static_cast<size_t>(row)]);
    }
}

void TSortKeys::Remove(int first, int count) {
    // A range reaching past the end is refused whole, not shortened.
    if (FCol < 0 || count <= 0 || first < 0 || first + count > Size())
        return;
    const auto b = static_cast<std::ptrdiff_t>(first);
    const auto e = static_cast<std::ptrdiff_t>(first + count);
    FHas.erase(FHas.begin() + b, FHas.begin() + e);
    if (FKind == TSortKind::Text) {
        FText.erase(FText.begin() + b, FText.begin() + e);
        FSource.erase(FSource.begin() + b, FSource.begin() + e);
    } else {
        FNum.erase(FNum.begin() + b, FNum.begin() + e);
    }
}

bool TSortKeys::Update(const TSWDataSet& ds, int row) {
    if (FCol < 0 || row < 0 || row >= Size())
        return false;
    const auto r = static_cast<size_t>(row);
    if (FKind == TSortKind::Text) {
        QString t = ds.TextAt(row, FCol);
        // The cheap text comparison comes first, as making a collation key costs far more.
        if (t == FSource[r])
            return false;
        FHas[r] = t.isEmpty() ? 0 : 1;
        FText[r] = t.isEmpty() ? EmptyKey() : Collator().sortKey(t);
        FSource[r] = std::move(t);
        return true;
    }
    uint8_t has;
    uint64_t num;
    NumberAt(ds, row, has, num);
    // The key decides here, not the text: in a date column, "2012.02.27" rewritten as "2012-02-27"
    // reports no change.
    const bool changed = has != FHas[r] || num != FNum[r];
    FHas[r] = has;
    FNum[r] = num;
    return changed;
}

int TSortKeys::Compare(int a, int b) const {
    const auto ra = static_cast<size_t>(a), rb = static_cast<size_t>(b);
    // The flags settle any pair with an empty cell before the keys are read. Both rows must be
    // below Size(); this is not checked.
    if (FHas[ra] != FHas[rb])
        return FHas[ra] < FHas[rb] ? -1 : 1;
    if (FHas[ra] == 0)
        return 0;
    if (FKind == TSortKind::Text)
        return FText[ra].compare(FText[rb]);
    return FNum[ra] < FNum[rb] ? -1 : FNum[ra] > FNum[rb] ? 1 : 0;
}

namespace {

// Stable LSD radix sort of (key, row) pairs by key, skipping bytes that every key shares.
void RadixSort(std::vector<std::pair<uint64_t, int>>& v) {
    if (v.size() < 2)
        return;
    // all1 gathers the bits set in every key, all0 those set in at least one; where they differ,
    // the keys vary. Integers 1 to 200 vary only in the lowest byte and need one pass.
    uint64_t all1 = ~uint64_t(0), all0 = 0;
    for (const auto& e : v) {
        all1 &= e.first;
        all0 |= e.first;
    }
    const uint64_t varying = all1 ^ all0;
    std::vector<std::pair<uint64_t, int>> tmp(v.size());
    for (int shift = 0; shift < 64; shift += 8) {
        if (((varying >> shift) & 0xff) == 0)
            continue;
        // Counting one slot higher makes count[b], after the running sum, the first output
        // position for byte b. Bytes 3, 1, 3 start at 0 for 1 and at 1 for 3. Placing entries in
        // input order keeps each pass stable, which the earlier passes' order depends on.
        size_t count[257] = {};
        for (const auto& e : v)
            ++count[((e.first >> shift) & 0xff) + 1];
        for (int b = 0; b < 256; ++b)
            count[b + 1] += count[b];
        for (const auto& e : v)
            tmp[count[(e.first >> shift) & 0xff]++] = e;
        v.swap(tmp);
    }
}

} // namespace

// The order must match Before in the header: by key in the given direction, ties by ascending row.
std::vector<int> TSortKeys::SortedRows(bool descending) const {
    const int n = Size();
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(n));
    std::vector<int> empty;
    if (FKind == TSortKind::Text) {
        for (int row = 0; row < n; ++row)
            (FHas[static_cast<size_t>(row)] != 0 ? rows : empty).push_back(row);
        // Rows start in their own order, so a stable sort keeps ties in it.
        const auto& keys = FText;
        if (descending)
            std::stable_sort(rows.begin(), rows.end(), [&keys](int a, int b) {
                // Swapping the operands reverses the order while equal keys still compare as
                // equal; reversing the finished list would reverse ties as well.
                return keys[static_cast<size_t>(b)].compare(keys[static_cast<size_t>(a)]) < 0;
            });
        else
            std::stable_sort(rows.begin(), rows.end(), [&keys](int a, int b) {
                return keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]) < 0;
            });
    } else {
        // Descending flips the key, not the rows, so ties stay in row order.
        std::vector<std::pair<uint64_t, int>> keyed;
        keyed.reserve(static_cast<size_t>(n));
        for (int row = 0; row < n; ++row) {
            if (FHas[static_cast<size_t>(row)] == 0) {
                empty.push_back(row);
                continue;
            }
            const uint64_t k = FNum[static_cast<size_t>(row)];
            keyed.emplace_back(descending ? ~k : k, row);
        }
        RadixSort(keyed);
        for (const auto& e : keyed)
            rows.push_back(e.second);
    }
    // Empty cells first going up, last going down, in row order either way.
    rows.insert(descending ? rows.end() : rows.begin(), empty.begin(), empty.end());
    return rows;
}
