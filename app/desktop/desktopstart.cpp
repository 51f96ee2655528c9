/*
 * Holds the steps around the start of the desktop program: answering --help and --version, setting
 * the application's name, icon, language and look, opening the log and warning about a missing
 * Chinese font. The steps are separate functions for the program entry to call. Those that touch
 * icons, fonts or dialogs need the QApplication to exist.
 */
#include "app/desktop/desktopstart.h"

#include "core/apppath.h"
#include "core/inifile.h"
#include "core/supportlog.h"
#include "ui/cjkfont.h"
#include "ui/picturelib.h"
#include "ui/skinstyle.h"
#include "ui/uisystem.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

namespace DesktopStart {

namespace {
const char* const kHelp = R"(Usage: trovex [OPTIONS]

The desktop program of Trovex: finds a seller's peer shops and their customers and keeps
them in a local database per account. It opens the login dialog, then the main window.

Options:
  -h, --help     this text
  -v, --version  the version
Qt's own options (-platform NAME, -style NAME, ...) are accepted too.

Environment:
  TROVEX_HOME    the program folder (default ~/.local/share/Trovex/Trovex)
  TROVEX_SHARE   the folder of shipped files (default the installed one)
)";
} // namespace

// An empty result means that the start goes on; a number is the exit code to end with. Help is
// tested first, so it wins when both options are given.
std::optional<int> HandleArguments(const QStringList& args, QTextStream& out) {
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    // Qt's own options are not ours to refuse: only the two asked for matter here.
    parser.parse(args);
    if (parser.isSet(help)) {
        out << kHelp;
        return 0;
    }
    if (parser.isSet(version)) {
        out << "trovex " << TROVEX_VERSION << '\n';
        return 0;
    }
    return std::nullopt;
}

// Renders the logo anew for each size instead of shrinking one picture. Without a logo the icon
// stays null, and Prepare then leaves the window icon alone.
QIcon ProgramIcon() {
    const QString logo = QStringLiteral("logo");
    const QSize design = TPictureLibrary::DesignSize(TPictureLib::Frame, logo);
    QIcon icon;
    if (design.isEmpty())
        return icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // The scale follows from the width: with a design 64 wide, the 16 pixel icon is rendered
        // at 0.25.
        QImage image =
            TPictureLibrary::Render(TPictureLib::Frame, logo, qreal(size) / design.width());
        // Makes one image pixel count as one icon pixel. At a ratio of 2, a 32 pixel image would
        // pass for a 16 pixel one.
        image.setDevicePixelRatio(1.0);
        // Rounding or a design that is not square can miss the exact size, so the image is
        // stretched to it.
        if (image.size() != QSize(size, size))
            image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

bool LoadQtTranslations(QApplication& app) {
    // The interface is Chinese whatever the desktop's language, so Qt's texts are too.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The application is its parent and would otherwise keep the unused translator until the
        // program ends.
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

void Prepare(QApplication& app) {
    AppPath::NameProgram();
    QApplication::setApplicationDisplayName(QStringLiteral("Trovex"));
    QApplication::setApplicationVersion(QStringLiteral(TROVEX_VERSION));
    // Wayland matches the window to trovex.desktop by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("trovex"));
    const QIcon icon = ProgramIcon();
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    LoadQtTranslations(app);
    // The skin's colours whatever the desktop's theme (a dark one made it unreadable).
    SkinStyle::ApplyTo(app);
}

// The folder must end with a separator, because the file name is appended directly.
void OpenLog(const QString& programFolder) {
    const TIniFile ini(programFolder + QStringLiteral("system.ini"));
    const SupportLog::TLevel level =
        SupportLog::LevelFromText(ini.Text(QStringLiteral("sys"), QStringLiteral("loglevel")));
    // The crash handler is installed only once the log is open. If opening fails, the start simply
    // goes on without a log.
    if (SupportLog::Open(SupportLog::DefaultPath(), level)) {
        SupportLog::InstallCrashHandler();
        SupportLog::Info(QStringLiteral("start"),
                         QStringLiteral("trovex " TROVEX_VERSION " in ") + programFolder);
    }
}

bool HasChineseFont() {
    // The CJK family is picked (and Noto's files loaded) first, as the dialogs do.
    CjkFont::Family();
    return !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
}

QString NoChineseFontText() {
    return QStringLiteral("No Chinese font is installed: install fonts-wqy-microhei\n"
                          "(sudo apt install fonts-wqy-microhei). Until then Chinese text "
                          "shows as boxes.");
}

// Shows the warning without testing for a font, so the caller decides with HasChineseFont. The
// text is English and thus readable without one.
void WarnWithoutChineseFont() {
    TSWSystem::MessageBox(NoChineseFontText(), TSWSystem::MB_OK | TSWSystem::MB_ICONWARNING,
                          QStringLiteral("Trovex"));
}

} // namespace DesktopStart
