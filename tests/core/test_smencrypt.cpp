/*
 * Fixes the MD5 digest of text and the reversible scrambling of passwords against known values. A
 * scrambled code is a seed in two hex digits followed by two digits for each code unit, and every
 * digit after the seed depends on the key and on what came before it. Since such codes are stored,
 * the fixed-seed results must not change, or codes written earlier could no longer be read.
 */
#include "core/smencrypt.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
} // namespace

TEST(StrToMD5, DigestsTheGbkBytesInLowerCase) {
    EXPECT_EQ(StrToMD5(QString()), Q("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(StrToMD5(Q("abc")), Q("900150983cd24fb0d6963f7d28e17f72"));
    // The GBK bytes of the text, not its UTF-8 bytes (dd85da6a...).
    EXPECT_EQ(StrToMD5(Q("手机深圳")), Q("094972c771c86bbc89d4bce04be816b5"));
}

// Each unit is added to the code byte before it, starting with the seed, reduced modulo 255 and
// XORed with the next key character. With seed 0x5A and key "qzv", 'a' gives 97 + 90 = 187, and
// 187 ^ 'q' = 0xCA. 'b' then gives 98 + 0xCA = 300, reduced to 45, and 45 ^ 'z' = 0x57.
TEST(Scrambler, FixedSeedGivesTheStoredForm) {
    EXPECT_EQ(EncryptStrWithSeed(Q("abc"), SMEncrypt::PasswordKey, 0x5A), Q("5ACA57CC"));
    EXPECT_EQ(EncryptStrWithSeed(Q("Pass123"), QString(), 0), Q("0027EE0C0A4A0B58"));
    EXPECT_EQ(EncryptStrWithSeed(Q("\x01\xC3\xBE"), Q("qzv"), 255), Q("FF7015")); // 1 and 254
    EXPECT_EQ(DecryptStr(Q("5ACA57CC"), Q("qzv")), Q("abc"));
    EXPECT_EQ(DecryptStr(Q("5aca57cc"), Q("qzv")), Q("abc")); // either case reads
    EXPECT_EQ(EncryptStrWithSeed(QString(), Q("qzv"), 7), Q("07"));
}

// Unit 0 is left out because 0 and 255 are the same modulo 255, and decoding settles on 255.
TEST(Scrambler, RoundTripsEveryCodeUnitFrom1To254) {
    QString text;
    for (int c = 1; c <= 254; ++c)
        text += QChar(static_cast<char16_t>(c));
    for (const QString& key : {SMEncrypt::PasswordKey, QString(), Q("k")}) {
        const QString code = EncryptStr(text, key);
        EXPECT_EQ(code.size(), 2 + 2 * text.size());
        EXPECT_EQ(code, code.toUpper());
        EXPECT_EQ(DecryptStr(code, key), text) << key.toStdString();
    }
    // Code unit 0 comes back as 255.
    EXPECT_EQ(DecryptStr(EncryptStrWithSeed(QString(QChar(0)), Q("qzv"), 3), Q("qzv")),
              QString(QChar(255)));
}

TEST(Scrambler, EmptyKeyIsTheDefaultKey) {
    for (int seed : {0, 1, 128, 255}) {
        const QString code = EncryptStrWithSeed(Q("secret"), QString(), seed);
        EXPECT_EQ(code, EncryptStrWithSeed(Q("secret"), SMEncrypt::DefaultKey, seed));
        EXPECT_EQ(DecryptStr(code, QString()), Q("secret"));
        EXPECT_EQ(DecryptStr(code, SMEncrypt::DefaultKey), Q("secret"));
    }
}

TEST(Scrambler, TwoScramblesOfOnePasswordDiffer) {
    // The seed is random: eight draws that all agree would be a broken generator.
    QSet<QString> codes;
    for (int i = 0; i < 8; ++i) {
        const QString code = EncryptStr(Q("hunter2"), SMEncrypt::PasswordKey);
        EXPECT_EQ(DecryptStr(code, SMEncrypt::PasswordKey), Q("hunter2"));
        codes.insert(code);
    }
    EXPECT_GT(codes.size(), 1);
}

// One bad digit voids the whole code, even after valid pairs. A bare seed such as "5A" is also the
// code of an empty text, so an empty result does not tell a broken code from an empty password.
TEST(Scrambler, MalformedCodesGiveEmptyText) {
    const char* cases[] = {"",
                           "5",
                           "5A",
                           "ff",
                           "5G",
                           "5ACA5GCC",
                           "5ACA57C!",
                           "-1CA",
                           " 5CA",
                           "5A CA",
                           "0x12",
                           "5ACA\xE4\xB8\xAD"
                           "7CC"};
    for (const char* c : cases)
        EXPECT_EQ(DecryptStr(Q(c), Q("qzv")), QString()) << c;
}

TEST(Scrambler, OddLengthCodes) {
    // The last single digit of an odd-length code is not read...
    EXPECT_EQ(DecryptStr(Q("5ACA57CCA"), Q("qzv")), Q("abc"));
    // The unpaired last character is not even checked for being a hex digit.
    EXPECT_EQ(DecryptStr(Q("5ACA57CCZ"), Q("qzv")), Q("abc"));
    EXPECT_EQ(DecryptStr(Q("5ACA5"), Q("qzv")), Q("a"));
    // ...except in a code of three characters: 0xC ^ 'q' = 125, 125 - 0x5A = 35.
    EXPECT_EQ(DecryptStr(Q("5AC"), Q("qzv")), Q("#"));
    EXPECT_EQ(DecryptStr(Q("5AZ"), Q("qzv")), QString());
}
