/*
 * Turns a dataset and a list of export columns into a file, either straight from the dataset's
 * columns or through a format-neutral table of raw values. Export narrows the dataset with a
 * filter and ExportRows picks row indices; both end in Write, which chooses the route and returns
 * the row count, or -1 with FLastError set. Written drops the tick column and looks up the dataset
 * column of the others, so both routes agree on what is written. Export changes the dataset's
 * filter state while it runs, whereas ExportRows takes the dataset as const.
 */
#include "store/export/gridexport.h"

#include "store/export/datasetdelimited.h"
#include "store/swdataset.h"

#include <QFileInfo>

// Both credit pictures share one export kind. The switch has no default, so a compiler can warn
// about a new enumerator left out here; until it gets a case it is written as text.
TExportKind ExportKindOf(TColumnKind kind) {
    switch (kind) {
    case TColumnKind::Tick:
    case TColumnKind::Count:
        return TExportKind::Integer;
    case TColumnKind::ShopGrade:
    case TColumnKind::BuyerGrade:
        return TExportKind::Grade;
    case TColumnKind::Online:
        return TExportKind::Online;
    case TColumnKind::Vip:
        return TExportKind::Vip;
    case TColumnKind::Text:
        break;
    }
    return TExportKind::Text;
}

QVector<TExportColumn> ExportColumnsOf(const TListColumns& columns) {
    QVector<TExportColumn> out;
    for (const TListColumn& c : columns)
        if (c.kind != TColumnKind::Tick)
            out.append({c.field, c.title, ExportKindOf(c.kind)});
    return out;
}

namespace {

// Goes by the field name because the tick's kind is gone by now: ExportKindOf maps it to Integer,
// the same as a real count. Column lists that did not pass through ExportColumnsOf lose their tick
// here.
bool isTickColumn(const TExportColumn& c) {
    return c.field.compare(QLatin1String("check"), Qt::CaseInsensitive) == 0;
}

} // namespace

TGridExporter::TGridExporter(TSWObject* AOwner) : TSWObject(AOwner) {
    FOptions.csvEncoding = SessionCsvEncoding();
}

namespace {

// The written columns (no tick) and the dataset column of each.
QVector<TExportColumn> Written(const TSWDataSet& data, const QVector<TExportColumn>& columns,
                               QVector<int>& source) {
    // source grows in step with written, so an index means the same column in both; the caller
    // passes it in empty.
    QVector<TExportColumn> written;
    for (const TExportColumn& c : columns) {
        if (isTickColumn(c))
            continue;
        written.append(c);
        source.append(data.FieldIndex(c.field));
    }
    return written;
}

TExportTable TableOf(const TSWDataSet& data, const QVector<TExportColumn>& columns,
                     const QVector<int>* rows) {
    TExportTable table;
    QVector<int> source;
    table.columns = Written(data, columns, source);
    // The rows held now; Export reads any blocks still to come first.
    const int count = rows ? static_cast<int>(rows->size()) : data.LoadedCount();
    table.rows.resize(count);
    for (int i = 0; i < count; ++i) {
        const int r = rows ? rows->at(i) : i;
        QVector<QVariant>& row = table.rows[i];
        // Cells start as invalid QVariants. A column with a negative source index keeps them, so
        // the columns after it do not shift.
        row.resize(source.size());
        for (qsizetype c = 0; c < source.size(); ++c)
            if (source[c] >= 0)
                row[c] = data.ValueAt(r, source[c]);
    }
    return table;
}

} // namespace

TExportTable TGridExporter::Table(const TSWDataSet& data, const QVector<TExportColumn>& columns) {
    return TableOf(data, columns, nullptr);
}

TExportTable TGridExporter::Table(const TSWDataSet& data, const QVector<TExportColumn>& columns,
                                  const QVector<int>& rows) {
    return TableOf(data, columns, &rows);
}

int TGridExporter::Write(const TSWDataSet& data, const QVector<TExportColumn>& columns,
                         const QVector<int>* rows, TExportFormat format, const QString& path) {
    const bool delimited = format == TExportFormat::Csv || format == TExportFormat::Txt;
    if (delimited && TextWriters::CanWriteDelimitedRows(DelimitedOptions(format, FOptions))) {
        // Straight from the dataset's columns: no table of values in between.
        QVector<int> source;
        const QVector<TExportColumn> written = Written(data, columns, source);
        QString error;
        const bool ok = WriteExportFileWith(
            [&](QIODevice& file, QString*) {
                return TextWriters::WriteDelimitedRows(data, written, source, file,
                                                       DelimitedOptions(format, FOptions), rows);
            },
            path, &error);
        if (!ok) {
            FLastError = error;
            return -1;
        }
        return rows ? static_cast<int>(rows->size()) : data.LoadedCount();
    }
    const TExportTable table = TableOf(data, columns, rows);
    TExportFileOptions options = FOptions;
    // A caption set in the options wins; otherwise the file name without its last suffix serves,
    // so "orders.2012.html" gives "orders.2012".
    if (options.caption.isEmpty())
        options.caption = QFileInfo(path).completeBaseName();
    QString error;
    if (!WriteExportFile(table, format, path, options, &error)) {
        FLastError = error;
        return -1;
    }
    return static_cast<int>(table.rows.size());
}

int TGridExporter::Export(TSWDataSet& data, const QVector<TExportColumn>& columns,
                          const QString& filter, TExportFormat format, const QString& path) {
    FLastError.clear();
    if (!data.Active()) {
        FLastError = QStringLiteral("没有可导出的数据");
        return -1;
    }
    if (filter.trimmed().isEmpty()) {
        // Write counts and reads the loaded rows alone, so the rest must be fetched before it
        // runs.
        data.FetchRemaining();
        return Write(data, columns, nullptr, format, path);
    }
    data.DisableControls();
    data.SetFiltered(false);
    int count = -1;
    // The short circuit keeps the filter from being switched on when its condition was refused.
    // count is still -1 then, and control runs on to the two calls below, so the controls are
    // enabled again after a failure too.
    if (!data.SetFilter(filter) || !data.SetFiltered(true))
        FLastError = data.LastError();
    else
        count = Write(data, columns, nullptr, format, path);
    data.SetFiltered(false);
    data.EnableControls();
    return count;
}

int TGridExporter::ExportRows(const TSWDataSet& data, const QVector<TExportColumn>& columns,
                              const QVector<int>& rows, TExportFormat format, const QString& path) {
    FLastError.clear();
    if (!data.Active()) {
        FLastError = QStringLiteral("没有可导出的数据");
        return -1;
    }
    // Order and duplicates survive: with 10 loaded rows, {5, 2, 99, 5} becomes {5, 2, 5} and a
    // successful write returns 3. If nothing remains, the address of the empty list is still
    // passed, which means no rows; a null pointer would mean all of them.
    QVector<int> held;
    held.reserve(rows.size());
    for (int r : rows)
        if (r >= 0 && r < data.LoadedCount())
            held.append(r);
    return Write(data, columns, &held, format, path);
}
