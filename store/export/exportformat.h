#pragma once

#include "store/export/exporttable.h"
#include "store/export/textwriters.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The export file types of the save dialog, the extension rule and the overwrite question,
// and writing one table to a file in a chosen format.

enum class TExportFormat { Xls, Csv, Txt, Htm, Rtf, Xlsx };

// The save dialog's type list: "XLS(*.xls)|*.xls|CSV(*.csv)|*.csv|…|XLSX(*.xlsx)|*.xlsx".
QString ExportFileFilter();
// The same as separate entries ("XLS(*.xls)", …), for dialogs that take a list.
QStringList ExportFilterNames();
// The format of the type chosen in the dialog, counting from 1; anything unknown is XLS.
TExportFormat ExportFormatAt(int position);
// The position (from 1) of a format in the type list.
int ExportFormatPosition(TExportFormat format);
// ".xls", ".csv", ".txt", ".htm", ".rtf", ".xlsx".
QString ExportExtension(TExportFormat format);
// "xls", "csv", … as typed on a command line (ignoring case); nothing for other words.
std::optional<TExportFormat> ExportFormatFromName(const QString& name);

// The name to write: the entered name with the format's extension appended, unless its own
// extension, lower-cased, already is that one ("a.csv" as XLS -> "a.csv.xls"; "A.XLS" stays).
QString WithExportExtension(const QString& fileName, TExportFormat format);

inline const QString OverwriteQuestion = QStringLiteral("文件已存在，是否覆盖？");

// Whether writing to path may go ahead: yes when nothing is there, otherwise the answer of
// ask(OverwriteQuestion) (true = Yes).
bool ConfirmOverwrite(const QString& path, const std::function<bool(const QString&)>& ask);

struct TExportFileOptions {
    TextWriters::TEncoding csvEncoding = TextWriters::TEncoding::Utf8Bom;
    QString caption; // HTM page title
};

// The CSV encoding of the session's [sys] csvencoding, UTF-8 with a BOM without a session.
TextWriters::TEncoding SessionCsvEncoding();

// Writes the table to path through a temporary file that replaces path only when complete,
// so a failure leaves any earlier file untouched. False with error set on failure.
// The delimited-text options of CSV (the file options' encoding) and TXT (tab, UTF-8 BOM).
TextWriters::TDelimitedOptions DelimitedOptions(TExportFormat format,
                                                const TExportFileOptions& options);
// Writes a file through `write` in the way of WriteExportFile: nothing is left on failure.
bool WriteExportFileWith(const std::function<bool(QIODevice&, QString*)>& write,
                         const QString& path, QString* error = nullptr);
bool WriteExportFile(const TExportTable& table, TExportFormat format, const QString& path,
                     const TExportFileOptions& options, QString* error);
// The same for rows taken one at a time: only XLS holds them all (its string table comes
// first), every other format only the current row.
bool WriteExportFile(const QVector<TExportColumn>& columns, TExportRowSource& rows,
                     TExportFormat format, const QString& path, const TExportFileOptions& options,
                     QString* error);
