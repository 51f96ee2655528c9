#pragma once

#include "core/jsonvalue.h"

#include <QByteArray>
#include <QStringView>
#include <optional>

namespace LenientJson {
constexpr int DefaultMaxDepth = 64;
// A larger maxDepth is cut to this, so that copying and freeing a value stay shallow.
constexpr int MaxDepthLimit = 512;

// Reads the first complete value of the text and ignores anything after it. Accepts the
// looser script notation: single-quoted strings, unquoted member names, trailing commas.
// Nothing on a malformed text, or one nested deeper than maxDepth. Never recurses; lone
// surrogates written as \u escapes read as U+FFFD.
std::optional<TJsonValue> Parse(QStringView text, int maxDepth = DefaultMaxDepth);
std::optional<TJsonValue> ParseUtf8(const QByteArray& utf8, int maxDepth = DefaultMaxDepth);
} // namespace LenientJson
