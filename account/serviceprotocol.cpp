/*
 * Builds the request URLs and reads the answers for both the account client and the keep-alive
 * thread. A request takes a TimeStamp, signs its values with Sign and passes its parameters to
 * BuildUrl, which writes them as one JSON object into the query. An answer goes through ReadAnswer
 * into a TAnswer, whose Text and Int then read single members. The only shared state is the last
 * time stamp, which is atomic because several threads may ask for one.
 */
#include "account/serviceprotocol.h"

#include "core/smencrypt.h"
#include "core/smsystem.h"
#include "core/textcodec.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdint>

namespace ServiceProtocol {

QString TimeStamp() {
    // The service refuses a request it has seen: two requests in one millisecond would be
    // identical, so the next one takes the next millisecond.
    static std::atomic<int64_t> last{0};
    const int64_t now = TSWSystem::DateTimeToUnixEx(QDateTime::currentDateTime());
    int64_t prev = last.load();
    int64_t next = 0;
    // Takes the clock or the last stamp plus one, whichever is greater. With last at 1000 and the
    // clock at 1000 the result is 1001; if the clock then falls back to 900, the next is 1002.
    // When another thread stores a stamp first, the exchange reloads prev and the loop computes
    // again.
    do {
        next = std::max(now, prev + 1);
    } while (!last.compare_exchange_weak(prev, next));
    return QString::number(next);
}

// {"a", "b"} is hashed as "a&b", so the order of the values changes the signature.
QString Sign(const QStringList& values) {
    return StrToMD5(values.join(QLatin1Char('&')));
}

QString JsonString(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\b':
            out += QStringLiteral("\\b");
            break;
        case '\f':
            out += QStringLiteral("\\f");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Values are written as strings throughout, so even the time stamp goes out in quotation marks.
QString JsonObject(const TParams& params) {
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += JsonString(params[i].first) + QLatin1Char(':') + JsonString(params[i].second);
    }
    out += QLatin1Char('}');
    return out;
}

QString BuildUrl(const QString& base, const QString& act, const TParams& params) {
    QString root = base;
    // The path added below starts with its own slash, so a base ending in "/" or "//" gives the
    // same URL as one without.
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const QByteArray p = QUrl::toPercentEncoding(JsonObject(params));
    return root + QStringLiteral("/client.do?act=") +
           QString::fromLatin1(QUrl::toPercentEncoding(act)) + QStringLiteral("&p=") +
           QString::fromLatin1(p);
}

QString EscapeFeedback(const QString& text) {
    QString s = text;
    // Must come first: run later, it would double the backslashes that the other replacements add.
    s.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    s.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    s.replace(QStringLiteral("/"), QStringLiteral("\\/"));
    s.replace(QStringLiteral("\b"), QStringLiteral("\\b"));
    s.replace(QStringLiteral("\f"), QStringLiteral("\\f"));
    s.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    s.replace(QStringLiteral("\t"), QStringLiteral("\\t"));
    return s;
}

QString EncodeFeedback(const QString& text) {
    return TextCodec::FormEncodeUtf8(EscapeFeedback(text));
}

// A missing answer object and a missing member both read as empty text, so the caller cannot tell
// them from an empty value.
QString TAnswer::Text(QStringView key) const {
    if (!root)
        return {};
    const TJsonValue* v = root->member(key);
    return v ? v->toText() : QString();
}

// Missing reads as 0 here, which for a result-like member is not the success value 1.
int TAnswer::Int(QStringView key) const {
    if (!root)
        return 0;
    const TJsonValue* v = root->member(key);
    return v ? static_cast<int>(v->toInt()) : 0;
}

TAnswer ReadAnswerText(const QString& body) {
    TAnswer a;
    if (body.isEmpty()) {
        a.failureText = NoAnswerText;
        return a;
    }
    std::optional<TJsonValue> root = LenientJson::Parse(body);
    // Tests for r before it is read below; the early returns leave code at its default of -999 and
    // root empty.
    if (!root || !root->isObject() || !root->member(u"r")) {
        a.failureText = UnknownAnswerText;
        return a;
    }
    a.code = static_cast<int>(root->member(u"r")->toInt());
    // Moved only after the code has been read from it.
    a.root = std::move(root);
    return a;
}

TAnswer ReadAnswer(const THttpResponse& response) {
    // A failed transfer or an error status counts as no answer at all.
    return ReadAnswerText(response.ok ? QString::fromUtf8(response.body) : QString());
}

} // namespace ServiceProtocol
