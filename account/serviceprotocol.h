#pragma once

#include "core/lenientjson.h"
#include "web/httpclient.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// Conventions every account service request follows: one entry point "client.do", a JSON
// parameter object `p` in the query, the `t` time stamp and an MD5 signature over values
// joined with "&"; every answer is a JSON object with the result code `r`.
namespace ServiceProtocol {

inline const QString ProductTag = QStringLiteral("p100");
constexpr int NoAnswerCode = -999;
inline const QString NoAnswerText = QStringLiteral("服务端无响应当前服务请求！");
inline const QString UnknownAnswerText = QStringLiteral("未知的服务响应！");

using TParams = QList<QPair<QString, QString>>;

// Milliseconds since 1970 as the service counts them (the local clock taken as UTC+8),
// strictly increasing within the process.
QString TimeStamp();

// Digest of the values joined with "&".
QString Sign(const QStringList& values);

// The text as a quoted JSON string, every character that needs it escaped.
QString JsonString(const QString& text);

// The parameter object, members in the given order.
QString JsonObject(const TParams& params);

// base + "/client.do?act=" + act + "&p=" + the object, percent-encoded as UTF-8 as a whole so
// that no value (a quotation mark, "&", "#", "%" or a space in a name) can change the query.
QString BuildUrl(const QString& base, const QString& act, const TParams& params);

// The feedback text as the service takes it: backslash, quotation mark and solidus escaped
// (in that order), then backspace, form feed, line feed and tab; then UTF-8 form-encoded.
QString EscapeFeedback(const QString& text);
QString EncodeFeedback(const QString& text);

// One read answer: the code, the text explaining -999 (empty otherwise) and the object.
struct TAnswer {
    int code = NoAnswerCode;
    QString failureText;
    std::optional<TJsonValue> root;

    QString Text(QStringView key) const;
    int Int(QStringView key) const;
};

// An empty or failed response gives -999 "no answer"; one that is no JSON object or has no
// `r`, -999 "unknown answer"; else the integer value of `r`.
TAnswer ReadAnswer(const THttpResponse& response);
TAnswer ReadAnswerText(const QString& body);

} // namespace ServiceProtocol
