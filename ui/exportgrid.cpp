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

// How the grid's picture and number columns are written: by the kinds the list screens
// declare for their fields; any other field is text.
TExportKind KindOf(const QString& field) {
    static const QVector<TExportColumn> known = [] {
        QVector<TExportColumn> all = ExportColumns::Shops();
        all += ExportColumns::Customers();
        return all;
    }();
    for (const TExportColumn& c : known)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return c.kind;
    return TExportKind::Text;
}

QVector<TExportColumn> VisibleColumns(TDBGridEh* grid) {
    QVector<TExportColumn> columns;
    const QList<TGridColumn>& all = grid->Columns();
    for (int i = 0; i < all.size(); ++i) {
        if (grid->isColumnHidden(i))
            continue;
        columns.append({all.at(i).FieldName, all.at(i).Title, KindOf(all.at(i).FieldName)});
    }
    return columns;
}

} // namespace

int ExportGridData(TDBGridEh* gridEh, const QString& title, const QString& filter,
                   const QString& defaultFile) {
    if (gridEh == nullptr || gridEh->DataSet() == nullptr)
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
    const TExportFormat format = ExportFormatAt(answer.filterIndex + 1);
    const QString path = WithExportExtension(answer.path, format);
    const bool go = ConfirmOverwrite(path, [](const QString& question) {
        return MessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
    });
    if (!go)
        return -1;

    TGridExporter exporter;
    const int count =
        exporter.Export(*gridEh->DataSet(), VisibleColumns(gridEh), filter, format, path);
    if (count < 0) {
        MessageBox(exporter.GetLastError(), MB_ICONSTOP);
        return -1;
    }
    memory.SetExportFolder(QFileInfo(path).absolutePath());
    return count;
}

} // namespace TSWSystem
