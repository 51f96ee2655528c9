#pragma once

#include "core/swregex.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Forms of the result-page patterns that match exactly what the written pattern matches
// (same start, end and groups) but run in linear time on long lines. Each gives its match as
// TSWRegex does (Match) or only where the match and its groups are (MatchSpans).

// One piece of a lead-line pattern: a pattern that begins with the literal prefix.
struct TLinePiece {
    QString pattern;
    QString prefix;
};

// Runs the pattern `LEAD.+TAIL` as written, for a literal LEAD and a TAIL that begins with
// the literal PREFIX (neither holding a line break, TAIL without lookbehind). Backtracking
// `.+` from the line end costs a step per character for every LEAD; here the places where
// PREFIX stands on the line are found first and TAIL is tried at each, rightmost first, as
// the greedy `.+` would. When none succeeds on a LEAD's line, no later LEAD on that line can
// succeed either (it sees fewer places), so the search goes on at the next line.
//
// A TAIL that holds `.+` itself, `P1.+P2.+…`, is given as its pieces, each with its prefix:
// each `.+` then runs as the first one does, from where the piece before it ended. This is
// exact when every piece but the last matches at most one way from any start (as
// `href="([^"]+)"` does), so that backtracking never goes back into a piece. A place that
// failed fails whatever came before it, so each is tried once per match.
class TLeadLinePattern {
public:
    TLeadLinePattern(const QString& lead, const QString& tail, const QString& prefix);
    TLeadLinePattern(const QString& lead, const std::vector<TLinePiece>& pieces);

    bool IsValid() const;
    // Without wholeText, group 0 stays empty (for callers that read only the groups).
    std::optional<TRegexMatch> Match(const TRegexSubject& subject, bool wholeText = true) const;
    bool MatchSpans(const TRegexSubject& subject, TRegexSpans& spans) const;

private:
    struct Piece {
        QByteArray prefix;
        std::unique_ptr<TSWRegex> pattern; // none: the piece is its prefix alone
    };
    struct Search;
    // Where `.+` from `from` on the line ending at eol, then pieces k.., end; -1 when they do
    // not match. The groups of pieces k.. are appended to the search's spans.
    qsizetype MatchPieces(Search& search, size_t k, qsizetype from, qsizetype eol) const;

    QByteArray FLead;
    std::vector<Piece> FPieces;
};

// Runs `<p.+[^<]+<span>(.*)</span` as written. Backtracking, the written form rescans from
// every split point of `.+` to the next "<", which is quadratic in the line length. But the
// "<span>" after `[^<]+` can only start at the first "<" after the split, and the result
// depends only on where that "<span>" stands. Taking the split points from the right, the
// first is the line end, where `[^<]+` runs over the line break to the next "<"; the others
// give each "<span>" of the line that has two characters after "<p" before it, the last of
// them no "<". Those places are tried in that order; as with the lead patterns, a later "<p"
// on a line where none succeeds sees no other places. At each place the rest,
// `<span>(.*)</span`, is "<span>" and the last "</span" of its line, looked for once per line.
class TGoodsAmountPattern {
public:
    bool IsValid() const { return true; }
    // Without wholeText, group 0 stays empty (for callers that read only the groups).
    std::optional<TRegexMatch> Match(const TRegexSubject& subject, bool wholeText = true) const;
    bool MatchSpans(const TRegexSubject& subject, TRegexSpans& spans) const;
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
    bool MatchSpans(const TRegexSubject& subject, qsizetype fromByte, TRegexSpans& spans) const;
    // Where every match of MatchAll starts and ends.
    std::vector<std::pair<qsizetype, qsizetype>> MatchAllBounds(const TRegexSubject& subject) const;

private:
    QByteArray FPrefix;
    TSWRegex FSearch;
    TSWRegex FPattern;
};
