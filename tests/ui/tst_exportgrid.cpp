// The export dialog over a grid: the file types, the extension rule, the overwrite question,
// the ticked rows written with the grid's columns in the grid's order, and the dataset left
// as it was.
#include "store/swdataset.h"
#include "tests/support/uitestseams.h"
#include "ui/dbgrideh.h"
#include "ui/exportgrid.h"
#include "ui/listscreen.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads a written export back as lines. A file that cannot be opened gives an empty list, so a
// missing file shows up as a failed comparison and not as a crash. Blank lines inside the text are
// kept; those at the end are dropped.
QStringList ReadLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    // A text that ends in a line break splits into one more, empty, string: "a\r\nb\r\n" gives
    // "a", "b" and "". Dropping it lets the tests count heading plus rows.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TstExportGrid : public QObject {
    Q_OBJECT
private:
    TSWDataSet ds;
    TDBGridEh* grid = nullptr;
    // The folder lives as long as the test object, so files of earlier tests and data rows are
    // still there. Names have to stay distinct, or the overwrite question comes up in a test that
    // expects no message box.
    QTemporaryDir dir;

private Q_SLOTS:
    void init() {
        QVERIFY(ds.OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                               {QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                               {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}},
                               {QStringLiteral("shopName"), TSWFieldType::Text, {}}}));
        for (int i = 0; i < 10; ++i) {
            QVERIFY(ds.Append());
            // Rows 2, 5 and 9 are ticked, which is where the 3 returned by the unfiltered exports
            // below comes from.
            ds.SetValue(QStringLiteral("check"), (i == 2 || i == 5 || i == 9) ? 1 : 0);
            ds.SetValue(QStringLiteral("taobaoID"), QStringLiteral("掌柜%1").arg(i));
            ds.SetValue(QStringLiteral("creditGrade"), 6);
            ds.SetValue(QStringLiteral("shopName"), QStringLiteral("店%1").arg(i));
            QVERIFY(ds.Post());
        }
        grid = new TDBGridEh;
        grid->SetDataSet(&ds);
        // The tests address columns by their place in this list: 0 is the tick, 1 the name, 2 the
        // grade and 3 the shop. The ShopGrade column turns the stored 6 into the text 蓝1 in the
        // exported file.
        ListScreen::SetupGrid(
            grid,
            {{QStringLiteral("check"), QStringLiteral("选择"), 40, TColumnKind::Tick},
             {QStringLiteral("taobaoID"), QStringLiteral("掌柜名"), 100, TColumnKind::Text},
             {QStringLiteral("creditGrade"), QStringLiteral("信用"), 90, TColumnKind::ShopGrade},
             {QStringLiteral("shopName"), QStringLiteral("店铺名称"), 100, TColumnKind::Text}});
    }
    void cleanup() {
        // The grid holds a pointer to the dataset, so it goes first and is not there to react to
        // the filter change and the close that follow.
        delete grid;
        grid = nullptr;
        ds.SetFiltered(false);
        ds.Close();
    }

    // The type is the index of the file type picked in the dialog, 0 to 5. Its extension is added
    // unless the name already ends in it, whatever the case: with type 0, "A.XLS" stays, while
    // "a.csv" ends in another type's extension and becomes "a.csv.xls".
    void TypeAndNameGiveTheFileWritten_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("xls, no extension") << 0 << "名单"
                                           << "名单.xls";
        QTest::newRow("csv typed as xls") << 0 << "a.csv"
                                          << "a.csv.xls";
        QTest::newRow("upper-case XLS kept") << 0 << "A.XLS"
                                             << "A.XLS";
        QTest::newRow("csv") << 1 << "名单"
                             << "名单.csv";
        QTest::newRow("txt appended") << 2 << "名单"
                                      << "名单.txt";
        QTest::newRow("htm") << 3 << "x.htm"
                             << "x.htm";
        QTest::newRow("rtf") << 4 << "x"
                             << "x.rtf";
        QTest::newRow("xlsx") << 5 << "x"
                              << "x.xlsx";
    }
    void TypeAndNameGiveTheFileWritten() {
        QFETCH(int, type);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        TSaveFileAnswerer save;
        save.answer = {dir.filePath(typed), type};
        TMessageBoxRecorder boxes;
        // The result is the number of rows written; a cancelled or failed export gives -1 in the
        // tests below.
        QCOMPARE(TSWSystem::ExportTickedRows(grid, QStringLiteral("导出同行名单"),
                                             QStringLiteral("同行名单")),
                 3);
        QVERIFY2(QFileInfo::exists(dir.filePath(written)), qPrintable(written));
        QVERIFY(boxes.calls.isEmpty());
        QCOMPARE(save.calls.size(), 1);
        QCOMPARE(save.calls.at(0).caption, QStringLiteral("导出同行名单"));
        QCOMPARE(QFileInfo(save.calls.at(0).defaultName).fileName(), QStringLiteral("同行名单"));
        QCOMPARE(save.calls.at(0).filters.size(), 6);
        QVERIFY(!ds.Filtered());
        QCOMPARE(ds.RecordCount(), 10);
    }

    // The ticked rows with the grid's visible columns; the tick column is not written.
    void TickedRowsReadBackWithTheGridsColumns() {
        grid->setColumnHidden(3, true);
        TSaveFileAnswerer save;
        save.answer = {dir.filePath(QStringLiteral("rows")), 1};
        QCOMPARE(TSWSystem::ExportTickedRows(grid, QStringLiteral("t"), QStringLiteral("d")), 3);
        QCOMPARE(ReadLines(dir.filePath(QStringLiteral("rows.csv"))),
                 QStringList({QStringLiteral("掌柜名,信用"), QStringLiteral("掌柜2,蓝1"),
                              QStringLiteral("掌柜5,蓝1"), QStringLiteral("掌柜9,蓝1")}));
    }

    // The rows come out as the grid shows them (its sort), not in the dataset's order; a
    // filter the dataset had stays, and only the ticked rows it shows are written.
    void TheTickedRowsInTheOrderShown() {
        grid->SortByColumn(1, Qt::DescendingOrder);
        // Row 3 is not ticked, so the cursor stands on a row that is not exported; RecNo must
        // still be 3 after the export.
        QVERIFY(ds.MoveTo(3));
        TSaveFileAnswerer save;
        save.answer = {dir.filePath(QStringLiteral("sorted")), 1};
        QCOMPARE(TSWSystem::ExportTickedRows(grid, QStringLiteral("t"), QStringLiteral("d")), 3);
        QCOMPARE(
            ReadLines(dir.filePath(QStringLiteral("sorted.csv"))),
            QStringList({QStringLiteral("掌柜名,信用,店铺名称"), QStringLiteral("掌柜9,蓝1,店9"),
                         QStringLiteral("掌柜5,蓝1,店5"), QStringLiteral("掌柜2,蓝1,店2")}));
        QCOMPARE(ds.RecNo(), 3);

        // Row 5 is ticked but excluded by this filter, so two ticked rows remain of three, and
        // nine records of ten.
        QVERIFY(ds.SetFilter(QStringLiteral("shopName<>'店5'")));
        QVERIFY(ds.SetFiltered(true));
        save.answer = {dir.filePath(QStringLiteral("filtered")), 1};
        QCOMPARE(TSWSystem::ExportTickedRows(grid, QStringLiteral("t"), QStringLiteral("d")), 2);
        QCOMPARE(ReadLines(dir.filePath(QStringLiteral("filtered.csv"))),
                 QStringList({QStringLiteral("掌柜名,信用,店铺名称"),
                              QStringLiteral("掌柜9,蓝1,店9"), QStringLiteral("掌柜2,蓝1,店2")}));
        QVERIFY(ds.Filtered());
        QCOMPARE(ds.RecordCount(), 9);
    }

    void CancelLeavesTheDatasetAsItWas() {
        QVERIFY(ds.SetFilter(QStringLiteral("creditGrade=6")));
        QVERIFY(ds.SetFiltered(true));
        TSaveFileAnswerer save; // empty path: cancelled
        QCOMPARE(TSWSystem::ExportTickedRows(grid, QStringLiteral("t"), QStringLiteral("d")), -1);
        QVERIFY(ds.Filtered());
        QCOMPARE(ds.Filter(), QStringLiteral("creditGrade=6"));
    }

    void AnExistingFileIsOverwrittenOnlyOnYes() {
        const QString path = dir.filePath(QStringLiteral("old.csv"));
        {
            // The inner scope closes the file, which flushes "keep" to disk before the export
            // looks at it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        TSaveFileAnswerer save;
        save.answer = {path, 1};
        TMessageBoxRecorder boxes;
        // The answers are used up in order: the first export gets No and gives -1 with the old
        // text untouched, the second gets Yes and writes.
        boxes.answers = {TSWSystem::IDNO, TSWSystem::IDYES};
        QCOMPARE(TSWSystem::ExportTickedRows(grid, QStringLiteral("t"), QStringLiteral("d")), -1);
        QCOMPARE(boxes.Last(), QStringLiteral("文件已存在，是否覆盖？"));
        QCOMPARE(boxes.calls.at(0).flags, TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION);
        QCOMPARE(ReadLines(path), QStringList({QStringLiteral("keep")}));
        QVERIFY(!ds.Filtered());

        QCOMPARE(TSWSystem::ExportTickedRows(grid, QStringLiteral("t"), QStringLiteral("d")), 3);
        QCOMPARE(ReadLines(path).size(), 4);
    }

    void AFileThatCannotBeWrittenIsAnErrorBox() {
        TSaveFileAnswerer save;
        // The folders missing/dir do not exist, so opening the target fails. The export must
        // report this in one stop box and return -1, with the filter off as before.
        save.answer = {dir.filePath(QStringLiteral("missing/dir/x.csv")), 1};
        TMessageBoxRecorder boxes;
        QCOMPARE(TSWSystem::ExportTickedRows(grid, QStringLiteral("t"), QStringLiteral("d")), -1);
        QCOMPARE(boxes.calls.size(), 1);
        QCOMPARE(boxes.calls.at(0).flags, int(TSWSystem::MB_ICONSTOP));
        QVERIFY(!boxes.Last().isEmpty());
        QVERIFY(!ds.Filtered());
    }
};

QTEST_MAIN(TstExportGrid)
#include "tst_exportgrid.moc"
