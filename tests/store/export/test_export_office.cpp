// Spreadsheets as office users expect them, read back with openpyxl and xlrd: dates as date
// cells shown as the grid shows them, no cell where the grid shows none, and in XLSX a frozen
// title row with an autofilter and columns as wide as their content.
#include "store/export/exportformat.h"
#include "tests/store/export/readback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the layout script and returns its JSON, or an empty object if Python does not start, takes
// longer than two minutes or exits with an error. "why" then gets what the script wrote to its
// error output; it is left untouched when the output is not valid JSON.
QJsonObject ReadLayout(const QString& kind, const QString& path, QString* why) {
    QProcess p;
    p.start(ExportReadBack::Python(),
            {QStringLiteral(TROVEX_SOURCE_DIR "/tests/store/export/readlayout.py"), kind, path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *why = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Each row brings another shape of date: with seconds, date alone, an impossible month and day,
// and with minutes. The grades cover zero, a missing value and two real ones.
TExportTable OfficeTable() {
    TExportTable t;
    t.columns = {{QStringLiteral("taobaoID"), QStringLiteral("买家会员名"), TExportKind::Text},
                 {QStringLiteral("creditGrade"), QStringLiteral("信用级别"), TExportKind::Grade},
                 // Declared as text, as the window's export knows it: its numbers stay numbers.
                 {QStringLiteral("peerCount"), QStringLiteral("同行数"), TExportKind::Text},
                 {QStringLiteral("rateTime"), QStringLiteral("最后购买时间"), TExportKind::Text}};
    t.rows = {
        {QStringLiteral("一位名字很长很长很长的买家"), 0, 3, QStringLiteral("2012-05-03 14:20:33")},
        {QStringLiteral("b"), 6, 1, QStringLiteral("2013-01-02")},
        {QStringLiteral("c"), QVariant(), QVariant(), QStringLiteral("2013-13-40 00:00:00")},
        {QStringLiteral("d"), 3, 2, QStringLiteral("2014-07-08 09:10")}};
    return t;
}

// What one cell must read back as. A null value means that the value is not compared, which is how
// the empty cells are written.
struct Cell {
    const char* type;
    QJsonValue value;
    const char* format; // nullptr: any
};

} // namespace

class ExportOffice : public ::testing::TestWithParam<TExportFormat> {};

// Exports the same table as XLS and XLSX and holds both to one grid of expected cells; just the
// frozen row and the autofilter are checked for XLSX alone.
TEST_P(ExportOffice, DatesAreDateCellsAndNoGradeIsEmpty) {
    REQUIRE_PYTHON();
    const TExportFormat format = GetParam();
    const bool xlsx = format == TExportFormat::Xlsx;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("名单") + ExportExtension(format));
    QString error;
    ASSERT_TRUE(WriteExportFile(OfficeTable(), format, path, {}, &error)) << error.toStdString();
    QString why;
    const QJsonObject doc =
        ReadLayout(xlsx ? QStringLiteral("xlsx") : QStringLiteral("xls"), path, &why);
    ASSERT_FALSE(doc.isEmpty()) << why.toStdString();
    const QJsonArray rows = doc.value(QStringLiteral("rows")).toArray();
    // The title row and four data rows; the loop below relies on this when it reads row r + 1.
    ASSERT_EQ(rows.size(), 5);

    // Rows and columns are in the order of OfficeTable. The number format follows the precision of
    // the source text: "2013-01-02" has no time part in its format, "2014-07-08 09:10" no seconds,
    // though both values come back with a full time.
    const Cell expected[4][4] = {
        {{"text", QStringLiteral("一位名字很长很长很长的买家"), nullptr},
         {"empty", QJsonValue(), nullptr},
         {"number", 3, nullptr},
         {"date", QStringLiteral("2012-05-03T14:20:33"), "yyyy-mm-dd hh:mm:ss"}},
        {{"text", QStringLiteral("b"), nullptr},
         {"text", QStringLiteral("蓝1"), nullptr},
         {"number", 1, nullptr},
         {"date", QStringLiteral("2013-01-02T00:00:00"), "yyyy-mm-dd"}},
        {{"text", QStringLiteral("c"), nullptr},
         {"empty", QJsonValue(), nullptr},
         {"empty", QJsonValue(), nullptr},
         // Not a date: kept as the text it is.
         {"text", QStringLiteral("2013-13-40 00:00:00"), nullptr}},
        {{"text", QStringLiteral("d"), nullptr},
         {"text", QStringLiteral("红3"), nullptr},
         {"number", 2, nullptr},
         {"date", QStringLiteral("2014-07-08T09:10:00"), "yyyy-mm-dd hh:mm"}}};
    for (int r = 0; r < 4; ++r) {
        const QJsonArray row = rows.at(r + 1).toArray();
        for (int c = 0; c < 4; ++c) {
            // A missing cell becomes an empty object instead of an access past the end of the row,
            // and counts as type "empty" below.
            const QJsonObject got = c < row.size() ? row.at(c).toObject() : QJsonObject();
            const Cell& want = expected[r][c];
            const std::string where = "row " + std::to_string(r) + " col " + std::to_string(c);
            // A row that ends early has no cells for the reader.
            const QString type = got.isEmpty() ? QStringLiteral("empty")
                                               : got.value(QStringLiteral("type")).toString();
            EXPECT_EQ(type, QLatin1String(want.type)) << where;
            if (!want.value.isNull()) {
                EXPECT_EQ(got.value(QStringLiteral("value")), want.value) << where;
            }
            if (want.format) {
                EXPECT_EQ(got.value(QStringLiteral("format")).toString(),
                          QLatin1String(want.format))
                    << where;
            }
        }
    }
    // Columns as wide as the longest text: the long name is far wider than its title.
    const QJsonArray widths = doc.value(QStringLiteral("widths")).toArray();
    ASSERT_GE(widths.size(), 4);
    // The name has 13 Chinese characters, each about two digits wide, hence 26; a full date with
    // time has 19 characters.
    EXPECT_GE(widths.at(0).toDouble(), 26.0);
    EXPECT_GE(widths.at(3).toDouble(), 19.0);
    if (xlsx) {
        // Freezing at A2 keeps row 1, the titles, in view. The filter range A1:D5 spans the four
        // columns and the title row with its four data rows.
        EXPECT_EQ(doc.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
        EXPECT_EQ(doc.value(QStringLiteral("filter")).toString(), QStringLiteral("A1:D5"));
    }
}

INSTANTIATE_TEST_SUITE_P(Spreadsheets, ExportOffice,
                         ::testing::Values(TExportFormat::Xls, TExportFormat::Xlsx),
                         [](const auto& info) {
                             return info.param == TExportFormat::Xls ? std::string("xls")
                                                                     : std::string("xlsx");
                         });

TEST(ExportDates, OnlyValidDatesOfTheGridsShapes) {
    // Serials count days, with the time as a fraction of 86,400 seconds: 14:20:33 is 51,633
    // seconds, about 0.5976 of a day. Spreadsheets count a 29 February 1900 that did not exist, so
    // 1900-03-01 is 61 and the days before it are refused.
    struct Case {
        const char* text;
        double serial; // < 0: not a date
    } cases[] = {
        {"2012-05-03 14:20:33", 41032 + (14 * 3600 + 20 * 60 + 33) / 86400.0},
        {"2012-05-03 14:20", 41032 + (14 * 3600 + 20 * 60) / 86400.0},
        {"2012-05-03", 41032},
        {"1900-03-01", 61},
        {"1900-02-28", -1}, // before the spreadsheets' serials are right
        {"2012-02-30", -1},
        {"2012-05-03T14:20:33", -1},
        {"2012/05/03", -1},
        {"12-05-03", -1},
        {"2012-05-03 25:00:00", -1},
        {"买家2012-05-03", -1},
    };
    for (const Case& c : cases) {
        const auto date = ExportDateOf(QString::fromLatin1(c.text));
        // For a negative serial the text must be refused; the loop then moves on, as there is no
        // date to look into.
        if (c.serial < 0) {
            EXPECT_FALSE(date.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(date.has_value()) << c.text;
        // The time is a fraction that a double holds only nearly. The tolerance is far below one
        // second, which is about 0.0000116 of a day, so a lost second still fails.
        EXPECT_NEAR(date->serial, c.serial, 1e-9) << c.text;
    }
}
