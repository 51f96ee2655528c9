#pragma once

#include "core/smsystem.h"

#include <QIODevice>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

// The dialog and picture operations of TSWSystem (the general ones live in core/smsystem.h).
namespace TSWSystem {

// Message box flags and the identifiers of the buttons it returns.
enum TMessageBoxFlag {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum TMessageBoxResult { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Shows a modal message box; the caption is "Trovex" when `caption` is empty. Returns the
// button pressed. Flags: 16 error, 33 OK/Cancel question, 36 Yes/No question, 48 warning,
// 64 information.
int MessageBox(const QString& text, int flags, const QString& caption = QString());

// Tests answer message boxes without a person: while a handler is installed it receives the
// text, the flags and the caption that would be shown and returns the button. Returns the
// previous handler; an empty handler brings the real box back.
using TMessageBoxHandler =
    std::function<int(const QString& text, int flags, const QString& caption)>;
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

// The one-line input dialog: true and `Value` replaced (untrimmed) when closed with "确定";
// false and `Value` untouched otherwise. At most 255 characters.
bool InputQuery(const QString& ACaption, const QString& APrompt, QString& Value);

// A required input control must not be empty: line edits, combo boxes and text edits are
// checked (spaces count as filled); when empty, `tips` is shown as a warning and the control
// gets the focus. Any other control passes.
bool ValidateValue(QWidget* Sender, const QString& tips);

// Pictures below the program folder. Missing files and pictures that do not decode leave the
// control unchanged.
void LoadPngResource(QLabel* image, const QString& fileName); // "resource/<name>.png"
void LoadPicture(QLabel* image, const QString& fileName);
// Decodes with exactly the named decoder ("BMP", "PNG", "JPG" or "GIF"); a GIF animates.
bool LoadPicture(QLabel* image, QIODevice& stream, const QString& imgType);

// Fills the control with copies of the tile "resource/<imageFile>.png" side by side, each one
// pixel wider than the tile so that no seam shows. An empty or missing tile leaves the
// control empty.
void CycleDrawImage(const QString& imageFile, QLabel* image);
// Where the copies go for a control of the given width.
QList<QRect> CycleTileRects(int controlWidth, QSize tile);

} // namespace TSWSystem
