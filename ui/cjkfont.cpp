/*
 * Picks one font family for Chinese text and builds the fonts that use it. The search goes from
 * preferred installed families to whatever installed family supports Simplified Chinese, then to
 * font files on disk, and ends at Qt's default family. The result is kept for the run, so
 * DialogFont and PixelFont agree on it.
 */
#include "ui/cjkfont.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace CjkFont {

namespace {

QString PickFamily() {
    const QStringList installed = QFontDatabase::families();
    // Sans families first: they stay legible at the 12-pixel dialog size.
    static const char* const preferred[] = {
        "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "Microsoft YaHei",
        "SimSun",           "Noto Serif CJK SC"};
    // The order of this list decides, not the order in which the system reports its families.
    for (const char* name : preferred) {
        const QString family = QString::fromLatin1(name);
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (!chinese.isEmpty())
        return chinese.first();
    static const char* const files[] = {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
                                        "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc"};
    for (const char* file : files) {
        const QString path = QString::fromLatin1(file);
        if (!QFile::exists(path))
            continue;
        // A file that cannot be loaded gives id -1 and an empty family list, so the loop moves on
        // to the next path.
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList loaded = QFontDatabase::applicationFontFamilies(id);
        for (const QString& family : loaded) {
            // A .ttc collection holds several regional families; " SC" picks the Simplified
            // Chinese one over, say, the Japanese one, whose glyph shapes differ.
            if (family.contains(QStringLiteral(" SC")))
                return family;
        }
        if (!loaded.isEmpty())
            return loaded.first();
    }
    return QFont().defaultFamily();
}

} // namespace

QString Family() {
    // Initialized on the first call, so the search and the font loading happen once; fonts
    // installed later are not noticed in this run.
    static const QString family = PickFamily();
    return family;
}

QFont DialogFont(int pointSize) {
    QFont font;
    // Qt tries these in order. The first two are the Chinese and English names of one font, which
    // systems may list under either.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), Family()});
    font.setPointSize(pointSize);
    return font;
}

QFont PixelFont(int pixelSize, int weight) {
    QFont font;
    font.setFamilies({Family()});
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    // Hinting would bend the strokes to the pixel grid; without it the glyphs keep their designed
    // shapes.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace CjkFont
