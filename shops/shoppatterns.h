#pragma once

#include <QString>

// Forms of the result-page patterns that match exactly what the written pattern matches
// (same start, end and groups) but run in linear time on long lines.
namespace ShopPatterns {

// Written `<p.+[^<]+<span>(.*)</span`. Backtracking, the written form rescans from every
// split point of `.+` to the next "<", which is quadratic in the line length. The "<span>"
// after `[^<]+` can only start at the first "<" after the split, so the split points fall in
// two kinds: at the line end (`.++`; then `[^<]++` may run over line breaks), or inside the
// line before a character that is neither "<" nor a line break. Trying them in that order
// keeps the written form's preference for the rightmost "<span>". `\v` is the set of line
// breaks that `.` does not match.
inline QString GoodsAmount() {
    return QStringLiteral("<p(?:.++[^<]++|.+[^<\\v])<span>(.*)</span");
}

} // namespace ShopPatterns
