// trovex-gallery: draws every control and dialog of the widget foundation into PNG files for
// reviewers. "--out DIR" keeps the pictures; "--smoke" renders into a temporary folder.
#include "app/gallery/gallery.h"
#include "core/apppath.h"
#include "core/smsystem.h"
#include "ui/cjkfont.h"
#include "ui/skinfile.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char** argv) {
    // Without a display the default platform would abort; pictures need none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppPath::NameProgram();
    const QStringList args = QApplication::arguments();
    QTextStream out(stdout), err(stderr);

    QString folder;
    const bool smoke = args.contains(QStringLiteral("--smoke"));
    const qsizetype at = args.indexOf(QStringLiteral("--out"));
    if (at >= 0 && at + 1 < args.size())
        folder = args.at(at + 1);
    if (folder.isEmpty() && !smoke) {
        err << "usage: trovex-gallery --out <folder> | --smoke\n";
        return 2;
    }
    QTemporaryDir temp;
    if (smoke) {
        if (!temp.isValid()) {
            err << "trovex-gallery: no temporary folder\n";
            return 1;
        }
        folder = temp.path();
    }
    QDir dir;
    if (!dir.mkpath(folder)) {
        err << "trovex-gallery: cannot create " << folder << "\n";
        return 1;
    }
    // A program folder of its own, seeded with the shipped files, unless one is given.
    if (qEnvironmentVariableIsEmpty("TROVEX_HOME")) {
        qputenv("TROVEX_HOME", QDir(folder).filePath(QStringLiteral("home")).toLocal8Bit());
        TSWSystem::ResetAppPath();
    }
    app.setFont(CjkFont::DialogFont(9));
    SkinFile::ApplySkinFile(app, SkinFile::SkinFilePath());

    TGallery gallery{QDir(folder)};
    gallery.PictureSheets();
    gallery.ResourceFiles();
    gallery.ImageButtons();
    gallery.SkinnedDialog();
    gallery.InputQueryDialog();
    gallery.MessageBoxes();
    gallery.MainWindowBars();
    gallery.Grid();
    gallery.Scenes();

    for (const QString& name : gallery.Written())
        out << QDir(folder).filePath(name) << "\n";
    for (const QString& failure : gallery.Failures())
        err << "trovex-gallery: " << failure << "\n";
    return gallery.Failures().isEmpty() ? 0 : 1;
}
