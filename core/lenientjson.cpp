/*
 * Reads JSON text into a TJsonValue from left to right without recursion. Parse() bounds the depth
 * and starts a Reader, whose Run() keeps a stack of open containers: an opening bracket pushes a
 * Frame, and a finished value is handed to the frame on top, or returned when none is left.
 * readString(), readKey() and readScalar() move the shared position p past what they read. A
 * failure in any of them ends the whole read with nothing, so p is not restored then.
 */
#include "core/lenientjson.h"

#include "core/jsonnumber.h"

#include <algorithm>
#include <string>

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

// The spaces excluded here are the non-ASCII ones skipSpace() passes over, so they end an unquoted
// name. A digit may come first, as in {1:2}, but a hyphen is no name character: {a-b:1} stops at
// the hyphen, where a colon is expected, and fails.
bool isNameChar(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || JsonNumber::IsDigit(c) || c == '_' ||
           c == '$' || (c >= 0x80 && c != 0xFEFF && c != 0x3000 && c != 0xA0);
}

// One open array or object while its elements are read.
struct Frame {
    bool object = false;
    std::vector<TJsonValue> items;
    std::vector<std::pair<QString, TJsonValue>> members;
    // The name waits here while its value is read, which may be a nested container that ends much
    // later.
    QString key;
};

class Reader {
public:
    Reader(QStringView text, int maxDepth) : s(text), maxDepth(maxDepth) {}

    std::optional<TJsonValue> Run();

private:
    // The result is an int so that -1 at the end of the text differs from every character.
    int peek() const { return p < s.size() ? s[p].unicode() : -1; }
    void skipSpace();
    bool readHex(qsizetype at, int digits, int& value) const;
    std::optional<QString> readString(char16_t quote);
    std::optional<QString> readKey();
    std::optional<TJsonValue> readScalar();
    bool keyword(QLatin1String word);

    // A view, not a copy: the text must stay alive until Run() returns.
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

// Doesn't move p; callers step over the digits after success. The digits 41 give 4 * 16 + 1 = 65.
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
            // p is already past the closing quote, hence the - 1: for 'abc' at the start of the
            // text runStart is 1 and p is 5, so 3 characters are taken.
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
        // Looks ahead without moving p: a name with no escape can be compared in place, and if it
        // was seen before no new text is made. Otherwise readString() starts again from the
        // opening quote.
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
    // At most 32 names are kept, which bounds the search made for each member; later names are
    // read as usual but not shared. The find() is needed because a name written with escapes
    // reaches this point without being looked up.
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
    if (JsonNumber::Scan(s, p, ascii))
        return JsonNumber::Value(ascii);
    return std::nullopt;
}

std::optional<TJsonValue> Reader::Run() {
    // At the start of a value, or of an element of the open container (which may close it:
    // an empty container or a trailing comma).
    bool elementStart = false;
    // For {a:[1,2,]} the object and the array are pushed, and 1 and 2 go into the array. After the
    // last comma elementStart is true, so ] closes the array, which the inner loop adds to the
    // object under the name a. Then } closes the object, the stack is empty and the object is
    // returned.
    for (;;) {
        skipSpace();
        std::optional<TJsonValue> value;
        if (elementStart) {
            Frame& top = stack.back();
            const int close = top.object ? '}' : ']';
            if (peek() == close) {
                ++p;
                // The contents are moved out before pop_back(), which destroys the frame top
                // refers to.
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
                // Checked before the push, so a depth of 1 allows [1] but not [[1]]; scalars don't
                // count.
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
            // The end of the text (-1) and a bracket of the wrong kind both fail here.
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
    // A maxDepth of 0 or less becomes 1, and 1000 becomes 512.
    Reader reader(text, std::clamp(maxDepth, 1, MaxDepthLimit));
    return reader.Run();
}

std::optional<TJsonValue> LenientJson::ParseUtf8(const QByteArray& utf8, int maxDepth) {
    // The converted text is a temporary that lives until Parse() returns, and the result holds
    // copies of its strings, so nothing points into it afterwards.
    return Parse(QString::fromUtf8(utf8), maxDepth);
}
