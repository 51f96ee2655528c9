#pragma once

#include <QPalette>

class QApplication;

// The skin's own complete look: a light palette for every role and colour group, on the
// Fusion style, so that a dark desktop theme (its palette or its style) cannot bleed in.
namespace SkinStyle {

QPalette Palette();

// Sets the style and the palette on the whole application; call it before any window.
void ApplyTo(QApplication& app);

} // namespace SkinStyle
