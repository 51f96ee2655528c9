#include "core/lenientjson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

// ---- values ---------------------------------------------------------------------------

TJsonValue TJsonValue::MakeNull() {
    return {};
}

TJsonValue TJsonValue::MakeBool(bool v) {
    TJsonValue j;
    j.FKind = Bool;
    j.FBool = v;
    return j;
}

TJsonValue TJsonValue::MakeInteger(int64_t v) {
    TJsonValue j;
    j.FKind = Integer;
    j.FInt = v;
    return j;
}

TJsonValue TJsonValue::MakeReal(double v) {
    TJsonValue j;
    j.FKind = Real;
    j.FReal = v;
    return j;
}

TJsonValue TJsonValue::MakeString(QString v) {
    TJsonValue j;
    j.FKind = String;
    j.FString = std::move(v);
    return j;
}

TJsonValue TJsonValue::MakeArray(std::vector<TJsonValue> items) {
    TJsonValue j;
    j.FKind = Array;
    j.FItems = std::move(items);
    return j;
}

TJsonValue TJsonValue::MakeObject(std::vector<std::pair<QString, TJsonValue>> members) {
    TJsonValue j;
    j.FKind = Object;
    j.FMembers = std::move(members);
    return j;
}

bool operator==(const TJsonValue& a, const TJsonValue& b) {
    if (a.FKind != b.FKind)
        return false;
    switch (a.FKind) {
    case TJsonValue::Null:
        return true;
    case TJsonValue::Bool:
        return a.FBool == b.FBool;
    case TJsonValue::Integer:
        return a.FInt == b.FInt;
    case TJsonValue::Real:
        return a.FReal == b.FReal || (std::isnan(a.FReal) && std::isnan(b.FReal));
    case TJsonValue::String:
        return a.FString == b.FString;
    case TJsonValue::Array:
        return a.FItems == b.FItems;
    case TJsonValue::Object:
        return a.FMembers == b.FMembers;
    }
    return false;
}

const TJsonValue* TJsonValue::member(QStringView name) const {
    if (FKind != Object)
        return nullptr;
    for (const auto& [key, value] : FMembers)
        if (key == name)
            return &value;
    return nullptr;
}

const TJsonValue* TJsonValue::at(QStringView path) const {
    const TJsonValue* node = this;
    if (path.isEmpty())
        return node;
    qsizetype from = 0;
    while (node) {
        const qsizetype dot = path.indexOf(QLatin1Char('.'), from);
        const QStringView name = dot < 0 ? path.mid(from) : path.mid(from, dot - from);
        node = node->member(name);
        if (dot < 0)
            break;
        from = dot + 1;
    }
    return node;
}

namespace {

bool isDigit(char16_t c) {
    return c >= '0' && c <= '9';
}

// Scans a number in the loose script form (optional sign, digits with an optional fraction,
// optional exponent) from s[pos]. On success pos is past it and ascii holds its characters.
bool scanNumber(QStringView s, qsizetype& pos, std::string& ascii) {
    qsizetype p = pos;
    ascii.clear();
    auto at = [&](qsizetype i) -> char16_t { return i < s.size() ? s[i].unicode() : 0; };
    if (at(p) == '-' || at(p) == '+') {
        if (at(p) == '-')
            ascii += '-';
        ++p;
    }
    int digits = 0;
    while (isDigit(at(p))) {
        ascii += static_cast<char>(at(p++));
        ++digits;
    }
    if (at(p) == '.') {
        ascii += '.';
        ++p;
        while (isDigit(at(p))) {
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
        if (!isDigit(at(p)))
            return false;
        while (isDigit(at(p)))
            ascii += static_cast<char>(at(p++));
    }
    pos = p;
    return true;
}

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
        for (; j < ascii.size(); ++j)
            exponent = std::min(exponent * 10 + (ascii[j] - '0'), 1'000'000'000LL);
        if (negExp)
            exponent = -exponent;
    }
    const bool huge = seenSignificant && magnitude + exponent > 0;
    const double v = huge ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -v : v;
}

// A scanned number as an int64 when it is a plain integer that fits, else a real.
TJsonValue numberValue(const std::string& ascii) {
    const char* b = ascii.data();
    const char* e = b + ascii.size();
    if (ascii.find_first_of(".e") == std::string::npos) {
        int64_t v = 0;
        const auto r = std::from_chars(b, e, v);
        if (r.ec == std::errc() && r.ptr == e)
            return TJsonValue::MakeInteger(v);
    }
    double d = 0;
    const auto r = std::from_chars(b, e, d);
    if (r.ec == std::errc::result_out_of_range)
        d = outOfRange(ascii);
    return TJsonValue::MakeReal(d);
}

// The whole text (spaces around allowed) read as a number, or nothing.
std::optional<TJsonValue> numberFromText(QStringView text) {
    const QStringView t = text.trimmed();
    qsizetype pos = 0;
    std::string ascii;
    if (!scanNumber(t, pos, ascii) || pos != t.size())
        return std::nullopt;
    return numberValue(ascii);
}

int64_t roundToInt(double v) {
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    // 2^63 is exactly representable; anything at or beyond it is clamped.
    if (r >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (r < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

void appendReal(QString& out, double v) {
    if (std::isnan(v)) {
        out += QLatin1String("null");
        return;
    }
    if (std::isinf(v)) {
        // Reads back as infinity and is still valid JSON.
        out += v < 0 ? QLatin1String("-1e999") : QLatin1String("1e999");
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    out += QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
    // Keep the kind: a real written as "2" would read back as an integer.
    if (text.find_first_of(".e") == std::string_view::npos)
        out += QLatin1String(".0");
}

void appendQuoted(QString& out, QStringView text) {
    static const char kHex[] = "0123456789abcdef";
    out += QLatin1Char('"');
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case '"':
            out += QLatin1String("\\\"");
            continue;
        case '\\':
            out += QLatin1String("\\\\");
            continue;
        case '\b':
            out += QLatin1String("\\b");
            continue;
        case '\f':
            out += QLatin1String("\\f");
            continue;
        case '\n':
            out += QLatin1String("\\n");
            continue;
        case '\r':
            out += QLatin1String("\\r");
            continue;
        case '\t':
            out += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        bool escape = c < 0x20;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                out += text[i];
                out += text[++i];
                continue;
            }
            escape = true;
        } else if (QChar::isLowSurrogate(c)) {
            escape = true;
        }
        if (escape) {
            out += QLatin1String("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(kHex[(c >> shift) & 15]);
        } else {
            out += QChar(c);
        }
    }
    out += QLatin1Char('"');
}

void appendJson(QString& out, const TJsonValue& v) {
    switch (v.kind()) {
    case TJsonValue::Null:
        out += QLatin1String("null");
        break;
    case TJsonValue::Bool:
        out += v.boolValue() ? QLatin1String("true") : QLatin1String("false");
        break;
    case TJsonValue::Integer:
        out += QString::number(v.intValue());
        break;
    case TJsonValue::Real:
        appendReal(out, v.realValue());
        break;
    case TJsonValue::String:
        appendQuoted(out, v.stringValue());
        break;
    case TJsonValue::Array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const TJsonValue& item : v.items()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            appendJson(out, item);
        }
        out += QLatin1Char(']');
        break;
    }
    case TJsonValue::Object: {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto& [key, item] : v.members()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            appendQuoted(out, key);
            out += QLatin1Char(':');
            appendJson(out, item);
        }
        out += QLatin1Char('}');
        break;
    }
    }
}

} // namespace

int64_t TJsonValue::toInt() const {
    switch (FKind) {
    case Bool:
        return FBool ? 1 : 0;
    case Integer:
        return FInt;
    case Real:
        return roundToInt(FReal);
    case String: {
        const auto n = numberFromText(FString);
        return n && n->kind() == Integer ? n->intValue() : 0;
    }
    default:
        return 0;
    }
}

double TJsonValue::toReal() const {
    switch (FKind) {
    case Bool:
        return FBool ? 1 : 0;
    case Integer:
        return static_cast<double>(FInt);
    case Real:
        return FReal;
    case String: {
        const auto n = numberFromText(FString);
        if (!n)
            return 0;
        return n->kind() == Integer ? static_cast<double>(n->intValue()) : n->realValue();
    }
    default:
        return 0;
    }
}

QString TJsonValue::toText() const {
    if (FKind == String)
        return FString;
    if (FKind == Null)
        return {};
    return toJson();
}

QString TJsonValue::toJson() const {
    QString out;
    appendJson(out, *this);
    return out;
}

QString LenientJson::Quote(QStringView text) {
    QString out;
    out.reserve(text.size() + 2);
    appendQuoted(out, text);
    return out;
}

// ---- reader ---------------------------------------------------------------------------

namespace {

int hexValue(char16_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isNameChar(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '$' ||
           (c >= 0x80 && c != 0xFEFF && c != 0x3000 && c != 0xA0);
}

// One open array or object while its elements are read.
struct Frame {
    bool object = false;
    std::vector<TJsonValue> items;
    std::vector<std::pair<QString, TJsonValue>> members;
    QString key;
};

class Reader {
public:
    Reader(QStringView text, int maxDepth) : s(text), maxDepth(maxDepth) {}

    std::optional<TJsonValue> Run();

private:
    int peek() const { return p < s.size() ? s[p].unicode() : -1; }
    void skipSpace();
    bool readHex(qsizetype at, int digits, int& value) const;
    std::optional<QString> readString(char16_t quote);
    std::optional<QString> readKey();
    std::optional<TJsonValue> readScalar();
    bool keyword(QLatin1String word);

    QStringView s;
    qsizetype p = 0;
    int maxDepth;
    std::vector<Frame> stack;
    std::vector<QString> keys; // names seen so far, shared by later members
};

void Reader::skipSpace() {
    while (p < s.size()) {
        const char16_t c = s[p].unicode();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
            c == 0xFEFF || c == 0xA0 || c == 0x3000)
            ++p;
        else
            break;
    }
}

bool Reader::readHex(qsizetype at, int digits, int& value) const {
    if (at + digits > s.size())
        return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int h = hexValue(s[at + i].unicode());
        if (h < 0)
            return false;
        value = value * 16 + h;
    }
    return true;
}

// s[p] is the opening quote.
std::optional<QString> Reader::readString(char16_t quote) {
    ++p;
    QString out;
    for (bool first = true;; first = false) {
        // Copy a run of plain characters at once.
        const qsizetype runStart = p;
        while (p < s.size() && s[p].unicode() != quote && s[p].unicode() != '\\')
            ++p;
        if (p >= s.size())
            return std::nullopt; // unterminated
        if (first && s[p].unicode() == quote) {
            ++p; // no escape: one exact copy
            return s.mid(runStart, p - 1 - runStart).toString();
        }
        out += s.mid(runStart, p - runStart);
        if (s[p].unicode() == quote) {
            ++p;
            return out;
        }
        // An escape.
        ++p;
        if (p >= s.size())
            return std::nullopt;
        const char16_t e = s[p++].unicode();
        switch (e) {
        case 'b':
            out += QLatin1Char('\b');
            break;
        case 'f':
            out += QLatin1Char('\f');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'v':
            out += QLatin1Char('\v');
            break;
        case 'x': {
            int v = 0;
            if (!readHex(p, 2, v))
                return std::nullopt;
            p += 2;
            out += QChar(static_cast<char16_t>(v));
            break;
        }
        case 'u': {
            int v = 0;
            if (!readHex(p, 4, v))
                return std::nullopt;
            p += 4;
            const auto unit = static_cast<char16_t>(v);
            if (QChar::isHighSurrogate(unit)) {
                int low = 0;
                if (p + 1 < s.size() && s[p].unicode() == '\\' && s[p + 1].unicode() == 'u' &&
                    readHex(p + 2, 4, low) && QChar::isLowSurrogate(static_cast<char16_t>(low))) {
                    p += 6;
                    out += QChar(unit);
                    out += QChar(static_cast<char16_t>(low));
                } else {
                    out += QChar(QChar::ReplacementCharacter);
                }
            } else if (QChar::isLowSurrogate(unit)) {
                out += QChar(QChar::ReplacementCharacter);
            } else {
                out += QChar(unit);
            }
            break;
        }
        default:
            // \" \' \\ \/ and any other escaped character stand for themselves.
            out += QChar(e);
            break;
        }
    }
}

std::optional<QString> Reader::readKey() {
    const int c = peek();
    // The objects of a list repeat their names: share the text of one seen before.
    auto seenBefore = [this](QStringView name) -> const QString* {
        for (const QString& seen : keys)
            if (seen == name)
                return &seen;
        return nullptr;
    };
    std::optional<QString> key;
    if (c == '"' || c == '\'') {
        qsizetype end = p + 1;
        while (end < s.size() && s[end].unicode() != c && s[end].unicode() != '\\')
            ++end;
        if (end < s.size() && s[end].unicode() == c) {
            if (const QString* seen = seenBefore(s.mid(p + 1, end - p - 1))) {
                p = end + 1;
                return *seen;
            }
        }
        key = readString(static_cast<char16_t>(c));
        if (!key)
            return key;
    } else {
        const qsizetype start = p;
        while (p < s.size() && isNameChar(s[p].unicode()))
            ++p;
        if (p == start)
            return std::nullopt;
        const QStringView name = s.mid(start, p - start);
        if (const QString* seen = seenBefore(name))
            return *seen;
        key = name.toString();
    }
    if (keys.size() < 32 && std::find(keys.begin(), keys.end(), *key) == keys.end())
        keys.push_back(*key);
    return key;
}

bool Reader::keyword(QLatin1String word) {
    if (s.mid(p, word.size()) != word)
        return false;
    p += word.size();
    return true;
}

std::optional<TJsonValue> Reader::readScalar() {
    const int c = peek();
    if (c == '"' || c == '\'') {
        auto text = readString(static_cast<char16_t>(c));
        if (!text)
            return std::nullopt;
        return TJsonValue::MakeString(std::move(*text));
    }
    if (keyword(QLatin1String("true")))
        return TJsonValue::MakeBool(true);
    if (keyword(QLatin1String("false")))
        return TJsonValue::MakeBool(false);
    if (keyword(QLatin1String("null")))
        return TJsonValue::MakeNull();
    std::string ascii;
    if (scanNumber(s, p, ascii))
        return numberValue(ascii);
    return std::nullopt;
}

std::optional<TJsonValue> Reader::Run() {
    // At the start of a value, or of an element of the open container (which may close it:
    // an empty container or a trailing comma).
    bool elementStart = false;
    for (;;) {
        skipSpace();
        std::optional<TJsonValue> value;
        if (elementStart) {
            Frame& top = stack.back();
            const int close = top.object ? '}' : ']';
            if (peek() == close) {
                ++p;
                value = top.object ? TJsonValue::MakeObject(std::move(top.members))
                                   : TJsonValue::MakeArray(std::move(top.items));
                stack.pop_back();
            } else if (top.object) {
                auto key = readKey();
                if (!key)
                    return std::nullopt;
                skipSpace();
                if (peek() != ':')
                    return std::nullopt;
                ++p;
                top.key = std::move(*key);
                skipSpace();
            }
            elementStart = false;
        }
        if (!value) {
            const int c = peek();
            if (c == '{' || c == '[') {
                if (static_cast<int>(stack.size()) >= maxDepth)
                    return std::nullopt;
                ++p;
                Frame frame;
                frame.object = c == '{';
                if (frame.object)
                    frame.members.reserve(8);
                stack.push_back(std::move(frame));
                elementStart = true;
                continue;
            }
            value = readScalar();
            if (!value)
                return std::nullopt;
        }
        // Hand the finished value to the open containers, closing those that end here.
        for (;;) {
            if (stack.empty())
                return value;
            Frame& top = stack.back();
            if (top.object)
                top.members.emplace_back(std::move(top.key), std::move(*value));
            else
                top.items.push_back(std::move(*value));
            skipSpace();
            const int c = peek();
            if (c == ',') {
                ++p;
                elementStart = true;
                break;
            }
            if (c != (top.object ? '}' : ']'))
                return std::nullopt;
            ++p;
            value = top.object ? TJsonValue::MakeObject(std::move(top.members))
                               : TJsonValue::MakeArray(std::move(top.items));
            stack.pop_back();
        }
    }
}

} // namespace

std::optional<TJsonValue> LenientJson::Parse(QStringView text, int maxDepth) {
    Reader reader(text, std::clamp(maxDepth, 1, MaxDepthLimit));
    return reader.Run();
}

std::optional<TJsonValue> LenientJson::ParseUtf8(const QByteArray& utf8, int maxDepth) {
    return Parse(QString::fromUtf8(utf8), maxDepth);
}

// ---- reading by path ------------------------------------------------------------------

int64_t GetJsonInt(const TJsonValue& root, QStringView path) {
    const TJsonValue* v = root.at(path);
    return v ? v->toInt() : 0;
}

double GetJsonReal(const TJsonValue& root, QStringView path) {
    const TJsonValue* v = root.at(path);
    return v ? v->toReal() : 0;
}

QString GetJsonText(const TJsonValue& root, QStringView path) {
    const TJsonValue* v = root.at(path);
    return v ? v->toText() : QString();
}

const TJsonValue* GetJsonArray(const TJsonValue& root, QStringView path) {
    const TJsonValue* v = root.at(path);
    return v && v->isArray() ? v : nullptr;
}
