// Exported files are read back with readers we did not write (xlrd, openpyxl, Python's csv
// and html.parser) and compared cell by cell with what the table holds.
#include "core/savefile.h"
#include "store/export/cfbwriter.h"
#include "store/export/exportformat.h"
#include "store/export/textwriters.h"
#include "store/export/xlswriter.h"
#include "store/export/xlsxfilewriter.h"
#include "tests/store/export/readback.h"
#include "tinyfs.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace ExportReadBack;

// The flush belongs to the result: QFile buffers small writes, so write() can report the full
// length before a byte has reached the disk.
bool WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush();
}

// Unreadable gives an empty array; the callers compare with non-empty bytes, so a file that has
// vanished fails their check.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a text reader gives: the cell's text. HTML and RTF know no CR, they keep the line
// break only.
// CSV and TXT put an apostrophe before a text that a spreadsheet would run as a formula.
QString TextExpectation(const TExportCell& cell, TExportFormat format) {
    // Starts from the text the exporter itself makes of the cell, then applies what the format
    // changes. The apostrophe depends on the cell being text: the number -1.5 also starts with a
    // minus but is written bare.
    QString text = ExportCellText(cell);
    if (format == TExportFormat::Rtf || format == TExportFormat::Htm)
        text = WithLfLineBreaks(text);
    if ((format == TExportFormat::Csv || format == TExportFormat::Txt) && cell.isText())
        text = TextWriters::FormulaSafe(text);
    return text;
}

// One row of the parameter table. The reader name is used twice, as the first argument of ReadBack
// and as the suffix of the test's name.
struct FormatCase {
    TExportFormat format;
    const char* reader;
    // True where the reader gives back cell types and number formats, false where it gives only
    // strings; it picks the comparison in the test.
    bool typed;
};

// GoogleTest builds a new fixture object for each format, so each one writes into its own folder,
// which goes away with the object.
class ExportFormatTest : public ::testing::TestWithParam<FormatCase> {
protected:
    QTemporaryDir dir;
};

// Writes the shared table, reads it back in a Python process and compares by one of two ways:
// typed formats through CompareTyped, the others string by string against TextExpectation.
TEST_P(ExportFormatTest, EveryCellReadsBackAsWritten) {
    REQUIRE_PYTHON();
    const FormatCase fc = GetParam();
    const TExportTable table = FixtureTable();
    const QString path = dir.filePath(QStringLiteral("名单") + ExportExtension(fc.format));
    QString error;
    TExportFileOptions options;
    options.caption = QStringLiteral("导出同行客户");
    ASSERT_TRUE(WriteExportFile(table, fc.format, path, options, &error)) << error.toStdString();

    QString why;
    const QJsonObject doc = ReadBack({QLatin1String(fc.reader), path}, &why);
    // ReadBack signals failure by an empty object, with the reason in "why"; without this stop the
    // checks below would report missing sheets instead of the real cause.
    ASSERT_FALSE(doc.isEmpty()) << why.toStdString();
    const QJsonArray sheets = doc.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject sheet = sheets.at(0).toObject();
    const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
    // CSV and TXT have no way to mark text as bold, so the title check leaves them out.
    if (fc.format != TExportFormat::Csv && fc.format != TExportFormat::Txt) {
        EXPECT_TRUE(sheet.value(QStringLiteral("bold_title")).toBool());
    }

    if (fc.typed) {
        CompareTyped(table, rows, 0, table.rows.size(), QLatin1String(fc.reader),
                     fc.format == TExportFormat::Xlsx);
        const QJsonObject formats = sheet.value(QStringLiteral("number_formats")).toObject();
        EXPECT_EQ(formats.value(QStringLiteral("4")).toString(), QStringLiteral("0.00"));
        // The string comparison below would not suit typed rows, where numbers come back as
        // numbers.
        return;
    }
    // One more than the table's rows, for the title row; data row r is therefore found at r + 1.
    ASSERT_EQ(rows.size(), table.rows.size() + 1);
    for (qsizetype c = 0; c < table.columns.size(); ++c)
        EXPECT_EQ(rows.at(0).toArray().at(c).toString(), table.columns[c].title);
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const QJsonArray got = rows.at(r + 1).toArray();
        ASSERT_EQ(got.size(), table.columns.size()) << "row " << r;
        for (qsizetype c = 0; c < table.columns.size(); ++c) {
            const TExportCell cell = MakeExportCell(table.columns[c].kind, table.rows[r][c]);
            EXPECT_EQ(got.at(c).toString(), TextExpectation(cell, fc.format))
                << fc.reader << " row " << r << " col " << c;
        }
    }
}

// GoogleTest wants suffixes that are unique and made of letters, digits or underscores; the reader
// names are both, giving names such as Formats/ExportFormatTest.EveryCellReadsBackAsWritten/xlsx.
INSTANTIATE_TEST_SUITE_P(Formats, ExportFormatTest,
                         ::testing::Values(FormatCase{TExportFormat::Xls, "xls", true},
                                           FormatCase{TExportFormat::Xlsx, "xlsx", true},
                                           FormatCase{TExportFormat::Csv, "csv", false},
                                           FormatCase{TExportFormat::Txt, "txt", false},
                                           FormatCase{TExportFormat::Htm, "htm", false},
                                           FormatCase{TExportFormat::Rtf, "rtf", false}),
                         [](const auto& info) { return std::string(info.param.reader); });

// Grades run in groups of five: 6 is the first of the second group (6 - 5 = 1), 15 the fifth of
// the third, 17 the second of the fourth (17 - 15 = 2). 21 lies past the last group and stays a
// plain number. 9007199254740993 is 2^53 + 1, which a double cannot hold, so an integer that
// passed through one would end in 2.
TEST(ExportCells, PictureColumnsAreWrittenAsTheirMeaning) {
    struct Case {
        TExportKind kind;
        QVariant value;
        QString text;
    } cases[] = {
        {TExportKind::Grade, 3, QStringLiteral("红3")},
        {TExportKind::Grade, 6, QStringLiteral("蓝1")},
        {TExportKind::Grade, 15, QStringLiteral("皇冠5")},
        {TExportKind::Grade, 17, QStringLiteral("金冠2")},
        {TExportKind::Grade, 0, QString()},
        {TExportKind::Grade, QVariant(), QString()},
        {TExportKind::Grade, 21, QStringLiteral("21")},
        {TExportKind::Online, 1, QStringLiteral("在线")},
        {TExportKind::Online, 0, QStringLiteral("离线")},
        {TExportKind::Online, QVariant(), QStringLiteral("离线")},
        {TExportKind::Vip, 4, QStringLiteral("4")},
        {TExportKind::Price, 12.5, QStringLiteral("12.50")},
        {TExportKind::Price, 0.005, QStringLiteral("0.01")},
        {TExportKind::Real, 0.1, QStringLiteral("0.1")},
        {TExportKind::Integer, qint64(9007199254740993), QStringLiteral("9007199254740993")},
        {TExportKind::Text, QStringLiteral("007"), QStringLiteral("007")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportCellText(MakeExportCell(c.kind, c.value)), c.text) << c.text.toStdString();
    // No grade shows no picture in the grid: an empty cell, not the number 0.
    EXPECT_TRUE(MakeExportCell(TExportKind::Grade, 0).isEmpty());
    // A cell holding the number 7 would lose the leading zeros, so digits with a zero in front
    // must stay text.
    EXPECT_TRUE(MakeExportCell(TExportKind::Text, QStringLiteral("007")).isText());
}

TEST(ExportXls, RowsBeyondOneSheetContinueOnTheNextWithTheTitles) {
    REQUIRE_PYTHON();
    // 65,535 data rows fill the first sheet under its title row; 10 more go to the second.
    TExportTable table;
    table.columns = {{QStringLiteral("taobaoID"), QStringLiteral("买家会员名"), TExportKind::Text},
                     {QStringLiteral("goodsAmount"), QStringLiteral("序号"), TExportKind::Integer}};
    // Each sheet gives one of its rows to the titles, hence the - 1; with 65,536 rows to a sheet
    // the total is 65,545.
    const int total = XlsWriter::MaxRowsPerSheet - 1 + 10;
    table.rows.reserve(total);
    for (int i = 0; i < total; ++i)
        table.rows.append({QStringLiteral("会员%1").arg(i), i});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    QString error;
    ASSERT_TRUE(WriteExportFile(table, TExportFormat::Xls, path, {}, &error))
        << error.toStdString();

    QString why;
    const QJsonObject doc = ReadBack({QStringLiteral("xls"), path}, &why);
    ASSERT_FALSE(doc.isEmpty()) << why.toStdString();
    const QJsonArray sheets = doc.value(QStringLiteral("sheets")).toArray();
    // Must stop here on a mismatch, since the comparisons below index both sheets.
    ASSERT_EQ(sheets.size(), 2);
    // The two numbers are the first table row expected on the sheet and how many follow: 0 and
    // 65,535 here, 65,535 and 10 for the second sheet. Together they cover the table without gap
    // or overlap.
    CompareTyped(table, sheets.at(0).toObject().value(QStringLiteral("rows")).toArray(), 0,
                 XlsWriter::MaxRowsPerSheet - 1, QStringLiteral("sheet 1"));
    CompareTyped(table, sheets.at(1).toObject().value(QStringLiteral("rows")).toArray(),
                 XlsWriter::MaxRowsPerSheet - 1, 10, QStringLiteral("sheet 2"));
    EXPECT_TRUE(sheets.at(1).toObject().value(QStringLiteral("bold_title")).toBool());
}

// Compound files keep streams below 4096 bytes in a separate area of small sectors, a different
// path through the writer from that of larger workbooks.
TEST(ExportXls, ATinyWorkbookLivesInTheMiniStream) {
    REQUIRE_PYTHON();
    TExportTable table;
    table.columns = {{QStringLiteral("n"), QStringLiteral("买家会员名"), TExportKind::Text}};
    table.rows = {{QStringLiteral("小")}};
    // Checks the premise of the test: if the workbook ever grows to 4096 bytes, this fails instead
    // of letting the test quietly cover ordinary sectors.
    ASSERT_LT(XlsWriter::BuildWorkbook(table).size(), 4096);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tiny.xls"));
    QString error;
    ASSERT_TRUE(WriteExportFile(table, TExportFormat::Xls, path, {}, &error));
    QString why;
    const QJsonObject doc = ReadBack({QStringLiteral("xls"), path}, &why);
    ASSERT_FALSE(doc.isEmpty()) << why.toStdString();
    CompareTyped(table,
                 doc.value(QStringLiteral("sheets"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("rows"))
                     .toArray(),
                 0, 1, QStringLiteral("tiny"));
}

TEST(ExportXls, StringTableSpansContinueRecords) {
    REQUIRE_PYTHON();
    // Long texts of both widths cross the 8,224-byte record limit many times, some split
    // in the middle of a text; a sheet size of 5 rows gives several sheets sharing the table.
    TExportTable table;
    table.columns = {{QStringLiteral("t"), QStringLiteral("长文本"), TExportKind::Text}};
    // Even rows hold "ab", which fits one byte per character, and odd rows Chinese text, which
    // needs two. The lengths grow by 794 characters a row, from 2 * 1000 for i = 0 to 2 * (1000 +
    // 39 * 397) = 32966 for i = 39, plus the digits of i, so the record limit falls at a different
    // place in the texts.
    for (int i = 0; i < 40; ++i) {
        const QString unit = i % 2 ? QStringLiteral("汉字") : QStringLiteral("ab");
        table.rows.append({unit.repeated(1000 + i * 397) + QString::number(i)});
    }
    // Each emoji is a surrogate pair, so this text has 10,000 UTF-16 units, and a split at a
    // record limit may fall next to or inside a pair.
    table.rows.append({QStringLiteral("😀").repeated(5000)});
    table.rows.append({QStringLiteral("x").repeated(40000)}); // clipped to the cell limit
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Builds the workbook and its container directly, because the sheet size of 5 is an argument
    // of BuildWorkbook that the options used elsewhere in these tests do not set.
    ASSERT_TRUE(
        CompoundFile::Write({{QStringLiteral("Workbook"), XlsWriter::BuildWorkbook(table, 5)}}, f));
    f.close();

    QString why;
    const QJsonObject doc = ReadBack({QStringLiteral("xls"), path}, &why);
    ASSERT_FALSE(doc.isEmpty()) << why.toStdString();
    const QJsonArray sheets = doc.value(QStringLiteral("sheets")).toArray();
    // Of the 5 rows on a sheet one is the title, leaving 4 for data: 42 rows fill ten sheets, and
    // the last 2 go to an eleventh.
    ASSERT_EQ(sheets.size(), 11);
    // Counts table rows across the sheets and is not reset between them, so a row lost or repeated
    // at a sheet change shifts the texts that follow.
    qsizetype row = 0;
    for (const QJsonValue& s : sheets) {
        const QJsonArray rows = s.toObject().value(QStringLiteral("rows")).toArray();
        EXPECT_EQ(rows.at(0).toArray().at(0).toString(), QStringLiteral("长文本"));
        for (qsizetype r = 1; r < rows.size(); ++r, ++row) {
            // The expected text is cut at the same limit as the cell; for the row of 40,000 "x"
            // the tail is meant to be gone.
            QString want = table.rows[row][0].toString().left(XlsWriter::MaxCellChars);
            EXPECT_EQ(rows.at(r).toArray().at(0).toString(), want) << "row " << row;
        }
    }
    // The loop compares just the rows that came back, so this is what notices rows missing at the
    // end.
    EXPECT_EQ(row, table.rows.size());
}

// Sectors have 512 bytes and a FAT sector describes 128 of them. 7,500,000 bytes take 14,649
// sectors and so 115 FAT sectors, more than the 109 the header has room for.
TEST(ExportCompoundFile, StreamsOnBothSidesOfTheMiniStreamCutoffAndBeyondTheHeaderFat) {
    REQUIRE_PYTHON();
    // 4095 bytes live in the mini stream, 4096 in ordinary sectors; 7.5 MB needs more FAT
    // sectors than the header lists, so DIFAT sectors follow.
    const qsizetype sizes[] = {1, 100, 4095, 4096, 4097, 100000, 7500000};
    QTemporaryDir dir;
    for (qsizetype size : sizes) {
        QByteArray data(size, '\0');
        // Adding the size gives the files different contents: the one of 100 bytes starts with
        // 100, the one of 4097 with 1 (4097 & 0xFF).
        for (qsizetype i = 0; i < size; ++i)
            data[i] = static_cast<char>((i * 131 + size) & 0xFF);
        const QString path = dir.filePath(QStringLiteral("s%1.cfb").arg(size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The second stream has at most 64 bytes and so stays in the mini stream, while the first
        // moves to ordinary sectors from 4096 bytes on; both ways of storing then occur in one
        // file. For size 1 the two hold the same single byte.
        ASSERT_TRUE(CompoundFile::Write(
            {{QStringLiteral("Workbook"), data}, {QStringLiteral("Extra"), data.left(64)}}, f));
        f.close();
        // The header and the sectors are 512 bytes each, so a last sector that was not padded
        // shows up as a remainder.
        EXPECT_EQ(f.size() % 512, 0);
        for (const auto& [name, bytes] : {std::pair{QStringLiteral("Workbook"), data},
                                          std::pair{QStringLiteral("Extra"), data.left(64)}}) {
            QString why;
            // The reader returns a length and a hash, so the 7.5 MB of the largest stream need not
            // travel through JSON.
            const QJsonObject got = ReadBack({QStringLiteral("cfb"), path, name}, &why);
            ASSERT_FALSE(got.isEmpty()) << size << ": " << why.toStdString();
            EXPECT_EQ(got.value(QStringLiteral("size")).toInteger(), bytes.size()) << size;
            EXPECT_EQ(got.value(QStringLiteral("sha256")).toString().toLatin1(),
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
                << size << " " << name.toStdString();
        }
    }
}

TEST(ExportCsv, EncodingsOfTheSetting) {
    REQUIRE_PYTHON();
    // Ties the text of the setting to the codec Python must use and to whether the file starts
    // with a byte order mark. The empty and the unknown setting ("latin9") both fall back to UTF-8
    // with the mark, and "UTF-8" in capitals is understood.
    struct Case {
        const char* setting;
        const char* pythonEncoding;
        bool bom;
    } cases[] = {{"utf-8-bom", "utf-8-sig", true},
                 {"UTF-8", "utf-8", false},
                 {"gbk", "gbk", false},
                 {"", "utf-8-sig", true},
                 {"latin9", "utf-8-sig", true}};
    TExportTable table;
    table.columns = {{QStringLiteral("n"), QStringLiteral("买家会员名"), TExportKind::Text}};
    // The comma and the quotes force quoting, so the encodings are tested together with the
    // escapes.
    table.rows = {{QStringLiteral("中文,会员")}, {QStringLiteral("第二\"行\"")}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        TExportFileOptions options;
        options.csvEncoding = TextWriters::EncodingFromSetting(QLatin1String(c.setting));
        const QString path = dir.filePath(QStringLiteral("e.csv"));
        QString error;
        ASSERT_TRUE(WriteExportFile(table, TExportFormat::Csv, path, options, &error));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Looks at the raw bytes because "utf-8-sig" accepts a file with or without the mark and
        // would hide a missing one. In the other direction plain "utf-8" keeps a mark as a
        // character, which would spoil the first title below.
        EXPECT_EQ(f.read(3) == QByteArray("\xEF\xBB\xBF"), c.bom) << c.setting;
        f.close();
        QString why;
        const QJsonObject doc =
            ReadBack({QStringLiteral("csv"), path, QLatin1String(c.pythonEncoding)}, &why);
        ASSERT_FALSE(doc.isEmpty()) << c.setting << ": " << why.toStdString();
        const QJsonArray rows = doc.value(QStringLiteral("sheets"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("rows"))
                                    .toArray();
        ASSERT_EQ(rows.size(), 3) << c.setting;
        EXPECT_EQ(rows.at(0).toArray().at(0).toString(), QStringLiteral("买家会员名"));
        EXPECT_EQ(rows.at(1).toArray().at(0).toString(), QStringLiteral("中文,会员")) << c.setting;
        EXPECT_EQ(rows.at(2).toArray().at(0).toString(), QStringLiteral("第二\"行\"")) << c.setting;
    }
}

// A text a spreadsheet would run ("=HYPERLINK(…)" as a nickname) gets a leading apostrophe
// in CSV and TXT, through the table writer and the dataset writer alike; numbers, texts that
// only hold such a character later, and the titles stay as they are.
TEST(ExportCsv, TextsStartingLikeFormulasAreNeutralised) {
    // The first title starts with "=" on purpose: titles are written without the apostrophe.
    TExportTable table;
    table.columns = {{QStringLiteral("n"), QStringLiteral("=名"), TExportKind::Text},
                     {QStringLiteral("v"), QStringLiteral("值"), TExportKind::Real}};
    // The first row has a text and a number that both start with a minus, and just the text may
    // change. The last text already begins with an apostrophe and must not get a second.
    table.rows = {{QStringLiteral("-小花"), -1.5},
                  {QStringLiteral("=HYPERLINK(\"http://x.test\",\"点\")"), 2},
                  {QStringLiteral("+1"), 0},
                  {QStringLiteral("@SUM(A1)"), 0},
                  {QStringLiteral("\t前导"), 0},
                  {QStringLiteral("\r回车"), 0},
                  {QStringLiteral("a=b-c"), 0},
                  {QStringLiteral("'已有"), 0}};
    // The apostrophe is added before quoting, so it ends up inside the quotes: "'=HYPERLINK(...)".
    // Whether a cell is quoted depends on the separator: the text with a leading tab stays bare
    // between commas but needs quotes between tabs, while the carriage return needs them in both.
    struct Case {
        QChar separator;
        QString expected;
    } cases[] = {
        {QLatin1Char(','),
         QStringLiteral(
             "=名,值\r\n'-小花,-1.5\r\n\"'=HYPERLINK(\"\"http://x.test\"\",\"\"点\"\")\",2"
             "\r\n'+1,0\r\n'@SUM(A1),0\r\n'\t前导,0\r\n\"'\r回车\",0\r\na=b-c,0\r\n"
             "'已有,0\r\n")},
        {QLatin1Char('\t'),
         QStringLiteral(
             "=名\t值\r\n'-小花\t-1.5\r\n\"'=HYPERLINK(\"\"http://x.test\"\",\"\"点\"\")\""
             "\t2\r\n'+1\t0\r\n'@SUM(A1)\t0\r\n\"'\t前导\"\t0\r\n\"'\r回车\"\t0\r\n"
             "a=b-c\t0\r\n'已有\t0\r\n")},
    };
    for (const Case& c : cases) {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        TextWriters::TDelimitedOptions o;
        o.separator = c.separator;
        // No byte order mark, so the expected string can begin with the first title.
        o.encoding = TextWriters::TEncoding::Utf8;
        ASSERT_TRUE(TextWriters::WriteDelimited(table, buf, o));
        EXPECT_EQ(QString::fromUtf8(buf.data()), c.expected);
    }
}

TEST(ExportFormats, DialogTypesAndTheExtensionRule) {
    EXPECT_EQ(ExportFileFilter(),
              QStringLiteral("XLS(*.xls)|*.xls|CSV(*.csv)|*.csv|Text(*.txt)|*.txt|HTM(*.htm)|*.htm|"
                             "RTF(*.rtf)|*.rtf|XLSX(*.xlsx)|*.xlsx"));
    // Positions count from 1 in the order of the filter string above; 0 and 9 lie outside it and
    // give XLS. An extension is added, not swapped, unless the name already has the right one in
    // any case: "a.csv" as XLS becomes "a.csv.xls", "A.XLS" stays. The dot in "my.dir" belongs to
    // a folder and does not count.
    struct Case {
        int position;
        const char* entered;
        const char* written;
    } cases[] = {
        {1, "同行名单", "同行名单.xls"},
        {1, "a.csv", "a.csv.xls"},
        {1, "A.XLS", "A.XLS"},
        {2, "a.csv", "a.csv"},
        {3, "/tmp/my.dir/名单", "/tmp/my.dir/名单.txt"},
        {4, "x.html", "x.html.htm"},
        {5, "x.rtf", "x.rtf"},
        {6, "x.xls", "x.xls.xlsx"},
        {0, "x", "x.xls"},
        {9, "x", "x.xls"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithExportExtension(QString::fromUtf8(c.entered), ExportFormatAt(c.position)),
                  QString::fromUtf8(c.written))
            << c.position << " " << c.entered;
    EXPECT_EQ(ExportFormatFromName(QStringLiteral("XLSX")), TExportFormat::Xlsx);
    // An unknown name gives no format at all, unlike an unknown position, which falls back to XLS.
    EXPECT_EQ(ExportFormatFromName(QStringLiteral("doc")), std::nullopt);
}

TEST(ExportFormats, OverwriteIsAskedOnlyForAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.xls"));
    int asked = 0;
    // Makes a question callback with a fixed answer that counts its calls. "yes" is captured by
    // value because the parameter is gone once this outer lambda returns; "asked" is captured by
    // reference so that all callbacks share one count.
    auto answer = [&](bool yes) {
        return [&asked, yes](const QString& q) {
            ++asked;
            EXPECT_EQ(q, QStringLiteral("文件已存在，是否覆盖？"));
            return yes;
        };
    };
    // The callback would say no, so a true result shows that it was not consulted for a missing
    // file.
    EXPECT_TRUE(ConfirmOverwrite(path, answer(false)));
    EXPECT_EQ(asked, 0);
    QFile f(path);
    // Opening for writing creates an empty file: it is existence that leads to the question, not
    // content.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(ConfirmOverwrite(path, answer(false)));
    EXPECT_TRUE(ConfirmOverwrite(path, answer(true)));
    EXPECT_EQ(asked, 2);
}

TEST(ExportFiles, AFailedWriteLeavesTheEarlierFileAndNoLeftovers) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier");
    f.close();

    TExportTable wide; // more columns than the format holds: fails after the file was opened
    for (int i = 0; i < XlsWriter::MaxColumns + 1; ++i)
        wide.columns.append({QString::number(i), QString::number(i), TExportKind::Text});
    QString error;
    EXPECT_FALSE(WriteExportFile(wide, TExportFormat::Xls, path, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // Opens the path anew, so it reads whatever file now bears that name, also if the export had
    // put another in its place.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));
    f.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.xls")});

    // A folder that does not exist, and a folder in place of the file.
    const QString missing = dir.filePath(QStringLiteral("no/such/dir/x.csv"));
    // The same error string is passed again, so the check for "x.csv" also shows that the message
    // of the XLS failure has been replaced by one naming this file.
    EXPECT_FALSE(WriteExportFile(FixtureTable(), TExportFormat::Csv, missing, {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("x.csv"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(WriteExportFile(FixtureTable(), TExportFormat::Csv, dir.path(), {}, &error));
}

// A full disk: every format fails, says so, and the earlier export stays byte for byte
// (the small files fit in Qt's buffer, whose failure commit() used to drop).
TEST(ExportFiles, AFullDiskFailsEveryFormatAndKeepsTheEarlierFile) {
    TTinyFs fs;
    // The small file system cannot be set up everywhere; the test is then reported as skipped with
    // the reason, not as passed.
    if (!fs.Ready())
        GTEST_SKIP() << fs.SkipReason();
    const QByteArray earlier = "earlier export\r\n";
    const TExportFormat formats[] = {TExportFormat::Csv, TExportFormat::Txt, TExportFormat::Htm,
                                     TExportFormat::Xls, TExportFormat::Rtf, TExportFormat::Xlsx};
    for (TExportFormat format : formats)
        ASSERT_TRUE(
            WriteFile(fs.FilePath(QStringLiteral("old") + ExportExtension(format)), earlier));
    // Listed before the disk is filled, so it holds just the six earlier exports.
    const QStringList files = QDir(fs.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ASSERT_TRUE(fs.Fill());
    for (TExportFormat format : formats) {
        const QString path = fs.FilePath(QStringLiteral("old") + ExportExtension(format));
        QString error;
        EXPECT_FALSE(WriteExportFile(FixtureTable(), format, path, {}, &error))
            << ExportExtension(format).toStdString();
        // The text means "disk is full": the user must be told the cause, not merely that saving
        // failed.
        EXPECT_TRUE(error.contains(QStringLiteral("磁盘已满")))
            << ExportExtension(format).toStdString() << ": " << error.toStdString();
        EXPECT_EQ(ReadFile(path), earlier) << ExportExtension(format).toStdString();
    }
    // Frees the space before the folder is listed, so that the result can be compared with the
    // list taken before Fill; a partly written file would appear as an extra name.
    fs.Empty();
    EXPECT_EQ(QDir(fs.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
}

TEST(ExportFiles, AFailureAtTheWriteSeamKeepsTheEarlierFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.csv"));
    ASSERT_TRUE(WriteFile(path, "earlier"));
    QString seen;
    // The handler simulates a write error without needing a full disk: the text it returns becomes
    // the error. It also notes the path it was given, which must be the target itself and not some
    // temporary name.
    SaveFile::TFaultHandler previous = SaveFile::SetFaultHandler([&seen](const QString& target) {
        seen = target;
        return QStringLiteral("No space left on device");
    });
    QString error;
    const bool ok = WriteExportFile(FixtureTable(), TExportFormat::Csv, path, {}, &error);
    // Put back before any check runs. The handler refers to the local "seen", so if it stayed
    // installed, saves in later tests would write to a variable that no longer exists.
    SaveFile::SetFaultHandler(std::move(previous));
    EXPECT_FALSE(ok);
    EXPECT_EQ(seen, path);
    EXPECT_TRUE(error.contains(QStringLiteral("No space left on device"))) << error.toStdString();
    EXPECT_EQ(ReadFile(path), QByteArray("earlier"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.csv")});
}

// A file that notes what its folder holds when the workbook is copied into it.
class TPeekingFile : public QFile {
public:
    using QFile::QFile;
    // Empty until the first write, then left alone; the target is itself in the folder, so one
    // look is enough to make the list non-empty.
    QStringList seen;

protected:
    qint64 writeData(const char* data, qint64 len) override {
        // Looks during the first write, while the scratch folder must still exist; after the
        // export it is gone. Hidden entries are included because the scratch names start with a
        // dot.
        if (seen.isEmpty())
            seen = QDir(QFileInfo(fileName()).absolutePath())
                       .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        return QFile::writeData(data, len);
    }
};

// The workbook's scratch folder sits beside the target, not in the temporary folder; what a
// killed export left there is removed by the next one, what a running one uses is kept.
TEST(ExportXlsx, ScratchFolderBesideTheTargetAndLeftoversRemoved) {
    QTemporaryDir target, tmp;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // Points the temporary folder at an empty one of the test's own, so that anything the export
    // puts there can be seen afterwards. Both folders are made before the change.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));

    // A leftover of a process that is gone: its lock names a pid that no longer runs.
    const QString dead = target.filePath(QStringLiteral(".trovex-xlsx-dead01"));
    ASSERT_TRUE(QDir().mkpath(dead));
    QByteArray lockText;
    {
        // Takes a real lock file as the pattern, so that all but the pid is what Qt writes on this
        // machine. It is read while the lock is held, since QLockFile deletes the file when the
        // lock is released at the end of the block.
        QLockFile model(target.filePath(QStringLiteral("model.lock")));
        ASSERT_TRUE(model.tryLock(0));
        QFile f(target.filePath(QStringLiteral("model.lock")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        lockText = f.readAll();
    }
    // A process that has ended and been waited for leaves a pid that no longer runs. Qt reports 0
    // once nothing is running, and then the high number 2147483000 is used.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForFinished());
    const QByteArray pid = QByteArray::number(gone.processId() ? gone.processId() : 2147483000);
    // The pid is the first line; mid() starts at its line break, so the remaining lines are kept
    // unchanged.
    lockText = pid + lockText.mid(lockText.indexOf('\n'));
    QFile lock(dead + QStringLiteral("/owner.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(lockText);
    lock.close();
    // Gives the leftover folder a content, so removing it takes more than deleting an empty
    // directory.
    QFile junk(dead + QStringLiteral("/export.xlsx"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(1000, 'x'));
    junk.close();

    // One that a running export holds.
    const QString live = target.filePath(QStringLiteral(".trovex-xlsx-live01"));
    ASSERT_TRUE(QDir().mkpath(live));
    // This lock names the running test process and must stay held until the last check, because it
    // is what marks the folder as in use.
    QLockFile held(live + QStringLiteral("/owner.lock"));
    ASSERT_TRUE(held.tryLock(0));

    TPeekingFile out(target.filePath(QStringLiteral("名单.xlsx")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QString error;
    EXPECT_TRUE(XlsxFileWriter::Write(FixtureTable(), out, &error)) << error.toStdString();
    out.close();
    qputenv("TMPDIR", savedTmp);

    // Leaves out the held folder but not "dead01". A count of one thus says two things: the new
    // scratch folder is beside the target, and the leftover was removed before the workbook was
    // copied.
    QStringList scratch;
    for (const QString& name : out.seen)
        if (name.startsWith(QStringLiteral(".trovex-xlsx-")) &&
            !name.endsWith(QStringLiteral("live01")))
            scratch << name;
    EXPECT_EQ(scratch.size(), 1) << out.seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // At the end the export's own scratch folder has gone as well; what remains is the held folder
    // and the finished file.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral(".trovex-xlsx-live01"), QStringLiteral("名单.xlsx")}));
}

} // namespace

// Rows taken one at a time that stop on a read failure leave the earlier file as it was, in
// every format, and the failure is the reason given.
TEST(ExportRowSource, ARowsFailureKeepsNoFile) {
    class TFailingRows : public TExportRowSource {
    public:
        bool Next(QVector<QVariant>& row) override {
            if (FGiven == 2)
                return false;
            row = {QStringLiteral("row %1").arg(++FGiven), qlonglong{FGiven}};
            return true;
        }
        QString Failure() const override {
            return FGiven == 2 ? QStringLiteral("disk I/O error") : QString();
        }

    private:
        int FGiven = 0;
    };
    QTemporaryDir dir;
    const QVector<TExportColumn> columns = {
        {QStringLiteral("a"), QStringLiteral("A")},
        {QStringLiteral("b"), QStringLiteral("B"), TExportKind::Integer}};
    for (const TExportFormat format :
         {TExportFormat::Xls, TExportFormat::Csv, TExportFormat::Txt, TExportFormat::Htm,
          TExportFormat::Rtf, TExportFormat::Xlsx}) {
        const QString path = dir.filePath(QStringLiteral("out") + ExportExtension(format));
        ASSERT_TRUE(WriteFile(path, "earlier"));
        TFailingRows rows;
        QString error;
        EXPECT_FALSE(WriteExportFile(columns, rows, format, path, {}, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("disk I/O error"))) << error.toStdString();
        EXPECT_EQ(ReadFile(path), QByteArray("earlier")) << path.toStdString();
    }
}
