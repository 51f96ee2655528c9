#include "store/export/exportformat.h"

#include "core/savefile.h"
#include "core/swglobal.h"
#include "store/export/xlswriter.h"
#include "store/export/xlsxfilewriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <array>

namespace {

struct FormatInfo {
    TExportFormat format;
    const char* filterName;
    const char* name;
};

// The order is that of the type list, and positions count from 1 in it. Moving a row changes what
// a position chosen in the dialog means.
constexpr std::array<FormatInfo, 6> Formats{{
    {TExportFormat::Xls, "XLS", "xls"},
    {TExportFormat::Csv, "CSV", "csv"},
    {TExportFormat::Txt, "Text", "txt"},
    {TExportFormat::Htm, "HTM", "htm"},
    {TExportFormat::Rtf, "RTF", "rtf"},
    {TExportFormat::Xlsx, "XLSX", "xlsx"},
}};

const FormatInfo& info(TExportFormat format) {
    for (const FormatInfo& f : Formats)
        if (f.format == format)
            return f;
    // A format without a row is treated as the first one, XLS, the same choice as for an unknown
    // position.
    return Formats[0];
}

} // namespace

QStringList ExportFilterNames() {
    QStringList names;
    for (const FormatInfo& f : Formats)
        names << QStringLiteral("%1(*.%2)").arg(QLatin1String(f.filterName), QLatin1String(f.name));
    return names;
}

QString ExportFileFilter() {
    QStringList parts;
    for (const FormatInfo& f : Formats)
        parts << QStringLiteral("%1(*.%2)|*.%2")
                     .arg(QLatin1String(f.filterName), QLatin1String(f.name));
    return parts.join(QLatin1Char('|'));
}

// Position 2 gives Csv; 0, 7 or a negative number gives Xls.
TExportFormat ExportFormatAt(int position) {
    if (position >= 1 && position <= static_cast<int>(Formats.size()))
        return Formats[static_cast<size_t>(position - 1)].format;
    return TExportFormat::Xls;
}

int ExportFormatPosition(TExportFormat format) {
    for (size_t i = 0; i < Formats.size(); ++i)
        if (Formats[i].format == format)
            return static_cast<int>(i) + 1;
    return 1;
}

QString ExportExtension(TExportFormat format) {
    return QLatin1Char('.') + QLatin1String(info(format).name);
}

std::optional<TExportFormat> ExportFormatFromName(const QString& name) {
    // Spaces around the word and its case do not matter, so " CSV " is found. The extension is
    // expected without a dot.
    const QString n = name.trimmed().toLower();
    for (const FormatInfo& f : Formats)
        if (n == QLatin1String(f.name))
            return f.format;
    // The list has only "htm", so the longer spelling is accepted here.
    if (n == QLatin1String("html"))
        return TExportFormat::Htm;
    return std::nullopt;
}

QString WithExportExtension(const QString& fileName, TExportFormat format) {
    const QString ext = ExportExtension(format);
    // Only the last path component counts: a dot in a folder name is no extension.
    const QString base = QFileInfo(fileName).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // Holds the dot, as ext does. For "dir.xls/report" the last component has no dot, own is
    // empty, and ".xls" is appended.
    const QString own = dot < 0 ? QString() : base.mid(dot).toLower();
    return own == ext ? fileName : fileName + ext;
}

bool ConfirmOverwrite(const QString& path, const std::function<bool(const QString&)>& ask) {
    if (!QFileInfo::exists(path))
        return true;
    // Without a function to ask, the answer is no and the existing file stays.
    return ask && ask(OverwriteQuestion);
}

TextWriters::TEncoding SessionCsvEncoding() {
    // SWGlobal may be null when no session exists; the fallback equals the default in
    // TExportFileOptions.
    return SWGlobal ? TextWriters::EncodingFromSetting(SWGlobal->CsvEncoding())
                    : TextWriters::TEncoding::Utf8Bom;
}

TextWriters::TDelimitedOptions DelimitedOptions(TExportFormat format,
                                                const TExportFileOptions& options) {
    TextWriters::TDelimitedOptions d;
    // CSV keeps the default separator of TDelimitedOptions and takes only the encoding from the
    // caller. Every other format gets tabs and a BOM, whatever csvEncoding says.
    if (format == TExportFormat::Csv) {
        d.encoding = options.csvEncoding;
    } else {
        d.separator = QLatin1Char('\t');
        d.encoding = TextWriters::TEncoding::Utf8Bom;
    }
    return d;
}

bool WriteExportFile(const TExportTable& table, TExportFormat format, const QString& path,
                     const TExportFileOptions& options, QString* error) {
    TExportTableRows rows(table);
    return WriteExportFile(table.columns, rows, format, path, options, error);
}

bool WriteExportFile(const QVector<TExportColumn>& columns, TExportRowSource& rows,
                     TExportFormat format, const QString& path, const TExportFileOptions& options,
                     QString* error) {
    const auto written = [&](QIODevice& file, QString* why) {
        switch (format) {
        case TExportFormat::Xls: {
            // The workbook's string table comes before its sheets: every row is held.
            TExportTable table{columns, {}};
            for (QVector<QVariant> row; rows.Next(row);)
                table.rows.append(row);
            return XlsWriter::Write(table, file, why);
        }
        case TExportFormat::Xlsx:
            return XlsxFileWriter::Write(columns, rows, file, why);
        case TExportFormat::Csv:
        case TExportFormat::Txt:
            return TextWriters::WriteDelimited(columns, rows, file,
                                               DelimitedOptions(format, options));
        case TExportFormat::Htm:
            return TextWriters::WriteHtml(columns, rows, file, options.caption);
        case TExportFormat::Rtf:
            return TextWriters::WriteRtf(columns, rows, file);
        }
        return false;
    };
    return WriteExportFileWith(
        [&](QIODevice& file, QString* why) {
            const bool ok = written(file, why);
            if (const QString failure = rows.Failure(); !failure.isEmpty()) {
                if (why)
                    *why = failure;
                return false;
            }
            return ok;
        },
        path, error);
}

// write must hold a function, since it is called without a check. It gets an open file and a place
// for its reason; returning false discards all it has written.
bool WriteExportFileWith(const std::function<bool(QIODevice&, QString*)>& write,
                         const QString& path, QString* error) {
    // Sets the message if the caller wants one and returns false, so that each failure can be
    // returned in one statement.
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("没有文件名"));
    if (QFileInfo(path).isDir())
        return fail(QStringLiteral("这是一个文件夹"));

    // The data goes to a temporary file, and path is replaced only by the commit at the end.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(SaveFile::FailureText(file));

    QString why;
    if (!write(file, &why)) {
        // A writer that stopped at the device's failure leaves the device to say why.
        if (why.isEmpty() || file.error() != QFileDevice::NoError)
            why = SaveFile::FailureText(file);
        // The reason has to be read before this call, because cancelWriting sets an error of its
        // own on the file.
        file.cancelWriting();
        return fail(why);
    }
    // fail runs only when the commit does not succeed, and its false becomes the result.
    return SaveFile::Commit(file, &why) || fail(why);
}
