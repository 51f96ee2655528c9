#include "shops/shoppatterns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Whether a line break that `.` does not cross starts at i: LF, VT, FF, CR, NEL, LS, PS.
bool IsLineBreak(const unsigned char* b, qsizetype n, qsizetype i) {
    const unsigned char c = b[i];
    if (c >= '\n' && c <= '\r')
        return true;
    if (c == 0xC2)
        return i + 1 < n && b[i + 1] == 0x85;
    return c == 0xE2 && i + 2 < n && b[i + 1] == 0x80 && (b[i + 2] == 0xA8 || b[i + 2] == 0xA9);
}

// The first line break at or after `from`; the end when there is none.
qsizetype LineEnd(const QByteArray& s, qsizetype from) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.constData());
    const qsizetype n = s.size();
    qsizetype i = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time: only bytes up to CR, 0xC2 and 0xE2 can start a line break.
    const __m128i cr = _mm_set1_epi8(0x0D), c2 = _mm_set1_epi8(static_cast<char>(0xC2)),
                  e2 = _mm_set1_epi8(static_cast<char>(0xE2));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, cr), v);
        const __m128i lead = _mm_or_si128(_mm_cmpeq_epi8(v, c2), _mm_cmpeq_epi8(v, e2));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, lead))); mask;
             mask &= mask - 1) {
            const qsizetype at = i + __builtin_ctz(mask);
            if (IsLineBreak(b, n, at))
                return at;
        }
    }
#endif
    for (; i < n; ++i)
        if (IsLineBreak(b, n, i))
            return i;
    return n;
}

// The first `what` that starts at or after `from` and ends by `end` (-1: the text's end).
qsizetype Find(std::string_view text, std::string_view what, qsizetype from, qsizetype end = -1) {
    // The first byte by memchr, the few others compared in place.
    const size_t n = end < 0 ? text.size() : std::min(text.size(), static_cast<size_t>(end));
    const size_t k = what.size();
    if (k == 0 || from < 0 || static_cast<size_t>(from) + k > n)
        return -1;
    const char* base = text.data();
    const char* p = base + from;
    const char* last = base + (n - k);
    while (p <= last) {
        p = static_cast<const char*>(memchr(p, what[0], static_cast<size_t>(last - p) + 1));
        if (!p)
            return -1;
        size_t i = 1;
        while (i < k && p[i] == what[i])
            ++i;
        if (i == k)
            return p - base;
        ++p;
    }
    return -1;
}

// The last `what` that starts in [lo, maxStart], as Find from the right.
qsizetype RFind(std::string_view text, std::string_view what, qsizetype lo, qsizetype maxStart) {
    const auto k = static_cast<qsizetype>(what.size());
    maxStart = std::min(maxStart, static_cast<qsizetype>(text.size()) - k);
    if (k == 0 || lo < 0 || maxStart < lo)
        return -1;
    const char* base = text.data();
    for (qsizetype hi = maxStart; hi >= lo;) {
        const void* p = memrchr(base + lo, what[0], static_cast<size_t>(hi - lo + 1));
        if (!p)
            return -1;
        const qsizetype at = static_cast<const char*>(p) - base;
        if (memcmp(base + at + 1, what.data() + 1, static_cast<size_t>(k - 1)) == 0)
            return at;
        hi = at - 1;
    }
    return -1;
}

// Whether the pattern text matches itself only: no character with a meaning in a pattern.
bool IsLiteral(const QString& pattern) {
    for (const QChar c : pattern)
        if (QStringView(u"\\^$.|?*+()[]{}").contains(c))
            return false;
    return true;
}

// The match as TSWRegex::Match gives it, made from where it is.
TRegexMatch MakeMatch(const TRegexSubject& subject, const TRegexSpans& spans, bool wholeText) {
    TRegexMatch m;
    m.start = spans[0];
    m.end = spans[1];
    const qsizetype groups = spans.size() / 2;
    m.groups.reserve(groups);
    m.groups << (wholeText ? TSWRegex::GroupText(subject, spans, 0) : QString());
    for (qsizetype g = 1; g < groups; ++g)
        m.groups << TSWRegex::GroupText(subject, spans, static_cast<int>(g));
    return m;
}

std::string_view View(const QByteArray& s) {
    return {s.constData(), static_cast<size_t>(s.size())};
}

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

namespace {

// Every non-overlapping match, in order, as TSWRegex::MatchAll finds them.
template <typename Found>
void ForEachMatch(const TPrefixPattern& pattern, const TRegexSubject& subject, Found found) {
    TRegexSpans spans;
    qsizetype from = 0;
    while (pattern.MatchSpans(subject, from, spans)) {
        from = spans[1] > spans[0] ? spans[1] : spans[1] + 1;
        found(spans);
        if (from > subject.Utf8().size())
            break;
    }
}

} // namespace

TLeadLinePattern::TLeadLinePattern(const QString& lead, const QString& tail, const QString& prefix)
    : TLeadLinePattern(lead, {{tail, prefix}}) {}

TLeadLinePattern::TLeadLinePattern(const QString& lead, const std::vector<TLinePiece>& pieces)
    : FLead(lead.toUtf8()) {
    for (const TLinePiece& p : pieces) {
        Piece piece{p.prefix.toUtf8(), nullptr};
        if (p.pattern != p.prefix || !IsLiteral(p.pattern))
            piece.pattern =
                std::make_unique<TSWRegex>(p.pattern, TSWRegex::Anchored | TSWRegex::NoWholeText);
        FPieces.push_back(std::move(piece));
    }
}

bool TLeadLinePattern::IsValid() const {
    return !FPieces.empty() && std::all_of(FPieces.begin(), FPieces.end(), [](const Piece& p) {
        return !p.prefix.isEmpty() && (!p.pattern || p.pattern->IsValid());
    });
}

// One run of Match: the subject, the spans found so far and the spans of the last piece.
struct TLeadLinePattern::Search {
    const TRegexSubject& subject;
    TRegexSpans& spans;
    TRegexSpans piece;
    // Per piece, the line (its end) where every place from `from` on has failed: what a place
    // gives does not depend on where the `.+` before it began, so none is tried twice.
    struct Failed {
        qsizetype eol = -1;
        qsizetype from = 0;
    };
    QVarLengthArray<Failed, 4> failed;
};

std::optional<TRegexMatch> TLeadLinePattern::Match(const TRegexSubject& subject,
                                                   bool wholeText) const {
    TRegexSpans spans;
    if (!MatchSpans(subject, spans))
        return std::nullopt;
    return MakeMatch(subject, spans, wholeText);
}

bool TLeadLinePattern::MatchSpans(const TRegexSubject& subject, TRegexSpans& spans) const {
    const QByteArray& s = subject.Utf8();
    const std::string_view text = View(s), lead = View(FLead);
    Search search{subject, spans, {}, {}};
    search.failed.resize(static_cast<qsizetype>(FPieces.size()));
    qsizetype pos = 0;
    while (pos <= s.size()) {
        const qsizetype start = Find(text, lead, pos);
        if (start < 0)
            return false;
        const qsizetype from = start + FLead.size();
        const qsizetype eol = LineEnd(s, from);
        spans.resize(2);
        if (const qsizetype end = MatchPieces(search, 0, from, eol); end >= 0) {
            spans[0] = start;
            spans[1] = end;
            return true;
        }
        pos = eol + 1;
    }
    return false;
}

qsizetype TLeadLinePattern::MatchPieces(Search& search, size_t k, qsizetype from,
                                        qsizetype eol) const {
    const QByteArray& s = search.subject.Utf8();
    const Piece& piece = FPieces[k];
    const std::string_view text = View(s), prefix = View(piece.prefix);
    const qsizetype mark = search.spans.size();
    // `.+` takes at least one character, and a place holds no line break, so it lies within
    // the line; the rightmost first, leaving out those that failed before.
    Search::Failed& failed = search.failed[static_cast<qsizetype>(k)];
    qsizetype last = eol - piece.prefix.size();
    if (failed.eol == eol)
        last = std::min(last, failed.from - 1);
    for (qsizetype at = RFind(text, prefix, from + 1, last); at >= 0;
         at = RFind(text, prefix, from + 1, at - 1)) {
        qsizetype end = at + piece.prefix.size();
        if (piece.pattern) {
            if (!piece.pattern->MatchSpans(search.subject, at, search.piece))
                continue;
            end = search.piece[1];
            search.spans.append(search.piece.constData() + 2, search.piece.size() - 2);
        }
        if (k + 1 == FPieces.size())
            return end;
        // The next `.+` runs on the line where this piece ended.
        const qsizetype next = end <= eol ? eol : LineEnd(s, end);
        if (const qsizetype found = MatchPieces(search, k + 1, end, next); found >= 0)
            return found;
        search.spans.resize(mark);
    }
    if (failed.eol != eol || failed.from > from + 1)
        failed = {eol, from + 1};
    return -1;
}

std::optional<TRegexMatch> TGoodsAmountPattern::Match(const TRegexSubject& subject,
                                                      bool wholeText) const {
    TRegexSpans spans;
    if (!MatchSpans(subject, spans))
        return std::nullopt;
    return MakeMatch(subject, spans, wholeText);
}

namespace {

using TPlaces = QVarLengthArray<qsizetype, 16>;

// Where `<span>` is tried after `<p.+[^<]+` for the "<p" ending at `from`, on the line ending
// at eol, in the order backtracking reaches them.
void GoodsAmountPlaces(const QByteArray& s, qsizetype from, qsizetype eol, TPlaces& places) {
    const std::string_view text = View(s);
    places.clear();
    if (eol <= from) // `.+` takes at least one character
        return;
    // The split at the line end: `[^<]+` takes the line break and runs to the next "<".
    if (eol < s.size()) {
        const qsizetype lt = Find(text, "<", eol + 1);
        if (lt >= 0)
            places.push_back(lt);
    }
    // Each "<span>" of the line, rightmost first, after two characters that do not end in "<".
    const qsizetype first = places.size();
    for (qsizetype at = Find(text, "<span>", from + 1, eol); at >= 0;
         at = Find(text, "<span>", at + 1, eol)) {
        qsizetype last = at - 1; // the start of the character before
        while (last > from && IsContinuation(s.at(last)))
            --last;
        if (last > from && s.at(at - 1) != '<')
            places.push_back(at);
    }
    std::reverse(places.begin() + first, places.end());
}

} // namespace

bool TGoodsAmountPattern::MatchSpans(const TRegexSubject& subject, TRegexSpans& spans) const {
    const QByteArray& s = subject.Utf8();
    const std::string_view text = View(s);
    TPlaces places;
    qsizetype pos = 0;
    while (pos <= s.size()) {
        const qsizetype start = Find(text, "<p", pos);
        if (start < 0)
            return false;
        const qsizetype from = start + 2;
        const qsizetype eol = LineEnd(s, from);
        GoodsAmountPlaces(s, from, eol, places);
        // `<span>(.*)</span` at a place: "<span>", then the last "</span" of its line. That
        // of the lead's line is looked for once.
        const qsizetype lastClose =
            places.isEmpty() ? -1 : RFind(text, "</span", from + 1, eol - 6);
        for (const qsizetype at : places) {
            if (text.substr(static_cast<size_t>(at), 6) != "<span>")
                continue;
            const qsizetype open = at + 6;
            const qsizetype close = open > eol ? RFind(text, "</span", open, LineEnd(s, open) - 6)
                                               : (lastClose >= open ? lastClose : -1);
            if (close >= 0) {
                spans = {start, close + 6, open, close};
                return true;
            }
        }
        pos = eol + 1;
    }
    return false;
}

TPrefixPattern::TPrefixPattern(const QString& pattern, const QString& prefix)
    : FPrefix(prefix.toUtf8()), FSearch(pattern, TSWRegex::NoWholeText),
      FPattern(pattern, TSWRegex::Anchored | TSWRegex::NoWholeText) {}

std::optional<TRegexMatch> TPrefixPattern::Match(const TRegexSubject& subject, qsizetype fromByte,
                                                 bool wholeText) const {
    TRegexSpans spans;
    if (!MatchSpans(subject, fromByte, spans))
        return std::nullopt;
    return MakeMatch(subject, spans, wholeText);
}

bool TPrefixPattern::MatchSpans(const TRegexSubject& subject, qsizetype fromByte,
                                TRegexSpans& spans) const {
    if (FSearch.JitActive())
        return FSearch.MatchSpans(subject, fromByte, spans);
    const std::string_view text = View(subject.Utf8()), prefix = View(FPrefix);
    for (qsizetype at = Find(text, prefix, std::max<qsizetype>(fromByte, 0)); at >= 0;
         at = Find(text, prefix, at + 1))
        if (FPattern.MatchSpans(subject, at, spans))
            return true;
    return false;
}

std::vector<TRegexMatch> TPrefixPattern::MatchAll(const TRegexSubject& subject,
                                                  bool wholeText) const {
    std::vector<TRegexMatch> all;
    ForEachMatch(*this, subject, [&](const TRegexSpans& spans) {
        all.push_back(MakeMatch(subject, spans, wholeText));
    });
    return all;
}

std::vector<std::pair<qsizetype, qsizetype>>
TPrefixPattern::MatchAllBounds(const TRegexSubject& subject) const {
    std::vector<std::pair<qsizetype, qsizetype>> all;
    ForEachMatch(*this, subject,
                 [&](const TRegexSpans& spans) { all.emplace_back(spans[0], spans[1]); });
    return all;
}
