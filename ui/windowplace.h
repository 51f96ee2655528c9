#pragma once

#include <QRect>
#include <QSize>

// Where a top-level window goes on a screen: never larger than the screen's available area
// and never outside it, so its title buttons stay reachable at any scale factor.
namespace WindowPlace {

// `wanted` shrunk to fit `available` and moved inside it (the least move).
QRect Fitted(const QRect& wanted, const QRect& available);
// A window of `size`, fitted, in the middle of `available`.
QRect Centred(const QSize& size, const QRect& available);

} // namespace WindowPlace
