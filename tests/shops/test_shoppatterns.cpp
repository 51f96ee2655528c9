// The fast forms of the result-page patterns find exactly what the patterns as written find.
#include "core/swregex.h"
#include "shops/shoppatterns.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// The yardstick for the goods count. `.+` stays on the line of "<p", `[^<]+` may cross line
// breaks, and each takes at least one character, so "<span>" must stand two or more characters
// after "<p", the last of them not "<": "<pab<span>3</span" matches and "<pa<span>3</span" does
// not. The greedy `(.*)` then runs to the last "</span" of its line.
const QString Written = QStringLiteral("<p.+[^<]+<span>(.*)</span");

// All that two patterns have to agree on. A failed match keeps the defaults, so two failures are
// equal, and `found` keeps a failure apart from an empty match at 0. The groups are compared too
// because the same range can be captured in different ways.
struct Outcome {
    bool found = false;
    qsizetype start = 0, end = 0;
    QStringList groups;
    bool operator==(const Outcome&) const = default;
};

// Reduces a match of any pattern class to an Outcome. The class only needs a `Match` that takes a
// TRegexSubject and returns something that tests as true and points to `start`, `end` and
// `groups`.
template <typename Pattern> Outcome MatchOf(const Pattern& re, const QString& text) {
    Outcome o;
    // The subject is a temporary that ends with this condition, before the fields below are read,
    // so a match result must stay readable without its subject.
    if (const auto m = re.Match(TRegexSubject(text))) {
        o.found = true;
        o.start = m->start;
        o.end = m->end;
        o.groups = m->groups;
    }
    return o;
}

// Outcome has no stream operator, so gtest would print a failed comparison as raw bytes. The tests
// append this text for both sides instead.
std::string Show(const Outcome& o) {
    // The groups go in last on purpose: a chained `arg` would also replace a "%2" inside text
    // inserted earlier, while the two numbers before it can hold none.
    return o.found ? QStringLiteral("[%1,%2) %3")
                         .arg(o.start)
                         .arg(o.end)
                         .arg(o.groups.join(QLatin1Char('|')))
                         .toStdString()
                   : std::string("no match");
}

// 6000 texts made from `base` by up to `maxChanges - 1` random changes each: a piece of `set`
// inserted, a piece removed, or `base` appended again.
QStringList MutatedTexts(const QStringList& base, const QStringList& set, int maxChanges,
                         std::mt19937& rng) {
    // Gives an index from 0 to n - 1. `n` must not be 0, as the remainder would be undefined; the
    // calls below pass at least 1.
    auto pick = [&rng](qsizetype n) { return static_cast<qsizetype>(rng() % n); };
    QStringList subjects;
    for (int n = 0; n < 6000; ++n) {
        QStringList t = base;
        // With `maxChanges` 6 this draws 0 to 5 changes. On 0 the text stays `base`, so about one
        // text in six is the plain matching one. `maxChanges` must be at least 1.
        for (int changes = static_cast<int>(rng() % maxChanges); changes > 0; --changes) {
            // Two of the four values insert, so a text gains a single piece about twice as often
            // as it loses one or has the base repeated.
            switch (rng() % 4) {
            case 0:
            case 1:
                // The `+ 1` lets a piece also go behind the last one, as an insert position may
                // equal the size.
                t.insert(pick(t.size() + 1), set.at(pick(set.size())));
                break;
            case 2:
                // The last piece is never removed, so the list cannot run empty. With one piece
                // left the change is used up without effect.
                if (t.size() > 1)
                    t.removeAt(pick(t.size()));
                break;
            default:
                // A repeated base often puts two possible matches on one line, which makes the
                // choice of the rightmost place matter.
                t += base;
            }
        }
        subjects << t.join(QString());
    }
    return subjects;
}

TEST(GoodsAmountPattern, MatchesAsWrittenOnPagesAndHostileLines) {
    const QString longLine = QString(3000, QLatin1Char('x'));
    // 宝 is one unit in a QString but three bytes in UTF-8, so offsets counted in the two encodings
    // drift apart by two per character. A mix-up would show in `start`, `end` or the captured
    // text.
    const QString longCjk = QString(1500, QChar(0x5B9D));
    // The final check reads subjects[1], so that entry has to keep its place. Two results worth
    // tracing: for "<p>x<span>1</span>\n<span>2</span>" the greedy `.+` takes the whole first line
    // and `[^<]+` the line break, so the capture is "2". With three line breaks before
    // "<span>8</span> and <span>9</span>", the capture is "8</span> and <span>9".
    const QStringList subjects = {
        QStringLiteral("<p class=\"goods-count\">宝贝数：<span>1491</span>件</p>"),
        QStringLiteral("<p class=\"main-goods\">主营宝贝：<span class=\"label\"><a>童装\r\n\t台灯"
                       "</a></span></p>\r\n<p class=\"goods-count\">宝贝数：<span>12</span>件</p>"),
        // "<span>" only after a line break: `[^<]+` runs over it
        QStringLiteral("<p>count:\r\n  <span>7</span>"),
        QStringLiteral("<p>a\n\n\n<span>8</span> and <span>9</span></p>"),
        // the rightmost "<span>" of the line, and the last "</span" after it
        QStringLiteral("<p>x<span>1</span> y<span>2</span>z</span>"),
        QStringLiteral("<p>x<span>1</span>\n<span>2</span>"),
        // "<" right before "<span>" cannot end `[^<]+`; too short after "<p"
        QStringLiteral("<p><<span>3</span>"),
        QStringLiteral("<pa<span>3</span>"),
        QStringLiteral("<pab<span>3</span>"),
        QStringLiteral("<p\n<span>4</span>"),
        QStringLiteral("<p x\n"),
        QStringLiteral("<p x"),
        QStringLiteral("<p x <span>no end"),
        QStringLiteral("<p x <span>5</spa\n</span"),
        // every line break that `.` does not cross
        QStringLiteral("<p a\x0b<span>6</span>"),
        QStringLiteral("<p a\x0c<span>6</span>"),
        QString::fromUtf8("<p a\xc2\x85<span>6</span>"),
        QString::fromUtf8("<p a\xe2\x80\xa8<span>6</span>"),
        QString::fromUtf8("<p a b\xe2\x80\xa9 c<span>6</span>"),
        QStringLiteral("<p a\r<span>6</span>"),
        // long and hostile lines
        QStringLiteral("<p") + longLine + QStringLiteral("<span>10</span>"),
        QStringLiteral("<p") + longLine + QStringLiteral("\n<span>11</span>"),
        QStringLiteral("<p") + longLine,
        QStringLiteral("<p") + longCjk + QStringLiteral("<span>12</span>") + longCjk,
        QStringLiteral("<p") + QStringLiteral("<span>").repeated(400),
        QStringLiteral("<p<p<p<p") + QStringLiteral("<x").repeated(500) + QStringLiteral("<span>1"),
        QStringLiteral("<p ") + QStringLiteral("a<").repeated(800) +
            QStringLiteral("<span>2</span"),
    };
    const TSWRegex written(Written);
    const TGoodsAmountPattern fast;
    ASSERT_TRUE(fast.IsValid());
    // The loop uses EXPECT so that one run lists each text that differs. Subjects are cut to 80
    // characters in the message because some are thousands long.
    for (const QString& s : subjects) {
        const Outcome a = MatchOf(written, s), b = MatchOf(fast, s);
        EXPECT_EQ(a, b) << "subject: " << s.left(80).toStdString() << "\nwritten: " << Show(a)
                        << "\nfast:    " << Show(b);
    }
    // The pages the marketplace sends give the number.
    EXPECT_EQ(MatchOf(fast, subjects[1]).groups.value(1), QStringLiteral("12"));
}

TEST(GoodsAmountPattern, MatchesAsWrittenOnRandomTexts) {
    // Texts made of the pieces the patterns care about, in every order.
    const QStringList pieces = {
        QStringLiteral("<p"), QStringLiteral("<span>"), QStringLiteral("</span"),
        QStringLiteral("<"),  QStringLiteral("x"),      QStringLiteral("宝"),
        QStringLiteral("\n"), QStringLiteral("\r\n"),   QStringLiteral(" "),
        QStringLiteral(">"),  QStringLiteral("\x0b"),   QString(QChar(0x2028)),
    };
    const TSWRegex written(Written);
    const TGoodsAmountPattern fast;
    // The standard fixes the output of mt19937 for a given seed, and the code takes plain
    // remainders instead of a distribution, whose results vary between libraries. A failing text
    // therefore comes up again on the next run.
    std::mt19937 rng(2024);
    // Two patterns that find nothing agree on everything. Counting the matches of the reference
    // lets the test insist that a fair share of the texts does match.
    int found = 0;
    for (int n = 0; n < 20000; ++n) {
        QString s;
        // Gives 1 to 24 pieces, so a text is never empty.
        const int len = 1 + static_cast<int>(rng() % 24);
        for (int i = 0; i < len; ++i)
            s += pieces.at(static_cast<qsizetype>(rng() % pieces.size()));
        const Outcome a = MatchOf(written, s), b = MatchOf(fast, s);
        found += a.found;
        // ASSERT ends the test at the first difference here, since one wrong rule could otherwise
        // fail on a large number of the 20000 texts.
        ASSERT_EQ(a, b) << "subject: " << s.toStdString() << "\nwritten: " << Show(a)
                        << "\nfast:    " << Show(b);
    }
    EXPECT_GT(found, 300); // the texts reach the matching paths
}

// The `LEAD.+TAIL` patterns of the page, with the lead, tail and prefix the parser uses.
struct LeadCase {
    // Plain text that opens the match. It goes into the reference pattern without escaping, so it
    // may hold no regex operators.
    const char* lead;
    // Pattern source for what follows `LEAD.+`, captures included; the group numbers count from
    // here because the lead has none.
    const char* tail;
    // Plain text that each match of the tail begins with. It has to stop before the first
    // operator: the dots in the host match any character, "rateXtaobao宝com" is accepted as well,
    // and a prefix reaching over the first dot would pass such a place by.
    const char* prefix;
};
// The order counts. The random-text test pairs entry k with `bases[k]` and `extra[k]`, and the
// long-line test takes the rating link as LeadCases[1].
const LeadCase LeadCases[] = {
    {"<a", R"~(href="([^"]+)".+title="([^"]+)"><img src="([^"]+)")~", R"~(href=")~"},
    {"<a", R"~(href="http://rate.taobao.com/user-rate-(\d+).htm">([^<]+)</a>)~",
     R"~(href="http://)~"},
    {"<ins", "商城店铺.+</ins>", "商城店铺"},
};

// Builds the reference as lead, ".+" and tail, and holds the fast form against it on each subject.
// An ASSERT in a helper returns from the helper alone, so the calling test carries on after a
// failure, with `found` counted only up to the differing text.
void CompareLeadForm(const LeadCase& c, const QStringList& subjects, int* found = nullptr) {
    const TSWRegex written(QString::fromUtf8(c.lead) + QStringLiteral(".+") +
                           QString::fromUtf8(c.tail));
    const TLeadLinePattern fast(QString::fromUtf8(c.lead), QString::fromUtf8(c.tail),
                                QString::fromUtf8(c.prefix));
    ASSERT_TRUE(written.IsValid() && fast.IsValid());
    for (const QString& s : subjects) {
        const Outcome a = MatchOf(written, s), b = MatchOf(fast, s);
        // Adds to the caller's counter and never resets it; null means that the caller does not
        // count.
        if (found)
            *found += a.found;
        ASSERT_EQ(a, b) << "pattern " << written.Pattern().toStdString()
                        << "\nsubject: " << s.left(200).toStdString() << "\nwritten: " << Show(a)
                        << "\nfast:    " << Show(b);
    }
}

// Runs the same texts through each lead case, so a text also meets patterns it was not written
// for. There the two forms have to agree that nothing matches.
void CompareLeadForms(const QStringList& subjects) {
    for (const LeadCase& c : LeadCases)
        CompareLeadForm(c, subjects);
}

TEST(LeadLinePatterns, MatchAsWrittenOnPagesAndHostileLines) {
    const QString shopLine = QStringLiteral(
        "<a class=\"shop-logo\" href=\"http://shop100005.taobao.com\" target=\"_blank\" "
        "title=\"成都童装店1\"><img src=\"http://logo.taobao.com/shop-logo/100005.gif\" /></a>");
    const QString sellerLine =
        QStringLiteral("<p class=\"seller\">掌柜：<a class=\"seller-nick\" "
                       "href=\"http://rate.taobao.com/user-rate-2000018.htm\">乐贝小店1</a></p>");
    // The lines are joined by "\r\n", so a `.+` that ran past a line end would reach into the next
    // part of the item. The mall mark touches "</ins>" here, which leaves nothing for the second
    // `.+` of the third pattern, and that pattern finds no match in this item.
    const QString item = QStringLiteral("<td class=\"logo\">\r\n") + shopLine +
                         QStringLiteral("\r\n</td>\r\n<td class=\"info\">\r\n<p>主营宝贝：<a "
                                        "href=\"http://shop100005.taobao.com/search.htm\">童装\r\n"
                                        "\t台灯</a></p>\r\n") +
                         sellerLine + QStringLiteral("\r\n<ins class=\"mall\">商城店铺</ins>\r\n");
    const QString longLine = QString(4000, QLatin1Char('x'));
    // Traces for the first two special texts: with two complete places the rightmost wins and the
    // captures are 2, b, y. When the second place lacks its "<img", the search falls back to the
    // first and gives 1, a, x. For "user-rate-1234htm" the digits give up the 4 to the `.` and the
    // capture is 123.
    CompareLeadForms({
        item,
        shopLine,
        sellerLine,
        // the rightmost place on the line wins; a failing rightmost one gives way to the next
        QStringLiteral(
            "<a href=\"1\" title=\"a\"><img src=\"x\" href=\"2\" title=\"b\"><img src=\"y\""),
        QStringLiteral("<a href=\"1\" title=\"a\"><img src=\"x\" href=\"2\" title=\"b\">"),
        // `[^"]+` runs over line breaks, `.+` does not
        QStringLiteral("<a href=\"multi\nline\" title=\"t\"><img src=\"s\""),
        QStringLiteral("<a href=\"x\"\n title=\"t\"><img src=\"s\""),
        QStringLiteral("<a\nhref=\"x\" title=\"t\"><img src=\"s\""),
        QStringLiteral("<ahref=\"x\" title=\"t\"><img src=\"s\""),
        QStringLiteral("<a href=\"x\" title=\"t\"><img src=\"s"),
        // a lead whose line has no place, then one that has
        QStringLiteral("<a no\r\n<a x href=\"x\" title=\"t\"><img src=\"s\""),
        QStringLiteral("<a x<a y href=\"http://rate.taobao.com/user-rate-7.htm\">n</a>"),
        // digits backing off for the `.` before "htm"
        QStringLiteral("<a href=\"http://rate.taobao.com/user-rate-1234htm\">n</a>"),
        QStringLiteral("<a href=\"http://rateXtaobao宝com/user-rate-12.htm\">n\r\nm</a>"),
        QStringLiteral("<a href=\"http://rate.taobao.com/user-rate-12.htm\"><b>n</b></a>"),
        // every line break `.` does not cross, between the lead and the place
        QStringLiteral("<a \x0b href=\"x\" title=\"t\"><img src=\"s\""),
        QStringLiteral("<a \x0c href=\"x\" title=\"t\"><img src=\"s\""),
        QStringLiteral("<a \r href=\"x\" title=\"t\"><img src=\"s\""),
        QString::fromUtf8("<a \xc2\x85 href=\"x\" title=\"t\"><img src=\"s\""),
        QString::fromUtf8("<a \xe2\x80\xa8 href=\"x\" title=\"t\"><img src=\"s\""),
        QString::fromUtf8("<ins \xe2\x80\xa9 商城店铺 </ins>"),
        QStringLiteral("<ins>商城店铺</ins> <ins>商城店铺</ins>"),
        QStringLiteral("<ins>商城店铺\n</ins>"),
        QStringLiteral("<ins 商城店铺 x</ins>"),
        // long and hostile lines
        QStringLiteral("<a") + longLine + QStringLiteral("href=\"x\" title=\"t\"><img src=\"s\""),
        QStringLiteral("<a") + QStringLiteral("<a href=\"").repeated(300) + QStringLiteral("\""),
        QStringLiteral("<a ") + QStringLiteral("href=\"x\" ").repeated(300) +
            QStringLiteral("title=\"t\"><img src=\"s\""),
        QStringLiteral("<ins") + QStringLiteral("商城店铺").repeated(500),
        QStringLiteral("<a") + longLine + QStringLiteral("\n") + sellerLine,
    });
}

TEST(LeadLinePatterns, MatchAsWrittenOnRandomTexts) {
    // Per pattern, a text it matches, changed a few times at random: pieces put in, taken
    // out or the whole repeated, so that most texts come close to a match.
    const QStringList common = {
        QStringLiteral("<"),    QStringLiteral("x"), QStringLiteral("宝"),   QStringLiteral("\n"),
        QStringLiteral("\r\n"), QStringLiteral(" "), QStringLiteral("\x0b"), QString(QChar(0x2028)),
        QStringLiteral("\""),   QStringLiteral("<a")};
    const QStringList bases[] = {
        {QStringLiteral("<a"), QStringLiteral(" "), QStringLiteral("href=\""), QStringLiteral("x"),
         QStringLiteral("\""), QStringLiteral(" "), QStringLiteral("title=\""),
         QStringLiteral("宝"), QStringLiteral("\"><img src=\""), QStringLiteral("x"),
         QStringLiteral("\"")},
        {QStringLiteral("<a"), QStringLiteral(" "), QStringLiteral("href=\"http://"),
         QStringLiteral("rate.taobao.com"), QStringLiteral("/user-rate-"), QStringLiteral("12"),
         QStringLiteral(".htm\">"), QStringLiteral("n"), QStringLiteral("</a>")},
        {QStringLiteral("<ins"), QStringLiteral(" "), QStringLiteral("商城店铺"),
         QStringLiteral(" "), QStringLiteral("</ins>")},
    };
    // Pieces for one pattern each, in the order of LeadCases. Some are near misses: `htm">`
    // without its dot still matches after two or more digits, because the `.` can take the last
    // one.
    const QStringList extra[] = {
        {QStringLiteral("href=\""), QStringLiteral("title=\""), QStringLiteral("\"><img src=\"")},
        {QStringLiteral("href=\"http://"), QStringLiteral("rateXtaobao宝com"), QStringLiteral("3"),
         QStringLiteral("htm\">"), QStringLiteral("</a>")},
        {QStringLiteral("商城店铺"), QStringLiteral("</ins>"), QStringLiteral("<ins")},
    };
    // One generator serves all three patterns in turn, so a change to the texts drawn for one
    // pattern also changes those of the patterns after it.
    std::mt19937 rng(77);
    for (size_t k = 0; k < std::size(LeadCases); ++k) {
        // The base goes into the set as well, so its own pieces can turn up twice or in the wrong
        // order.
        const QStringList subjects = MutatedTexts(bases[k], common + extra[k] + bases[k], 6, rng);
        // Counted anew for each pattern, so one that hardly matches cannot hide behind the others.
        int found = 0;
        CompareLeadForm(LeadCases[k], subjects, &found);
        EXPECT_GT(found, 1000) << "pattern " << k; // the texts reach the matching paths
    }
}

// Compares MatchAll, not just the first match, so a search that resumes at the wrong place after a
// match is caught too. "</tr>\r\n<tr></tr>\r\n<tr>", for example, has to give two matches with the
// same ranges.
TEST(PrefixPatterns, EveryMatchAsWrittenOnPageLikeTexts) {
    struct Case {
        const char* pattern;
        // Plain text that the pattern itself begins with. Unlike the prefix of a lead case it
        // opens the whole match, so its places are the possible match starts.
        const char* prefix;
        QStringList base; // the pieces of a text it matches
    };
    // The goods entry shows how base and pattern fit: in "主营宝贝：<span><a x>童装</a>" the first
    // `[^>]+>` takes "：<span>", the second takes "<a x>", and the capture is "童装".
    const Case cases[] = {
        {R"~(<span\s+class="page-info">(\d+)/(\d+)</span>)~",
         "<span",
         {QStringLiteral("<span"), QStringLiteral(" "), QStringLiteral("class=\"page-info\">"),
          QStringLiteral("1"), QStringLiteral("/"), QStringLiteral("12"),
          QStringLiteral("</span>")}},
        {R"~(<!--\s+表格内容循环.+-->)~",
         "<!--",
         {QStringLiteral("<!--"), QStringLiteral(" "), QStringLiteral("表格内容循环"),
          QStringLiteral(" x "), QStringLiteral("-->")}},
        {R"~(</tr>\s+<tr>)~",
         "</tr>",
         {QStringLiteral("</tr>"), QStringLiteral("\r\n"), QStringLiteral("<tr>")}},
        {R"~(http://shop(\d+).taobao.com)~",
         "http://shop",
         {QStringLiteral("http://shop"), QStringLiteral("12"), QStringLiteral("."),
          QStringLiteral("taobao"), QStringLiteral("."), QStringLiteral("com")}},
        {R"~(主营宝贝[^>]+>[^>]+>([^>]+)</a>)~",
         "主营宝贝",
         {QStringLiteral("主营宝贝"), QStringLiteral("：<span"), QStringLiteral(">"),
          QStringLiteral("<a x"), QStringLiteral(">"), QStringLiteral("童装"),
          QStringLiteral("</a>")}},
        {R"~(data-rank="(.*?)")~",
         R"~(data-rank=")~",
         {QStringLiteral("data-rank=\""), QStringLiteral("3"), QStringLiteral("\"")}},
        {R"~(<td>\s+<p>(.+)</p>\s+</td>)~",
         "<td>",
         {QStringLiteral("<td>"), QStringLiteral("\r\n "), QStringLiteral("<p>"),
          QStringLiteral("浙江 杭州"), QStringLiteral("</p>"), QStringLiteral("\r\n"),
          QStringLiteral("</td>")}},
    };
    const QStringList common = {
        QStringLiteral(" "),  QStringLiteral("\r\n"), QStringLiteral("\n"),
        QStringLiteral("\t"), QStringLiteral("<"),    QStringLiteral(">"),
        QStringLiteral("\""), QStringLiteral("宝"),   QStringLiteral("x"),
        QStringLiteral("7"),  QString(QChar(0x2028)), QStringLiteral("\x0b")};
    std::mt19937 rng(99);
    auto pick = [&rng](qsizetype n) { return static_cast<qsizetype>(rng() % n); };
    for (const Case& c : cases) {
        const TSWRegex written(QString::fromUtf8(c.pattern));
        const TPrefixPattern fast(QString::fromUtf8(c.pattern), QString::fromUtf8(c.prefix));
        ASSERT_TRUE(fast.IsValid());
        const QStringList set = common + c.base;
        // Three fixed texts come before the random ones: the base twice in a row, the base behind
        // 3000 spaces, and 500 prefixes in a row, each of them a place where a match has to be
        // tried.
        QStringList subjects = {c.base.join(QString()).repeated(2),
                                QString(3000, QLatin1Char(' ')) + c.base.join(QString()),
                                QString::fromUtf8(c.prefix).repeated(500)};
        // Makes the same kinds of change as MutatedTexts, 0 to 5 per text, but appends to a list
        // that already holds the fixed texts.
        for (int n = 0; n < 4000; ++n) {
            QStringList t = c.base;
            for (int changes = static_cast<int>(rng() % 6); changes > 0; --changes) {
                switch (rng() % 4) {
                case 0:
                case 1:
                    t.insert(pick(t.size() + 1), set.at(pick(set.size())));
                    break;
                case 2:
                    if (t.size() > 1)
                        t.removeAt(pick(t.size()));
                    break;
                default:
                    t += c.base;
                }
            }
            subjects << t.join(QString());
        }
        // Runs over both passes. The 3 fixed and 4000 random texts give 8006 comparisons, and a
        // text that matches counts twice.
        int found = 0;
        // With JIT the pattern's own search runs, without it the places of the prefix.
        for (const bool jit : {true, false})
            for (const QString& text : subjects) {
                // The switch is static, so it acts on all patterns and not just on these two. It
                // is set for each text because it is turned back on right after the two searches.
                TSWRegex::SetJitEnabled(jit);
                const TRegexSubject subject(text);
                const std::vector<TRegexMatch> a = written.MatchAll(subject),
                                               b = fast.MatchAll(subject);
                // Must come before the ASSERT below: a failed ASSERT leaves the test at once, and
                // the tests that follow would run with JIT off.
                TSWRegex::SetJitEnabled(true);
                found += !a.empty();
                // The loop below indexes both lists up to the size of `a`, so a difference in
                // length has to stop the test first.
                ASSERT_EQ(a.size(), b.size()) << c.pattern << "\nsubject: " << text.toStdString();
                for (size_t k = 0; k < a.size(); ++k) {
                    EXPECT_EQ(a[k].start, b[k].start)
                        << c.pattern << "\nsubject: " << text.toStdString();
                    EXPECT_EQ(a[k].end, b[k].end) << c.pattern;
                    EXPECT_EQ(a[k].groups, b[k].groups) << c.pattern;
                }
            }
        EXPECT_GT(found, 2000) << c.pattern; // the texts reach the matching paths
    }
}

// A result item as the marketplace writes it, over several lines.
QString ResultItem(int n, bool mall) {
    // A single `arg` replaces each "%1", so shop number, names, goods count and seller number of
    // an item are all `n`. The goods text is broken by "\r\n\t", which `[^>]+` has to cross.
    QString t =
        QStringLiteral(
            "<td class=\"logo\">\r\n<a class=\"shop-logo\" href=\"http://shop%1.taobao.com\" "
            "target=\"_blank\" title=\"成都童装店%1\"><img src=\"http://logo.taobao.com/"
            "shop-logo/%1.gif\" width=\"80\" height=\"80\" /></a>\r\n</td>\r\n<td "
            "class=\"info\">\r\n<p class=\"main-goods\">主营宝贝：<span class=\"label\"><a "
            "href=\"http://shop%1.taobao.com/search.htm\" target=\"_blank\">童装\r\n\t台灯"
            "</a></span></p>\r\n<p class=\"goods-count\">宝贝数：<span>%1</span>件</p>\r\n"
            "<p class=\"seller\">掌柜：<a class=\"seller-nick\" href=\"http://rate.taobao.com/"
            "user-rate-%1.htm\">乐贝小店%1</a></p>\r\n<span class=\"rank\" "
            "data-rank=\"3\"></span>\r\n")
            .arg(n);
    // The mall words stand in the title as well as in the element. The rightmost ones touch
    // "</ins>" and leave nothing for the last `.+`, so `<ins.+商城店铺.+</ins>` falls back to those in
    // the title.
    if (mall)
        t += QStringLiteral("<ins class=\"mall-mark\" title=\"天猫商城店铺\">商城店铺</ins>\r\n");
    return t + QStringLiteral("</td>\r\n<td>\r\n  <p>四川 成都</p>\r\n</td>\r\n");
}

// The same item with its lines joined: one long line.
QString OneLine(const QString& text) {
    // Works on a copy, as `replace` changes the string in place. A space is put in rather than
    // nothing, so that `\s+` between tags still finds a character.
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

// Items as they are and on one line each, alone and several on one line.
QStringList ItemShapes() {
    // Three numbers, with and without the mall mark, in two layouts give 12 texts; `joined`
    // collects the six one-line items for the two combined texts.
    QStringList shapes, joined;
    for (int n = 1; n <= 3; ++n)
        for (const bool mall : {false, true}) {
            shapes << ResultItem(n, mall) << OneLine(ResultItem(n, mall));
            joined << OneLine(ResultItem(n, mall));
        }
    // The first text is a single line of six items, where `.+` can reach from one item into
    // another. The second keeps a line for each item, so it cannot.
    shapes << joined.join(QLatin1Char(' ')) << joined.join(QStringLiteral("\r\n"));
    return shapes;
}

// The `LEAD.+P1.+P2` patterns of the page, given as their pieces.
struct PiecesCase {
    // The complete pattern, used as the reference. It is not built from the pieces, so a change
    // here has to be repeated there: the text must equal the lead and the pieces joined by ".+".
    const char* written;
    const char* lead;
    // Groups count on across the pieces: the one of `href` is group 1, and the two of the title
    // piece are groups 2 and 3 of the whole.
    std::vector<std::pair<const char*, const char*>> pieces; // pattern, prefix
};
// The random-text test pairs these entries by position with its own `bases` and `extra`.
const PiecesCase PiecesCases[] = {
    {R"~(<a.+href="([^"]+)".+title="([^"]+)"><img src="([^"]+)")~",
     "<a",
     {{R"~(href="([^"]+)")~", R"~(href=")~"},
      {R"~(title="([^"]+)"><img src="([^"]+)")~", R"~(title=")~"}}},
    {"<ins.+商城店铺.+</ins>", "<ins", {{"商城店铺", "商城店铺"}, {"</ins>", "</ins>"}}},
};

void ComparePiecesForm(const PiecesCase& c, const QStringList& subjects, int* found = nullptr) {
    const TSWRegex written(QString::fromUtf8(c.written));
    // Pattern and prefix are both strings, so swapping them would still compile. The order here
    // has to follow the pairs in PiecesCase.
    std::vector<TLinePiece> pieces;
    for (const auto& [pattern, prefix] : c.pieces)
        pieces.push_back({QString::fromUtf8(pattern), QString::fromUtf8(prefix)});
    const TLeadLinePattern fast(QString::fromUtf8(c.lead), pieces);
    ASSERT_TRUE(written.IsValid() && fast.IsValid());
    for (const QString& s : subjects) {
        const Outcome a = MatchOf(written, s), b = MatchOf(fast, s);
        if (found)
            *found += a.found;
        ASSERT_EQ(a, b) << "pattern " << c.written << "\nsubject: " << s.left(200).toStdString()
                        << "\nwritten: " << Show(a) << "\nfast:    " << Show(b);
    }
}

TEST(LeadLinePieces, MatchAsWrittenOnItemsLongLinesAndHostileLines) {
    const QString longLine = QString(3000, QLatin1Char('x'));
    // Starts with the quote that closes the title, which is why the texts below stop at `title="t`
    // without one.
    const QString img = QStringLiteral("\"><img src=\"s\"");
    QStringList subjects = ItemShapes();
    // Two traces for the second `.+`: with titles a and b after one `href`, the captures are 1, b,
    // y, as the rightmost title wins. In `href="x"title="t` followed by a second title u, the
    // first title touches the quote and leaves `.+` nothing, so u is captured.
    subjects << QStringList{
        // the rightmost place whose rest matches, at each `.+`
        QStringLiteral("<a href=\"1\" title=\"a\"><img src=\"x\" href=\"2\" title=\"b\"><img "
                       "src=\"y\""),
        QStringLiteral("<a href=\"1\" title=\"a\"><img src=\"x\" href=\"2\" title=\"b\">"),
        QStringLiteral("<a href=\"1\" x title=\"a\"><img src=\"x\" title=\"b\"><img src=\"y\""),
        QStringLiteral("<a title=\"a\"><img src=\"x\" href=\"1\" z"),
        QStringLiteral("<a href=\"\" title=\"t") + img,
        // `.+` takes at least one character
        QStringLiteral("<ahref=\"x\" title=\"t") + img,
        QStringLiteral("<a href=\"x\"title=\"t") + img,
        QStringLiteral("<a href=\"x\"title=\"t") + img + QStringLiteral(" title=\"u") + img,
        // `[^"]+` runs over line breaks, `.+` does not: the next `.+` is on the next line
        QStringLiteral("<a href=\"multi\nline\" title=\"t") + img,
        QStringLiteral("<a href=\"x\n\" title=\"t") + img,
        QStringLiteral("<a href=\"multi\nline\"\n title=\"t") + img,
        QStringLiteral("<a href=\"x\" title=\"multi\nline") + img,
        QStringLiteral("<a href=\"x\"\n title=\"t") + img,
        QStringLiteral("<a no\r\n<a x href=\"x\" title=\"t") + img,
        QStringLiteral("<a href=\"a\" title=\"b") + img + QStringLiteral("\r\n<a href=\"c\" ") +
            QStringLiteral("title=\"d") + img,
        // every line break `.` does not cross, before and between the pieces
        QStringLiteral("<a href=\"x\" \x0b title=\"t") + img,
        QStringLiteral("<a href=\"x\" \x0c title=\"t") + img,
        QStringLiteral("<a href=\"x\" \r title=\"t") + img,
        QString::fromUtf8("<a href=\"x\" \xc2\x85 title=\"t") + img,
        QString::fromUtf8("<a \xe2\x80\xa8 href=\"x\" title=\"t") + img,
        QString::fromUtf8("<a href=\"x\" \xe2\x80\xa9 title=\"t") + img,
        QString::fromUtf8("<ins \xe2\x80\xa8 商城店铺 </ins>"),
        QString::fromUtf8("<ins 商城店铺 \xe2\x80\xa9 </ins>"),
        QStringLiteral("<ins>商城店铺</ins> <ins>商城店铺</ins>"),
        QStringLiteral("<ins x 商城店铺 </ins></ins>"),
        QStringLiteral("<ins x 商城店铺</ins>"),
        QStringLiteral("<ins商城店铺 </ins>"),
        QStringLiteral("<ins商城店铺商城店铺 </ins>"),
        QStringLiteral("<ins>商城店铺\n</ins>"),
        QStringLiteral("<ins x\n商城店铺 </ins>"),
        // long and hostile lines
        QStringLiteral("<a") + longLine + QStringLiteral("href=\"x\" title=\"t") + img,
        QStringLiteral("<a href=\"x\"") + longLine + QStringLiteral("title=\"t") + img,
        QStringLiteral("<a ") + QStringLiteral("href=\"x\" ").repeated(300) +
            QStringLiteral("title=\"t") + img,
        QStringLiteral("<a href=\"x\"") + QStringLiteral(" title=\"t\"").repeated(300),
        QStringLiteral("<a") + QStringLiteral(" href=\"x\" title=\"t\"").repeated(300) + img,
        QStringLiteral("<a") + QStringLiteral("<a href=\"").repeated(300) + QStringLiteral("\""),
        QStringLiteral("<ins") + QStringLiteral("商城店铺").repeated(500),
        QStringLiteral("<ins") + QStringLiteral(" 商城店铺 </ins").repeated(300),
        QStringLiteral("<ins ") + QStringLiteral("</ins>").repeated(300) +
            QStringLiteral("商城店铺"),
    };
    // Each line break at every offset of a line, between plain and CJK characters: line ends
    // are looked for many bytes at a time.
    const QString breaks[] = {
        QStringLiteral("\n"), QStringLiteral("\x0b"), QStringLiteral("\x0c"), QStringLiteral("\r"),
        QString(QChar(0x85)), QString(QChar(0x2028)), QString(QChar(0x2029)), QStringLiteral("\t")};
    // Eight characters, 40 offsets, two fills and three texts give 1920 subjects. The tab is the
    // control: `.+` crosses it, so those texts match. The dash in the second fill shares its first
    // two UTF-8 bytes, E2 80, with U+2028 and U+2029, so a scan that looked at these alone would
    // stop too early.
    for (const QString& lb : breaks)
        for (int k = 0; k < 40; ++k)
            for (const QString& fill : {QStringLiteral("x"), QStringLiteral("—宝")})
                subjects << QStringLiteral("<a") + fill.repeated(k) + lb +
                                QStringLiteral(" href=\"x\" title=\"t") + img
                         << QStringLiteral("<a href=\"x\"") + fill.repeated(k) + lb +
                                QStringLiteral(" title=\"t") + img
                         << QStringLiteral("<ins 商城店铺") + fill.repeated(k) + lb +
                                QStringLiteral(" </ins>");
    // Shared by both patterns, so this count only shows that the texts as a whole produce matches.
    int found = 0;
    for (const PiecesCase& c : PiecesCases)
        ComparePiecesForm(c, subjects, &found);
    EXPECT_GT(found, 20);
}

TEST(LeadLinePieces, MatchAsWrittenOnRandomTexts) {
    // As for the lead patterns: a text that matches, changed a few times at random.
    const QStringList common = {
        QStringLiteral("<"),    QStringLiteral("x"), QStringLiteral("宝"),   QStringLiteral("\n"),
        QStringLiteral("\r\n"), QStringLiteral(" "), QStringLiteral("\x0b"), QString(QChar(0x2028)),
        QStringLiteral("\""),   QStringLiteral("<a")};
    const QStringList bases[] = {
        {QStringLiteral("<a"), QStringLiteral(" "), QStringLiteral("href=\""), QStringLiteral("x"),
         QStringLiteral("\""), QStringLiteral(" "), QStringLiteral("title=\""),
         QStringLiteral("宝"), QStringLiteral("\"><img src=\""), QStringLiteral("x"),
         QStringLiteral("\"")},
        {QStringLiteral("<ins"), QStringLiteral(" "), QStringLiteral("商城店铺"),
         QStringLiteral(" "), QStringLiteral("</ins>")},
    };
    const QStringList extra[] = {
        {QStringLiteral("href=\""), QStringLiteral("title=\""), QStringLiteral("\"><img src=\""),
         QStringLiteral("\"")},
        {QStringLiteral("商城店铺"), QStringLiteral("</ins>"), QStringLiteral("<ins")},
    };
    // Fixed seed, one generator for both patterns; the second pattern's texts depend on how many
    // numbers the first one drew.
    std::mt19937 rng(1234);
    for (size_t k = 0; k < std::size(PiecesCases); ++k) {
        // With 7 the number of changes runs from 0 to 6, so about 860 of the 6000 texts stay
        // unchanged on average, and the required 1000 matches need changed texts too.
        const QStringList subjects = MutatedTexts(bases[k], common + extra[k] + bases[k], 7, rng);
        int found = 0;
        ComparePiecesForm(PiecesCases[k], subjects, &found);
        EXPECT_GT(found, 1000) << "pattern " << k; // the texts reach the matching paths
    }
}

// The other forms of the item's patterns on items whose lines are joined, with and without
// JIT: long lines are where backtracking `.+` costs most.
TEST(ResultPagePatterns, MatchAsWrittenOnItemsOfOneLongLine) {
    const QStringList subjects = ItemShapes();
    const TGoodsAmountPattern goods;
    for (const bool jit : {true, false}) {
        // Set before the references are built, so they are both built and run under the setting of
        // this pass. `goods` exists already and only runs under it.
        TSWRegex::SetJitEnabled(jit);
        const TSWRegex writtenGoods(Written);
        for (const QString& s : subjects) {
            const Outcome a = MatchOf(writtenGoods, s), b = MatchOf(goods, s);
            // Each shape holds a goods count, so the reference has to match. On a joined line the
            // greedy capture goes on from the number to the "</span" of the rank mark, and the
            // fast form has to return that long text as well.
            EXPECT_TRUE(a.found);
            EXPECT_EQ(a, b) << "subject: " << s.left(200).toStdString();
        }
        CompareLeadForms(subjects);
        // The parser's rating link takes the host up to its first dot into the prefix.
        CompareLeadForm({"<a", LeadCases[1].tail, R"~(href="http://rate)~"}, subjects);
        for (const PiecesCase& c : PiecesCases)
            ComparePiecesForm(c, subjects);
        // The prefix patterns whose text occurs in an item. The counter, the table comments and
        // the row ends are not part of ResultItem, so there is nothing to compare for them here.
        const std::pair<const char*, const char*> prefixed[] = {
            {R"~(http://shop(\d+).taobao.com)~", "http://shop"},
            {R"~(主营宝贝[^>]+>[^>]+>([^>]+)</a>)~", "主营宝贝"},
            {R"~(data-rank="(.*?)")~", R"~(data-rank=")~"},
            {R"~(<td>\s+<p>(.+)</p>\s+</td>)~", "<td>"},
        };
        for (const auto& [pattern, prefix] : prefixed) {
            const TSWRegex written(QString::fromUtf8(pattern));
            const TPrefixPattern fast(QString::fromUtf8(pattern), QString::fromUtf8(prefix));
            for (const QString& s : subjects) {
                const Outcome a = MatchOf(written, s), b = MatchOf(fast, s);
                EXPECT_EQ(a, b) << pattern << "\nsubject: " << s.left(200).toStdString();
            }
        }
    }
    // Reached even after a failure: the body uses only EXPECT, and an ASSERT in a helper just
    // leaves that helper. Later tests thus get JIT back.
    TSWRegex::SetJitEnabled(true);
}

} // namespace
