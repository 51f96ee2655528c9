#include "core/lenientjson.h"

// Placeholder until the reader lands.
std::optional<TJsonValue> LenientJson::Parse(QStringView, int) { return std::nullopt; }
std::optional<TJsonValue> LenientJson::ParseUtf8(const QByteArray&, int) { return std::nullopt; }
