/*
 * Writes dataset rows as delimited UTF-8 text without building an export table first.
 * WriteDelimitedRows puts the optional BOM, the title line and then each row into one Buffer,
 * which goes to the device in blocks of about 1 MiB. For each value, cell either takes a short
 * path by column type or falls back on MakeExportCell and ExportCellText. The short paths must
 * give the same text as that fallback, so a change to the cell rules has to be made in both
 * places.
 */
#include "store/export/datasetdelimited.h"

#include "store/swdataset.h"

#include <QIODevice>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace TextWriters {

namespace {

// The buffer is made 64 KiB larger than this, so a row that begins just below the mark usually
// fits without growing it.
constexpr qsizetype FlushAt = 1 << 20;

class Buffer {
public:
    Buffer(QIODevice& out, char separator) : FOut(out), FSeparator(separator) {
        FBytes.resize(FlushAt + (1 << 16));
    }

    // Copies bytes as they are, with no quoting; used for separators, line ends and text known to
    // need none.
    void raw(const char* s, qsizetype n) {
        char* p = room(n);
        memcpy(p, s, static_cast<size_t>(n));
        FLength += n;
    }
    void raw(char c) { *room(1) = c, ++FLength; }
    void raw(const QByteArray& bytes) { raw(bytes.constData(), bytes.size()); }

    // A field as WriteDelimited writes it: quoted when it holds the separator, a quotation
    // mark, CR or LF, its quotation marks doubled.
    void field(QStringView text) {
        qsizetype n = 0;
        const char* utf8 = nullptr;
        if (hasSurrogates(text)) {
            // toUtf8's own rule for unpaired halves, as the table writer converts
            FCell = text.toUtf8();
            n = FCell.size();
            utf8 = FCell.constData();
        } else {
            // encoded in place; moved only when it must be quoted
            char* p = room(FEncoder.requiredSpace(text.size()));
            // The bytes now lie behind the end of the buffer but do not count yet: FLength moves
            // only once it is known that no quotes are needed.
            n = FEncoder.appendToBuffer(p, text) - p;
            utf8 = p;
        }
        bool quote = false;
        for (qsizetype i = 0; i < n && !quote; ++i) {
            const char c = utf8[i];
            quote = c == FSeparator || c == '"' || c == '\r' || c == '\n';
        }
        if (!quote) {
            // Text from FCell still has to be copied in; text encoded in place is accepted by
            // moving the end.
            if (utf8 == FCell.constData())
                raw(utf8, n);
            else
                FLength += n;
            return;
        }
        // A copy is needed because the opening quotation mark is written over the first byte of
        // the text encoded in place, and room may move the buffer. The text a"b becomes "a""b".
        const QByteArray plain(utf8, n);
        raw('"');
        for (const char c : plain) {
            if (c == '"')
                raw('"');
            raw(c);
        }
        raw('"');
    }
    void number(qint64 v) {
        // The longest value has 19 digits and a sign, so 24 bytes are enough. Digits are filled in
        // from the end backwards.
        char digits[24];
        char* p = digits + sizeof digits;
        const bool negative = v < 0;
        // the magnitude as unsigned, so that the smallest value has one too
        quint64 u = negative ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (negative)
            *--p = '-';
        raw(p, digits + sizeof digits - p);
    }

    // Ends the row and flushes once 1 MiB has gathered. False means the device failed and the
    // caller should stop.
    bool rowDone() {
        raw("\r\n", 2);
        return FLength < FlushAt || flush();
    }
    // A failure sticks: once FOk is false nothing more is sent to the device. The buffer keeps its
    // size and is filled again from the start.
    bool flush() {
        FOk = FOk && FOut.write(FBytes.constData(), FLength) == FLength;
        FLength = 0;
        return FOk;
    }

private:
    static bool hasSurrogates(QStringView text) {
        for (const QChar c : text)
            if (c.isSurrogate())
                return true;
        return false;
    }
    // Space for n more bytes at the end; a long cell grows the buffer.
    char* room(qsizetype n) {
        // Growing may move the bytes, so a pointer from an earlier call must not be used after
        // this one. Doubling keeps repeated growth rare.
        if (FLength + n > FBytes.size())
            FBytes.resize(std::max(FBytes.size() * 2, FLength + n));
        return FBytes.data() + FLength;
    }

    QIODevice& FOut;
    char FSeparator;
    QByteArray FBytes;
    qsizetype FLength = 0;
    QByteArray FCell;
    QStringEncoder FEncoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    bool FOk = true;
};

// The grade names in UTF-8, made once.
const QByteArray& GradeName(int grade) {
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> v;
        for (int g = 0; g <= 20; ++g)
            v.push_back(CreditGradeText(g).toUtf8());
        return v;
    }();
    return names[static_cast<size_t>(grade)];
}

bool fitsInt(qint64 v) {
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// One cell; the column types the grids use are read directly, anything else goes through
// the table's own cell rules.
void cell(Buffer& b, const TSWDataSet& data, int row, int col, TExportKind kind) {
    // A column without a source is treated like NULL: mostly an empty cell, but "0" for Vip and
    // "离线" for Online.
    if (col < 0) {
        b.field(ExportCellText(MakeExportCell(kind, QVariant())));
        return;
    }
    const TSWFieldType type = data.Field(col).type;
    if (type == TSWFieldType::Text && kind == TExportKind::Text) {
        b.field(FormulaSafe(data.TextAt(row, col)));
        return;
    }
    if (type == TSWFieldType::Integer) {
        const bool null = data.IsNullAt(row, col);
        const qint64 v = null ? 0 : data.Int64At(row, col);
        // Returning without writing leaves an empty cell, since the separators come from the
        // caller. A break leads to the general path below.
        switch (kind) {
        case TExportKind::Integer:
            if (!null)
                b.number(v);
            return;
        case TExportKind::Vip:
            b.number(v);
            return;
        case TExportKind::Grade:
            if (v == 0) // no grade: empty, as the grid shows it
                return;
            // Other values that fit an int appear as digits, such as 21 or -1. Beyond int the
            // result depends on the table's own toInt conversion, so those take the general path.
            if (v >= 1 && v <= 20) // plain names: never quoted
                b.raw(GradeName(static_cast<int>(v)));
            else if (fitsInt(v))
                b.number(v);
            else
                break;
            return;
        case TExportKind::Online:
            if (fitsInt(v)) {
                // Neither word holds an ASCII byte in UTF-8, so no separator or quotation mark can
                // occur and raw is enough. NULL came in as 0 and reads as "离线".
                static const QByteArray on = QStringLiteral("在线").toUtf8();
                static const QByteArray off = QStringLiteral("离线").toUtf8();
                b.raw(v == 1 ? on : off);
                return;
            }
            break;
        default:
            break;
        }
    }
    const TExportCell made = MakeExportCell(kind, data.ValueAt(row, col));
    const QString text = ExportCellText(made);
    // Only text goes through FormulaSafe; a number keeps its plain form, including a leading minus
    // sign.
    b.field(made.isText() ? FormulaSafe(text) : text);
}

} // namespace

bool CanWriteDelimitedRows(const TDelimitedOptions& options) {
    // An ASCII separator is one byte in UTF-8 and never part of a longer character, which lets
    // field look for it byte by byte.
    return options.encoding != TEncoding::Gbk && options.separator.unicode() < 0x80;
}

bool WriteDelimitedRows(const TSWDataSet& data, const QVector<TExportColumn>& columns,
                        const QVector<int>& source, QIODevice& out,
                        const TDelimitedOptions& options, const QVector<int>* rows) {
    // Checked before any output, so a refusal here leaves the device untouched.
    if (!CanWriteDelimitedRows(options) || source.size() != columns.size())
        return false;
    const char separator = static_cast<char>(options.separator.unicode());
    Buffer b(out, separator);
    if (options.encoding == TEncoding::Utf8Bom)
        b.raw("\xEF\xBB\xBF", 3);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (c)
            b.raw(separator);
        b.field(columns[c].title);
    }
    if (!b.rowDone())
        return false;
    // Without a row list the indexes run from 0 to LoadedCount() - 1; with one, its order and any
    // repeats are kept.
    const int count = rows ? static_cast<int>(rows->size()) : data.LoadedCount();
    for (int i = 0; i < count; ++i) {
        const int r = rows ? rows->at(i) : i;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (c)
                b.raw(separator);
            cell(b, data, r, source[c], columns[c].kind);
        }
        if (!b.rowDone())
            return false;
    }
    // Sends the rest, which is below the flush mark and has not reached the device yet.
    return b.flush();
}

} // namespace TextWriters
