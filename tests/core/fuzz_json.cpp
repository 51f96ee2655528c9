// libFuzzer target for the lenient JSON reader (scripts/fuzz json); its seeds are replayed by the
// tests.
#include "core/jsonwriter.h"
#include "core/lenientjson.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void check(bool ok) {
    if (!ok)
        abort();
}

// Every conversion must be defined for every value a hostile text can produce.
void touch(const TJsonValue& v) {
    (void)v.toInt();
    (void)v.toReal();
    (void)v.toText();
    for (const TJsonValue& item : v.items())
        touch(item);
    for (const auto& [key, member] : v.members()) {
        (void)GetJsonInt(v, key);
        (void)GetJsonArray(v, key);
        touch(member);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto v = LenientJson::ParseUtf8(bytes)) {
        touch(*v);
        (void)GetJsonText(*v, u"a.b.c");
        // What the writer makes must read back as the same value.
        const QString json = v->toJson();
        const auto again = LenientJson::Parse(json);
        check(again.has_value());
        check(*again == *v);
        check(again->toJson() == json);
    }
    // The streaming writer quotes any bytes as the tree quotes their decoded text.
    {
        std::string quoted;
        TJsonWriter::AppendQuoted(quoted, std::string_view(bytes.constData(), size));
        check(quoted == LenientJson::Quote(QString::fromUtf8(bytes)).toUtf8().toStdString());
    }
    // The same bytes as UTF-16, which may hold lone surrogates.
    if (size >= 2) {
        const QString utf16(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
        if (const auto v = LenientJson::Parse(utf16, 8)) {
            touch(*v);
            check(LenientJson::Parse(v->toJson(), 8).has_value());
        }
    }
    return 0;
}
