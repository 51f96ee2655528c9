/*
 * Checks conversion between QString and GBK bytes, and the form encoding built on either GBK or
 * UTF-8 bytes. Expected bytes are written out, so an error shared by both directions cannot hide.
 */
#include "core/textcodec.h"

#include <gtest/gtest.h>

namespace {
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
} // namespace

TEST(Gbk, EncodesAndDecodesCodePage936) {
    EXPECT_EQ(TextCodec::ToGbk(Q("手机")), QByteArray("\xCA\xD6\xBB\xFA"));
    EXPECT_EQ(TextCodec::ToGbk(Q("深圳 abc")), QByteArray("\xC9\xEE\xDB\xDA abc"));
    EXPECT_EQ(TextCodec::FromGbk(QByteArray("\xC9\xEE\xDB\xDA")), Q("深圳"));
    const QString mixed = Q("店铺：皇冠 No.1（正品）");
    EXPECT_EQ(TextCodec::FromGbk(TextCodec::ToGbk(mixed)), mixed);
}

TEST(FormEncoding, PercentEncodesInTheFormManner) {
    struct Case {
        const char* text;
        const char* gbk;
    } cases[] = {
        {"手机", "%CA%D6%BB%FA"},
        {"深圳", "%C9%EE%DB%DA"},
        {"AZaz09*@._-$!'()", "AZaz09*@._-$!'()"},
        {"a b  c", "a+b++c"},
        {"~/+%&=?#\"", "%7E%2F%2B%25%26%3D%3F%23%22"},
        {"\t\n", "%09%0A"},
        {"男装 T恤", "%C4%D0%D7%B0+T%D0%F4"},
    };
    // Text is converted first and then escaped byte by byte: 手机 is CA D6 BB FA in GBK and gives
    // four escapes, while a space becomes "+".
    for (const auto& c : cases)
        EXPECT_EQ(TextCodec::FormEncodeGbk(Q(c.text)), Q(c.gbk)) << c.text;
    EXPECT_EQ(TextCodec::FormEncodeUtf8(Q("中 a/")), Q("%E4%B8%AD+a%2F"));
    // The length is given because the leading zero byte would otherwise end the array at once.
    EXPECT_EQ(TextCodec::FormEncodeBytes(QByteArray("\x00\xff", 2)), Q("%00%FF"));
}

TEST(Gbk, EncodableOnlyWhenNothingIsLost) {
    struct Case {
        const char* text;
        bool encodable;
    } cases[] = {
        {"secret", true},
        {"密码123", true},
        {"a?b", true},
        {"", true},
        {"비밀번호", false},
        {"secret\xF0\x9F\x99\x82", false},
        {"\xC3\xA9t\xC3\xA9", true}, // é is in GBK
    };
    // "a?b" must pass, so a question mark in the text cannot be taken as a sign of loss.
    for (const Case& c : cases)
        EXPECT_EQ(TextCodec::IsGbkEncodable(QString::fromUtf8(c.text)), c.encodable) << c.text;
}
