#include "core/smencrypt.h"

#include "core/textcodec.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

QString StrToMD5(const QString& text) {
    const QByteArray digest =
        QCryptographicHash::hash(TextCodec::ToGbk(text), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex());
}

namespace {
QString hex2(int v) {
    return QString::number(v, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// A group of up to two hex digits; nullopt-like -1 when empty or not hexadecimal.
int readGroup(const QString& code, qsizetype from) {
    const QString group = code.mid(from, 2);
    if (group.isEmpty())
        return -1;
    // toInt would accept a sign or spaces; the stored form has only hexadecimal digits.
    for (QChar c : group) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return -1;
    }
    return group.toInt(nullptr, 16);
}
} // namespace

QString EncryptStrWithSeed(const QString& text, const QString& key, int seed) {
    const QString k = key.isEmpty() ? SMEncrypt::DefaultKey : key;
    int s = seed & 0xFF;
    QString out = hex2(s);
    qsizetype kpos = 0;
    for (QChar ch : text) {
        s = ((s + ch.unicode()) % 255) ^ k.at(kpos).unicode();
        kpos = (kpos + 1) % k.size();
        out += hex2(s);
    }
    return out;
}

QString EncryptStr(const QString& text, const QString& key) {
    return EncryptStrWithSeed(text, key,
                              static_cast<int>(QRandomGenerator::global()->bounded(256)));
}

QString DecryptStr(const QString& code, const QString& key) {
    const QString k = key.isEmpty() ? SMEncrypt::DefaultKey : key;
    int prev = readGroup(code, 0);
    if (prev < 0)
        return {};
    QString out;
    qsizetype kpos = 0;
    // Position i counts from 1 as in the stored form's definition; the first group after the
    // seed is always read, then groups follow while i is less than the length.
    qsizetype i = 3;
    do {
        const int v = readGroup(code, i - 1);
        if (v < 0)
            return {};
        const int x = v ^ k.at(kpos).unicode();
        kpos = (kpos + 1) % k.size();
        out += QChar(static_cast<char16_t>(x > prev ? x - prev : x - prev + 255));
        prev = v;
        i += 2;
    } while (i < code.size());
    return out;
}
