#include "store/export/textwriters.h"

#include "core/textcodec.h"

#include <QIODevice>
#include <algorithm>

namespace TextWriters {

namespace {

// Collects output and hands it to the device in large pieces.
class Sink {
public:
    // Nothing is flushed on destruction, so a writer must end with flush(), whose result also
    // covers the pieces written earlier.
    Sink(QIODevice& out, TEncoding encoding) : FOut(out), FEncoding(encoding) {}

    void add(const QString& s) {
        FText += s;
        // The limit is 65536 UTF-16 units and is checked after a whole string is in, so a
        // surrogate pair within one string is not cut between two conversions.
        if (FText.size() >= 1 << 16)
            flush();
    }
    void add(QLatin1StringView s) {
        FText += s;
        if (FText.size() >= 1 << 16)
            flush();
    }
    void add(QChar c) { FText += c; }

    bool writeRaw(const QByteArray& bytes) {
        // A short write counts as a failure, and it sticks: later pieces are skipped, while
        // flush() still empties the text so that it does not pile up.
        FOk = FOk && FOut.write(bytes) == bytes.size();
        return FOk;
    }
    bool flush() {
        if (!FText.isEmpty()) {
            writeRaw(FEncoding == TEncoding::Gbk ? TextCodec::ToGbk(FText) : FText.toUtf8());
            FText.clear();
        }
        return FOk;
    }

private:
    QIODevice& FOut;
    TEncoding FEncoding;
    QString FText;
    bool FOk = true;
};

const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);

QVector<TExportCell> rowCells(const QVector<TExportColumn>& columns, const QVector<QVariant>& row) {
    QVector<TExportCell> cells(columns.size());
    for (qsizetype c = 0; c < columns.size(); ++c)
        cells[c] = MakeExportCell(columns[c].kind, c < row.size() ? row[c] : QVariant());
    return cells;
}

void delimitedField(Sink& sink, const QString& text, QChar separator) {
    const bool quote = text.contains(separator) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (!quote) {
        sink.add(text);
        return;
    }
    QString q = text;
    // The text say "hi" comes out as "say ""hi""", with the outer marks added below.
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    sink.add(QLatin1Char('"'));
    sink.add(q);
    sink.add(QLatin1Char('"'));
}

QString htmlEscape(const QString& s) {
    // The apostrophe is replaced last, since toHtmlEscaped would turn the & of &#39; into &amp;.
    // Line breaks can stay as LF because the page's style sets white-space to pre-wrap.
    return WithLfLineBreaks(s).toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QString rtfEscape(const QString& s) {
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u == '\n') {
            // The space ends the control word and is not shown; without it a following letter
            // would be read as part of the word.
            out += QLatin1String("\\line ");
        } else if (u == '\r') {
            // CR LF is a single break, so its LF is skipped here.
            if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\\line ");
        } else if (u == '\t') {
            out += QLatin1String("\\tab ");
        } else if (u < 0x20) {
            // other control characters have no meaning in a cell
        } else if (u < 0x80) {
            out += c;
        } else {
            // \uN takes a signed 16-bit number; "?" is what readers without Unicode show.
            out += QStringLiteral("\\u%1?").arg(static_cast<short>(u));
        }
    }
    return out;
}

} // namespace

TEncoding EncodingFromSetting(const QString& setting) {
    const QString s = setting.trimmed().toLower();
    if (s == QLatin1String("utf-8") || s == QLatin1String("utf8"))
        return TEncoding::Utf8;
    if (s == QLatin1String("gbk"))
        return TEncoding::Gbk;
    return TEncoding::Utf8Bom;
}

bool LooksLikeFormula(QStringView text) {
    if (text.isEmpty())
        return false;
    const char16_t c = text.front().unicode();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

QString FormulaSafe(const QString& text) {
    return LooksLikeFormula(text) ? QLatin1Char('\'') + text : text;
}

bool WriteDelimited(const TExportTable& table, QIODevice& out, const TDelimitedOptions& options) {
    TExportTableRows rows(table);
    return WriteDelimited(table.columns, rows, out, options);
}

bool WriteDelimited(const QVector<TExportColumn>& columns, TExportRowSource& rows, QIODevice& out,
                    const TDelimitedOptions& options) {
    Sink sink(out, options.encoding);
    if (options.encoding == TEncoding::Utf8Bom)
        sink.writeRaw(Utf8Bom);
    const QLatin1StringView eol("\r\n");
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (c)
            sink.add(options.separator);
        delimitedField(sink, columns[c].title, options.separator);
    }
    sink.add(eol);
    QVector<QVariant> row;
    while (rows.Next(row)) {
        const QVector<TExportCell> cells = rowCells(columns, row);
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c)
                sink.add(options.separator);
            const QString text = ExportCellText(cells[c]);
            delimitedField(sink, cells[c].isText() ? FormulaSafe(text) : text, options.separator);
        }
        sink.add(eol);
    }
    return sink.flush();
}

bool WriteHtml(const TExportTable& table, QIODevice& out, const QString& caption) {
    TExportTableRows rows(table);
    return WriteHtml(table.columns, rows, out, caption);
}

bool WriteHtml(const QVector<TExportColumn>& columns, TExportRowSource& rows, QIODevice& out,
               const QString& caption) {
    Sink sink(out, TEncoding::Utf8);
    sink.add(
        QLatin1StringView("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>"));
    sink.add(htmlEscape(caption));
    sink.add(
        QLatin1StringView("</title>\n<style>\ntable{border-collapse:collapse}\n"
                          "th,td{border:1px solid #999;padding:2px 6px;white-space:pre-wrap}\n"
                          "th{font-weight:bold;background:#eee}\ntd.n{text-align:right}\n</style>\n"
                          "</head>\n<body>\n<table>\n<thead>\n<tr>"));
    for (const TExportColumn& col : columns) {
        sink.add(QLatin1StringView("<th>"));
        sink.add(htmlEscape(col.title));
        sink.add(QLatin1StringView("</th>"));
    }
    sink.add(QLatin1StringView("</tr>\n</thead>\n<tbody>\n"));
    QVector<QVariant> row;
    while (rows.Next(row)) {
        sink.add(QLatin1StringView("<tr>"));
        for (const TExportCell& cell : rowCells(columns, row)) {
            sink.add(cell.isNumber() ? QLatin1StringView("<td class=\"n\">")
                                     : QLatin1StringView("<td>"));
            sink.add(htmlEscape(ExportCellText(cell)));
            sink.add(QLatin1StringView("</td>"));
        }
        sink.add(QLatin1StringView("</tr>\n"));
    }
    sink.add(QLatin1StringView("</tbody>\n</table>\n</body>\n</html>\n"));
    return sink.flush();
}

bool WriteRtf(const TExportTable& table, QIODevice& out) {
    TExportTableRows rows(table);
    return WriteRtf(table.columns, rows, out);
}

bool WriteRtf(const QVector<TExportColumn>& columns, TExportRowSource& rows, QIODevice& out) {
    Sink sink(out, TEncoding::Utf8); // the document itself is plain ASCII
    sink.add(QLatin1StringView(
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
        "{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\n\\f0\\fs20\n"));
    // Column edges in twips: wider columns for wider titles.
    QString rowDef = QStringLiteral("\\trowd\\trgaph60\\trleft0");
    int edge = 0;
    for (const TExportColumn& col : columns) {
        edge += std::clamp(static_cast<int>(col.title.size()) * 240 + 600, 1200, 4000);
        rowDef += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs"
                                 "\\cellx%1")
                      .arg(edge);
    }
    rowDef += QLatin1Char('\n');

    sink.add(rowDef);
    for (const TExportColumn& col : columns) {
        sink.add(QLatin1StringView("\\pard\\intbl{\\b "));
        sink.add(rtfEscape(col.title));
        sink.add(QLatin1StringView("}\\cell\n"));
    }
    sink.add(QLatin1StringView("\\row\n"));
    QVector<QVariant> row;
    while (rows.Next(row)) {
        sink.add(rowDef);
        for (const TExportCell& cell : rowCells(columns, row)) {
            sink.add(cell.isNumber() ? QLatin1StringView("\\pard\\intbl\\qr ")
                                     : QLatin1StringView("\\pard\\intbl "));
            sink.add(rtfEscape(ExportCellText(cell)));
            sink.add(QLatin1StringView("\\cell\n"));
        }
        sink.add(QLatin1StringView("\\row\n"));
    }
    sink.add(QLatin1StringView("\\pard\\par\n}\n"));
    return sink.flush();
}

} // namespace TextWriters
