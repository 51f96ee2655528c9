#include "core/jsonvalue.h"

#include "core/jsonnumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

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

// intValue() doesn't check the kind, so on a value of another kind it gives the default 0; toInt()
// is the converting one.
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

// Members keep the given order and repeated names are not merged, so toJson() writes them all
// while member() finds the first.
TJsonValue TJsonValue::MakeObject(std::vector<std::pair<QString, TJsonValue>> members) {
    TJsonValue j;
    j.FKind = Object;
    j.FMembers = std::move(members);
    return j;
}

// Kinds are compared first, so the integer 2 and the real 2.0 differ. Arrays and objects compare
// element by element in order: {"a":1,"b":2} is not equal to {"b":2,"a":1}.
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
        // NaN is unequal to itself in C++, and without the second test a value holding it would
        // differ from its own copy.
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

// The result points into this value's own members and is good only while the value exists and
// stays unchanged.
const TJsonValue* TJsonValue::member(QStringView name) const {
    if (FKind != Object)
        return nullptr;
    for (const auto& [key, value] : FMembers)
        if (key == name)
            return &value;
    return nullptr;
}

// An empty path gives the value itself. Otherwise the parts between dots are looked up in turn.
// member() gives null on anything but an object, so arrays can't be entered, and a name that
// contains a dot can't be reached. For "a.b" the first dot is at 1, so "a" is looked up, from
// becomes 2, and "b" is the last part.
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

// ---- conversions and the writer -------------------------------------------------------

namespace {

int64_t roundToInt(double v) {
    // Casting NaN to an integer is undefined in C++, so it becomes 0 here.
    if (std::isnan(v))
        return 0;
    // In the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(v);
    // 2^63 is exactly representable; anything at or beyond it is clamped.
    if (r >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (r < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

void appendReal(QString& out, double v) {
    char buf[JsonNumber::RealTextSize];
    const std::string_view text = JsonNumber::RealText(v, buf);
    out += QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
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
                // A proper pair is copied with both halves at once, so the second isn't taken for
                // a lone one on the next turn.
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
            // Four hex digits, highest first: U+001F gives 0, 0, 1 and f.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(kHex[(c >> shift) & 15]);
        } else {
            out += QChar(c);
        }
    }
    out += QLatin1Char('"');
}

// Calls itself for each nested value, so stack use grows with the nesting depth.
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
        const auto n = JsonNumber::FromText(FString);
        // Text that reads as a real gives 0 instead of being rounded: "2.5" is 0 here but 2.5 from
        // toReal().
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
        // Above 2^53 not every integer has a double of its own, so 9007199254740993 becomes
        // 9007199254740992.
        return static_cast<double>(FInt);
    case Real:
        return FReal;
    case String: {
        const auto n = JsonNumber::FromText(FString);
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

// The result points into root, so root must outlive it.
const TJsonValue* GetJsonArray(const TJsonValue& root, QStringView path) {
    const TJsonValue* v = root.at(path);
    return v && v->isArray() ? v : nullptr;
}
