#pragma once

#include "core/jsonvalue.h"

#include <QStringView>
#include <optional>
#include <string>
#include <string_view>

// The number notation shared by the lenient reader and the value's conversions of text.
namespace JsonNumber {

inline bool IsDigit(char16_t c) {
    return c >= '0' && c <= '9';
}

// Scans a number in the loose script form (optional sign, digits with an optional fraction,
// optional exponent) from s[pos]. On success pos is past it and ascii holds its characters.
bool Scan(QStringView s, qsizetype& pos, std::string& ascii);

// A scanned number as an int64 when it is a plain integer that fits, else a real.
TJsonValue Value(const std::string& ascii);

// The whole text (spaces around allowed) read as a number, or nothing.
std::optional<TJsonValue> FromText(QStringView text);

// A real as the values write it: the shortest text that reads back the same, ".0" added to a
// whole number (so it reads back as a real), NaN as null and the infinities as +-1e999.
constexpr int RealTextSize = 40;
std::string_view RealText(double v, char (&buf)[RealTextSize]);

} // namespace JsonNumber
