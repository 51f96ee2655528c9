/*
 * Exports a grid's ticked rows to a file the user picks. The path, format and overwrite answers
 * are settled first; only then are columns and rows gathered from the grid and handed to the
 * exporter, so cancelling costs no data reading. Rows travel as dataset row numbers, already in
 * the grid's sort order.
 */
#include "ui/exportgrid.h"

#include "store/export/exportformat.h"
#include "store/export/gridexport.h"
#include "store/swdataset.h"
#include "ui/dbgrideh.h"
#include "ui/uiseams.h"
#include "ui/uisystem.h"
#include "ui/viewmemory.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace TSWSystem {

namespace {

QVector<TExportColumn> VisibleColumns(TDBGridEh* grid) {
    QVector<TExportColumn> columns;
    const QList<TGridColumn>& all = grid->Columns();
    for (int i = 0; i < all.size(); ++i) {
        // The tick column is left out even when visible.
        if (grid->isColumnHidden(i) || all.at(i).Kind == TColumnKind::Tick)
            continue;
        columns.append({all.at(i).FieldName, all.at(i).Title, ExportKindOf(all.at(i).Kind)});
    }
    return columns;
}

// The ticked dataset rows in the grid's order (its sort); every block is read first.
QVector<int> TickedRowsShown(TDBGridEh* grid) {
    TSWDataSet* data = grid->DataSet();
    // Ticks in blocks not yet loaded would otherwise be missed.
    data->FetchRemaining();
    const int tick = data->FieldIndex(grid->TickField());
    QVector<int> rows;
    // Unsorted, the grid shows the dataset's rows as they are.
    const bool sorted = grid->SortColumn() >= 0;
    const int shown = sorted ? grid->model()->rowCount() : data->LoadedCount();
    for (int gridRow = 0; gridRow < shown; ++gridRow) {
        // If the sort shows dataset rows 4, 0, 2 and rows 2 and 4 are ticked, the result is 4, 2.
        // A row that maps to -1 is skipped, and a missing tick field gives an empty list.
        const int row = sorted ? grid->DataRow(gridRow) : gridRow;
        if (row >= 0 && tick >= 0 && data->Int64At(row, tick) == 1)
            rows.append(row);
    }
    return rows;
}

} // namespace

int ExportTickedRows(TDBGridEh* grid, const QString& title, const QString& defaultFile) {
    if (grid == nullptr || grid->DataSet() == nullptr)
        return -1;
    // Offered in the folder of the account's last export (the documents folder at first).
    const TViewMemory memory = TViewMemory::OfSession();
    const QString offered = QFileInfo(defaultFile).isAbsolute()
                                ? defaultFile
                                : QDir(memory.ExportFolder()).filePath(defaultFile);
    const TSaveFileAnswer answer =
        SaveFileDialog(QApplication::activeWindow(), title, offered, ExportFilterNames(), 0);
    if (answer.path.isEmpty())
        return -1;
    // The lookup takes the filter index plus one: filter 0 asks for format 1.
    const TExportFormat format = ExportFormatAt(answer.filterIndex + 1);
    // The extension is settled before the overwrite question, so that the question concerns the
    // name really written.
    const QString path = WithExportExtension(answer.path, format);
    const bool go = ConfirmOverwrite(path, [](const QString& question) {
        return MessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
    });
    if (!go)
        return -1;

    TGridExporter exporter;
    const int count = exporter.ExportRows(*grid->DataSet(), VisibleColumns(grid),
                                          TickedRowsShown(grid), format, path);
    if (count < 0) {
        MessageBox(exporter.GetLastError(), MB_ICONSTOP);
        return -1;
    }
    // Reached only after a successful write, so a cancelled or failed export leaves the remembered
    // folder alone.
    memory.SetExportFolder(QFileInfo(path).absolutePath());
    return count;
}

} // namespace TSWSystem
