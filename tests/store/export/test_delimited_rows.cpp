// CSV and TXT written straight from a dataset are byte for byte what the table writer makes
// of the same rows.
#include "store/export/exportformat.h"
#include "store/export/gridexport.h"
#include "store/swdataset.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {

// An unreadable file gives the same empty array as an empty one, so comparing two results proves
// nothing on its own; the first test therefore also asks for more than 100 bytes.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every column kind over integer, real and text fields, with the awkward values.
std::unique_ptr<TSWDataSet> Fixture() {
    auto d = std::make_unique<TSWDataSet>();
    // The order of the fields fixes the indexes 0 to 3 that SetValue uses below, and "check" is
    // the field the filter "check=1" tests.
    d->OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                   {QStringLiteral("n"), TSWFieldType::Integer, {}},
                   {QStringLiteral("t"), TSWFieldType::Text, {}},
                   {QStringLiteral("r"), TSWFieldType::Real, {}}});
    const qint64 big = std::numeric_limits<qint64>::max();
    const qint64 small = std::numeric_limits<qint64>::min();
    // The value 1 << 32 | 1 is 4294967297, whose low 32 bits are 1: a route that narrowed it to 32
    // bits would show it as 1 and differ from the other. The pairs 5, 6 and 20, 21 lie on either
    // side of a change in how grades are shown.
    const QList<QVariant> ints = {QVariant(),          0,   1,    5, 6, 20, 21, -1,
                                  qint64(1) << 32 | 1, big, small};
    const QList<QVariant> texts = {
        QVariant(),
        QString(),
        QStringLiteral("买家,小花"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("line\r\nbreak"),
        QStringLiteral("lf\nonly"),
        QStringLiteral("tab\there"),
        QStringLiteral("-小花"),
        QStringLiteral("=1+2"),
        QString::fromUtf8("emoji \xF0\x9F\x98\x80"),
        QString(QChar(0xD800)) + QStringLiteral("x"), // a lone surrogate half
        QStringLiteral("12"),
        QStringLiteral("  spaced  "),
    };
    const QList<QVariant> reals = {QVariant(), 0.0, 1.005, 2.5, -3.25, 1e20, 100.0};
    // The lists hold 11, 13 and 7 values, so this makes 26 rows. As the lengths share no factor,
    // the second round pairs the values differently: texts[0] meets ints[0] in row 0 and ints[2]
    // in row 13.
    const qsizetype rows = std::max({ints.size(), texts.size(), reals.size()}) * 2;
    for (qsizetype i = 0; i < rows; ++i) {
        d->Append();
        // Rows 0, 3, 6 up to 24 get 0, so the filter "check=1" drops 9 of the 26 rows and keeps
        // 17.
        d->SetValue(0, i % 3 == 0 ? 0 : 1);
        d->SetValue(1, ints[i % ints.size()]);
        d->SetValue(2, texts[i % texts.size()]);
        d->SetValue(3, reals[i % reals.size()]);
        d->Post();
    }
    return d;
}

// Gives 29 columns: "check", then four names times seven kinds. "missing" is no field of the
// dataset, so both routes must also agree on a column without data. The quotes and the comma in
// the titles make the title row need quoting too.
QVector<TExportColumn> EveryKindOfEveryField() {
    QVector<TExportColumn> cols{
        {QStringLiteral("check"), QStringLiteral("选择"), TExportKind::Integer}};
    const TExportKind kinds[] = {TExportKind::Text,  TExportKind::Integer, TExportKind::Real,
                                 TExportKind::Price, TExportKind::Grade,   TExportKind::Online,
                                 TExportKind::Vip};
    for (const char* field : {"n", "t", "r", "missing"})
        for (TExportKind k : kinds)
            cols.append({QString::fromLatin1(field),
                         QStringLiteral("%1 \"%2\",").arg(QLatin1String(field)).arg(int(k)), k});
    return cols;
}

TEST(DelimitedRows, SameBytesAsTheTableWriter) {
    struct Case {
        TExportFormat format;
        TextWriters::TEncoding encoding;
        QString filter;
    };
    const Case cases[] = {
        {TExportFormat::Csv, TextWriters::TEncoding::Utf8Bom, QStringLiteral("check=1")},
        {TExportFormat::Csv, TextWriters::TEncoding::Utf8, QString()},
        {TExportFormat::Txt, TextWriters::TEncoding::Utf8Bom, QStringLiteral("check=1")},
        {TExportFormat::Csv, TextWriters::TEncoding::Gbk, QStringLiteral("check=1")},
    };
    // The folder serves all four cases and is removed with its files when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QVector<TExportColumn> cols = EveryKindOfEveryField();
    for (const Case& c : cases) {
        // Each route gets its own dataset, so a filter or a cursor position left by one cannot
        // change what the other reads.
        auto data = Fixture();
        TGridExporter exporter;
        exporter.Options().csvEncoding = c.encoding;
        const QString direct = dir.filePath(QStringLiteral("direct") + ExportExtension(c.format));
        const int written = exporter.Export(*data, cols, c.filter, c.format, direct);

        // The reference: the same rows through the table.
        auto again = Fixture();
        // Sets by hand the filter that Export takes as an argument; an empty one means all rows,
        // so filtering stays off.
        if (!c.filter.isEmpty()) {
            again->SetFilter(c.filter);
            again->SetFiltered(true);
        }
        const TExportTable table = TGridExporter::Table(*again, cols);
        TExportFileOptions options;
        options.csvEncoding = c.encoding;
        const QString viaTable = dir.filePath(QStringLiteral("table") + ExportExtension(c.format));
        ASSERT_TRUE(WriteExportFile(table, c.format, viaTable, options, nullptr));

        EXPECT_EQ(written, table.rows.size());
        const QByteArray a = ReadAll(direct), b = ReadAll(viaTable);
        EXPECT_GT(a.size(), 100);
        EXPECT_EQ(a, b) << "format " << ExportExtension(c.format).toStdString() << " encoding "
                        << int(c.encoding);
    }
}

// The parent folders are missing and must not be created for the caller. The result is -1 and not
// 0, which would read as an export of no rows.
TEST(DelimitedRows, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    QTemporaryDir dir;
    auto data = Fixture();
    TGridExporter exporter;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/x.csv"));
    EXPECT_EQ(exporter.Export(*data, EveryKindOfEveryField(), QString(), TExportFormat::Csv, path),
              -1);
    EXPECT_FALSE(exporter.GetLastError().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
