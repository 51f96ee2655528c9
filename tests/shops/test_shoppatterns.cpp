// The fast form of the goods-count pattern finds exactly what the pattern as written finds.
#include "core/swregex.h"
#include "shops/shoppatterns.h"

#include <gtest/gtest.h>
#include <random>

namespace {

const QString Written = QStringLiteral("<p.+[^<]+<span>(.*)</span");

struct Outcome {
    bool found = false;
    qsizetype start = 0, end = 0;
    QStringList groups;
    bool operator==(const Outcome&) const = default;
};

Outcome MatchOf(const TSWRegex& re, const QString& text) {
    Outcome o;
    if (const auto m = re.Match(text)) {
        o.found = true;
        o.start = m->start;
        o.end = m->end;
        o.groups = m->groups;
    }
    return o;
}

std::string Show(const Outcome& o) {
    return o.found ? QStringLiteral("[%1,%2) %3")
                         .arg(o.start)
                         .arg(o.end)
                         .arg(o.groups.join(QLatin1Char('|')))
                         .toStdString()
                   : std::string("no match");
}

TEST(GoodsAmountPattern, MatchesAsWrittenOnPagesAndHostileLines) {
    const QString longLine = QString(3000, QLatin1Char('x'));
    const QString longCjk = QString(1500, QChar(0x5B9D));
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
    const TSWRegex fast(ShopPatterns::GoodsAmount());
    ASSERT_TRUE(fast.IsValid()) << fast.ErrorText().toStdString();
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
    const TSWRegex fast(ShopPatterns::GoodsAmount());
    std::mt19937 rng(2024);
    int found = 0;
    for (int n = 0; n < 20000; ++n) {
        QString s;
        const int len = 1 + static_cast<int>(rng() % 24);
        for (int i = 0; i < len; ++i)
            s += pieces.at(static_cast<qsizetype>(rng() % pieces.size()));
        const Outcome a = MatchOf(written, s), b = MatchOf(fast, s);
        found += a.found;
        ASSERT_EQ(a, b) << "subject: " << s.toStdString() << "\nwritten: " << Show(a)
                        << "\nfast:    " << Show(b);
    }
    EXPECT_GT(found, 300); // the texts reach the matching paths
}

} // namespace
