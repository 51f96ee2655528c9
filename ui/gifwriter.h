#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

// Qt reads GIF but cannot write it; the shipped credit-grade files are GIFs, so the build
// encodes them with this small single-frame GIF89a writer (LZW, one transparent index).
namespace GifWriter {

// Pixels with alpha below 64 become transparent; partly transparent edge pixels are blended
// onto `matte` first so that antialiased shapes keep smooth edges on that background.
QByteArray Encode(const QImage& image, const QColor& matte);

// A looping animation of same-sized frames shown `delayCs` hundredths of a second each.
QByteArray EncodeAnimation(const QList<QImage>& frames, const QColor& matte, int delayCs);

} // namespace GifWriter
