#pragma once

#include <QString>
#include <vector>

// Small text and secret helpers of the account service.
namespace ServiceText {

QString Hex(const unsigned char* bytes, size_t n);
QString RandomHex(size_t n);
// The stored form of a session key or reset token (a keyed-less BLAKE2b digest).
QString KeyHash(const QString& key);
// Constant-time comparison; false for empty values.
bool SameSecret(const QString& a, const QString& b);
// 32 hex digits, as a password digest is sent.
bool IsDigest(const QString& s);
// 1 to 18 ASCII digits.
bool AllDigits(const QString& s);
// Form decoding of the feedback text: "+" is a space, "%XX" a byte, the bytes UTF-8.
QString FormDecode(const QString& s);
// Undoes the JSON string escaping of the feedback text; raw control characters stay as they
// are (the client escapes only some of them).
QString JsonUnescape(const QString& s);
// At most 80 characters, control characters shown as "?" (for log lines and mail headers).
QString Printable(const QString& s);
// Whether version is minVersion or newer; every version when minVersion is empty.
bool VersionAtLeast(const QString& version, const QString& minVersion);

} // namespace ServiceText

// The numeric parts of a version text ("v2.02" -> 2, 2); empty when it holds none.
std::vector<int> ParseServiceVersion(const QString& version);
