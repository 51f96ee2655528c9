/*
 * Turns a condition such as "a > 5 and b like 'x%'" into a list of prepared terms and tests
 * dataset rows against them. Compile reads field, operator and value through Lexer, looks up the
 * column and stores the value in the forms the tests need, so no row has to parse anything. Select
 * narrows a list of physical rows one term at a time, while Matches tests a single row; both must
 * agree on every term. A null cell fails any term, even "<>". Terms keep column numbers, so a
 * filter belongs to the column layout it was compiled for.
 */
#include "store/swfilter.h"

#include "store/swdataset.h"

#include <QStringView>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

enum class Op { Eq, Ne, Gt, Ge, Lt, Le, Like };
// Selects which prepared value of a term is compared: i for Int, d for Real, utf8 and text for
// Text, folded or text for Like.
enum class Kind { Int, Real, Text, Like };
// Set by where the "%" stand: "ab" is Exact, "ab%" Prefix, "%ab" Suffix, "%ab%" Contains, and
// "a%b" or "a_b" General.
enum class LikeShape { Exact, Prefix, Suffix, Contains, General };

// Like is not an ordering and gives false here; Holds deals with it separately.
template <typename T> bool Compare(Op op, const T& a, const T& b) {
    switch (op) {
    case Op::Eq:
        return a == b;
    case Op::Ne:
        return a != b;
    case Op::Gt:
        return a > b;
    case Op::Ge:
        return a >= b;
    case Op::Lt:
        return a < b;
    case Op::Le:
        return a <= b;
    case Op::Like:
        break;
    }
    return false;
}

// "%" any run, "_" any one character; both sides already case-folded.
bool GlobMatch(QStringView s, QStringView p) {
    // starP remembers the last "%" and starS where its run ends. On a mismatch the run takes one
    // more character and matching resumes after that "%". For "abcbd" against "a%bd", the first b
    // fits but c is not d, so the run grows to "bc" and the second b leads to the match.
    qsizetype si = 0, pi = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == QLatin1Char('_') || p[pi] == s[si])) {
            ++si;
            ++pi;
        } else if (pi < p.size() && p[pi] == QLatin1Char('%')) {
            starP = pi++;
            starS = si;
        } else if (starP >= 0) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    // Any "%" left over match an empty run, so "ab" fits "ab%%".
    while (pi < p.size() && p[pi] == QLatin1Char('%'))
        ++pi;
    return pi == p.size();
}

// A stored text read as case-folded code points, one at a time (the dataset keeps valid
// UTF-8).
struct TFoldedReader {
    // The reader only points into the caller's bytes, which must outlive it.
    const unsigned char* p;
    const unsigned char* end;
    explicit TFoldedReader(QByteArrayView u)
        : p(reinterpret_cast<const unsigned char*>(u.data())), end(p + u.size()) {}
    bool AtEnd() const { return p >= end; }
    // Call only while AtEnd is false, as the first byte is read unchecked.
    char32_t Next() {
        char32_t c = *p++;
        if (c < 0x80)
            return c >= 'A' && c <= 'Z' ? c + 32 : c;
        // The lead byte tells how many bytes follow, and the mask strips its length bits. For C3
        // 89, C3 leaves 3, and 3 * 64 + 9 = 201 is U+00C9, which folds to U+00E9.
        const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : 0x1F;
        for (int k = 0; k < more && p < end; ++k)
            c = (c << 6) | (*p++ & 0x3F);
        return QChar::toCaseFolded(c);
    }
};

std::vector<char32_t>& FoldedOf(QByteArrayView u, std::vector<char32_t>& out) {
    // Clearing keeps the vector's capacity, so a buffer reused from row to row seldom has to
    // allocate.
    out.clear();
    for (TFoldedReader r(u); !r.AtEnd();)
        out.push_back(r.Next());
    return out;
}

// The folded text starts with p (whole: and ends there).
bool FoldedStartsWith(QByteArrayView u, const std::vector<char32_t>& p, bool whole) {
    TFoldedReader r(u);
    // Decodes only up to the first difference. An empty p fits every text, unless whole is set,
    // which then demands an empty text.
    for (const char32_t c : p)
        if (r.AtEnd() || r.Next() != c)
            return false;
    return !whole || r.AtEnd();
}

bool SameRun(const char32_t* a, const std::vector<char32_t>& b) {
    // Reads b.size() elements from a, so the caller must make sure that many are there.
    return std::equal(b.begin(), b.end(), a);
}

// Code point order of two UTF-8 texts as UTF-16 orders them, or nothing where the two
// orders part (a character from U+E000 against one beyond U+FFFF).
std::optional<int> Utf8Order(QByteArrayView a, QByteArrayView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        // Lead bytes EE and EF start at U+E000, F0 and up lie beyond U+FFFF. UTF-16 writes the
        // latter with surrogates from D800, which sort below E000. So U+FF01 comes before U+1F600
        // by bytes but after it in UTF-16.
        if (x >= 0xEE && y >= 0xEE && (x >= 0xF0) != (y >= 0xF0))
            return std::nullopt;
        return x < y ? -1 : 1;
    }
    // With one text the start of the other, the shorter comes first; 0 means identical bytes.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A cursor i over the expression, which must outlive it because s is only a view. Each reader
// skips blanks first and moves i past what it accepts. After a failed Value, i may stand in the
// middle of the input, so parsing cannot go on from there.
struct Lexer {
    QStringView s;
    qsizetype i = 0;

    void SkipBlanks() {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    bool AtEnd() {
        SkipBlanks();
        return i >= s.size();
    }
    static bool IsIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool IsIdent(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    // A keyword (case-insensitive) followed by a blank or the end (or a quote for "like").
    bool Keyword(QLatin1StringView word) {
        SkipBlanks();
        const qsizetype n = word.size();
        if (i + n > s.size() || s.mid(i, n).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        // Keeps "andy" from being read as "and" followed by "y".
        if (i + n < s.size() && IsIdent(s[i + n]))
            return false;
        i += n;
        return true;
    }

    bool Field(QString& name) {
        SkipBlanks();
        // Brackets allow names with blanks or signs, as in [unit price]. The name ends at the
        // first "]", and an empty one is refused.
        if (i < s.size() && s[i] == QLatin1Char('[')) {
            const qsizetype close = s.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                return false;
            name = s.mid(i + 1, close - i - 1).trimmed().toString();
            i = close + 1;
            return !name.isEmpty();
        }
        if (i >= s.size() || !IsIdentStart(s[i]))
            return false;
        const qsizetype start = i;
        while (i < s.size() && IsIdent(s[i]))
            ++i;
        name = s.mid(start, i - start).toString();
        return true;
    }

    bool Operator(Op& op) {
        SkipBlanks();
        auto take = [&](const char* text, Op o) {
            const QLatin1StringView t(text);
            if (s.mid(i, t.size()) == t) {
                i += t.size();
                op = o;
                return true;
            }
            return false;
        };
        // The two-character operators must be tried first; otherwise "<=" would be taken as "<"
        // and the "=" left for Value to stumble over.
        if (take("<>", Op::Ne) || take("!=", Op::Ne) || take(">=", Op::Ge) || take("<=", Op::Le) ||
            take("=", Op::Eq) || take(">", Op::Gt) || take("<", Op::Lt))
            return true;
        if (Keyword(QLatin1StringView("like"))) {
            op = Op::Like;
            return true;
        }
        return false;
    }

    // A quoted text ('' for a quote) or a number; isText tells which.
    bool Value(QString& text, bool& isText, bool& isReal) {
        SkipBlanks();
        if (i >= s.size())
            return false;
        if (s[i] == QLatin1Char('\'')) {
            ++i;
            text.clear();
            while (i < s.size()) {
                if (s[i] == QLatin1Char('\'')) {
                    // A doubled quote stands for one quote and does not end the text: 'it''s'
                    // gives it's.
                    if (i + 1 < s.size() && s[i + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    isText = true;
                    return true;
                }
                text += s[i++];
            }
            return false; // unterminated
        }
        const qsizetype start = i;
        if (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))
            ++i;
        bool digits = false;
        isReal = false;
        // A sign continues the number only right after an e: "1e-5" is one number, "1-5" stops
        // after the 1. s[i - 1] exists because a leading sign has already been stepped over.
        while (i < s.size() && (s[i].isDigit() || s[i] == QLatin1Char('.') ||
                                s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E') ||
                                ((s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')) &&
                                 (s[i - 1] == QLatin1Char('e') || s[i - 1] == QLatin1Char('E'))))) {
            if (s[i].isDigit())
                digits = true;
            else if (s[i] != QLatin1Char('-') && s[i] != QLatin1Char('+'))
                isReal = true;
            ++i;
        }
        // A lone "-" or "." holds no digit and is no value.
        if (!digits)
            return false;
        text = s.mid(start, i - start).toString();
        isText = false;
        return true;
    }
};

} // namespace

// One comparison with all it needs prepared by Compile; the rows only read it.
struct TSWFilter::Term {
    int col = -1;
    TSWFieldType fieldType = TSWFieldType::Text;
    Op op = Op::Eq;
    Kind kind = Kind::Text;
    int64_t i = 0;
    double d = 0;
    // For Like the outer "%" are removed, except with General, which keeps the whole folded
    // pattern.
    QString text;
    LikeShape shape = LikeShape::Exact;
    QByteArray utf8;              // text as the dataset stores it (Text terms)
    std::vector<char32_t> folded; // text case-folded by code point (Like terms)
};

TSWFilter::TSWFilter() = default;
// Defined here because destroying the terms needs the full definition of Term.
TSWFilter::~TSWFilter() = default;

std::unique_ptr<TSWFilter> TSWFilter::Compile(const QString& expression, const TSWDataSet& ds,
                                              QString* error) {
    // Every error ends the compilation with null and, if error is given, a message that quotes the
    // expression. On success error is left untouched.
    auto fail = [&](const QString& why) -> std::unique_ptr<TSWFilter> {
        if (error)
            *error = QStringLiteral("过滤条件有误（%1）：%2").arg(why, expression);
        return nullptr;
    };
    std::unique_ptr<TSWFilter> filter(new TSWFilter);
    Lexer lx{QStringView(expression)};
    if (lx.AtEnd())
        return filter; // empty expression: every row passes
    for (;;) {
        QString name;
        if (!lx.Field(name))
            return fail(QStringLiteral("缺少字段名"));
        Term t;
        t.col = ds.FieldIndex(name);
        if (t.col < 0)
            return fail(QStringLiteral("未知字段 %1").arg(name));
        t.fieldType = ds.Field(t.col).type;
        if (t.fieldType == TSWFieldType::Blob)
            return fail(QStringLiteral("字段 %1 不能比较").arg(name));
        if (!lx.Operator(t.op))
            return fail(QStringLiteral("缺少比较符"));
        QString value;
        bool isText = false, isReal = false;
        if (!lx.Value(value, isText, isReal))
            return fail(QStringLiteral("缺少比较值"));
        const bool numericField = t.fieldType != TSWFieldType::Text;
        if (t.op == Op::Like) {
            if (!isText)
                return fail(QStringLiteral("like 需要带引号的模式"));
            t.kind = Kind::Like;
            const QString folded = value.toCaseFolded();
            const QStringView inner = QStringView(folded);
            const bool lead = inner.startsWith(QLatin1Char('%'));
            // The size test keeps a lone "%" from counting at both ends. It becomes Suffix with an
            // empty core, which every text that is not null satisfies.
            const bool trail = inner.size() > 1 && inner.endsWith(QLatin1Char('%'));
            QStringView core = inner.mid(lead ? 1 : 0);
            if (trail)
                core.chop(1);
            // A wildcard left inside the core rules out the simple shapes.
            if (core.contains(QLatin1Char('%')) || core.contains(QLatin1Char('_'))) {
                t.shape = LikeShape::General;
                t.text = folded;
            } else {
                t.shape = lead && trail ? LikeShape::Contains
                          : lead        ? LikeShape::Suffix
                          : trail       ? LikeShape::Prefix
                                        : LikeShape::Exact;
                t.text = core.toString();
            }
        } else if (!numericField) {
            t.kind = Kind::Text; // texts compare as texts, also against a number written bare
            t.text = value;
        } else {
            bool ok = false;
            if (!isText && !isReal) {
                t.i = value.toLongLong(&ok);
                // A whole number stays exact against an Integer field. Against a Real field, or
                // when it does not fit into int64, it is read again as a double.
                if (ok && t.fieldType == TSWFieldType::Integer) {
                    t.kind = Kind::Int;
                } else {
                    t.d = value.toDouble(&ok);
                    t.kind = Kind::Real;
                }
            } else {
                t.d = value.trimmed().toDouble(&ok);
                t.kind = Kind::Real;
                // A whole value such as 5.0 or '5' turns into the integer 5, while 5.5 stays Real.
                // The bound lies below 2^53 (about 9.007e15), up to which doubles hold every
                // integer exactly.
                if (ok && t.fieldType == TSWFieldType::Integer && std::floor(t.d) == t.d &&
                    std::fabs(t.d) < 9.0e15) {
                    t.i = static_cast<int64_t>(t.d);
                    t.kind = Kind::Int;
                }
            }
            if (!ok)
                return fail(QStringLiteral("字段 %1 是数值，%2 不是数").arg(name, value));
        }
        t.utf8 = t.text.toUtf8();
        // Folded by code point, since TFoldedReader yields code points; UTF-16 units would not
        // line up beyond U+FFFF.
        for (const char32_t c : t.text.toUcs4())
            t.folded.push_back(QChar::toCaseFolded(c));
        filter->FTerms.push_back(std::move(t));
        if (lx.AtEnd())
            break;
        // After "and" the loop expects a full term again, so a trailing "and" fails for want of a
        // field name.
        if (!lx.Keyword(QLatin1StringView("and")))
            return fail(QStringLiteral("条件之间只能用 and 连接"));
    }
    return filter;
}

namespace {

// Keeps the rows for which keep(row) holds, in their order; without a branch per row, as
// a filter passes rows in no predictable pattern.
template <typename F> void Narrow(std::vector<uint32_t>& rows, F&& keep) {
    // The write position never passes the read position, so the list can be narrowed in place. A
    // rejected row is overwritten by the next one: if {3, 5, 8} loses 5, then 8 lands in its slot
    // and resize cuts the rest.
    size_t kept = 0;
    for (const uint32_t r : rows) {
        rows[kept] = r;
        kept += keep(r) ? 1 : 0;
    }
    rows.resize(kept);
}

// A number term over its column, the comparison chosen once rather than per row.
template <typename T, typename Null, typename Read>
void NarrowNumbers(std::vector<uint32_t>& rows, Op op, T v, Null null, Read read) {
    const auto by = [&](auto cmp) {
        // The single & evaluates both sides, so null cells are read as well. WriteCell leaves 0 in
        // them, which might pass "= 0", and the null test then rejects them.
        Narrow(rows, [&](uint32_t r) { return !null(r) & cmp(read(r), v); });
    };
    switch (op) {
    case Op::Eq:
        return by(std::equal_to<T>());
    case Op::Ne:
        return by(std::not_equal_to<T>());
    case Op::Gt:
        return by(std::greater<T>());
    case Op::Ge:
        return by(std::greater_equal<T>());
    case Op::Lt:
        return by(std::less<T>());
    case Op::Le:
        return by(std::less_equal<T>());
    case Op::Like:
        rows.clear();
        return;
    }
}

} // namespace

void TSWFilter::Select(const TSWDataSet& ds, std::vector<uint32_t>& rows) const {
    // Term by term over the rows still in: each term's column and test stay put.
    for (const Term& t : FTerms) {
        // Once no row is left, the remaining terms cannot bring one back.
        if (rows.empty())
            return;
        const auto null = [&](uint32_t r) { return ds.CellNull(r, t.col); };
        // Kind::Int occurs only with Integer fields, so CellInt fits. An Integer field against 5.5
        // is Kind::Real and goes to Holds, which widens the cell.
        if (t.kind == Kind::Int)
            NarrowNumbers<int64_t>(rows, t.op, t.i, null,
                                   [&](uint32_t r) { return ds.CellInt(r, t.col); });
        else if (t.kind == Kind::Real && t.fieldType == TSWFieldType::Real)
            NarrowNumbers<double>(rows, t.op, t.d, null,
                                  [&](uint32_t r) { return ds.CellReal(r, t.col); });
        else
            Narrow(rows, [&](uint32_t r) { return Holds(t, ds, r); });
    }
}

bool TSWFilter::Matches(const TSWDataSet& ds, uint32_t phys) const {
    // All terms must hold; a filter without terms lets every row pass.
    for (const Term& t : FTerms)
        if (!Holds(t, ds, phys))
            return false;
    return true;
}

bool TSWFilter::Holds(const Term& t, const TSWDataSet& ds, uint32_t phys) {
    // A null cell fails before the operator is looked at, so "<>" does not select it either.
    if (ds.CellNull(phys, t.col))
        return false;
    bool ok = false;
    switch (t.kind) {
    case Kind::Int:
        ok = Compare(t.op, ds.CellInt(phys, t.col), t.i);
        break;
    case Kind::Real: {
        // An Integer cell is widened to double here, so 6 > 5.5 holds and 5 > 5.5 does not.
        const double v = t.fieldType == TSWFieldType::Integer
                             ? static_cast<double>(ds.CellInt(phys, t.col))
                             : ds.CellReal(phys, t.col);
        ok = Compare(t.op, v, t.d);
        break;
    }
    case Kind::Text: {
        std::optional<int> c = Utf8Order(ds.CellUtf8(phys, t.col), t.utf8);
        // Only where byte order and UTF-16 order part is the QString fetched and compared.
        if (!c)
            c = QStringView(ds.CellText(phys, t.col)).compare(QStringView(t.text));
        // The order is tested against 0: "a" < "b" gives -1, and -1 < 0 holds.
        ok = Compare(t.op, *c, 0);
        break;
    }
    case Kind::Like: {
        // Simple shapes on Text cells are settled on the stored UTF-8 and return from this block.
        // General patterns and numeric cells go on below.
        if (t.fieldType == TSWFieldType::Text && t.shape != LikeShape::General) {
            // Folded as QString's case-insensitive tests fold, without making a QString.
            const QByteArrayView u = ds.CellUtf8(phys, t.col);
            const std::vector<char32_t>& p = t.folded;
            if (t.shape == LikeShape::Exact || t.shape == LikeShape::Prefix)
                return FoldedStartsWith(u, p, t.shape == LikeShape::Exact);
            // One buffer per thread, reused across rows, so threads filtering at the same time do
            // not share it.
            thread_local std::vector<char32_t> cell;
            const std::vector<char32_t>& v = FoldedOf(u, cell);
            switch (t.shape) {
            case LikeShape::Exact:
            case LikeShape::Prefix:
                break;
            case LikeShape::Suffix:
                // The length test must come first: the sizes are unsigned, and a shorter cell
                // would make the difference wrap round.
                return v.size() >= p.size() && SameRun(v.data() + (v.size() - p.size()), p);
            case LikeShape::Contains:
                return std::search(v.begin(), v.end(), p.begin(), p.end()) != v.end();
            case LikeShape::General:
                break;
            }
        }
        // Declared outside the branch because v only points at its characters and is still read in
        // the switch below.
        QString number;
        QStringView v;
        if (t.fieldType == TSWFieldType::Text) {
            v = ds.CellText(phys, t.col);
        } else {
            // Numbers are matched by their text, so a cell of 120 fits like '12%'.
            number = ds.CellValue(phys, t.col).toString();
            v = number;
        }
        switch (t.shape) {
        case LikeShape::Exact:
            ok = v.compare(t.text, Qt::CaseInsensitive) == 0;
            break;
        case LikeShape::Prefix:
            ok = v.startsWith(t.text, Qt::CaseInsensitive);
            break;
        case LikeShape::Suffix:
            ok = v.endsWith(t.text, Qt::CaseInsensitive);
            break;
        case LikeShape::Contains:
            ok = v.contains(t.text, Qt::CaseInsensitive);
            break;
        case LikeShape::General:
            // The cell is folded here as the pattern was in Compile, because GlobMatch compares
            // characters exactly.
            ok = GlobMatch(v.toString().toCaseFolded(), t.text);
            break;
        }
        break;
    }
    }
    return ok;
}
