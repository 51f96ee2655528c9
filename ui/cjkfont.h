#pragma once

#include <QFont>
#include <QString>

// Chinese text must render on systems without a Windows font: these pick an installed CJK
// family (the Noto CJK files when the font database offers nothing better).
namespace CjkFont {

// The family used for Chinese text; loads the Noto CJK files into the font database when no
// installed family covers Simplified Chinese. Needs a QGuiApplication.
QString Family();

// The dialog font: "宋体" 9 pt where it exists, otherwise the CJK family at that size.
QFont DialogFont(int pointSize = 9);

// A font of the CJK family with the given pixel size (for drawn pictures).
QFont PixelFont(int pixelSize, int weight = QFont::Normal);

} // namespace CjkFont
