#pragma once

#include "core/swobject.h"
#include "store/export/exportformat.h"
#include "store/export/listcolumn.h"

#include <QVector>

class TSWDataSet;

// Writes the rows of a dataset that match a row condition ("check=1") to a file: restricts
// the dataset to them, writes them with the given columns, and switches the filter off
// again (the dataset is left unfiltered, whatever filter it had before).
class TGridExporter : public TSWObject {
    Q_OBJECT
public:
    explicit TGridExporter(TSWObject* AOwner = nullptr);

    TExportFileOptions& Options() { return FOptions; }

    // The number of rows written, or -1 with GetLastError() when the condition does not
    // apply to the dataset or the file cannot be written (no file is left then). An empty
    // condition writes the visible rows as they are and leaves the filter alone.
    int Export(TSWDataSet& data, const QVector<TExportColumn>& columns, const QString& filter,
               TExportFormat format, const QString& path);
    // Writes the given visible rows in the given order (a grid's ticked rows as it shows
    // them); rows out of range are skipped. The number of rows written, or -1 as above.
    int ExportRows(const TSWDataSet& data, const QVector<TExportColumn>& columns,
                   const QVector<int>& rows, TExportFormat format, const QString& path);

    // The visible rows of the dataset as a table of the columns (a column whose field the
    // dataset lacks stays empty; the tick column is left out).
    static TExportTable Table(const TSWDataSet& data, const QVector<TExportColumn>& columns);
    // The same for the given visible rows, in their order.
    static TExportTable Table(const TSWDataSet& data, const QVector<TExportColumn>& columns,
                              const QVector<int>& rows);

private:
    // Every visible row when `rows` is null.
    int Write(const TSWDataSet& data, const QVector<TExportColumn>& columns,
              const QVector<int>* rows, TExportFormat format, const QString& path);

    TExportFileOptions FOptions;
};
