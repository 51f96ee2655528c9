/*
 * Turns bytes, secrets and client text into the forms the service stores, compares and logs.
 * Random bytes and key digests leave as lower-case hex by way of Hex, and version checks go
 * through ParseServiceVersion. The functions share no state, so they can be called in any order,
 * and bad input is answered with false, a shortened result or the text itself.
 */
#include "tools/account-service/servicetext.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <sodium.h>

namespace ServiceText {

QString Hex(const unsigned char* bytes, size_t n) {
    // One char more than the digits, because sodium_bin2hex also writes a closing NUL.
    std::vector<char> out(n * 2 + 1);
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    return QString::fromLatin1(out.data());
}

QString RandomHex(size_t n) {
    std::vector<unsigned char> buf(n);
    randombytes_buf(buf.data(), n);
    return Hex(buf.data(), n);
}

// The same key gives the same text each time, so a stored hash can be looked up by equality.
QString KeyHash(const QString& key) {
    const QByteArray k = key.toUtf8();
    unsigned char h[crypto_generichash_BYTES];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(k.constData()),
                       static_cast<unsigned long long>(k.size()), nullptr, 0);
    return Hex(h, sizeof h);
}

bool SameSecret(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // sodium_memcmp takes one length for both sides, so unequal sizes must leave here. Two empty
    // values are no match either.
    if (x.size() != y.size() || x.isEmpty())
        return false;
    return sodium_memcmp(x.constData(), y.constData(), static_cast<size_t>(x.size())) == 0;
}

bool IsDigest(const QString& s) {
    if (s.size() != 32)
        return false;
    for (const QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

bool AllDigits(const QString& s) {
    // 18 digits stay below the int64_t maximum of about 9.2e18, so an accepted text converts
    // without overflow.
    if (s.isEmpty() || s.size() > 18)
        return false;
    for (const QChar c : s)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    return true;
}

QString FormDecode(const QString& s) {
    QByteArray bytes = s.toUtf8();
    // Must come before the percent decoding: "a+b%2Bc" becomes "a b+c", while the other order
    // would turn the encoded plus into a space too.
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

QString JsonUnescape(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c != u'\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        const QChar e = s[++i];
        switch (e.unicode()) {
        case 'b':
            out += QChar(u'\b');
            break;
        case 'f':
            out += QChar(u'\f');
            break;
        case 'n':
            out += QChar(u'\n');
            break;
        case 'r':
            out += QChar(u'\r');
            break;
        case 't':
            out += QChar(u'\t');
            break;
        case 'u': {
            bool ok = false;
            const ushort v = s.mid(i + 1, 4).toUShort(&ok, 16);
            if (ok && i + 4 < s.size()) {
                out += QChar(v);
                i += 4;
            } else {
                out += e;
            }
            break;
        }
        default:
            out += e; // \" \\ \/ and anything else: the character itself
        }
    }
    return out;
}

QString Printable(const QString& s) {
    QString out = s.left(80);
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    return out;
}

// Compares part by part as numbers, a missing part counting as 0: "2" equals "2.0", and "2.10" is
// newer than "2.9". A version without a number fails against a non-empty minimum.
bool VersionAtLeast(const QString& version, const QString& minVersion) {
    if (minVersion.isEmpty())
        return true;
    const std::vector<int> have = ParseServiceVersion(version);
    const std::vector<int> need = ParseServiceVersion(minVersion);
    if (have.empty())
        return false;
    const size_t n = std::max(have.size(), need.size());
    for (size_t i = 0; i < n; ++i) {
        const int a = i < have.size() ? have[i] : 0;
        const int b = i < need.size() ? need[i] : 0;
        if (a != b)
            return a > b;
    }
    return true;
}

} // namespace ServiceText

std::vector<int> ParseServiceVersion(const QString& version) {
    std::vector<int> parts;
    qsizetype i = 0;
    while (i < version.size() && !version[i].isDigit())
        ++i;
    // Stops at the first piece that is not a whole int, so "v2.02b" yields just 2.
    for (const QString& piece : version.mid(i).split(QLatin1Char('.'))) {
        bool ok = false;
        const int v = piece.toInt(&ok);
        if (!ok)
            break;
        parts.push_back(v);
    }
    return parts;
}
