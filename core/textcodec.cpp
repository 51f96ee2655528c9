/*
 * Converts text to and from GBK and writes bytes in the percent-encoded form of queries. The form
 * encoders pick the bytes first and share one byte-wise escaper, so the same Chinese text gives
 * different escapes in GBK and in UTF-8. Without a GBK codec the two conversions fall back to
 * UTF-8, while the encodability test answers false.
 */
#include "core/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace TextCodec {

QByteArray ToGbk(const QString& text) {
    QStringEncoder enc("GBK");
    if (!enc.isValid())
        return text.toUtf8();
    QByteArray out = enc.encode(text);
    return out;
}

QString FromGbk(const QByteArray& bytes) {
    QStringDecoder dec("GBK");
    if (!dec.isValid())
        return QString::fromUtf8(bytes);
    return dec.decode(bytes);
}

bool IsGbkEncodable(const QString& text) {
    // The encoder's error flag is not kept by every backend; a lossless round trip is the test.
    QStringEncoder enc("GBK");
    QStringDecoder dec("GBK");
    if (!enc.isValid() || !dec.isValid())
        return false;
    const QByteArray bytes = enc.encode(text);
    return !enc.hasError() && QString(dec.decode(bytes)) == text;
}

QString FormEncodeBytes(const QByteArray& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    // The worst case is three characters for a byte, so the string does not grow again in the
    // loop.
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '*' || c == '@' || c == '.' || c == '_' ||
                           c == '-' || c == '$' || c == '!' || c == '\'' || c == '(' || c == ')';
        if (plain) {
            out += QLatin1Char(static_cast<char>(c));
        } else if (c == ' ') {
            out += QLatin1Char('+');
        } else {
            // The byte 0xD6 becomes %D6: its high half, 13, picks D and its low half picks 6.
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 15]);
        }
    }
    return out;
}

QString FormEncodeGbk(const QString& text) {
    return FormEncodeBytes(ToGbk(text));
}

QString FormEncodeUtf8(const QString& text) {
    return FormEncodeBytes(text.toUtf8());
}

} // namespace TextCodec
