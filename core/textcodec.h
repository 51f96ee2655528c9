#pragma once

#include <QByteArray>
#include <QString>

// Text encodings of the marketplace (GBK, code page 936) and the form manner of
// percent-encoding its queries use.
namespace TextCodec {

QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);

// True when every character of the text has a GBK form, so that ToGbk loses nothing
// (the encoder writes "?" for the others, which would make different texts equal).
bool IsGbkEncodable(const QString& text);

// Letters, digits and * @ . _ - $ ! ' ( ) unchanged, space as "+", every other byte as
// "%" and two upper-case hexadecimal digits.
QString FormEncodeBytes(const QByteArray& bytes);
QString FormEncodeGbk(const QString& text);
QString FormEncodeUtf8(const QString& text);

} // namespace TextCodec
