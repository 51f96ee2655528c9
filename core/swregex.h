#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <memory>
#include <optional>
#include <vector>

// A subject converted to UTF-8 once, so that several patterns can run over one page.
class TRegexSubject {
public:
    explicit TRegexSubject(const QString& text) : FUtf8(text.toUtf8()) {}
    // Text already in UTF-8 (a QString's, or a piece of one cut at character bounds); a
    // piece made with QByteArray::fromRawData is matched without a copy.
    static TRegexSubject FromUtf8(QByteArray utf8) { return TRegexSubject(std::move(utf8), 0); }
    const QByteArray& Utf8() const { return FUtf8; }

private:
    TRegexSubject(QByteArray utf8, int) : FUtf8(std::move(utf8)) {}
    QByteArray FUtf8;
};

// One match: group 0 is the whole match; every group converted back from UTF-8 and trimmed
// of characters 0..32 at both ends. Offsets are byte offsets into the subject's UTF-8.
struct TRegexMatch {
    QStringList groups;
    qsizetype start = 0;
    qsizetype end = 0;
    QString Group(int n) const { return n >= 0 && n < groups.size() ? groups.at(n) : QString(); }
};

// Where a match and its groups are: group g spans the subject bytes [at(2g), at(2g+1)), both
// -1 where it took no part. Held in place for a few groups, so a match allocates nothing.
using TRegexSpans = QVarLengthArray<qsizetype, 16>;

// PCRE2 pattern with the options every pattern of the program uses: UTF mode, any line break
// ends a line, no case folding unless asked, no multi-line, no dot-all, empty matches refused,
// first match used. Compiled once (JIT where possible); each match runs with low match and
// depth limits so that a hostile page costs milliseconds; a limit hit reads as no match.
// Safe to share between threads once constructed.
class TSWRegex {
public:
    // Anchored: a match must start where matching starts (fromByte). NoWholeText: group 0
    // is left empty (start and end still say where the match is), for callers that read
    // only the groups.
    enum Flag { None = 0, CaseInsensitive = 1, Anchored = 2, NoWholeText = 4 };

    explicit TSWRegex(const QString& pattern, int flags = None);
    ~TSWRegex();
    TSWRegex(const TSWRegex&) = delete;
    TSWRegex& operator=(const TSWRegex&) = delete;

    bool IsValid() const;
    QString ErrorText() const;
    const QString& Pattern() const { return FPattern; }

    std::optional<TRegexMatch> Match(const TRegexSubject& subject, qsizetype fromByte = 0) const;
    std::optional<TRegexMatch> Match(const QString& subject) const;
    // As Match, but only where the match and its groups are, for callers that make texts of
    // few of them (see TRegexSpans).
    bool MatchSpans(const TRegexSubject& subject, qsizetype fromByte, TRegexSpans& spans) const;
    int GroupCount() const;
    // The text of subject bytes [start, end) as the groups give it: trimmed of 0..32.
    static QString GroupText(const TRegexSubject& subject, qsizetype start, qsizetype end);
    // The same of group g of spans; empty where it took no part.
    static QString GroupText(const TRegexSubject& subject, const TRegexSpans& spans, int g);
    // Every non-overlapping match, in order.
    std::vector<TRegexMatch> MatchAll(const TRegexSubject& subject) const;
    // The pieces between matches, before the first and after the last (not trimmed).
    QStringList Split(const QString& subject) const;
    // Every match replaced by the literal replacement.
    QString ReplaceAll(const QString& subject, const QString& replacement) const;

    // Whether matching runs the JIT-compiled form now.
    bool JitActive() const;

    // Use JIT when available (default). Off only to measure the interpreter.
    static void SetJitEnabled(bool on);

private:
    // PCRE2's result code, the offsets in the thread's match data.
    int Run(const QByteArray& s, qsizetype fromByte) const;

    struct Impl;
    std::unique_ptr<Impl> d;
    QString FPattern;
};
