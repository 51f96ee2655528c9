// Writes the program's desktop icon into a hicolor icon tree from the same drawing as the
// logo of the main window: PNG files of the usual sizes, and an SVG for any other size when
// the build has Qt's SVG writer.
#include "ui/picturelib.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#ifdef TROVEX_SCALABLE_ICON
#include <QSvgGenerator>
#endif
#include <QTextStream>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() < 3) {
        err << "usage: trovex-icongen <icon folder> <icon name>\n";
        return 2;
    }
    const QDir root(args.at(1));
    const QString name = args.at(2);
    const QString logo = QStringLiteral("logo");
    const QSize design = TPictureLibrary::DesignSize(TPictureLib::Frame, logo);
    if (design.isEmpty()) {
        err << "trovex-icongen: no logo picture\n";
        return 1;
    }
    bool ok = true;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = root.filePath(QStringLiteral("hicolor/%1x%1/apps").arg(size));
        QDir().mkpath(dir);
        QImage image =
            TPictureLibrary::Render(TPictureLib::Frame, logo, qreal(size) / design.width());
        image.setDevicePixelRatio(1.0);
        if (image.size() != QSize(size, size))
            image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ok = ok && image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
    }
#ifdef TROVEX_SCALABLE_ICON
    const QString svgDir = root.filePath(QStringLiteral("hicolor/scalable/apps"));
    QDir().mkpath(svgDir);
    QSvgGenerator svg;
    svg.setFileName(svgDir + QLatin1Char('/') + name + QStringLiteral(".svg"));
    svg.setSize(design);
    svg.setViewBox(QRect(QPoint(0, 0), design));
    svg.setTitle(QStringLiteral("Trovex"));
    QPainter painter;
    ok = ok && painter.begin(&svg) && TPictureLibrary::Draw(TPictureLib::Frame, logo, painter);
    painter.end();
#endif
    if (!ok) {
        err << "trovex-icongen: could not write the icons into " << root.path() << '\n';
        return 1;
    }
    return 0;
}
