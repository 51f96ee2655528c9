#include "core/jsonnumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace JsonNumber {

namespace {

// Out of the double range: infinity when the magnitude is large, zero when it is tiny.
double outOfRange(const std::string& ascii) {
    const bool negative = !ascii.empty() && ascii[0] == '-';
    size_t i = negative ? 1 : 0;
    // Decimal position of the first significant digit, relative to the decimal point.
    long long magnitude = 0;
    bool seenPoint = false, seenSignificant = false;
    for (; i < ascii.size() && ascii[i] != 'e'; ++i) {
        const char c = ascii[i];
        if (c == '.') {
            seenPoint = true;
            continue;
        }
        if (!seenSignificant && c == '0') {
            if (seenPoint)
                --magnitude;
            continue;
        }
        seenSignificant = true;
        if (!seenPoint)
            ++magnitude;
    }
    long long exponent = 0;
    if (i < ascii.size()) {
        size_t j = i + 1;
        const bool negExp = j < ascii.size() && ascii[j] == '-';
        if (j < ascii.size() && (ascii[j] == '-' || ascii[j] == '+'))
            ++j;
        // The cap keeps a long run of exponent digits from overflowing; it lies far beyond the
        // range of a double.
        for (; j < ascii.size(); ++j)
            exponent = std::min(exponent * 10 + (ascii[j] - '0'), 1'000'000'000LL);
        if (negExp)
            exponent = -exponent;
    }
    // from_chars gives the same error for too large and too small, so the first significant
    // digit's position decides. "1e400" gives 1 + 400, above 0: infinity. "0.001e-400" gives -2 -
    // 400: zero.
    const bool huge = seenSignificant && magnitude + exponent > 0;
    const double v = huge ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -v : v;
}

} // namespace

// pos moves only on success, but ascii may be left half filled on failure. Looser than JSON: "+5",
// ".5" and "5." pass, while "." and "1e" do not.
bool Scan(QStringView s, qsizetype& pos, std::string& ascii) {
    qsizetype p = pos;
    ascii.clear();
    auto at = [&](qsizetype i) -> char16_t { return i < s.size() ? s[i].unicode() : 0; };
    if (at(p) == '-' || at(p) == '+') {
        if (at(p) == '-')
            ascii += '-';
        ++p;
    }
    int digits = 0;
    while (IsDigit(at(p))) {
        ascii += static_cast<char>(at(p++));
        ++digits;
    }
    if (at(p) == '.') {
        ascii += '.';
        ++p;
        while (IsDigit(at(p))) {
            ascii += static_cast<char>(at(p++));
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (at(p) == 'e' || at(p) == 'E') {
        ascii += 'e';
        ++p;
        if (at(p) == '-' || at(p) == '+')
            ascii += static_cast<char>(at(p++));
        if (!IsDigit(at(p)))
            return false;
        while (IsDigit(at(p)))
            ascii += static_cast<char>(at(p++));
    }
    pos = p;
    return true;
}

TJsonValue Value(const std::string& ascii) {
    const char* b = ascii.data();
    const char* e = b + ascii.size();
    if (ascii.find_first_of(".e") == std::string::npos) {
        int64_t v = 0;
        const auto r = std::from_chars(b, e, v);
        // A whole number beyond int64, such as 9223372036854775808, fails here and is read as a
        // double below.
        if (r.ec == std::errc() && r.ptr == e)
            return TJsonValue::MakeInteger(v);
    }
    double d = 0;
    const auto r = std::from_chars(b, e, d);
    if (r.ec == std::errc::result_out_of_range)
        d = outOfRange(ascii);
    return TJsonValue::MakeReal(d);
}

std::optional<TJsonValue> FromText(QStringView text) {
    const QStringView t = text.trimmed();
    qsizetype pos = 0;
    std::string ascii;
    // The whole trimmed text must be used up: "12x" stops at pos 2 of 3 and gives nothing.
    if (!Scan(t, pos, ascii) || pos != t.size())
        return std::nullopt;
    return Value(ascii);
}

std::string_view RealText(double v, char (&buf)[RealTextSize]) {
    const auto literal = [&buf](const char* text) {
        const size_t n = std::strlen(text);
        std::memcpy(buf, text, n);
        return std::string_view(buf, n);
    };
    if (std::isnan(v))
        return literal("null");
    // Reads back as infinity and is still valid JSON.
    if (std::isinf(v))
        return literal(v < 0 ? "-1e999" : "1e999");
    const auto r = std::to_chars(buf, buf + RealTextSize - 2, v);
    size_t n = static_cast<size_t>(r.ptr - buf);
    // Keep the kind: a real written as "2" would read back as an integer.
    if (std::string_view(buf, n).find_first_of(".e") == std::string_view::npos) {
        buf[n++] = '.';
        buf[n++] = '0';
    }
    return std::string_view(buf, n);
}

} // namespace JsonNumber
