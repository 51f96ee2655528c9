#pragma once

#include "store/export/exporttable.h"
#include "store/export/textwriters.h"

class QIODevice;
class TSWDataSet;

namespace TextWriters {

// WriteDelimited of the dataset's visible rows, read straight from its columns into one
// UTF-8 buffer: the same bytes as writing GridExporter's table, without the table.
// source[c] is the dataset column of columns[c] (-1: none, an empty cell).
// Only for UTF-8 (with or without BOM) and an ASCII separator; false for anything else and
// when the device fails. With `rows`, those visible rows in that order (each held).
bool CanWriteDelimitedRows(const TDelimitedOptions& options);
bool WriteDelimitedRows(const TSWDataSet& data, const QVector<TExportColumn>& columns,
                        const QVector<int>& source, QIODevice& out,
                        const TDelimitedOptions& options, const QVector<int>* rows = nullptr);

} // namespace TextWriters
