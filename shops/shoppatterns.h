#pragma once

#include "core/swregex.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// Forms of the result-page patterns that match exactly what the written pattern matches
// (same start, end and groups) but run in linear time on long lines.

// Runs the pattern `LEAD.+TAIL` as written, for a literal LEAD and a TAIL that begins with
// the literal PREFIX (neither holding a line break, TAIL without lookbehind). Backtracking
// `.+` from the line end costs a step per character for every LEAD; here the places where
// PREFIX stands on the line are found first and TAIL is tried at each, rightmost first, as
// the greedy `.+` would. When none succeeds on a LEAD's line, no later LEAD on that line can
// succeed either (it sees fewer places), so the search goes on at the next line.
class TLeadLinePattern {
public:
    TLeadLinePattern(const QString& lead, const QString& tail, const QString& prefix);

    bool IsValid() const { return FTail.IsValid(); }
    // Without wholeText, group 0 stays empty (for callers that read only the groups).
    std::optional<TRegexMatch> Match(const TRegexSubject& subject, bool wholeText = true) const;

private:
    QByteArray FLead;
    QByteArray FPrefix;
    TSWRegex FTail;
};

// Runs `<p.+[^<]+<span>(.*)</span` as written. Backtracking, the written form rescans from
// every split point of `.+` to the next "<", which is quadratic in the line length. But the
// "<span>" after `[^<]+` can only start at the first "<" after the split, and the result
// depends only on where that "<span>" stands. Taking the split points from the right, the
// first is the line end, where `[^<]+` runs over the line break to the next "<"; the others
// give each "<span>" of the line that has two characters after "<p" before it, the last of
// them no "<". Those places are tried in that order; as with the lead patterns, a later "<p"
// on a line where none succeeds sees no other places.
class TGoodsAmountPattern {
public:
    TGoodsAmountPattern();

    bool IsValid() const { return FTail.IsValid(); }
    // Without wholeText, group 0 stays empty (for callers that read only the groups).
    std::optional<TRegexMatch> Match(const TRegexSubject& subject, bool wholeText = true) const;

private:
    TSWRegex FTail;
};

// Runs a pattern whose every match begins with the literal PREFIX (no lookbehind). Without
// JIT the places where PREFIX stands are found first and the pattern is tried anchored at
// each, in order, which gives the first match as the search itself would, with far fewer
// attempts of the interpreter; with JIT its own search is faster and is used.
class TPrefixPattern {
public:
    TPrefixPattern(const QString& pattern, const QString& prefix);

    bool IsValid() const { return FPattern.IsValid(); }
    // As TSWRegex::Match and MatchAll; group 0 is left empty unless wholeText.
    std::optional<TRegexMatch> Match(const TRegexSubject& subject, qsizetype fromByte = 0,
                                     bool wholeText = true) const;
    std::vector<TRegexMatch> MatchAll(const TRegexSubject& subject, bool wholeText = true) const;

private:
    QByteArray FPrefix;
    TSWRegex FSearch;
    TSWRegex FPattern;
};
