#include "store/rowsort.h"

#include "store/swdataset.h"

#include <QLocale>
#include <algorithm>
#include <bit>
#include <numeric>

namespace {

constexpr uint64_t SignBit = uint64_t(1) << 63;

uint64_t IntKey(int64_t v) {
    return static_cast<uint64_t>(v) ^ SignBit;
}

// Doubles as unsigned integers in the same order (negatives flipped whole).
uint64_t RealKey(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    return (bits & SignBit) != 0 ? ~bits : bits | SignBit;
}

// Digits from text[i] on, at most max of them, at least one.
bool Digits(const QString& text, qsizetype& i, int max, int& value) {
    value = 0;
    int n = 0;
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
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace

TSortKeys::TSortKeys() = default;

QCollator& TSortKeys::Collator() {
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
    if (!Digits(text, i, 4, y) || i - start != 4 || i >= text.size() || !DateSeparator(text.at(i)))
        return std::nullopt;
    const QChar sep = text.at(i++);
    if (!Digits(text, i, 2, mo) || i >= text.size() || text.at(i) != sep)
        return std::nullopt;
    ++i;
    if (!Digits(text, i, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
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
    if (i != text.size())
        return std::nullopt;
    return ((((int64_t(y) * 100 + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + s;
}

void TSortKeys::Clear() {
    FCol = -1;
    FHas.clear();
    FNum.clear();
    FText.clear();
    FTextCache.clear();
}

const QCollatorSortKey& TSortKeys::TextKey(const QString& text) {
    auto it = FTextCache.constFind(text);
    if (it == FTextCache.constEnd())
        it = FTextCache.insert(text, Collator().sortKey(text));
    return it.value();
}

void TSortKeys::KeyAt(const TSWDataSet& ds, int row, uint8_t& has, uint64_t& num,
                      std::optional<QCollatorSortKey>& text) {
    has = 0;
    num = 0;
    text.reset();
    if (ds.IsNullAt(row, FCol))
        return;
    switch (FKind) {
    case TSortKind::Number:
        if (FIntField) {
            num = IntKey(ds.Int64At(row, FCol));
        } else if (ds.Field(FCol).type == TSWFieldType::Real) {
            num = RealKey(ds.DoubleAt(row, FCol));
        } else {
            const auto v = NumberOf(ds.TextAt(row, FCol));
            if (!v)
                return;
            num = RealKey(*v);
        }
        has = 1;
        return;
    case TSortKind::Date: {
        const auto v = DateKey(ds.TextAt(row, FCol));
        if (!v)
            return;
        num = IntKey(*v);
        has = 1;
        return;
    }
    case TSortKind::Text:
    case TSortKind::Auto: {
        const QString t = ds.TextAt(row, FCol);
        if (t.isEmpty())
            return;
        text = TextKey(t);
        has = 1;
        return;
    }
    }
}

void TSortKeys::Build(const TSWDataSet& ds, int col, TSortKind kind) {
    if (col != FCol)
        FTextCache.clear();
    FCol = col;
    FHas.clear();
    FNum.clear();
    FText.clear();
    if (col < 0 || col >= ds.FieldCount())
        return;
    const int n = ds.LoadedCount();
    const TSWFieldType type = ds.Field(col).type;
    FIntField = type == TSWFieldType::Integer;
    if (kind == TSortKind::Auto) {
        if (type == TSWFieldType::Integer || type == TSWFieldType::Real) {
            kind = TSortKind::Number;
        } else {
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
    FKind = kind;
    Insert(ds, 0, n);
}

void TSortKeys::Insert(const TSWDataSet& ds, int first, int count) {
    if (FCol < 0 || count <= 0 || first < 0 || first > Size())
        return;
    const auto at = static_cast<size_t>(first);
    FHas.insert(FHas.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(count), 0);
    if (FKind == TSortKind::Text)
        FText.insert(FText.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(count),
                     std::nullopt);
    else
        FNum.insert(FNum.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(count), 0);
    for (int row = first; row < first + count; ++row)
        Update(ds, row);
}

void TSortKeys::Remove(int first, int count) {
    if (FCol < 0 || count <= 0 || first < 0 || first + count > Size())
        return;
    const auto b = static_cast<std::ptrdiff_t>(first);
    const auto e = static_cast<std::ptrdiff_t>(first + count);
    FHas.erase(FHas.begin() + b, FHas.begin() + e);
    if (FKind == TSortKind::Text)
        FText.erase(FText.begin() + b, FText.begin() + e);
    else
        FNum.erase(FNum.begin() + b, FNum.begin() + e);
}

bool TSortKeys::Update(const TSWDataSet& ds, int row) {
    if (FCol < 0 || row < 0 || row >= Size())
        return false;
    uint8_t has;
    uint64_t num;
    std::optional<QCollatorSortKey> text;
    KeyAt(ds, row, has, num, text);
    const auto r = static_cast<size_t>(row);
    bool changed = has != FHas[r];
    FHas[r] = has;
    if (FKind == TSortKind::Text) {
        changed = changed || (has != 0 && FText[r]->compare(*text) != 0);
        FText[r] = std::move(text);
    } else {
        changed = changed || num != FNum[r];
        FNum[r] = num;
    }
    return changed;
}

int TSortKeys::Compare(int a, int b) const {
    const auto ra = static_cast<size_t>(a), rb = static_cast<size_t>(b);
    if (FHas[ra] != FHas[rb])
        return FHas[ra] < FHas[rb] ? -1 : 1;
    if (FHas[ra] == 0)
        return 0;
    if (FKind == TSortKind::Text)
        return FText[ra]->compare(*FText[rb]);
    return FNum[ra] < FNum[rb] ? -1 : FNum[ra] > FNum[rb] ? 1 : 0;
}

std::vector<int> TSortKeys::SortedRows(bool descending) const {
    const int n = Size();
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(n));
    std::vector<int> empty;
    for (int row = 0; row < n; ++row)
        (FHas[static_cast<size_t>(row)] != 0 ? rows : empty).push_back(row);
    if (FKind == TSortKind::Text) {
        std::sort(rows.begin(), rows.end(), [this, descending](int a, int b) {
            const int c = FText[static_cast<size_t>(a)]->compare(*FText[static_cast<size_t>(b)]);
            if (c != 0)
                return descending ? c > 0 : c < 0;
            return a < b;
        });
    } else {
        // Contiguous (key, row) pairs sort fastest; descending flips the key, not the rows.
        std::vector<std::pair<uint64_t, int>> keyed;
        keyed.reserve(rows.size());
        for (int row : rows) {
            const uint64_t k = FNum[static_cast<size_t>(row)];
            keyed.emplace_back(descending ? ~k : k, row);
        }
        std::sort(keyed.begin(), keyed.end());
        for (size_t i = 0; i < keyed.size(); ++i)
            rows[i] = keyed[i].second;
    }
    // Empty cells first going up, last going down, in row order either way.
    rows.insert(descending ? rows.end() : rows.begin(), empty.begin(), empty.end());
    return rows;
}
