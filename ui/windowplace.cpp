/*
 * Computes window rectangles by arithmetic alone; Centred finds the middle and leaves the final
 * clamping to Fitted.
 */
#include "ui/windowplace.h"

#include <algorithm>

namespace WindowPlace {

QRect Fitted(const QRect& wanted, const QRect& available) {
    if (!available.isValid())
        return wanted;
    const QSize size = wanted.size().boundedTo(available.size());
    // QRect's right() is left + width - 1, hence the + 1: on a 1920 wide screen starting at 0, an
    // 800 wide window gets x 1120 at most.
    const int x = std::clamp(wanted.x(), available.left(), available.right() + 1 - size.width());
    const int y = std::clamp(wanted.y(), available.top(), available.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

QRect Centred(const QSize& size, const QRect& available) {
    if (!available.isValid())
        return QRect(QPoint(0, 0), size);
    const QSize fitted = size.boundedTo(available.size());
    const QPoint topLeft = available.center() - QPoint(fitted.width() / 2, fitted.height() / 2);
    return Fitted(QRect(topLeft, fitted), available);
}

} // namespace WindowPlace
