/*
 * Checks the lenient JSON reader and writer from both ends: text is parsed into a TJsonValue,
 * which is then inspected directly, through the GetJson path functions, or by writing it back
 * compactly. The reading tests fix what is tolerated, what yields no value, and how numbers,
 * escapes and depth behave at their limits. The writing tests feed their output back to the
 * parser, so the two sides must agree on every form the writer uses. The cases share no state and
 * can run in any order.
 */
#include "core/lenientjson.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace {
// Decodes explicitly as UTF-8, so expected texts may hold non-ASCII characters. The input ends at
// the first NUL, which is why tests with embedded NULs build a QByteArray instead.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::optional<TJsonValue> parse(const char* utf8) {
    return LenientJson::Parse(Q(utf8));
}

// A failed parse is recorded without stopping the test, and the default value returned lets the
// remaining cases of a table still run.
TJsonValue mustParse(const char* utf8) {
    auto v = parse(utf8);
    EXPECT_TRUE(v.has_value()) << utf8;
    return v.value_or(TJsonValue());
}
} // namespace

// Parsing stops at the end of the first value, so what follows may be malformed: "123abc" reads as
// 123 and an unclosed brace after an object does no harm. A leading byte order mark is skipped.
TEST(LenientJsonRead, FirstCompleteValueIsTakenAndTheRestIgnored) {
    struct Case {
        const char* text;
        const char* json; // the value read, written compactly
    } cases[] = {
        {R"({"a":1};)", R"({"a":1})"},
        {R"(  {"a":[1,2]}  garbage {)", R"({"a":[1,2]})"},
        {R"([true,false,null]])", R"([true,false,null])"},
        {"123abc", "123"},
        {R"("x" "y")", R"("x")"},
        {"\xEF\xBB\xBF{}", "{}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mustParse(c.text).toJson(), Q(c.json)) << c.text;
}

// Bare keys, single quotes and a trailing comma are all taken as in a script literal. The trailing
// comma adds no element, so [1,2,] has two items.
TEST(LenientJsonRead, ScriptNotationIsAccepted) {
    const TJsonValue v =
        mustParse(R"({rateList:{maxPage:3,'name':'it\'s'}, $x_1 : 'say "hi"', list:[1,2,],})");
    EXPECT_EQ(GetJsonInt(v, u"rateList.maxPage"), 3);
    EXPECT_EQ(GetJsonText(v, u"rateList.name"), Q("it's"));
    EXPECT_EQ(GetJsonText(v, u"$x_1"), Q("say \"hi\""));
    ASSERT_NE(GetJsonArray(v, u"list"), nullptr);
    EXPECT_EQ(GetJsonArray(v, u"list")->items().size(), 2u);
    // Two quoted pieces side by side are not one string.
    EXPECT_FALSE(parse(R"({a:'it''s'})").has_value());
}

// Leniency ends where a value is missing or cut short. One comma may follow the last element, but
// "[,]" and a doubled comma are refused, as are half-written literals such as "tru" and numbers
// without digits where they are due.
TEST(LenientJsonRead, MalformedTextsGiveNothing) {
    const char* cases[] = {"",    "   ",   "{",    "[1,2",  "{\"a\"}",     "{a 1}",     "{\"a\":}",
                           "[,]", "\"abc", "'abc", "\"a\\", "\"\\u12G4\"", "\"\\u12\"", "-",
                           "1e",  "tru",   "{:1}", "[1 2]", "{\"a\":1,,}", "nul"};
    for (const char* c : cases)
        EXPECT_FALSE(parse(c).has_value()) << c;
}

// A surrogate pair joins into one character, while an unpaired half becomes U+FFFD and the text
// around it is kept. \x41 reads as "A", an unknown escape such as \q gives the letter itself, and
// a raw line break inside a string is accepted.
TEST(LenientJsonRead, EscapesAndSurrogates) {
    struct Case {
        const char* text;
        QString expected;
    } cases[] = {
        {R"("a\"b\\c\/d\b\f\n\r\t")", Q("a\"b\\c/d\b\f\n\r\t")},
        {R"("\u4e2d\u6587")", Q("中文")},
        {R"("\ud83d\ude00")", Q("😀")},
        {R"("x\ud83dy")", Q("x\xEF\xBF\xBDy")}, // lone high surrogate
        {R"("\ude00")", Q("\xEF\xBF\xBD")},     // lone low surrogate
        {R"("\ud83d\u0041")", Q("\xEF\xBF\xBD"
                                "A")}, // high followed by a non-low
        {R"("\x41\q")", Q("Aq")},
        {"\"raw\nline\"", Q("raw\nline")},
    };
    for (const auto& c : cases) {
        const auto v = parse(c.text);
        // Must be fatal for the test, since the next line dereferences the optional.
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->stringValue(), c.expected) << c.text;
    }
}

// A whole number that fits in 64 bits stays an Integer. 9223372036854775808 is one past INT64_MAX,
// so it becomes a Real instead of wrapping around. Forms such as .5 and +7, which strict JSON
// forbids, are read too.
TEST(LenientJsonRead, NumbersKeepIntegersAndFallBackToReals) {
    const TJsonValue v = mustParse("[0,-12,9223372036854775807,-9223372036854775808,"
                                   "9223372036854775808,1.5,-2.5e3,1e999,-1e999,1e-999,.5,+7]");
    const auto& it = v.items();
    // The checks below index up to it[11], so a wrong count has to stop the test here.
    ASSERT_EQ(it.size(), 12u);
    EXPECT_EQ(it[0].kind(), TJsonValue::Integer);
    EXPECT_EQ(it[1].intValue(), -12);
    EXPECT_EQ(it[2].intValue(), INT64_MAX);
    EXPECT_EQ(it[3].intValue(), INT64_MIN);
    EXPECT_EQ(it[4].kind(), TJsonValue::Real);
    EXPECT_DOUBLE_EQ(it[4].realValue(), 9223372036854775808.0);
    EXPECT_DOUBLE_EQ(it[5].realValue(), 1.5);
    EXPECT_DOUBLE_EQ(it[6].realValue(), -2500);
    // An exponent too large for a double gives an infinity of the right sign, and one too small
    // gives zero; neither makes the parse fail.
    EXPECT_TRUE(std::isinf(it[7].realValue()) && it[7].realValue() > 0);
    EXPECT_TRUE(std::isinf(it[8].realValue()) && it[8].realValue() < 0);
    EXPECT_EQ(it[9].realValue(), 0.0);
    EXPECT_DOUBLE_EQ(it[10].realValue(), 0.5);
    EXPECT_EQ(it[11].intValue(), 7);
    // Huge numbers convert without overflow.
    EXPECT_EQ(it[7].toInt(), INT64_MAX);
    // Casting an infinite double to an integer is undefined in C++, so the conversion must clamp
    // to the nearest end of the range first.
    EXPECT_EQ(it[8].toInt(), INT64_MIN);
}

// The limit is inclusive: with a limit of 3, "[[[]]]" is read and "[[[[]]]]" gives nothing.
TEST(LenientJsonRead, NestingLimit) {
    auto nested = [](int depth) {
        return QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
    };
    EXPECT_TRUE(LenientJson::Parse(nested(LenientJson::DefaultMaxDepth)).has_value());
    EXPECT_FALSE(LenientJson::Parse(nested(LenientJson::DefaultMaxDepth + 1)).has_value());
    EXPECT_TRUE(LenientJson::Parse(nested(3), 3).has_value());
    EXPECT_FALSE(LenientJson::Parse(nested(4), 3).has_value());
    // A hostile page: far deeper than any stack, opened but never closed, or mixed.
    EXPECT_FALSE(LenientJson::Parse(QString(1000000, QLatin1Char('['))).has_value());
    QString mixed;
    // Each round opens an object and an array, so the text ends 200000 levels deep with nothing
    // closed.
    for (int i = 0; i < 100000; ++i)
        mixed += QStringLiteral("{a:[");
    EXPECT_FALSE(LenientJson::Parse(mixed).has_value());
    // A limit past the cap is cut to the cap rather than trusted.
    EXPECT_FALSE(LenientJson::Parse(nested(LenientJson::MaxDepthLimit + 1), 1 << 30).has_value());
}

// The explicit lengths matter: without them a QByteArray made from a literal would end at its
// first NUL.
TEST(LenientJsonRead, HostileInputsFailCleanly) {
    // Truncated strings and escapes at the very end, NUL bytes, invalid UTF-8.
    const QByteArray cases[] = {
        QByteArray("{\"a\":\"abc", 9),   QByteArray("['x\\", 5),
        QByteArray("\"\\u", 3),          QByteArray("\"\\ud83d\\u", 9),
        QByteArray("{\"a\0b\":1", 9),    QByteArray("[1,\0]", 5),
        QByteArray("\xff\xfe{\"a\":1}"), QByteArray("{\"a\":1e99999999999999999999999}"),
    };
    // Entries 2, 4 and 6 are run only for their survival; the results of the others are checked
    // below.
    for (const QByteArray& c : cases)
        (void)LenientJson::ParseUtf8(c); // must not crash; results below
    EXPECT_FALSE(LenientJson::ParseUtf8(cases[0]).has_value());
    EXPECT_FALSE(LenientJson::ParseUtf8(cases[1]).has_value());
    EXPECT_FALSE(LenientJson::ParseUtf8(cases[3]).has_value());
    // A NUL in place of a value is an error, whereas one inside a quoted key, or after a complete
    // value, is accepted below.
    EXPECT_FALSE(LenientJson::ParseUtf8(cases[5]).has_value());
    const auto nulKey = LenientJson::ParseUtf8(QByteArray("{\"a\0b\":1}", 10));
    ASSERT_TRUE(nulKey.has_value());
    // The view carries its length of 3, so the path includes the NUL and the letter after it.
    EXPECT_EQ(GetJsonInt(*nulKey, QStringView(u"a\0b", 3)), 1);
    const auto nulAfter = LenientJson::ParseUtf8(QByteArray("{\"a\":1}\0\0junk", 13));
    ASSERT_TRUE(nulAfter.has_value());
    EXPECT_EQ(GetJsonInt(*nulAfter, u"a"), 1);
    const auto huge = LenientJson::ParseUtf8(cases[7]);
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(GetJsonInt(*huge, u"a"), INT64_MAX);
}

// Reading never fails: a missing path, or one that goes through a non-object, gives 0, 0.0 or
// empty text. A string converts to an integer only if all of it is one apart from outer spaces, so
// " 9 " gives 9 but "4.25" gives 0 while its real reading is 4.25. A digit string too large for 64
// bits gives 0 and is not clamped. Arrays and objects read as compact JSON text.
TEST(LenientJsonValue, ConversionsByPath) {
    const TJsonValue v = mustParse(R"({
        "i": 42, "neg": -7, "r": 2.5, "r2": 3.5, "rn": -2.6, "t": true, "f": false, "n": null,
        "si": "123", "sr": "4.25", "sw": "12abc", "ss": " 9 ", "big": "99999999999999999999",
        "o": {"x": [1, "a"], "y": {"z": "deep"}}, "a": [1, 2]
    })");
    struct Case {
        const char16_t* path;
        int64_t asInt;
        double asReal;
        const char* asText;
    } cases[] = {
        {u"i", 42, 42, "42"},
        {u"neg", -7, -7, "-7"},
        {u"r", 2, 2.5, "2.5"}, // rounded half to even
        {u"r2", 4, 3.5, "3.5"},
        {u"rn", -3, -2.6, "-2.6"},
        {u"t", 1, 1, "true"},
        {u"f", 0, 0, "false"},
        {u"n", 0, 0, ""},
        {u"si", 123, 123, "123"},
        {u"sr", 0, 4.25, "4.25"},
        {u"sw", 0, 0, "12abc"},
        {u"ss", 9, 9, " 9 "},
        {u"big", 0, 1e20, "99999999999999999999"},
        {u"o.y.z", 0, 0, "deep"},
        {u"o.x", 0, 0, R"([1,"a"])"},
        {u"o", 0, 0, R"({"x":[1,"a"],"y":{"z":"deep"}})"},
        {u"missing", 0, 0, ""},
        {u"o.missing.z", 0, 0, ""},
        {u"i.x", 0, 0, ""}, // through a non-object
    };
    for (const auto& c : cases) {
        const QStringView path(c.path);
        EXPECT_EQ(GetJsonInt(v, path), c.asInt) << path.toString().toStdString();
        EXPECT_DOUBLE_EQ(GetJsonReal(v, path), c.asReal) << path.toString().toStdString();
        EXPECT_EQ(GetJsonText(v, path), Q(c.asText)) << path.toString().toStdString();
    }
    ASSERT_NE(GetJsonArray(v, u"a"), nullptr);
    EXPECT_EQ(GetJsonArray(v, u"a")->items().size(), 2u);
    // Null means either that the member is no array or that it is missing; callers can't tell
    // which.
    EXPECT_EQ(GetJsonArray(v, u"o"), nullptr);
    EXPECT_EQ(GetJsonArray(v, u"missing"), nullptr);
    // A repeated member reads as its first occurrence.
    EXPECT_EQ(GetJsonInt(mustParse(R"({"k":1,"k":2})"), u"k"), 1);
}

TEST(LenientJsonWrite, StringsAreEscapedAndReadBack) {
    // The lone surrogate and the NUL are added as QChars because Q() could carry neither.
    const QString nasty =
        Q("q\" b\\ s/ \b\f\n\r\t \x01\x1f 中文 😀 ") + QChar(0xD800) + Q("x") + QChar(QChar::Null);
    const QString quoted = LenientJson::Quote(nasty);
    EXPECT_EQ(quoted,
              Q("\"q\\\" b\\\\ s/ \\b\\f\\n\\r\\t \\u0001\\u001f 中文 😀 \\ud800x\\u0000\""));
    const auto back = LenientJson::Parse(quoted);
    ASSERT_TRUE(back.has_value());
    QString expected = nasty;
    expected.replace(QChar(0xD800), QChar(QChar::ReplacementCharacter));
    EXPECT_EQ(back->stringValue(), expected);
}

// 2.0 keeps its decimal point so that it reads back as a Real, not an Integer. Infinity has no
// JSON form and is written as 1e999, which overflows to infinity again when parsed. NaN is written
// as null, so it does not survive a round trip.
TEST(LenientJsonWrite, CompactTextRoundTrips) {
    const TJsonValue v = TJsonValue::MakeObject({
        {Q("n"), TJsonValue::MakeNull()},
        {Q("b"), TJsonValue::MakeBool(true)},
        {Q("i"), TJsonValue::MakeInteger(INT64_MIN)},
        {Q("r"), TJsonValue::MakeReal(2.0)},
        {Q("r2"), TJsonValue::MakeReal(0.1)},
        {Q("inf"), TJsonValue::MakeReal(HUGE_VAL)},
        {Q("键\""),
         TJsonValue::MakeArray({TJsonValue::MakeString(Q("v")), TJsonValue::MakeArray({})})},
    });
    const QString json = v.toJson();
    EXPECT_EQ(json, Q(R"({"n":null,"b":true,"i":-9223372036854775808,"r":2.0,"r2":0.1,)"
                      R"("inf":1e999,"键\"":["v",[]]})"));
    const auto back = LenientJson::Parse(json);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == v);
    EXPECT_EQ(TJsonValue::MakeReal(std::nan("")).toJson(), Q("null"));
}
