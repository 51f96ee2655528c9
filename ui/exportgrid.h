#pragma once

#include <QString>

class TDBGridEh;

namespace TSWSystem {

// Asks for a file (six types, `defaultFile` as the suggested name, `title` as the dialog's
// caption), appends the type's extension unless the name already ends in it, asks before
// overwriting, and writes the grid's rows that match `filter` ("check=1") with the grid's
// visible columns and titles. The dataset is left unfiltered afterwards.
// The number of rows written; -1 when the user cancelled or declined to overwrite, or when
// the file could not be written (an error box says why).
int ExportGridData(TDBGridEh* gridEh, const QString& title, const QString& filter,
                   const QString& defaultFile);

} // namespace TSWSystem
