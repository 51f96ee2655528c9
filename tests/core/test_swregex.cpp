/*
 * Pins down how TSWRegex searches, trims, splits and replaces, and what it returns when it cannot
 * match. Patterns and subjects start as UTF-8 literals and pass through QString, while offsets
 * into a TRegexSubject count UTF-8 bytes. A bad pattern, a bad offset and a runaway search all
 * come back as "no match", so callers need only test the optional.
 */
#include "core/swregex.h"

#include <gtest/gtest.h>

namespace {
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString firstGroup(const char* pattern, const char* subject, int flags = TSWRegex::None) {
    const TSWRegex re(Q(pattern), flags);
    EXPECT_TRUE(re.IsValid()) << pattern << " " << re.ErrorText().toStdString();
    const auto m = re.Match(Q(subject));
    return m ? m->Group(1) : QStringLiteral("<none>");
}
} // namespace

TEST(SwRegex, LineEndsAndDefaultOptions) {
    struct Case {
        const char* pattern;
        const char* subject;
        const char* group1;
    } cases[] = {
        {"(\\w+)$", "first\nlast\r\n", "last"}, // "\r\n" is one line end before $
        {"(\\w+)$", "only\r", "only"},
        {"^(\\w+)", "a\r\nb", "a"}, // no multi-line: ^ only at the start
        {"^b(.)", "a\nbc", "<none>"},
        {"a(.)b", "a\rb", "<none>"}, // no dot-all, \r is a line break too
        {"a(.)b", "a-b", "-"},
        {"(ABC)", "abc", "<none>"},    // no case folding unless asked
        {"(\\d+)", "价格 x9 12", "9"}, // first match used
    };
    // In the first case "first" is passed over because $ without multi-line holds only at the end
    // of the text or before its last line end.
    for (const auto& c : cases)
        EXPECT_EQ(firstGroup(c.pattern, c.subject), Q(c.group1)) << c.pattern << " / " << c.subject;
    // The group carries the subject's own letter case, not the pattern's.
    EXPECT_EQ(firstGroup("(ABC)", "xAbCx", TSWRegex::CaseInsensitive), Q("AbC"));
    EXPECT_EQ(firstGroup("(店铺)", "店铺", TSWRegex::CaseInsensitive), Q("店铺"));
}

TEST(SwRegex, EmptyMatchesAreRefused) {
    const TSWRegex re(Q("x*"));
    EXPECT_FALSE(re.Match(Q("abc")).has_value());
    // The empty matches possible at 0 and 1 are passed over and the search goes on to "xx" at 2.
    const auto m = re.Match(Q("abxxc"));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->Group(0), Q("xx"));
    EXPECT_EQ(m->start, 2);
    // A lookahead consumes nothing, so it can only match empty and is refused at each position.
    EXPECT_FALSE(TSWRegex(Q("(?=a)")).Match(Q("aaa")).has_value());
}

TEST(SwRegex, FullWidthCharacterMadeOptional) {
    // The "?" has to cover the whole full-width colon. Taken byte by byte it would make only the
    // last of its three bytes optional, and the subject without a colon would fail.
    const TSWRegex re(Q("价格：?(\\d+)元"));
    for (const char* subject : {"价格：25元", "价格25元"}) {
        const auto m = re.Match(Q(subject));
        ASSERT_TRUE(m.has_value()) << subject;
        EXPECT_EQ(m->Group(1), Q("25"));
    }
    EXPECT_FALSE(re.Match(Q("价格：：25元")).has_value());
}

TEST(SwRegex, GroupsAreTrimmedOfControlsAndSpaces) {
    EXPECT_EQ(firstGroup("<b>(.*?)</b>", "<b> \t x  y \x01\x1f</b>"), Q("x  y"));
    // Only the ASCII space and line end go; the ideographic space (E3 80 80) counts as text and
    // stops the trimming.
    EXPECT_EQ(firstGroup("<b>([^<]*)</b>", "<b>\r\n 中文\xE3\x80\x80 \n</b>"),
              Q("中文\xE3\x80\x80"));
    // An unset group reads as empty; the whole match is group 0 and is trimmed too.
    const auto m = TSWRegex(Q("a(x)?(b)")).Match(Q(" ab"));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->Group(1), QString());
    EXPECT_EQ(m->Group(2), Q("b"));
    // The pattern has two groups; a number beyond them reads as empty instead of failing.
    EXPECT_EQ(m->Group(9), QString());
}

TEST(SwRegex, SplitKeepsPiecesBeforeTheFirstAndAfterTheLastMatch) {
    const TSWRegex comma(Q("[,，]"));
    // Four separators give five pieces, with an empty one between the two adjacent commas.
    EXPECT_EQ(comma.Split(Q(",a，,b,")), QStringList({Q(""), Q("a"), Q(""), Q("b"), Q("")}));
    // Pieces keep their spaces, unlike groups, and a subject without a match comes back whole.
    EXPECT_EQ(comma.Split(Q(" plain ")), QStringList({Q(" plain ")}));
    EXPECT_EQ(comma.Split(QString()), QStringList({QString()}));
    EXPECT_EQ(TSWRegex(Q("、")).Split(Q("上衣、裤子、鞋")),
              QStringList({Q("上衣"), Q("裤子"), Q("鞋")}));
}

TEST(SwRegex, ReplaceAllAndMatchAll) {
    const TSWRegex spaces(Q("\\s+"));
    // Each run of white space becomes one "_", so "\t\r\n" gives a single one.
    EXPECT_EQ(spaces.ReplaceAll(Q(" a  b\t\r\nc "), Q("_")), Q("_a_b_c_"));
    EXPECT_EQ(TSWRegex(Q("<[^>]+>")).ReplaceAll(Q("<b>粗</b>体"), QString()), Q("粗体"));
    // Replacement is literal, not a group reference.
    EXPECT_EQ(TSWRegex(Q("(a)")).ReplaceAll(Q("aba"), Q("$1\\1")), Q("$1\\1b$1\\1"));
    const auto all = TSWRegex(Q("id=(\\d+)")).MatchAll(TRegexSubject(Q("id=1 id=22 id=x id=333")));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].Group(1), Q("333"));
}

TEST(SwRegex, OffsetsInsideACharacterAreSafe) {
    const TRegexSubject subject(Q("中a文b"));
    const TSWRegex re(Q("[a-z]"));
    // Byte 1 is inside the three bytes of the first character.
    const auto m = re.Match(subject, 1);
    // The characters start at bytes 0, 3, 4 and 7, so a search from byte 1 finds "a" at 3.
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->Group(0), Q("a"));
    EXPECT_FALSE(re.Match(subject, -1).has_value());
    EXPECT_FALSE(re.Match(subject, 1000).has_value());
}

TEST(SwRegex, CatastrophicBacktrackingGivesNoMatch) {
    const TSWRegex re(Q("^(\\w+\\s?)*$"));
    ASSERT_TRUE(re.Match(Q("ab cd ef")).has_value());
    // The final "!" defeats the $ after the nested repeats could have divided the 5000 letters in
    // a huge number of ways.
    const QString hostile = QString(5000, QLatin1Char('a')) + QLatin1Char('!');
    EXPECT_FALSE(re.Match(hostile).has_value());
    const TSWRegex nested(Q("(a|aa)+(b|c)$"));
    EXPECT_FALSE(nested.Match(QString(20000, QLatin1Char('a'))).has_value());
    // The switch is static and affects later tests, so it is turned on again below. The checks
    // between are EXPECT, which do not leave the function early.
    TSWRegex::SetJitEnabled(false);
    EXPECT_FALSE(re.Match(hostile).has_value());
    EXPECT_FALSE(nested.Match(QString(20000, QLatin1Char('a'))).has_value());
    TSWRegex::SetJitEnabled(true);
}

TEST(SwRegex, PatternThatDoesNotCompileIsReportedNotFatal) {
    const TSWRegex re(Q("(unclosed"));
    EXPECT_FALSE(re.IsValid());
    EXPECT_FALSE(re.ErrorText().isEmpty());
    EXPECT_FALSE(re.Match(Q("unclosed")).has_value());
    // With an unusable pattern the subject comes back as a single piece.
    EXPECT_EQ(re.Split(Q("a")), QStringList({Q("a")}));
}
