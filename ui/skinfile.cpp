#include "ui/skinfile.h"

#include "core/smsystem.h"
#include "core/swglobal.h"

#include <QApplication>
#include <QFile>
#include <QPalette>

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

bool ApplySkinFile(QApplication& app, const QString& path) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    app.setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

} // namespace SkinFile
