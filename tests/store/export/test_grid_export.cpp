// The exporter on a dataset: ticked rows only, the filter off afterwards.
#include "shops/shopcolumns.h"
#include "store/export/gridexport.h"
#include "store/swconnection.h"
#include "store/swdataset.h"
#include "tests/store/export/readback.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace ExportReadBack;

// The found customers' columns as the list writes them (tick first, never written).
const QVector<TExportColumn> CustomerColumns{
    {QStringLiteral("check"), QStringLiteral("选择"), TExportKind::Integer},
    {QStringLiteral("taobaoID"), QStringLiteral("买家会员名"), TExportKind::Text},
    {QStringLiteral("creditGrade"), QStringLiteral("信用级别"), TExportKind::Grade},
    {QStringLiteral("online"), QStringLiteral("旺旺在线"), TExportKind::Online},
    {QStringLiteral("vipGrade"), QStringLiteral("成长等级"), TExportKind::Vip},
    {QStringLiteral("rateTime"), QStringLiteral("最后购买时间"), TExportKind::Text},
};

// Fixture with ten rows built in memory, whose values are computed from the row index i so that
// the tests can state expected output by index. Rows 1, 4 and 8 are ticked. Changing any formula
// in SetUp changes the literals expected further down.
class GridExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ds.OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                                   {QStringLiteral("userId"), TSWFieldType::Integer, {}},
                                   {QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                                   {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}},
                                   {QStringLiteral("online"), TSWFieldType::Integer, {}},
                                   {QStringLiteral("vipGrade"), TSWFieldType::Integer, {}},
                                   {QStringLiteral("rateTime"), TSWFieldType::Text, {}}}));
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(ds.Append());
            ds.SetValue(QStringLiteral("check"), (i == 1 || i == 4 || i == 8) ? 1 : 0);
            // CustomerColumns does not list userId, so this field also shows that a dataset field
            // without a column stays out of the file.
            ds.SetValue(QStringLiteral("userId"), 1000 + i);
            ds.SetValue(QStringLiteral("taobaoID"), TrickyNames[i]);
            // Grades run in steps of two so that the ticked rows fall in different bands of five:
            // row 1 holds 2 and is written as 红2, row 4 holds 8 and becomes 蓝3 (8 - 5), row 8
            // holds 16 and becomes 金冠1 (16 - 15).
            ds.SetValue(QStringLiteral("creditGrade"), i * 2);
            // Odd rows are online, which gives the filter "online=1" exactly five rows: 1, 3, 5, 7
            // and 9.
            ds.SetValue(QStringLiteral("online"), i % 2);
            ds.SetValue(QStringLiteral("vipGrade"), i % 7);
            // The day is i + 1 padded to two digits, so row 1 reads 2024.05.02 and row 9 reads
            // 2024.05.10.
            ds.SetValue(QStringLiteral("rateTime"),
                        QStringLiteral("2024.05.%1 10:00").arg(i + 1, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(ds.Post());
        }
    }
    TSWDataSet ds;
    // Each test gets its own folder, removed with the fixture, so file names can repeat between
    // tests without one seeing another's output.
    QTemporaryDir dir;
};

// Exports with a condition, then reads the file back and compares every cell, so the row choice,
// the column order and the conversion by kind are all checked on the real output.
TEST_F(GridExportTest, ThreeTickedRowsOfTenWriteThreeRows) {
    REQUIRE_PYTHON();
    TGridExporter exporter;
    const QString path = dir.filePath(QStringLiteral("同行客户.xls"));
    // The return value counts data rows and leaves out the title row; a failed export gives -1,
    // with the reason in GetLastError.
    EXPECT_EQ(
        exporter.Export(ds, CustomerColumns, QStringLiteral("check=1"), TExportFormat::Xls, path),
        3)
        << exporter.GetLastError().toStdString();
    // The condition narrows the dataset only while the export runs. Afterwards the filter is off
    // and all ten rows are visible again.
    EXPECT_FALSE(ds.Filtered());
    EXPECT_EQ(ds.RecordCount(), 10);

    QString why;
    const QJsonObject doc = ReadBack({QStringLiteral("xls"), path}, &why);
    // Stop here when the file could not be read: the lookups below turn missing JSON into empty
    // arrays, which would hide the reason held in why.
    ASSERT_FALSE(doc.isEmpty()) << why.toStdString();
    const QJsonArray rows = doc.value(QStringLiteral("sheets"))
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(QStringLiteral("rows"))
                                .toArray();
    // One title row plus three data rows. This has to hold before the rows are compared one by
    // one.
    ASSERT_EQ(rows.size(), 4);
    // The tick column comes first in CustomerColumns but has no title here, so column 0 of the
    // file is the member name.
    EXPECT_EQ(rows.at(0).toArray(),
              QJsonArray({QStringLiteral("买家会员名"), QStringLiteral("信用级别"),
                          QStringLiteral("旺旺在线"), QStringLiteral("成长等级"),
                          QStringLiteral("最后购买时间")}));
    // The vip value is compared as the number 1, not as text, while grade and online state arrive
    // as words. Row 1 has 1 % 2 = 1, hence 在线.
    EXPECT_EQ(rows.at(1).toArray(),
              QJsonArray({TrickyNames[1], QStringLiteral("红2"), QStringLiteral("在线"), 1,
                          QStringLiteral("2024.05.02 10:00")}));
    EXPECT_EQ(rows.at(2).toArray(),
              QJsonArray({TrickyNames[4], QStringLiteral("蓝3"), QStringLiteral("离线"), 4,
                          QStringLiteral("2024.05.05 10:00")}));
    // Row 8 has vip 8 % 7 = 1 and online 8 % 2 = 0, hence 1 and 离线.
    EXPECT_EQ(rows.at(3).toArray(),
              QJsonArray({TrickyNames[8], QStringLiteral("金冠1"), QStringLiteral("离线"), 1,
                          QStringLiteral("2024.05.09 10:00")}));
}

// Covers two ways to fail, an unwritable path and a bad condition. The dataset starts with a
// filter of its own, and after the failure that filter is off rather than restored, so a caller
// that wants it back must set it again.
TEST_F(GridExportTest, FailuresReportAnErrorAndLeaveTheDatasetUnfiltered) {
    TGridExporter exporter;
    ASSERT_TRUE(ds.SetFilter(QStringLiteral("online=1")));
    ASSERT_TRUE(ds.SetFiltered(true));
    // The folder "missing" does not exist and the exporter does not create it, so the file cannot
    // be opened.
    const QString path = dir.filePath(QStringLiteral("missing/x.csv"));
    EXPECT_EQ(
        exporter.Export(ds, CustomerColumns, QStringLiteral("check=1"), TExportFormat::Csv, path),
        -1);
    EXPECT_FALSE(exporter.GetLastError().isEmpty());
    EXPECT_FALSE(ds.Filtered());
    EXPECT_EQ(ds.RecordCount(), 10);

    // A condition on an unknown field fails although this path is writable, and no y.csv may be
    // left behind.
    EXPECT_EQ(exporter.Export(ds, CustomerColumns, QStringLiteral("nosuchfield=1"),
                              TExportFormat::Csv, dir.filePath(QStringLiteral("y.csv"))),
              -1);
    EXPECT_FALSE(exporter.GetLastError().isEmpty());
    EXPECT_FALSE(ds.Filtered());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("y.csv"))));
}

// An empty condition means "what is visible now": the caller's filter decides the rows and stays
// on. Only row 1 of the five online rows is ticked, so a count of 5 also shows that ticks play no
// part here.
TEST_F(GridExportTest, AnEmptyConditionWritesTheVisibleRowsAndKeepsTheFilter) {
    ASSERT_TRUE(ds.SetFilter(QStringLiteral("online=1")));
    ASSERT_TRUE(ds.SetFiltered(true));
    TGridExporter exporter;
    EXPECT_EQ(exporter.Export(ds, CustomerColumns, QString(), TExportFormat::Txt,
                              dir.filePath(QStringLiteral("all.txt"))),
              5);
    EXPECT_TRUE(ds.Filtered());
    EXPECT_EQ(ds.RecordCount(), 5);
}

// Ties the real shop column definitions to the exporter: a column whose field name no longer
// matches, or whose kind changes, shows up as a wrong title or text. Eight fields go in and seven
// columns come out, because the tick is dropped.
TEST(GridExportColumns, ShopGridColumnsFindTheirFieldsWithoutTheTick) {
    TSWDataSet shops;
    ASSERT_TRUE(shops.OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                                  {QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                                  {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}},
                                  {QStringLiteral("area"), TSWFieldType::Text, {}},
                                  {QStringLiteral("online"), TSWFieldType::Integer, {}},
                                  {QStringLiteral("goodsAmount"), TSWFieldType::Integer, {}},
                                  {QStringLiteral("shopName"), TSWFieldType::Text, {}},
                                  {QStringLiteral("goodsList"), TSWFieldType::Text, {}}}));
    ASSERT_TRUE(shops.Append());
    // Values are set by position below, so they must stay in the same order as the fields opened
    // above.
    const QVariantList values{1,
                              QStringLiteral("掌柜"),
                              12,
                              QStringLiteral("浙江 杭州"),
                              1,
                              320,
                              QStringLiteral("小店"),
                              QStringLiteral("茶叶、茶具")};
    for (int c = 0; c < values.size(); ++c)
        ASSERT_TRUE(shops.SetValue(c, values[c]));
    ASSERT_TRUE(shops.Post());

    // The table is built in memory and no file is written, so this test needs no Python.
    const TExportTable t = TGridExporter::Table(shops, ExportColumnsOf(ShopColumns::Shops()));
    QStringList titles;
    QStringList texts;
    // Columns and the cells of a row share the index c. The table holds the raw value, and the
    // column's kind turns it into text: grade 12 becomes 皇冠2 (12 - 10) and online 1 becomes 在线.
    for (qsizetype c = 0; c < t.columns.size(); ++c) {
        titles << t.columns[c].title;
        texts << ExportCellText(MakeExportCell(t.columns[c].kind, t.rows[0][c]));
    }
    EXPECT_EQ(titles, QStringList({QStringLiteral("掌柜名"), QStringLiteral("信用"),
                                   QStringLiteral("所在区域"), QStringLiteral("旺旺在线"),
                                   QStringLiteral("宝贝总数"), QStringLiteral("店铺名称"),
                                   QStringLiteral("主营宝贝")}));
    EXPECT_EQ(texts, QStringList({QStringLiteral("掌柜"), QStringLiteral("皇冠2"),
                                  QStringLiteral("浙江 杭州"), QStringLiteral("在线"),
                                  QStringLiteral("320"), QStringLiteral("小店"),
                                  QStringLiteral("茶叶、茶具")}));
}

// Rows handed over in a grid's order come out in that order, whichever writer runs (the
// delimited one straight from the set, the others through a table); rows beyond the set
// are left out.
TEST_F(GridExportTest, RowsComeOutInTheOrderGiven) {
    REQUIRE_PYTHON();
    // Zero-based row numbers in an order that sorting would change. 99 and -1 lie outside the ten
    // rows and must be skipped without failing the export.
    const QVector<int> order{8, 1, 4, 99, -1};
    for (const TExportFormat format : {TExportFormat::Csv, TExportFormat::Xls}) {
        TGridExporter exporter;
        exporter.Options().csvEncoding = TextWriters::TEncoding::Utf8;
        // The extension keeps the two formats in separate files, so the second pass cannot read
        // what the first one wrote.
        const QString path = dir.filePath(QStringLiteral("order") + ExportExtension(format));
        // Three, not five: the count covers the rows written, not the row numbers handed in.
        ASSERT_EQ(exporter.ExportRows(ds, CustomerColumns, order, format, path), 3)
            << exporter.GetLastError().toStdString();
        QString why;
        const QJsonObject doc = ReadBack(
            {format == TExportFormat::Csv ? QStringLiteral("csv") : QStringLiteral("xls"), path},
            &why);
        ASSERT_FALSE(doc.isEmpty()) << why.toStdString();
        const QJsonArray rows = doc.value(QStringLiteral("sheets"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("rows"))
                                    .toArray();
        ASSERT_EQ(rows.size(), 4);
        // Row 0 of the file is the title row, hence i + 1. Stopping at 3 keeps 99 and -1 from
        // being used as an index into TrickyNames.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rows.at(i + 1).toArray().at(0).toString(), TrickyNames[order[i]])
                << ExportExtension(format).toStdString();
    }
    EXPECT_EQ(ds.RecordCount(), 10);
    EXPECT_FALSE(ds.Filtered());
}

// A condition that matches nothing is a success: the result is 0, not -1, and the file still gets
// its title line.
TEST_F(GridExportTest, NoTickedRowWritesTheTitlesOnly) {
    for (int r = 0; r < ds.RecordCount(); ++r)
        ASSERT_TRUE(ds.SetValueAt(r, ds.FieldIndex(QStringLiteral("check")), 0));
    TGridExporter exporter;
    exporter.Options().csvEncoding = TextWriters::TEncoding::Utf8;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    EXPECT_EQ(
        exporter.Export(ds, CustomerColumns, QStringLiteral("check=1"), TExportFormat::Csv, path),
        0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole content is compared, so an extra line, a tick title or a line end other than CRLF
    // would fail.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("买家会员名,信用级别,旺旺在线,成长等级,最后购买时间\r\n"));
}

// A select read in blocks of 40: the rows not read yet must be read before writing, not
// written as empty lines.
TEST(GridExportBlocks, RowsNotReadYetAreWrittenToo) {
    QTemporaryDir dir;
    TSWConnection conn;
    ASSERT_TRUE(conn.Open(dir.filePath(QStringLiteral("data.db"))));
    // The column name check is quoted because it is a keyword in SQL.
    ASSERT_TRUE(conn.Exec(QStringLiteral("create table customer_base(userId integer primary key,"
                                         "taobaoID text,\"check\" integer default 0)")));
    // One transaction around the inserts spares a commit to disk for each of the hundred rows.
    ASSERT_TRUE(conn.Exec(QStringLiteral("begin")));
    // Every tenth row is ticked, which gives ten. Row 100 is among them, so both cases below end
    // on the same name.
    for (int i = 1; i <= 100; ++i)
        ASSERT_TRUE(conn.Exec(QStringLiteral("insert into customer_base(userId,taobaoID,\"check\")"
                                             " values(?,?,?)"),
                              {i, QStringLiteral("买家%1").arg(i), i % 10 == 0 ? 1 : 0}));
    ASSERT_TRUE(conn.Exec(QStringLiteral("commit")));

    const QVector<TExportColumn> columns{
        {QStringLiteral("taobaoID"), QStringLiteral("买家会员名"), TExportKind::Text}};
    // The expected last line lies in the third block (rows 81 to 100), so an export that stops
    // after the first or second block fails in either case.
    struct Case {
        QString condition;
        int rows;
        QString last;
    } cases[] = {{QString(), 100, QStringLiteral("买家100")},
                 {QStringLiteral("check=1"), 10, QStringLiteral("买家100")}};
    for (const Case& c : cases) {
        // A new dataset for each case, since an export may leave the previous one fully read and
        // the second case would then prove nothing.
        TSWDataSet ds(&conn);
        ASSERT_TRUE(ds.Open(QStringLiteral("select * from customer_base order by userId")));
        // Precondition of the test: rows must still be waiting in the database when the export
        // starts.
        ASSERT_FALSE(ds.FullyFetched());
        TGridExporter exporter;
        exporter.Options().csvEncoding = TextWriters::TEncoding::Utf8;
        // Both cases write the same path, so the second export must replace the first file.
        // Appending would break the line count.
        const QString path = dir.filePath(QStringLiteral("all.csv"));
        EXPECT_EQ(exporter.Export(ds, columns, c.condition, TExportFormat::Csv, path), c.rows)
            << c.condition.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Empty parts are dropped, the one after the final CRLF included. Rows written as empty
        // lines therefore make the count below too small.
        const QStringList lines =
            QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The title line plus one line for each row, so 101 and then 11.
        ASSERT_EQ(lines.size(), c.rows + 1) << c.condition.toStdString();
        EXPECT_FALSE(lines.contains(QString())) << c.condition.toStdString();
        EXPECT_EQ(lines.last(), c.last) << c.condition.toStdString();
    }
}

} // namespace
