#pragma once

#include <QString>

// The digest the account service protocol sends, and the scrambler that keeps a remembered
// password from being readable at a glance in system.ini (not encryption).
namespace SMEncrypt {
// Key the password screens pass, and the key used when a caller passes none.
inline const QString PasswordKey = QStringLiteral("qzv");
inline const QString DefaultKey = QStringLiteral("wfnuq");
} // namespace SMEncrypt

// MD5 of the text's GBK bytes as 32 lower-case hexadecimal digits.
QString StrToMD5(const QString& text);

QString EncryptStr(const QString& text, const QString& key);
// Seed given explicitly; for tests that need a fixed code.
QString EncryptStrWithSeed(const QString& text, const QString& key, int seed);
// The plain text, or empty when the code is malformed.
QString DecryptStr(const QString& code, const QString& key);
