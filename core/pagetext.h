#pragma once

#include <QString>

namespace PageText {

// A text read from a marketplace page, without the control characters U+0000..U+001F other
// than tab, line feed and carriage return: they have no place in a nickname or a title,
// and NUL cuts texts short in the database, in exports and in C strings.
QString Clean(const QString& text);

} // namespace PageText
