// The streaming writer against the value tree's own text: the command line's listings must
// stay byte for byte what they were when every line was a tree.
#include "core/jsonvalue.h"
#include "core/jsonwriter.h"

#include <QByteArray>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// The tree gives its text as UTF-16 while the writer appends UTF-8 bytes, so the tree's text is
// converted before the two are compared.
std::string TreeText(const TJsonValue& v) {
    return v.toJson().toUtf8().toStdString();
}

} // namespace

TEST(JsonWriter, TextIsQuotedAsTheTreeQuotesTheDecodedString) {
    // The text with a NUL is given its length, 6, because a plain literal would end at the NUL.
    // The byte order mark literals are split before "A" and "b" because both are hex digits and
    // would otherwise be read as part of the \xBF escape.
    const std::string cases[] = {
        "",
        "plain",
        "买家\"一\"\\",
        "tab\tnew\nline\rret\bback\fform",
        std::string("nul\0in", 6),
        "\x01\x1f\x7f",
        "😀 and é",
        "\xC3",             // cut short
        "\xFF\x41",         // never a UTF-8 byte
        "\xED\xA0\x80",     // an encoded surrogate
        "\xC0\xAF",         // overlong
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xEF\xBB\xBF"
        "A", // a byte order mark, which the decoder drops
        "a\xEF\xBB\xBF"
        "b",                // one inside stays
        "\xE2\x80\xA8 sep", // U+2028 as it is
    };
    for (const std::string& text : cases) {
        std::string out;
        TJsonWriter::AppendQuoted(out, text);
        // The size is passed so that a NUL inside the text is kept. Malformed bytes become
        // replacement characters here, and the writer has to produce the same ones straight from
        // the bytes.
        const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        // A failing text may be unprintable or not valid UTF-8, so it is shown in hex.
        EXPECT_EQ(out, TreeText(TJsonValue::MakeString(decoded)))
            << QByteArray::fromStdString(text).toHex().constData();
        // The same text given as UTF-16 takes another way into the writer and must end in the same
        // bytes.
        std::string fromUtf16;
        TJsonWriter(fromUtf16).Text(QStringView(decoded));
        EXPECT_EQ(fromUtf16, out);
    }
}

TEST(JsonWriter, NumbersAreWrittenAsTheTreeWritesThem) {
    // These include negative zero, the smallest positive double and values that call for an
    // exponent. JSON has no number for NaN or the infinities, so for them the test asks only that
    // writer and tree agree.
    const double reals[] = {0.0,
                            -0.0,
                            2.0,
                            0.1,
                            1e300,
                            1e-7,
                            123456789.125,
                            -1.5,
                            1e21,
                            5e-324,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (const double v : reals) {
        std::string out;
        TJsonWriter(out).Real(v);
        EXPECT_EQ(out, TreeText(TJsonValue::MakeReal(v))) << v;
    }
    // The smallest int64_t has no positive counterpart, so code that negates before writing digits
    // would overflow on it.
    for (const int64_t v : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max()}) {
        std::string out;
        TJsonWriter(out).Int(v);
        EXPECT_EQ(out, TreeText(TJsonValue::MakeInteger(v)));
    }
}

TEST(JsonWriter, NestedObjectsAndArraysGetTheirCommas) {
    // This builds [1,{},[]]: a container closed without contents still counts as an element, so a
    // comma must follow it.
    std::string inner;
    TJsonWriter(inner)
        .BeginArray()
        .Int(1)
        .BeginObject()
        .EndObject()
        .BeginArray()
        .EndArray()
        .EndArray();
    std::string out;
    TJsonWriter w(out);
    // Object "c" is opened here and closed in the next statement, so the writer has to remember
    // its nesting between calls.
    w.BeginObject().Key("a").Int(1).Key("b").BeginArray().EndArray().Key("c").BeginObject();
    w.Key("d").Text(std::string_view("x")).Key("e").Real(2).EndObject();
    // Raw puts in finished JSON as the value of "f". It has to count as a value like any other, or
    // the comma before the next key would be missing.
    w.Key("f").Raw(inner).Key("名").Text(std::string_view("值")).EndObject();

    // The comparison is by text, so the members are listed in the order in which they were written
    // above.
    const TJsonValue tree = TJsonValue::MakeObject({
        {QStringLiteral("a"), TJsonValue::MakeInteger(1)},
        {QStringLiteral("b"), TJsonValue::MakeArray({})},
        {QStringLiteral("c"),
         TJsonValue::MakeObject({{QStringLiteral("d"), TJsonValue::MakeString(QStringLiteral("x"))},
                                 {QStringLiteral("e"), TJsonValue::MakeReal(2)}})},
        {QStringLiteral("f"),
         TJsonValue::MakeArray(
             {TJsonValue::MakeInteger(1), TJsonValue::MakeObject({}), TJsonValue::MakeArray({})})},
        {QStringLiteral("名"), TJsonValue::MakeString(QStringLiteral("值"))},
    });
    EXPECT_EQ(out, TreeText(tree));
}
