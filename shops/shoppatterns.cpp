#include "shops/shoppatterns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The first line break at or after `from` that `.` does not cross: LF, VT, FF, CR, NEL,
// LS, PS; the end when there is none.
qsizetype LineEnd(const QByteArray& s, qsizetype from) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.constData());
    const qsizetype n = s.size();
    qsizetype i = from;
    // Eight bytes at a time past those that hold no byte below 0x0E, no 0xC2 and no 0xE2.
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    auto zeroByte = [](uint64_t v) { return (v - ones) & ~v & highs; };
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        memcpy(&v, b + i, sizeof v);
        if (((v - ones * 0x0E) & ~v & highs) || zeroByte(v ^ (ones * 0xC2)) ||
            zeroByte(v ^ (ones * 0xE2)))
            break;
    }
    for (; i < n; ++i) {
        const unsigned char c = b[i];
        if (c >= '\n' && c <= '\r')
            return i;
        if (c == 0xC2 && i + 1 < n && b[i + 1] == 0x85)
            return i;
        if (c == 0xE2 && i + 2 < n && b[i + 1] == 0x80 && (b[i + 2] == 0xA8 || b[i + 2] == 0xA9))
            return i;
        // a run of plain bytes again: back to eight at a time
        if ((i & 7) == 7) {
            for (++i; i + 8 <= n; i += 8) {
                uint64_t v;
                memcpy(&v, b + i, sizeof v);
                if (((v - ones * 0x0E) & ~v & highs) || zeroByte(v ^ (ones * 0xC2)) ||
                    zeroByte(v ^ (ones * 0xE2)))
                    break;
            }
            --i;
        }
    }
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

std::string_view View(const QByteArray& s) {
    return {s.constData(), static_cast<size_t>(s.size())};
}

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

TLeadLinePattern::TLeadLinePattern(const QString& lead, const QString& tail, const QString& prefix)
    : FLead(lead.toUtf8()), FPrefix(prefix.toUtf8()),
      FTail(tail, TSWRegex::Anchored | TSWRegex::NoWholeText) {}

std::optional<TRegexMatch> TLeadLinePattern::Match(const TRegexSubject& subject,
                                                   bool wholeText) const {
    const QByteArray& s = subject.Utf8();
    const std::string_view text = View(s), lead = View(FLead), prefix = View(FPrefix);
    auto find = [&text](std::string_view what, qsizetype from) { return Find(text, what, from); };
    std::vector<qsizetype> places;
    qsizetype pos = 0;
    while (pos <= s.size()) {
        const qsizetype start = find(lead, pos);
        if (start < 0)
            return std::nullopt;
        const qsizetype from = start + FLead.size();
        const qsizetype eol = LineEnd(s, from);
        // `.+` takes at least one character: TAIL starts after it, before the line end.
        places.clear();
        // A place holds no line break, so it ends before the line does.
        for (qsizetype at = Find(text, prefix, from + 1, eol); at >= 0;
             at = Find(text, prefix, at + 1, eol))
            places.push_back(at);
        for (auto it = places.rbegin(); it != places.rend(); ++it) {
            if (auto m = FTail.Match(subject, *it)) {
                m->start = start;
                if (wholeText)
                    m->groups[0] = TSWRegex::GroupText(subject, start, m->end);
                return m;
            }
        }
        pos = eol + 1;
    }
    return std::nullopt;
}

TGoodsAmountPattern::TGoodsAmountPattern()
    : FTail(QStringLiteral("<span>(.*)</span"), TSWRegex::Anchored | TSWRegex::NoWholeText) {}

std::optional<TRegexMatch> TGoodsAmountPattern::Match(const TRegexSubject& subject,
                                                      bool wholeText) const {
    const QByteArray& s = subject.Utf8();
    const std::string_view text = View(s);
    const qsizetype n = s.size();
    std::vector<qsizetype> places;
    qsizetype pos = 0;
    while (pos <= n) {
        const qsizetype start = Find(text, "<p", pos);
        if (start < 0)
            return std::nullopt;
        const qsizetype from = start + 2;
        const qsizetype eol = LineEnd(s, from);
        places.clear();
        if (eol > from) { // `.+` takes at least one character
            // The split at the line end: `[^<]+` takes the line break and runs to the next "<".
            if (eol < n) {
                const qsizetype lt = Find(text, "<", eol + 1);
                if (lt >= 0)
                    places.push_back(lt);
            }
            // Each "<span>" of the line, rightmost first, after two characters that do not
            // end in "<".
            std::vector<qsizetype> inLine;
            for (qsizetype at = Find(text, "<span>", from + 1, eol); at >= 0;
                 at = Find(text, "<span>", at + 1, eol)) {
                qsizetype last = at - 1; // the start of the character before
                while (last > from && IsContinuation(s.at(last)))
                    --last;
                if (last > from && s.at(at - 1) != '<')
                    inLine.push_back(at);
            }
            places.insert(places.end(), inLine.rbegin(), inLine.rend());
        }
        for (const qsizetype at : places) {
            if (auto m = FTail.Match(subject, at)) {
                m->start = start;
                if (wholeText)
                    m->groups[0] = TSWRegex::GroupText(subject, start, m->end);
                return m;
            }
        }
        pos = eol + 1;
    }
    return std::nullopt;
}

TPrefixPattern::TPrefixPattern(const QString& pattern, const QString& prefix)
    : FPrefix(prefix.toUtf8()), FSearch(pattern, TSWRegex::NoWholeText),
      FPattern(pattern, TSWRegex::Anchored | TSWRegex::NoWholeText) {}

std::optional<TRegexMatch> TPrefixPattern::Match(const TRegexSubject& subject, qsizetype fromByte,
                                                 bool wholeText) const {
    if (FSearch.JitActive()) {
        auto m = FSearch.Match(subject, fromByte);
        if (m && wholeText)
            m->groups[0] = TSWRegex::GroupText(subject, m->start, m->end);
        return m;
    }
    const std::string_view text = View(subject.Utf8()), prefix = View(FPrefix);
    for (qsizetype at = Find(text, prefix, std::max<qsizetype>(fromByte, 0)); at >= 0;
         at = Find(text, prefix, at + 1)) {
        if (auto m = FPattern.Match(subject, at)) {
            if (wholeText)
                m->groups[0] = TSWRegex::GroupText(subject, m->start, m->end);
            return m;
        }
    }
    return std::nullopt;
}

std::vector<TRegexMatch> TPrefixPattern::MatchAll(const TRegexSubject& subject,
                                                  bool wholeText) const {
    std::vector<TRegexMatch> all;
    qsizetype from = 0;
    while (auto m = Match(subject, from, wholeText)) {
        from = m->end > m->start ? m->end : m->end + 1;
        all.push_back(std::move(*m));
        if (from > subject.Utf8().size())
            break;
    }
    return all;
}
