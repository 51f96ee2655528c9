#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <utility>
#include <vector>

// A JSON value, as the lenient reader (core/lenientjson.h) builds it; it writes itself as
// compact JSON text.
class TJsonValue {
public:
    enum Kind { Null, Bool, Integer, Real, String, Array, Object };

    TJsonValue() = default;
    Kind kind() const { return FKind; }
    bool isArray() const { return FKind == Array; }
    bool isObject() const { return FKind == Object; }

    static TJsonValue MakeNull();
    static TJsonValue MakeBool(bool v);
    static TJsonValue MakeInteger(int64_t v);
    static TJsonValue MakeReal(double v);
    static TJsonValue MakeString(QString v);
    static TJsonValue MakeArray(std::vector<TJsonValue> items);
    static TJsonValue MakeObject(std::vector<std::pair<QString, TJsonValue>> members);

    bool boolValue() const { return FBool; }
    int64_t intValue() const { return FInt; }
    double realValue() const { return FReal; }
    const QString& stringValue() const { return FString; }
    const std::vector<TJsonValue>& items() const { return FItems; }
    const std::vector<std::pair<QString, TJsonValue>>& members() const { return FMembers; }

    // The member with that name (the first one when repeated), or null.
    const TJsonValue* member(QStringView name) const;
    // The value at a path "a.b.c" from this object downwards, or null when missing.
    const TJsonValue* at(QStringView path) const;

    // Conversions of a read value: integer (true/false 1/0, reals rounded half to even and
    // clamped to the int64 range, strings holding an integer, else 0), real (likewise; a
    // string holding any number), text (a string unchanged, null empty, other values as
    // their compact JSON text).
    int64_t toInt() const;
    double toReal() const;
    QString toText() const;
    // Compact JSON text; strings are escaped so that any JSON reader reads them back.
    QString toJson() const;

    friend bool operator==(const TJsonValue&, const TJsonValue&);

private:
    Kind FKind = Null;
    bool FBool = false;
    int64_t FInt = 0;
    double FReal = 0;
    QString FString;
    std::vector<TJsonValue> FItems;
    std::vector<std::pair<QString, TJsonValue>> FMembers;
};

namespace LenientJson {
// The text as a JSON string literal, quotes included: " and \ escaped, control characters
// as \b \f \n \r \t or \u00XX, lone surrogates as \uXXXX.
QString Quote(QStringView text);
} // namespace LenientJson

// Reading a value by path: a missing member reads as 0 or empty text.
int64_t GetJsonInt(const TJsonValue& root, QStringView path);
double GetJsonReal(const TJsonValue& root, QStringView path);
QString GetJsonText(const TJsonValue& root, QStringView path);
// The array at the path, or null when missing or not an array.
const TJsonValue* GetJsonArray(const TJsonValue& root, QStringView path);
