#include "core/swregex.h"

// Must come before pcre2.h, which uses it to map the plain pcre2_ names to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <atomic>
#include <pcre2.h>

namespace {
// Read at each match, so a change also reaches patterns compiled earlier.
std::atomic<bool> gJitEnabled{true};

// Low limits: the marketplace pages are small and the patterns simple; a pathological page
// must fail fast rather than backtrack for seconds.
constexpr uint32_t kMatchLimit = 200000;
// Counts only for pcre2_match; JIT code ignores the depth limit.
constexpr uint32_t kDepthLimit = 2000;

// Strips spaces and control characters, bytes up to 32, from both ends. The bytes must be
// unsigned: those of multi-byte characters are 128 or more, and as signed values they would be
// negative and stripped too.
QString trimmedGroup(const char* begin, size_t len) {
    const auto* b = reinterpret_cast<const unsigned char*>(begin);
    size_t s = 0, e = len;
    while (s < e && b[s] <= 32)
        ++s;
    while (e > s && b[e - 1] <= 32)
        --e;
    return QString::fromUtf8(begin + s, static_cast<qsizetype>(e - s));
}

// Match data of the thread, grown to the largest pattern seen: a match allocates nothing.
class ThreadMatchData {
public:
    ~ThreadMatchData() {
        if (FData)
            pcre2_match_data_free(FData);
    }
    // The block stays owned by this object, and a later call for more pairs frees it, so results
    // must be copied out before the next match.
    pcre2_match_data* For(uint32_t pairs) {
        if (!FData || FPairs < pairs) {
            if (FData)
                pcre2_match_data_free(FData);
            // At least 16 pairs, so patterns with up to 15 groups share the first block.
            FPairs = std::max<uint32_t>(pairs, 16);
            FData = pcre2_match_data_create(FPairs, nullptr);
        }
        return FData;
    }

    // The data of the last match run on this thread.
    pcre2_match_data* Last() const { return FData; }

private:
    pcre2_match_data* FData = nullptr;
    uint32_t FPairs = 0;
};

thread_local ThreadMatchData tMatchData;

} // namespace

struct TSWRegex::Impl {
    pcre2_code* code = nullptr;
    // Read-only while matching, so one per pattern serves every thread.
    pcre2_match_context* context = nullptr;
    // Without group 0, the whole match, hence the + 1 wherever pairs are counted.
    uint32_t groupCount = 0;
    bool jit = false;
    bool wholeText = true;
    QString error;

    ~Impl() {
        if (context)
            pcre2_match_context_free(context);
        if (code)
            pcre2_code_free(code);
    }
};

TSWRegex::TSWRegex(const QString& pattern, int flags)
    : d(std::make_unique<Impl>()), FPattern(pattern) {
    const QByteArray utf8 = pattern.toUtf8();
    uint32_t options = PCRE2_UTF;
    if (flags & CaseInsensitive)
        options |= PCRE2_CASELESS;
    if (flags & Anchored)
        options |= PCRE2_ANCHORED;
    d->wholeText = !(flags & NoWholeText);
    pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
    // A dot then stops at CR, LF and the Unicode line ends alike, whatever default the library was
    // built with.
    pcre2_set_newline(cctx, PCRE2_NEWLINE_ANY);
    int errcode = 0;
    PCRE2_SIZE erroffset = 0;
    d->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), utf8.size(), options,
                            &errcode, &erroffset, cctx);
    pcre2_compile_context_free(cctx);
    if (!d->code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errcode, buffer, sizeof buffer);
        d->error = QString::fromUtf8(reinterpret_cast<const char*>(buffer)) +
                   QStringLiteral(" at offset ") + QString::number(erroffset);
        qWarning("TSWRegex: pattern %s does not compile: %s", qUtf8Printable(pattern),
                 qUtf8Printable(d->error));
        return;
    }
    // A failure here is no error: Match falls back to the interpreter.
    d->jit = pcre2_jit_compile(d->code, PCRE2_JIT_COMPLETE) == 0;
    pcre2_pattern_info(d->code, PCRE2_INFO_CAPTURECOUNT, &d->groupCount);
    d->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(d->context, kMatchLimit);
    pcre2_set_depth_limit(d->context, kDepthLimit);
}

TSWRegex::~TSWRegex() = default;

bool TSWRegex::IsValid() const {
    return d->code != nullptr;
}

QString TSWRegex::ErrorText() const {
    return d->error;
}

bool TSWRegex::JitActive() const {
    return d->jit && gJitEnabled;
}

void TSWRegex::SetJitEnabled(bool on) {
    gJitEnabled = on;
}

int TSWRegex::Run(const QByteArray& s, qsizetype fromByte) const {
    if (!d->code || fromByte < 0 || fromByte > s.size())
        return PCRE2_ERROR_NOMATCH;
    // The UTF check is skipped below, so an offset inside a character must move to the
    // start of the next one: PCRE2 has undefined behaviour there.
    while (fromByte < s.size() && (static_cast<unsigned char>(s.at(fromByte)) & 0xC0) == 0x80)
        ++fromByte;
    pcre2_match_data* md = tMatchData.For(d->groupCount + 1);
    const auto* subj = reinterpret_cast<PCRE2_SPTR>(s.constData());
    // Empty matches are refused. The subject is a QString's UTF-8, always valid, so the
    // UTF check is skipped for speed.
    const uint32_t opts = PCRE2_NOTEMPTY | PCRE2_NO_UTF_CHECK;
    if (d->jit && gJitEnabled)
        return pcre2_jit_match(d->code, subj, s.size(), fromByte, opts, md, d->context);
    return pcre2_match(d->code, subj, s.size(), fromByte, opts | PCRE2_NO_JIT, md, d->context);
}

std::optional<TRegexMatch> TSWRegex::Match(const TRegexSubject& subject, qsizetype fromByte) const {
    const QByteArray& s = subject.Utf8();
    const int rc = Run(s, fromByte);
    if (rc <= 0)
        return std::nullopt;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(tMatchData.Last());
    TRegexMatch m;
    m.start = static_cast<qsizetype>(ov[0]);
    m.end = static_cast<qsizetype>(ov[1]);
    m.groups.reserve(d->groupCount + 1);
    for (uint32_t g = 0; g <= d->groupCount; ++g) {
        const bool wanted = g > 0 || d->wholeText;
        if (wanted && static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET)
            m.groups << trimmedGroup(s.constData() + ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
        else
            m.groups << QString();
    }
    return m;
}

bool TSWRegex::MatchSpans(const TRegexSubject& subject, qsizetype fromByte,
                          TRegexSpans& spans) const {
    const int rc = Run(subject.Utf8(), fromByte);
    if (rc <= 0)
        return false;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(tMatchData.Last());
    spans.resize(2 * (static_cast<qsizetype>(d->groupCount) + 1));
    std::fill(spans.begin(), spans.end(), -1);
    for (uint32_t g = 0; g <= d->groupCount && static_cast<int>(g) < rc; ++g) {
        if (ov[2 * g] != PCRE2_UNSET) {
            spans[2 * g] = static_cast<qsizetype>(ov[2 * g]);
            spans[2 * g + 1] = static_cast<qsizetype>(ov[2 * g + 1]);
        }
    }
    return true;
}

int TSWRegex::GroupCount() const {
    return static_cast<int>(d->groupCount);
}

QString TSWRegex::GroupText(const TRegexSubject& subject, qsizetype start, qsizetype end) {
    const QByteArray& s = subject.Utf8();
    // Out-of-range offsets are clamped, and end never falls before start: 12 and 5 in a 10-byte
    // text become 10 and 10, an empty string.
    start = std::clamp<qsizetype>(start, 0, s.size());
    end = std::clamp<qsizetype>(end, start, s.size());
    return trimmedGroup(s.constData() + start, static_cast<size_t>(end - start));
}

QString TSWRegex::GroupText(const TRegexSubject& subject, const TRegexSpans& spans, int g) {
    if (g < 0 || 2 * g + 1 >= spans.size() || spans[2 * g] < 0)
        return {};
    return GroupText(subject, spans[2 * g], spans[2 * g + 1]);
}

std::optional<TRegexMatch> TSWRegex::Match(const QString& subject) const {
    return Match(TRegexSubject(subject));
}

std::vector<TRegexMatch> TSWRegex::MatchAll(const TRegexSubject& subject) const {
    std::vector<TRegexMatch> all;
    qsizetype from = 0;
    while (auto m = Match(subject, from)) {
        // Starting at the end keeps matches from overlapping; the + 1 would keep the loop moving
        // after an empty one. Read from m before it is moved away below.
        from = m->end > m->start ? m->end : m->end + 1;
        all.push_back(std::move(*m));
        if (from > subject.Utf8().size())
            break;
    }
    return all;
}

// Gives one piece more than there are matches, untrimmed and with empty ones kept: "a,b," split at
// "," is "a", "b" and "". Without a match, the whole text is the only piece.
QStringList TSWRegex::Split(const QString& subject) const {
    const TRegexSubject subj(subject);
    const QByteArray& s = subj.Utf8();
    QStringList pieces;
    qsizetype last = 0;
    for (const TRegexMatch& m : MatchAll(subj)) {
        pieces << QString::fromUtf8(s.constData() + last, m.start - last);
        last = m.end;
    }
    pieces << QString::fromUtf8(s.constData() + last, s.size() - last);
    return pieces;
}

// Inserts the replacement as it stands, so "$1" is not expanded. With \d+ and "#", "a12b3" becomes
// "a#b#".
QString TSWRegex::ReplaceAll(const QString& subject, const QString& replacement) const {
    const TRegexSubject subj(subject);
    const QByteArray& s = subj.Utf8();
    const QByteArray rep = replacement.toUtf8();
    QByteArray out;
    out.reserve(s.size());
    qsizetype last = 0;
    for (const TRegexMatch& m : MatchAll(subj)) {
        out.append(s.constData() + last, m.start - last);
        out.append(rep);
        last = m.end;
    }
    // The tail after the last match, or the whole text when nothing matched.
    out.append(s.constData() + last, s.size() - last);
    return QString::fromUtf8(out);
}
