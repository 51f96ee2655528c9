#pragma once

#include "store/export/exporttable.h"

class QIODevice;

// The plain-text file formats. Each writes the title row, then one line per row.
namespace TextWriters {

enum class TEncoding { Utf8Bom, Utf8, Gbk };

// "utf-8-bom" (also anything unknown), "utf-8" or "gbk", ignoring case.
TEncoding EncodingFromSetting(const QString& setting);

struct TDelimitedOptions {
    QChar separator = QLatin1Char(',');
    TEncoding encoding = TEncoding::Utf8Bom;
};

// Whether a spreadsheet would take the text for a formula: it starts with "=", "+", "-",
// "@", a tab or CR.
bool LooksLikeFormula(QStringView text);
// The text with an apostrophe before it when it looks like a formula (a spreadsheet shows it
// as text then), else as it is.
QString FormulaSafe(const QString& text);

// RFC 4180: CRLF line ends; a field with the separator, a quotation mark, CR or LF is
// quoted, its quotation marks doubled. CSV uses ",", TXT a tab. A text cell that looks like
// a formula gets a leading apostrophe (a nickname "=HYPERLINK(…)" must not run); numbers and
// titles are written as they are.
bool WriteDelimited(const TExportTable& table, QIODevice& out, const TDelimitedOptions& options);
bool WriteDelimited(const QVector<TExportColumn>& columns, TExportRowSource& rows, QIODevice& out,
                    const TDelimitedOptions& options);

// A UTF-8 HTML page with one table: the titles as header cells, every text escaped.
bool WriteHtml(const TExportTable& table, QIODevice& out, const QString& caption = {});
bool WriteHtml(const QVector<TExportColumn>& columns, TExportRowSource& rows, QIODevice& out,
               const QString& caption = {});

// An RTF document with one table: a bold title row, non-ASCII texts as Unicode escapes.
bool WriteRtf(const TExportTable& table, QIODevice& out);
bool WriteRtf(const QVector<TExportColumn>& columns, TExportRowSource& rows, QIODevice& out);

} // namespace TextWriters
