#pragma once

#include <QColor>
#include <QString>

class QApplication;

// The skin: the colour of skinned dialogs and the optional style sheet "skins/skin.mskn".
namespace SkinFile {

// A colour setting in the 0x00BBGGRR layout, decimal or hexadecimal after "$"; anything that
// is not such a number gives the button-face colour.
QColor ParseSkinColor(const QString& text);

// The colour of skinned dialogs: the session's SkinColor, or the default without a session.
QColor DialogColor();

// The skin file below the program folder.
QString SkinFilePath();

// Applies the style sheet when the file exists and reads; otherwise the plain look stays.
bool ApplySkinFile(QApplication& app, const QString& path);
// The sheet's rules for the combo boxes' drop-down arrows (pictures drawn for this run).
QString ComboArrowRules();

} // namespace SkinFile
