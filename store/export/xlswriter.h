#pragma once

#include "store/export/exporttable.h"

#include <QByteArray>

class QIODevice;

// Excel 97-2003 workbooks (BIFF8 in a compound file): a bold title row, texts in the shared
// string table as Unicode, numbers as numbers, dates and times as date cells shown as the grid
// shows them. A sheet holds 65,536 rows; further rows
// continue on further sheets, each starting with the title row again.
namespace XlsWriter {

constexpr int MaxRowsPerSheet = 65536;
constexpr int MaxColumns = 256;
constexpr int MaxCellChars = 32767;

// The Workbook stream alone (what the compound file holds).
QByteArray BuildWorkbook(const TExportTable& table, int rowsPerSheet = MaxRowsPerSheet);

// The whole .xls file. False when the table has more than 256 columns or the device fails.
bool Write(const TExportTable& table, QIODevice& out, QString* error = nullptr);

} // namespace XlsWriter
