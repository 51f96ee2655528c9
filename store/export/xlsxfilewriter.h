#pragma once

#include "store/export/exporttable.h"

class QIODevice;

// Excel 2007+ workbooks through libxlsxwriter: a bold, frozen title row with an autofilter,
// columns as wide as their content, numbers as numbers, prices as "0.00", and dates and
// times as date cells shown as the grid shows them. Rows beyond a sheet's 1,048,576 continue on
// further sheets with the titles.
namespace XlsxFileWriter {

bool Write(const TExportTable& table, QIODevice& out, QString* error = nullptr,
           int rowsPerSheet = 1048576);
// The same, the rows taken one at a time: only the current row is held.
bool Write(const QVector<TExportColumn>& columns, TExportRowSource& rows, QIODevice& out,
           QString* error = nullptr, int rowsPerSheet = 1048576);

} // namespace XlsxFileWriter
