#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class QPainter;

// Our own store of the program's pictures, drawn with QPainter on request. It answers the
// same (name, type) requests as the three picture libraries the screens were designed
// around: window chrome, the main window's function buttons, and the marketplace symbols.
enum class TPictureLib { Frame, Fun, Taobao };

namespace TPictureLibrary {

// Encoded bytes (PNG, JPEG or ICO as the type says) of the named picture, rendered for the
// given device pixel ratio; nothing for an unknown name or a type the picture is not kept in.
// Names are matched ignoring case; types are "PNG", "JPG" or "ICO".
std::optional<QByteArray> GetResourceStream(TPictureLib lib, const QString& name,
                                            const QString& type, qreal dpr = 1.0);

inline std::optional<QByteArray> GetFrameResourceStream(const QString& name, const QString& type,
                                                        qreal dpr = 1.0) {
    return GetResourceStream(TPictureLib::Frame, name, type, dpr);
}
inline std::optional<QByteArray> GetFunResourceStream(const QString& name, const QString& type,
                                                      qreal dpr = 1.0) {
    return GetResourceStream(TPictureLib::Fun, name, type, dpr);
}
inline std::optional<QByteArray> GetTaobaoResourceStream(const QString& name, const QString& type,
                                                         qreal dpr = 1.0) {
    return GetResourceStream(TPictureLib::Taobao, name, type, dpr);
}

// The rendered picture itself (device-independent size = DesignSize), or a null image.
QImage Render(TPictureLib lib, const QString& name, qreal dpr = 1.0);

// Draws the picture onto any painter (a vector target such as an SVG file too), in the
// rectangle (0, 0, DesignSize); false for an unknown name.
bool Draw(TPictureLib lib, const QString& name, QPainter& painter);

// Every name a library keeps, and the type and design size of one of them.
QStringList Names(TPictureLib lib);
QString TypeOf(TPictureLib lib, const QString& name);
QSize DesignSize(TPictureLib lib, const QString& name);

// The pictures shipped as files below "resource/": the title and status bar tiles, the mall
// mark, and the credit grades of one family ("red", "blue", "cap", "crown"; count 1-5).
QImage RenderFile(const QString& name, qreal dpr = 1.0); // "soft_bg", "bottombg", "mall"
QImage RenderGrade(bool buyer, const QString& family, int count, qreal dpr = 1.0);

} // namespace TPictureLibrary
