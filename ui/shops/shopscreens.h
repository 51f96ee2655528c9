#pragma once

#include <QString>

class QComboBox;
class QLabel;
class TDBGridEh;
class TSystemResObj;

// What the peer screens share: the skin image set, the shop grid's columns, the category
// combo and its lookups by text, the progress percentage and the status-line repaint.
namespace ShopScreens {

// The session's image set, or one of the program's own when no session holds one (tests,
// gallery).
const TSystemResObj& Res();
// The program folder (with a trailing "/").
QString ProgramFolder();

// Columns, titles, tick column and picture columns of the found and saved peer grids.
void SetupShopGrid(TDBGridEh* grid);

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

// Sets the status line and lets it repaint (no user input runs meanwhile).
void ShowOperate(QLabel* label, const QString& text);
// The same for progress that comes often: the repaint at most every 40 ms.
void ShowProgress(QLabel* label, const QString& text);
// Lets pending events other than user input run.
void LetEventsRun();
// The same, unless it last ran less than 40 ms ago.
void LetEventsRunSoon();

// The bold red status line of the list screens.
void StyleOperateLabel(QLabel* label);

} // namespace ShopScreens
