/*
 * Turns bytes from the picture library into pixmaps, images and icons. A load reads the screen
 * ratio once, asks TPictureLibrary for the bytes at that ratio, decodes them in one fixed format
 * into a local image and stamps the same ratio on it. Only after that is the caller's variable or
 * label assigned, so the early returns need no cleanup. The label and pixmap variants for the
 * three libraries all end in LoadResource, while PNG images and icons have their own decoding
 * path.
 */
#include "ui/swgraphics.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>

namespace {

// Decodes with exactly the named format: a GIF handed over as "JPG" must fail.
bool Decode(const QByteArray& bytes, const char* format, QImage& out) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // With detection left on, the reader would go on to other formats when the named one does not
    // match.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    out = std::move(image);
    return true;
}

// Ignores case and returns null for any type but these two, which LoadResource treats as a failed
// load. "jpg" gives "jpeg", but the spelling "JPEG" is not accepted.
const char* FormatOf(const QString& type) {
    if (type.compare(QLatin1String("PNG"), Qt::CaseInsensitive) == 0)
        return "png";
    if (type.compare(QLatin1String("JPG"), Qt::CaseInsensitive) == 0)
        return "jpeg";
    return nullptr;
}

} // namespace

// Falls back to 1.0 before the application object exists or when no screen is attached, and never
// goes below 1.0: a screen at 1.5 gives 1.5, one at 0.75 gives 1.0.
qreal TSWGraphics::DevicePixelRatio() {
    if (qGuiApp == nullptr || QGuiApplication::primaryScreen() == nullptr)
        return 1.0;
    return qMax<qreal>(1.0, QGuiApplication::primaryScreen()->devicePixelRatio());
}

bool TSWGraphics::LoadResource(TPictureLib lib, QPixmap& picture, const QString& name,
                               const QString& type) {
    const qreal dpr = DevicePixelRatio();
    const auto bytes = TPictureLibrary::GetResourceStream(lib, name, type, dpr);
    const char* format = FormatOf(type);
    if (!bytes || format == nullptr)
        return false;
    QImage image;
    if (!Decode(*bytes, format, image))
        return false;
    // The ratio must be the one the bytes were requested for: at 2.0, an image 32 pixels wide is
    // laid out 16 units wide.
    image.setDevicePixelRatio(dpr);
    picture = QPixmap::fromImage(image);
    return true;
}

namespace {

bool ToLabel(TPictureLib lib, QLabel* image, const QString& name, const QString& type) {
    if (image == nullptr)
        return false;
    QPixmap picture;
    if (!TSWGraphics::LoadResource(lib, picture, name, type))
        return false;
    image->setPixmap(picture);
    return true;
}

// Follows the steps of LoadResource but keeps the result a QImage, without the conversion to a
// pixmap.
bool ToPng(TPictureLib lib, QImage& png, const QString& name) {
    const qreal dpr = TSWGraphics::DevicePixelRatio();
    const auto bytes = TPictureLibrary::GetResourceStream(lib, name, QStringLiteral("PNG"), dpr);
    if (!bytes)
        return false;
    QImage image;
    if (!Decode(*bytes, "png", image))
        return false;
    image.setDevicePixelRatio(dpr);
    png = std::move(image);
    return true;
}

} // namespace

bool TSWGraphics::LoadFrameResource(QLabel* image, const QString& name, const QString& type) {
    return ToLabel(TPictureLib::Frame, image, name, type);
}

bool TSWGraphics::LoadFrameResource(QPixmap& picture, const QString& name, const QString& type) {
    return LoadResource(TPictureLib::Frame, picture, name, type);
}

bool TSWGraphics::LoadFramePngResource(QImage& png, const QString& name) {
    return ToPng(TPictureLib::Frame, png, name);
}

// Decodes by itself because FormatOf knows no icon type. The reader is asked for one image only,
// so the icon holds a single pixmap.
bool TSWGraphics::LoadFrameIcoResource(QIcon& icon, const QString& name) {
    const qreal dpr = DevicePixelRatio();
    const auto bytes =
        TPictureLibrary::GetResourceStream(TPictureLib::Frame, name, QStringLiteral("ICO"), dpr);
    if (!bytes)
        return false;
    QImage image;
    if (!Decode(*bytes, "ico", image))
        return false;
    image.setDevicePixelRatio(dpr);
    icon = QIcon(QPixmap::fromImage(image));
    return true;
}

bool TSWGraphics::FrameCutDrawImage(QLabel* image, const QString& name, const QString& type) {
    if (image == nullptr)
        return false;
    image->clear();
    QPixmap picture;
    if (!LoadResource(TPictureLib::Frame, picture, name, type))
        return false;
    const qreal dpr = picture.devicePixelRatio();
    // The canvas is sized in device pixels: a 100x40 label at ratio 1.5 gets 150x60 pixels. With
    // the ratio set on it, the painter still works in label units.
    QPixmap canvas(image->size() * dpr);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    QPainter g(&canvas);
    g.drawPixmap(0, 0, picture);
    // Painting has to be finished before the pixmap is handed to the label.
    g.end();
    image->setPixmap(canvas);
    return true;
}

bool TSWGraphics::LoadFunResource(QLabel* image, const QString& name, const QString& type) {
    return ToLabel(TPictureLib::Fun, image, name, type);
}

bool TSWGraphics::LoadFunResource(QPixmap& picture, const QString& name, const QString& type) {
    return LoadResource(TPictureLib::Fun, picture, name, type);
}

bool TSWGraphics::LoadTaobaoResource(QLabel* image, const QString& name, const QString& type) {
    return ToLabel(TPictureLib::Taobao, image, name, type);
}

bool TSWGraphics::LoadTaobaoResource(QPixmap& picture, const QString& name, const QString& type) {
    return LoadResource(TPictureLib::Taobao, picture, name, type);
}

bool TSWGraphics::LoadTaobaoPngResource(QImage& png, const QString& name) {
    return ToPng(TPictureLib::Taobao, png, name);
}
