// Writes the picture files that the program loads from its folder ("resource/...") from the
// same drawings as the picture library, so the shipped files and the screens match.
#include "ui/gifwriter.h"
#include "ui/picturelib.h"
#include "ui/skinpalette.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

namespace {

// Empty bytes are refused before the file is opened, because opening for writing would already
// truncate an existing picture. The flush counts towards success since QFile buffers: write can
// report the full size before the data has been passed on.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

// Exit codes: 0 when everything was written, 1 when a picture or the stamp file could not be
// opened or written, 2 when the share folder argument is missing.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() < 2) {
        err << "usage: trovex-resgen <share folder> [stamp file]\n";
        return 2;
    }
    const QDir share(args.at(1));
    const QString resource = share.filePath(QStringLiteral("resource"));
    bool ok = true;
    for (const char* name : {"soft_bg", "bottombg", "mall"}) {
        const QString n = QString::fromLatin1(name);
        const QImage image = TPictureLibrary::RenderFile(n);
        QDir().mkpath(resource);
        // Once ok is false the && skips the later saves, so the first failure ends the writing
        // although the loops run on to their end.
        ok = ok && image.save(resource + QLatin1Char('/') + n + QStringLiteral(".png"), "PNG");
    }
    struct Folder {
        const char* dir;
        const char* prefix;
        bool buyer;
    };
    // The folder names are not Latin-1, hence fromUtf8 below, while the prefix and family are
    // plain ASCII. Two folders, four families and five grades give 40 files, for example
    // "s_red_1.gif" in the first folder and "b_crown_5.gif" in the second.
    const Folder folders[] = {{"卖家信用", "s_", false}, {"买家信用", "b_", true}};
    for (const Folder& f : folders) {
        const QString dir = resource + QLatin1Char('/') + QString::fromUtf8(f.dir);
        QDir().mkpath(dir);
        for (const char* family : {"red", "blue", "cap", "crown"}) {
            for (int i = 1; i <= 5; ++i) {
                const QImage image =
                    TPictureLibrary::RenderGrade(f.buyer, QString::fromLatin1(family), i);
                const QString path = dir + QLatin1Char('/') + QString::fromLatin1(f.prefix) +
                                     QString::fromLatin1(family) + QLatin1Char('_') +
                                     QString::number(i) + QStringLiteral(".gif");
                ok = ok && WriteBytes(path, GifWriter::Encode(image, SkinPalette::Background()));
            }
        }
    }
    if (!ok) {
        err << "trovex-resgen: could not write the pictures below " << resource << "\n";
        return 1;
    }
    // Reached only after every picture was written, so a new stamp never stands for a partial set.
    if (args.size() > 2) {
        QFile stamp(args.at(2));
        if (!stamp.open(QIODevice::WriteOnly))
            return 1;
        stamp.write("ok\n");
    }
    return 0;
}
