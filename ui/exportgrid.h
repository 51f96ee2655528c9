#pragma once

#include <QString>

class TDBGridEh;

namespace TSWSystem {

// Asks for a file (six types, `defaultFile` as the suggested name, `title` as the dialog's
// caption), appends the type's extension unless the name already ends in it, asks before
// overwriting, and writes the grid's ticked rows in the order the grid shows them, with its
// visible columns and titles. The dataset is not changed (no filter, no move).
// The number of rows written; -1 when the user cancelled or declined to overwrite, or when
// the file could not be written (an error box says why).
int ExportTickedRows(TDBGridEh* grid, const QString& title, const QString& defaultFile);

} // namespace TSWSystem
