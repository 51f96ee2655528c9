#pragma once

#include <QString>

class QComboBox;
class QLabel;

// What the peer screens share besides the list toolkit (ui/listscreen.h): the category combo
// and its lookups by text, the progress percentage and the status line's look.
namespace ShopScreens {

// The program folder (with a trailing "/").
QString ProgramFolder();

// Fills the combo from the category file; with `anyFirst` the entry "不限" (id 0) comes
// first. A missing file leaves the combo as it is. Each entry's data is its category id.
void LoadCategoryCombo(QComboBox* combo, bool anyFirst);
// The entry whose text equals `text` ignoring letter case; -1 when none.
int FindEntry(const QComboBox* combo, const QString& text);
// The entry the combo's text selects (see FindEntry); -1 when none.
int SelectedEntry(const QComboBox* combo);
// Shows the entry whose text equals `text` ignoring case, or no entry.
void SelectEntry(QComboBox* combo, const QString& text);

// current * 100 / total rounded to the nearest integer, halves to the even neighbour, and "%".
QString PercentText(int current, int total);

// The bold red status line of the list screens.
void StyleOperateLabel(QLabel* label);

} // namespace ShopScreens
