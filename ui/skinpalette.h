#pragma once

#include <QColor>

// The one palette every drawn picture and skinned control shares, built around the default
// skin colour (a soft green) so that chrome, buttons and dialog backgrounds match.
namespace SkinPalette {
inline QColor Background() {
    return QColor(0xC9, 0xE5, 0xD3);
} // the default skin colour
inline QColor Accent() {
    return QColor(0x2F, 0x9E, 0x6B);
}
inline QColor AccentDark() {
    return QColor(0x1F, 0x7A, 0x52);
}
inline QColor AccentDeep() {
    return QColor(0x17, 0x5E, 0x40);
}
inline QColor AccentLight() {
    return QColor(0x5C, 0xC2, 0x91);
}
inline QColor Tint() {
    return QColor(0xE4, 0xF3, 0xEA);
}
inline QColor Surface() {
    return QColor(0xF7, 0xFB, 0xF8);
}
inline QColor Line() {
    return QColor(0xA9, 0xCC, 0xB7);
}
inline QColor Text() {
    return QColor(0x1E, 0x2D, 0x25);
}
inline QColor MutedText() {
    return QColor(0x6B, 0x7D, 0x73);
}
inline QColor Danger() {
    return QColor(0xE0, 0x4B, 0x4B);
}
inline QColor DangerDark() {
    return QColor(0xB8, 0x33, 0x33);
}
inline QColor Heart() {
    return QColor(0xF0, 0x3E, 0x4A);
}
inline QColor Diamond() {
    return QColor(0x2D, 0x7F, 0xF0);
}
inline QColor Cap() {
    return QColor(0x2C, 0x6A, 0xD8);
}
inline QColor Gold() {
    return QColor(0xF2, 0xB1, 0x24);
}
inline QColor Online() {
    return QColor(0x2E, 0xBD, 0x6A);
}
inline QColor Offline() {
    return QColor(0xB3, 0xBC, 0xB8);
}
} // namespace SkinPalette
