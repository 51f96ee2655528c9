#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <optional>

class QApplication;
class QTextStream;

// What the desktop program does before its session: its command line, its names and icon
// for the desktop, Qt's own texts in Chinese, and a word when no font shows Chinese.
namespace DesktopStart {

// --help and --version print to `out` and give the exit code; nullopt opens the window.
// Works before a QApplication exists, so that it needs no display.
std::optional<int> HandleArguments(const QStringList& args, QTextStream& out);

// The logo at every size a desktop asks for (16 to 256 pixels).
QIcon ProgramIcon();

// Installs Qt's Chinese translations (qtbase_zh_CN) on the application; false when the
// translation files are not installed.
bool LoadQtTranslations(QApplication& app);

// Names the program, its desktop entry ("trovex", for Wayland) and window icon, loads Qt's
// translations and sets the skin's own style and palette.
void Prepare(QApplication& app);

// Opens the log for support at the level of [sys] loglevel of the program folder's
// system.ini, and has a fatal signal write its backtrace there.
void OpenLog(const QString& programFolder);

// Whether an installed font covers Simplified Chinese.
bool HasChineseFont();

// Says, in words that need no Chinese font, that none is installed (message box).
void WarnWithoutChineseFont();
QString NoChineseFontText();

} // namespace DesktopStart
