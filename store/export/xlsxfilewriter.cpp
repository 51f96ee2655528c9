#include "store/export/xlsxfilewriter.h"

#include "core/savefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QLockFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <xlsxwriter.h>

namespace XlsxFileWriter {

namespace {

constexpr qsizetype MaxCellChars = 32767;

// Readers of this format do not all undo the library's escape of CR, so line breaks go as LF.
QByteArray cellUtf8(const QString& text) {
    const QString s = WithLfLineBreaks(text);
    if (s.size() <= MaxCellChars)
        return s.toUtf8();
    qsizetype n = MaxCellChars;
    if (s.at(n - 1).isHighSurrogate())
        --n;
    return s.left(n).toUtf8();
}

struct WorkbookCloser {
    void operator()(lxw_workbook* wb) const { workbook_close(wb); }
};

bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// The library's scratch folder. Beside the target it is on the target's disk and in sight of
// the user; a kill leaves it behind with a stale lock, and the next export there removes it.
const QString ScratchPrefix = QStringLiteral(".trovex-xlsx-");
const QString ScratchLock = QStringLiteral("owner.lock");

void RemoveLeftovers(const QString& folder) {
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {ScratchPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString lockPath = QDir(entry.filePath()).filePath(ScratchLock);
        // A folder without a lock yet may be one that another export is just setting up.
        if (!QFileInfo::exists(lockPath) &&
            entry.lastModified().secsTo(QDateTime::currentDateTime()) < 60)
            continue;
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0); // stale only when its process is gone, never by age
        if (!lock.tryLock(0))
            continue; // an export that is still running
        lock.unlock();
        QDir(entry.filePath()).removeRecursively();
    }
}

// A scratch folder beside the target when out is a file there, else in the temporary folder.
// Null when neither can be made, with why set to the system's reason of the last attempt.
std::unique_ptr<QTemporaryDir> MakeScratch(const QIODevice& out, QString* why) {
    QStringList places;
    if (const auto* file = qobject_cast<const QFileDevice*>(&out);
        file && !file->fileName().isEmpty())
        places << QFileInfo(file->fileName()).absolutePath();
    places << QDir::tempPath();
    for (const QString& place : places) {
        RemoveLeftovers(place);
        auto dir = std::make_unique<QTemporaryDir>(
            QDir(place).filePath(ScratchPrefix + QStringLiteral("XXXXXX")));
        if (dir->isValid())
            return dir;
        *why = SaveFile::IsDiskFull(place) ? SaveFile::DiskFullText(place, dir->errorString())
                                           : dir->errorString();
    }
    return nullptr;
}

// The library says "Zip generic error" when its disk is full: name the disk then.
QString LibraryFailure(const QString& scratch, lxw_error err) {
    const QString why = QString::fromUtf8(lxw_strerror(err));
    return SaveFile::IsDiskFull(scratch) ? SaveFile::DiskFullText(scratch, why) : why;
}

QString ScratchFailure(const QString& scratch) {
    return SaveFile::IsDiskFull(scratch)
               ? SaveFile::DiskFullText(scratch, QString::fromLocal8Bit(std::strerror(ENOSPC)))
               : QStringLiteral("%1 不能写入").arg(QDir::toNativeSeparators(scratch));
}

} // namespace

bool Write(const TExportTable& table, QIODevice& out, QString* error, int rowsPerSheet) {
    TExportTableRows rows(table);
    return Write(table.columns, rows, out, error, rowsPerSheet);
}

bool Write(const QVector<TExportColumn>& columns, TExportRowSource& rows, QIODevice& out,
           QString* error, int rowsPerSheet) {
    // The library writes to a file name; the workbook is built in a private folder and then
    // copied to the device, so a failure never leaves a partial file at the user's path.
    QString why;
    const std::unique_ptr<QTemporaryDir> scratch = MakeScratch(out, &why);
    if (!scratch)
        return fail(error, QStringLiteral("无法创建临时文件夹：") + why);
    const QTemporaryDir& dir = *scratch;
    QLockFile owner(dir.filePath(ScratchLock));
    if (!owner.tryLock(0))
        return fail(error, QStringLiteral("无法创建临时文件夹：") + ScratchFailure(dir.path()));
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("export.xlsx")));
    QByteArray tmp = QFile::encodeName(dir.path());

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    options.use_zip64 = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new_opt(path.constData(), &options));
    if (!wb)
        return fail(error, QStringLiteral("无法创建 XLSX 工作簿"));

    lxw_format* bold = workbook_add_format(wb.get());
    format_set_bold(bold);
    lxw_format* price = workbook_add_format(wb.get());
    format_set_num_format(price, "0.00");
    // Dates and times as the grid shows them, one format per shape of ExportDateOf.
    QHash<QByteArray, lxw_format*> dateFormats;
    const auto dateFormat = [&](const char* shape) {
        lxw_format*& f = dateFormats[QByteArray(shape)];
        if (!f) {
            f = workbook_add_format(wb.get());
            format_set_num_format(f, shape);
        }
        return f;
    };

    const qsizetype cols = columns.size();
    if (cols > LXW_COL_MAX)
        return fail(error, QStringLiteral("XLSX 文件最多 %1 列").arg(LXW_COL_MAX));
    const qsizetype perSheet = std::max(1, rowsPerSheet - 1);

    // The rows go out as they come (the library keeps one row at a time); the column widths
    // and the filter's range, written with the sheet at the end, are set once it is full.
    lxw_error err = LXW_NO_ERROR;
    QVector<QVariant> row;
    bool have = rows.Next(row);
    int sheet = 0;
    do {
        const QByteArray name = QStringLiteral("Sheet%1").arg(++sheet).toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb.get(), name.constData());
        if (!ws)
            return fail(error, QStringLiteral("无法添加工作表"));
        // Wide enough for the title and the widest text of the sheet (the autofilter's
        // button takes two more).
        QVector<int> widths(cols);
        for (qsizetype c = 0; c < cols && err == LXW_NO_ERROR; ++c) {
            widths[c] = ExportDisplayWidth(columns[c].title) + 4;
            err = worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c),
                                         cellUtf8(columns[c].title).constData(), bold);
        }
        qsizetype written = 0;
        for (; have && written < perSheet && err == LXW_NO_ERROR; have = rows.Next(row)) {
            const auto xr = static_cast<lxw_row_t>(++written);
            for (qsizetype c = 0; c < cols && err == LXW_NO_ERROR; ++c) {
                const TExportCell cell =
                    MakeExportCell(columns[c].kind, c < row.size() ? row[c] : QVariant());
                widths[c] = std::max(widths[c], ExportDisplayWidth(ExportCellText(cell)) + 1);
                const auto xc = static_cast<lxw_col_t>(c);
                if (cell.isNumber())
                    err = worksheet_write_number(ws, xr, xc, cell.number,
                                                 cell.price ? price : nullptr);
                else if (const auto date = cell.isText() ? ExportDateOf(cell.text) : std::nullopt)
                    err =
                        worksheet_write_number(ws, xr, xc, date->serial, dateFormat(date->format));
                else if (cell.isText())
                    err = worksheet_write_string(ws, xr, xc, cellUtf8(cell.text).constData(),
                                                 nullptr);
            }
        }
        for (qsizetype c = 0; c < cols; ++c)
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 std::clamp(widths[c], 6, 60), nullptr);
        // The title row stays in sight and filters its column.
        worksheet_freeze_panes(ws, 1, 0);
        if (cols > 0)
            worksheet_autofilter(ws, 0, 0, static_cast<lxw_row_t>(written),
                                 static_cast<lxw_col_t>(cols - 1));
    } while (have && err == LXW_NO_ERROR);
    if (err == LXW_NO_ERROR)
        err = workbook_close(wb.release());
    if (err != LXW_NO_ERROR)
        return fail(error, LibraryFailure(dir.path(), err));

    QFile file(dir.filePath(QStringLiteral("export.xlsx")));
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return fail(error, out.errorString());
    }
    return true;
}

} // namespace XlsxFileWriter
