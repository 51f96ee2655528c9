#include "core/jsonwriter.h"

#include "core/jsonnumber.h"
#include "core/jsonvalue.h"

#include <QString>
#include <charconv>

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) that does not
// start with a byte order mark: QString::fromUtf8 gives these characters one for one.
bool PlainUtf8(std::string_view s) {
    if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF")
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    const auto cont = [&](const unsigned char* q) { return q < end && (*q & 0xC0) == 0x80; };
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(p + 1))
                return false;
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!cont(p + 1) || !cont(p + 2))
                return false;
            if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))
                return false;
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(p + 1) || !cont(p + 2) || !cont(p + 3))
                return false;
            if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

void TJsonWriter::AppendQuoted(std::string& out, std::string_view utf8) {
    if (!PlainUtf8(utf8)) {
        out +=
            LenientJson::Quote(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())))
                .toUtf8()
                .toStdString();
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0; // start of the bytes copied as they are
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out.append(utf8.data() + run, utf8.size() - run);
    out += '"';
}

void TJsonWriter::Separate() {
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    if (FDepth == 0)
        return;
    const uint64_t bit = uint64_t{1} << ((FDepth - 1) & 63);
    if (FHasItem & bit)
        FOut += ',';
    FHasItem |= bit;
}

TJsonWriter& TJsonWriter::BeginObject() {
    Separate();
    FOut += '{';
    ++FDepth;
    FHasItem &= ~(uint64_t{1} << ((FDepth - 1) & 63));
    return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
    FOut += '}';
    --FDepth;
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
    Separate();
    FOut += '[';
    ++FDepth;
    FHasItem &= ~(uint64_t{1} << ((FDepth - 1) & 63));
    return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
    FOut += ']';
    --FDepth;
    return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view utf8) {
    Separate();
    AppendQuoted(FOut, utf8);
    FOut += ':';
    FAfterKey = true;
    return *this;
}

TJsonWriter& TJsonWriter::Int(int64_t v) {
    Separate();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    FOut.append(buf, static_cast<size_t>(r.ptr - buf));
    return *this;
}

TJsonWriter& TJsonWriter::Real(double v) {
    Separate();
    char buf[JsonNumber::RealTextSize];
    FOut += JsonNumber::RealText(v, buf);
    return *this;
}

TJsonWriter& TJsonWriter::Text(std::string_view utf8) {
    Separate();
    AppendQuoted(FOut, utf8);
    return *this;
}

TJsonWriter& TJsonWriter::Text(QStringView text) {
    Separate();
    FOut += LenientJson::Quote(text).toUtf8().toStdString();
    return *this;
}

TJsonWriter& TJsonWriter::Raw(std::string_view json) {
    Separate();
    FOut += json;
    return *this;
}
