/*
 * Builds an Excel 97-2003 workbook (BIFF8 records) in memory and stores it as the "Workbook"
 * stream of a compound file. BuildWorkbook first builds the sheets, which fill one shared
 * StringTable and refer to texts by index, and then the globals, which need the finished table and
 * the sheet count. The stream is the globals followed by the sheets, and the sheet positions in
 * the globals are patched once the size of the globals is known. Fonts, number formats and cell
 * formats are referred to by their position in the stream, so the order in which BuildWorkbook
 * writes them must match the xf constants.
 */
#include "store/export/xlswriter.h"

#include "store/export/cfbwriter.h"

#include <QHash>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace XlsWriter {

namespace {

// The limit counts a record's data without its 4-byte header. The string table is the one place
// here that splits its data over several records to keep to it.
constexpr int MaxRecordData = 8224;

// Record types.
enum : quint16 {
    rtBOF = 0x0809,
    rtEOF = 0x000A,
    rtCodePage = 0x0042,
    rtWindow1 = 0x003D,
    rtFont = 0x0031,
    rtFormat = 0x041E,
    rtXF = 0x00E0,
    rtStyle = 0x0293,
    rtBoundSheet = 0x0085,
    rtSST = 0x00FC,
    rtContinue = 0x003C,
    rtExtSST = 0x00FF,
    rtColInfo = 0x007D,
    rtDimensions = 0x0200,
    rtRow = 0x0208,
    rtLabelSST = 0x00FD,
    rtNumber = 0x0203,
    rtRK = 0x027E,
    rtWindow2 = 0x023E,
};

// Cell formats: 15 is the default cell format; two of our own follow it.
constexpr quint16 xfDefault = 15;
// These numbers are positions in the list of XF records, so they hold only while BuildWorkbook
// writes fifteen style formats, the default, the title, the price and then the dates.
constexpr quint16 xfTitle = 16;
constexpr quint16 xfPrice = 17;
// Then one per shape of date and time that ExportDateOf knows, on the number formats from
// the first free custom one (164) on.
constexpr const char* DateFormats[] = {"yyyy-mm-dd hh:mm:ss", "yyyy-mm-dd hh:mm", "yyyy-mm-dd"};
// Entry i of DateFormats uses cell format 18 + i and number format 164 + i, so "yyyy-mm-dd", entry
// 2, has 20 and 166. A new entry at the end of the array needs no other change in this file.
constexpr quint16 xfFirstDate = 18;
constexpr quint16 FirstDateFormat = 164;

// Compares the characters, not the pointers, so the format string of ExportDateOf must be spelled
// exactly as in DateFormats. With an unlisted format the cell would show the bare serial number.
quint16 dateXf(const char* format) {
    for (quint16 i = 0; i < std::size(DateFormats); ++i)
        if (qstrcmp(DateFormats[i], format) == 0)
            return xfFirstDate + i;
    return xfDefault;
}

// Collects bytes in little-endian order on any host. It serves both for the data of one record and
// for a whole stream of records, where size() is the offset of the next byte.
class Buffer {
public:
    QByteArray bytes;

    void u8(quint8 v) { bytes.append(static_cast<char>(v)); }
    void u16(quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
    void u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void f64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        bytes.append(b, 8);
    }
    int size() const { return static_cast<int>(bytes.size()); }

    // A record with its header; the data must fit one record.
    void record(quint16 type, const Buffer& data) {
        u16(type);
        u16(static_cast<quint16>(data.size()));
        bytes.append(data.bytes);
    }
    // Overwrites four bytes already written and does not grow the buffer, so at + 4 must not
    // exceed the size.
    void patch32(int at, quint32 v) { qToLittleEndian(v, bytes.data() + at); }
};

// Texts that fit Latin-1 are stored with one byte per character, others as UTF-16.
bool fitsLatin1(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
}

QString clipCell(const QString& s) {
    if (s.size() <= MaxCellChars)
        return s;
    // The limit counts UTF-16 units. If the last one kept is the first half of a surrogate pair,
    // it is dropped too, so the text does not end in half a character.
    qsizetype n = MaxCellChars;
    if (s.at(n - 1).isHighSurrogate())
        --n;
    return s.left(n);
}

// Pass latin1 as true only for a text that fitsLatin1 accepts; otherwise the cast drops the high
// byte of a character. from and count are in UTF-16 units, not bytes.
void appendChars(Buffer& b, const QString& s, qsizetype from, qsizetype count, bool latin1) {
    for (qsizetype i = from; i < from + count; ++i) {
        if (latin1)
            b.u8(static_cast<quint8>(s.at(i).unicode()));
        else
            b.u16(s.at(i).unicode());
    }
}

// Sheet names as an XLUnicodeString with a one-byte count.
void shortString(Buffer& b, const QString& s) {
    const bool latin1 = fitsLatin1(s);
    // The count is a single byte of UTF-16 units, so the text must not be longer than 255. The
    // font name goes through here as well.
    b.u8(static_cast<quint8>(s.size()));
    b.u8(latin1 ? 0 : 1);
    appendChars(b, s, 0, s.size(), latin1);
}

void bof(Buffer& out, quint16 kind) {
    Buffer d;
    d.u16(0x0600); // BIFF8
    d.u16(kind);   // 0x0005 workbook globals, 0x0010 worksheet
    d.u16(0x0DBB);
    d.u16(0x07CC);
    d.u32(0x00000000);
    d.u32(0x00000006);
    out.record(rtBOF, d);
}

void eof(Buffer& out) {
    out.record(rtEOF, Buffer{});
}

void font(Buffer& out, bool bold) {
    Buffer d;
    d.u16(220);          // 11 pt
    d.u16(bold ? 1 : 0); // ignored by Excel, read by some readers
    d.u16(0x7FFF);
    d.u16(bold ? 700 : 400);
    d.u16(0);
    d.u8(0);
    d.u8(0);
    d.u8(134); // GB2312 character set, so Chinese texts pick a Chinese face
    d.u8(0);
    shortString(d, QStringLiteral("宋体"));
    out.record(rtFont, d);
}

// The position of this call among the others gives the format its index. usedAttributes marks what
// a cell format sets itself instead of taking it from its parent style: 0x08 for the font, 0x04
// for the number format.
void xf(Buffer& out, quint16 fontIndex, quint16 format, bool style, quint8 usedAttributes) {
    Buffer d;
    d.u16(fontIndex);
    d.u16(format);
    d.u16(style ? 0xFFF5 : 0x0001); // style: locked, style, no parent; cell: locked, parent 0
    d.u8(0x20);                     // bottom aligned
    d.u8(0);
    d.u8(0);
    d.u8(usedAttributes);
    d.u32(0);
    d.u32(0);
    d.u16(0x20C0); // automatic pattern colours
    out.record(rtXF, d);
}

// The shared string table, split into SST and CONTINUE records, with the bucket index
// of EXTSST.
class StringTable {
public:
    quint32 add(const QString& s) {
        // Counts uses, while FStrings holds distinct texts: adding "a", "b", "a" returns 0, 1, 0
        // and leaves a total of 3 with 2 texts. The file stores both numbers.
        ++FTotal;
        auto it = FIndex.constFind(s);
        if (it != FIndex.constEnd())
            return it.value();
        const auto idx = static_cast<quint32>(FStrings.size());
        FIndex.insert(s, idx);
        FStrings.append(s);
        return idx;
    }

    // Appends SST (+ CONTINUE) and EXTSST at the end of out, whose first byte is at
    // stream offset 0.
    void write(Buffer& out) const {
        const quint32 unique = static_cast<quint32>(FStrings.size());
        // Keeps the index to 128 buckets at most: 100 texts give buckets of 8 and thus 13 of them,
        // 10000 texts give buckets of 79 and thus 127.
        const quint32 perBucket = std::max<quint32>(8, unique / 128 + 1);
        struct Bucket {
            quint32 streamPos;
            quint16 recordOffset;
        };
        QVector<Bucket> buckets;

        Buffer rec;
        // The two counts stand once, at the start of the SST record; the CONTINUE records go
        // straight on with string data.
        rec.u32(FTotal);
        rec.u32(unique);
        quint16 recType = rtSST;
        // Closes the record collected so far. Whatever follows the first one is a CONTINUE record,
        // hence the change of type at the end.
        auto flush = [&] {
            out.u16(recType);
            out.u16(static_cast<quint16>(rec.size()));
            out.bytes.append(rec.bytes);
            rec.bytes.clear();
            recType = rtContinue;
        };

        for (quint32 i = 0; i < unique; ++i) {
            const QString& s = FStrings[i];
            const bool latin1 = fitsLatin1(s);
            const int charSize = latin1 ? 1 : 2;
            // The string's header and its first character stay in one record.
            if (rec.size() + 3 + (s.isEmpty() ? 0 : charSize) > MaxRecordData)
                flush();
            // Taken after the possible flush above, so that it points into the record that really
            // holds the string. The 4 is the header that flush has yet to write: the first string
            // lies behind 8 bytes of counts, so its offset within the record is 12.
            if (i % perBucket == 0)
                buckets.append({static_cast<quint32>(out.size() + 4 + rec.size()),
                                static_cast<quint16>(4 + rec.size())});
            rec.u16(static_cast<quint16>(s.size()));
            rec.u8(latin1 ? 0 : 1);
            qsizetype done = 0;
            while (done < s.size()) {
                // room is in characters, not bytes. If a UTF-16 text starts when the record holds
                // 8200 bytes, its 3-byte header brings that to 8203, and the remaining 21 bytes
                // take 10 characters.
                qsizetype room = (MaxRecordData - rec.size()) / charSize;
                if (room <= 0) {
                    flush();
                    rec.u8(latin1 ? 0 : 1); // a continued string repeats its flags
                    room = (MaxRecordData - rec.size()) / charSize;
                }
                qsizetype n = std::min<qsizetype>(room, s.size() - done);
                // Never split a surrogate pair between records.
                if (!latin1 && n < s.size() - done && n > 1 && s.at(done + n - 1).isHighSurrogate())
                    --n;
                appendChars(rec, s, done, n, latin1);
                done += n;
                // The rest of the text goes into a new record that starts with the flags byte
                // alone; the length is not repeated.
                if (done < s.size()) {
                    flush();
                    rec.u8(latin1 ? 0 : 1);
                }
            }
        }
        // Writes the last, partly filled record. For a table without texts this is the SST record
        // itself, with both counts zero.
        flush();

        Buffer ext;
        ext.u16(static_cast<quint16>(perBucket));
        for (const Bucket& b : buckets) {
            if (ext.size() + 8 > MaxRecordData)
                break; // at most 1024 buckets fit; readers only use them as hints
            ext.u32(b.streamPos);
            ext.u16(b.recordOffset);
            ext.u16(0);
        }
        out.record(rtExtSST, ext);
    }

private:
    QVector<QString> FStrings;
    QHash<QString, quint32> FIndex;
    quint32 FTotal = 0;
};

int displayWidth(const QString& s) {
    return ExportDisplayWidth(s);
}

void numberCell(Buffer& out, quint16 row, quint16 col, const TExportCell& cell) {
    const quint16 xfIndex = cell.price ? xfPrice : xfDefault;
    // RK holds whole numbers up to 2^29 and values with two decimals (times 100).
    const double v = cell.number;
    // The division by 100 further down must give back the very same double, so a price with more
    // than two decimals is not rounded but stored in full as a NUMBER.
    const double cents = std::round(v * 100.0);
    qint64 rkInt = 0;
    quint32 rkFlags = 0;
    bool rk = false;
    // The value has 30 signed bits, so its size must stay below 2^29 = 536870912. Whole prices
    // take this branch too and still show two decimals through xfPrice.
    if (v == std::trunc(v) && std::fabs(v) < 536870912.0) {
        rkInt = static_cast<qint64>(v);
        rkFlags = 0x2;
        rk = true;
    } else if (cell.price && cents / 100.0 == v && std::fabs(cents) < 536870912.0) {
        rkInt = static_cast<qint64>(cents);
        rkFlags = 0x3;
        rk = true;
    }
    Buffer d;
    d.u16(row);
    d.u16(col);
    d.u16(xfIndex);
    if (rk) {
        // The low two bits tell a reader how to decode: 0x2 means an integer, 0x1 means divide by
        // 100. The number 5 is stored as 5 * 4 + 2 = 22, the price 12.34 as 1234 * 4 + 3 = 4939.
        d.u32((static_cast<quint32>(rkInt) << 2) | rkFlags);
        out.record(rtRK, d);
    } else {
        d.f64(v);
        out.record(rtNumber, d);
    }
}

void dateCell(Buffer& out, quint16 row, quint16 col, const TExportDate& date) {
    Buffer d;
    d.u16(row);
    d.u16(col);
    // The file has no date type: a date is a number whose cell format shows it as one.
    d.u16(dateXf(date.format));
    d.f64(date.serial);
    out.record(rtNumber, d);
}

// sst must come from the StringTable that BuildWorkbook writes into the globals, since the cell
// holds just this index and no text.
void labelCell(Buffer& out, quint16 row, quint16 col, quint16 xfIndex, quint32 sst) {
    Buffer d;
    d.u16(row);
    d.u16(col);
    d.u16(xfIndex);
    d.u32(sst);
    out.record(rtLabelSST, d);
}

void rowRecord(Buffer& out, quint16 row, quint16 cols) {
    Buffer d;
    d.u16(row);
    d.u16(0);
    d.u16(cols);
    d.u16(0x00FF);
    d.u16(0);
    d.u16(0);
    d.u32(0x000F0100);
    out.record(rtRow, d);
}

// Writes rows firstRow to firstRow + count - 1 of the table below a title row of their own. The
// result starts at offset 0; BuildWorkbook places it in the stream. Texts are added to sst, so the
// sheets must be built before that table is written.
QByteArray buildSheet(const TExportTable& table, qsizetype firstRow, qsizetype count, bool selected,
                      StringTable& sst) {
    const auto cols = static_cast<quint16>(table.columns.size());
    Buffer out;
    bof(out, 0x0010);

    // Widths from the titles and the texts of this sheet.
    QVector<int> widths(cols);
    // The column widths come before the cells in the stream but depend on their texts. The
    // converted cells are therefore kept, and the second pass below reuses them.
    QVector<QVector<TExportCell>> cells(count);
    for (quint16 c = 0; c < cols; ++c)
        widths[c] = displayWidth(table.columns[c].title) + 2;
    for (qsizetype r = 0; r < count; ++r) {
        const QVector<QVariant>& src = table.rows[firstRow + r];
        cells[r].resize(cols);
        for (quint16 c = 0; c < cols; ++c) {
            cells[r][c] =
                MakeExportCell(table.columns[c].kind, c < src.size() ? src[c] : QVariant());
            widths[c] = std::max(widths[c], displayWidth(ExportCellText(cells[r][c])) + 1);
        }
    }
    for (quint16 c = 0; c < cols; ++c) {
        Buffer d;
        d.u16(c);
        d.u16(c);
        // The unit is 1/256 of a character. A title of four Chinese characters counts 8, plus 2
        // for padding, which gives 10 * 256 = 2560 unless a cell is wider; the clamp keeps long
        // texts from stretching the column past 60.
        d.u16(static_cast<quint16>(std::clamp(widths[c], 6, 60) * 256));
        d.u16(xfDefault);
        d.u16(0);
        d.u16(0);
        out.record(rtColInfo, d);
    }

    // One more than count for the title row. DIMENSIONS takes the first row and column and the
    // ones after the last, so rows and cols go in without subtracting 1.
    const auto rows = static_cast<quint32>(count + 1);
    Buffer dim;
    dim.u32(0);
    dim.u32(rows);
    dim.u16(0);
    dim.u16(cols);
    dim.u16(0);
    out.record(rtDimensions, dim);

    // Rows in blocks of 32: their ROW records, then their cells.
    for (quint32 block = 0; block < rows; block += 32) {
        const quint32 end = std::min(rows, block + 32);
        for (quint32 r = block; r < end; ++r)
            rowRecord(out, static_cast<quint16>(r), cols);
        for (quint32 r = block; r < end; ++r) {
            const auto row = static_cast<quint16>(r);
            for (quint16 c = 0; c < cols; ++c) {
                if (r == 0) {
                    labelCell(out, 0, c, xfTitle, sst.add(clipCell(table.columns[c].title)));
                    continue;
                }
                // Sheet row 0 holds the titles, so data row r - 1 is shown in sheet row r.
                const TExportCell& cell = cells[r - 1][c];
                // Numbers come first, then texts that read as a date, then other texts, so
                // "2012-05-03" becomes a real date the spreadsheet can sort and calculate with. An
                // empty cell matches none of these and gets no record.
                if (cell.isNumber())
                    numberCell(out, row, c, cell);
                else if (const auto date = cell.isText() ? ExportDateOf(cell.text) : std::nullopt)
                    dateCell(out, row, c, *date);
                else if (cell.isText())
                    labelCell(out, row, c, xfDefault, sst.add(clipCell(cell.text)));
            }
        }
    }

    Buffer w2;
    // The first sheet alone is marked as selected, so the workbook opens with one active tab.
    w2.u16(selected ? 0x06B6 : 0x00B6);
    w2.u16(0);
    w2.u16(0);
    w2.u16(0x40);
    w2.u16(0);
    w2.u16(0);
    w2.u16(0);
    w2.u32(0);
    out.record(rtWindow2, w2);
    eof(out);
    return out.bytes;
}

} // namespace

QByteArray BuildWorkbook(const TExportTable& table, int rowsPerSheet) {
    // rowsPerSheet includes the title row. With 4 rows per sheet and 7 data rows, 3 fit on a sheet
    // and (7 + 2) / 3 = 3 sheets hold 3, 3 and 1. An empty table still gets one sheet with its
    // titles.
    const qsizetype dataPerSheet = std::max(1, rowsPerSheet - 1);
    const qsizetype total = table.rows.size();
    const qsizetype sheetCount = std::max<qsizetype>(1, (total + dataPerSheet - 1) / dataPerSheet);

    StringTable sst;
    QVector<QByteArray> sheets;
    for (qsizetype s = 0; s < sheetCount; ++s) {
        const qsizetype first = s * dataPerSheet;
        sheets.append(buildSheet(table, first, std::min(dataPerSheet, total - first), s == 0, sst));
    }

    Buffer g;
    bof(g, 0x0005);
    {
        Buffer d;
        d.u16(1200); // texts are UTF-16
        g.record(rtCodePage, d);
    }
    {
        Buffer d;
        d.u16(0);
        d.u16(0);
        d.u16(0x3A98);
        d.u16(0x2328);
        d.u16(0x0038);
        d.u16(0);
        d.u16(0);
        d.u16(1);
        d.u16(0x0258);
        g.record(rtWindow1, d);
    }
    // Fonts 0..3 and 5 (index 4 does not exist in this format); 5 is the bold one.
    for (int i = 0; i < 4; ++i)
        font(g, false);
    font(g, true);
    for (quint16 i = 0; i < std::size(DateFormats); ++i) {
        Buffer d;
        // The number written here is what the xf calls for dates refer to; the position of the
        // record does not matter.
        d.u16(FirstDateFormat + i);
        const QString text = QString::fromLatin1(DateFormats[i]);
        d.u16(static_cast<quint16>(text.size()));
        d.u8(0);
        appendChars(d, text, 0, text.size(), true);
        g.record(rtFormat, d);
    }
    // Fifteen style formats, the default cell format, then ours.
    for (int i = 0; i < 15; ++i)
        xf(g, 0, 0, true, 0);
    // This is format 15, xfDefault. The next two must stay in this order to be xfTitle and
    // xfPrice, and the loop after them gives the date formats from xfFirstDate on.
    xf(g, 0, 0, false, 0);
    xf(g, 5, 0, false, 0x08); // bold title: its font differs from the style
    xf(g, 0, 2, false, 0x04); // "0.00": its number format differs
    for (quint16 i = 0; i < std::size(DateFormats); ++i)
        xf(g, 0, FirstDateFormat + i, false, 0x04);
    {
        Buffer d;
        d.u16(0x8000); // built-in "Normal" on style format 0
        d.u8(0);
        d.u8(0xFF);
        g.record(rtStyle, d);
    }
    QVector<int> sheetOffsets;
    for (qsizetype s = 0; s < sheetCount; ++s) {
        Buffer d;
        // The sheet's position is the first field of the record, right behind the 4-byte header.
        // It must be noted before the record is appended, while g.size() is still the record's
        // start.
        sheetOffsets.append(g.size() + 4);
        d.u32(0); // patched below
        d.u8(0);
        d.u8(0);
        shortString(d, QStringLiteral("Sheet%1").arg(s + 1));
        g.record(rtBoundSheet, d);
    }
    // The index written with the strings holds positions counted from the start of the stream.
    // That works because g is its beginning; nothing may be inserted in front of it later.
    sst.write(g);
    eof(g);

    // The sheets follow the globals without gaps. With globals of 2000 bytes and sheets of 500 and
    // 700, the patched positions are 2000 and 2500. g must not grow after this.
    quint32 pos = static_cast<quint32>(g.size());
    for (qsizetype s = 0; s < sheetCount; ++s) {
        g.patch32(sheetOffsets[s], pos);
        pos += static_cast<quint32>(sheets[s].size());
    }
    // g is empty or unspecified after the move, so its size is read from stream from here on.
    QByteArray stream = std::move(g.bytes);
    qsizetype size = stream.size();
    for (const QByteArray& sheet : sheets)
        size += sheet.size();
    stream.reserve(size);
    for (const QByteArray& sheet : sheets)
        stream.append(sheet);
    return stream;
}

bool Write(const TExportTable& table, QIODevice& out, QString* error) {
    // Checked before anything is built, because buildSheet narrows the column count to 16 bits.
    // Too many rows are no error: BuildWorkbook spreads them over more sheets.
    if (table.columns.size() > MaxColumns) {
        if (error)
            *error = QStringLiteral("XLS 文件最多 %1 列，当前有 %2 列")
                         .arg(MaxColumns)
                         .arg(table.columns.size());
        return false;
    }
    // The whole workbook is held in memory here before the first byte goes to the device.
    const QVector<CompoundFile::Stream> streams{{QStringLiteral("Workbook"), BuildWorkbook(table)}};
    if (!CompoundFile::Write(streams, out)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace XlsWriter
