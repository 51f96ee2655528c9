#include "ui/skinfile.h"

#include "core/smsystem.h"
#include "core/swglobal.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPolygonF>
#include <QTemporaryDir>

namespace SkinFile {

QColor ParseSkinColor(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong value = 0;
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    // The setting is a signed 32-bit colour: negative values (also "$FF00000F", the same bits)
    // are the platform's system-colour references, not a colour of ours.
    if (!ok || value < 0 || value > 0x7FFFFFFFLL)
        return QApplication::palette().color(QPalette::Button);
    const auto v = static_cast<quint32>(value);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

QColor DialogColor() {
    return ParseSkinColor(SWGlobal != nullptr ? SWGlobal->SkinColor() : Defaults::SkinColor);
}

QString SkinFilePath() {
    return TSWSystem::GetAppPath() + QStringLiteral("skins/skin.mskn");
}

namespace {

// A style sheet names pictures by file: the combo arrows are drawn once into a folder of
// this run's own (removed at exit).
QString ArrowFile(const QColor& colour, const QString& name) {
    static QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString path = folder.filePath(name);
    if (QFile::exists(path))
        return path;
    QImage image(QSize(16, 10), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPolygon(QPolygonF({QPointF(2, 2), QPointF(14, 2), QPointF(8, 9)}));
    }
    image.setDevicePixelRatio(2);
    return image.save(path, "PNG") ? path : QString();
}

} // namespace

QString ComboArrowRules() {
    const QString on = ArrowFile(QColor(0x2f, 0x9e, 0x6b), QStringLiteral("arrow.png"));
    const QString off = ArrowFile(QColor(0xaa, 0xbf, 0xb3), QStringLiteral("arrow-off.png"));
    if (on.isEmpty() || off.isEmpty())
        return {};
    return QStringLiteral("\nQComboBox::down-arrow { image: url(%1); width: 8px; height: 5px; }"
                          "\nQComboBox::down-arrow:disabled { image: url(%2); }\n")
        .arg(on, off);
}

bool ApplySkinFile(QApplication& app, const QString& path) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The drop-down is restyled by the sheet, so its arrow is drawn by us.
    app.setStyleSheet(QString::fromUtf8(file.readAll()) + ComboArrowRules());
    return true;
}

} // namespace SkinFile
