#pragma once

#include <QStringView>
#include <cstdint>
#include <string>
#include <string_view>

// Compact JSON written straight into a byte buffer as UTF-8, value by value, with no tree in
// between: the same text as TJsonValue::toJson of the same values, as UTF-8.
class TJsonWriter {
public:
    explicit TJsonWriter(std::string& out) : FOut(out) {}

    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    // The name of the next member of the object.
    TJsonWriter& Key(std::string_view utf8);
    TJsonWriter& Int(int64_t v);
    TJsonWriter& Real(double v);
    TJsonWriter& Text(std::string_view utf8);
    TJsonWriter& Text(QStringView text);
    // A value written elsewhere, as it is.
    TJsonWriter& Raw(std::string_view json);

    // A string literal of UTF-8 bytes, quotes included. Bytes that are not UTF-8 are read as
    // QString::fromUtf8 reads them, so the text is that of the decoded string.
    static void AppendQuoted(std::string& out, std::string_view utf8);

private:
    void Separate();

    std::string& FOut;
    uint64_t FHasItem = 0; // bit d: the container at depth d holds a value already
    int FDepth = 0;
    bool FAfterKey = false;
};
