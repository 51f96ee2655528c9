// Exporting 100,000 ticked customer rows to each file format, from the dataset to the file.
#include "bench/support/benchdump.h"
#include "customers/custcolumns.h"
#include "store/export/gridexport.h"
#include "store/swdataset.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Sets how many rows the dataset is filled with and is also the count an export must report, so
// changing it keeps the check in BM_Export in step.
constexpr int Rows = 100000;

// The raw rows, one JSON array per row in field order, for the Python CSV baseline.
void DumpRows(const TSWDataSet& d) {
    // Leaves before the JSON copy of the whole dataset is built, so a run without dumping does not
    // pay for it.
    if (!BenchDump::Enabled())
        return;
    QJsonArray rows;
    for (int r = 0; r < d.LoadedCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < d.FieldCount(); ++c)
            row.append(QJsonValue::fromVariant(d.ValueAt(r, c)));
        rows.append(row);
    }
    BenchDump::Write(QStringLiteral("customers_rows.json"),
                     QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// Filled on the first call and shared by the runs of the different formats. BM_Export calls it
// ahead of its timed loop, so building the rows is not measured.
TSWDataSet& Customers() {
    static TSWDataSet* ds = [] {
        auto* d = new TSWDataSet; // lives for the whole run
        d->OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                       {QStringLiteral("userId"), TSWFieldType::Integer, {}},
                       {QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                       {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}},
                       {QStringLiteral("online"), TSWFieldType::Integer, {}},
                       {QStringLiteral("vipGrade"), TSWFieldType::Integer, {}},
                       {QStringLiteral("rateTime"), TSWFieldType::Text, {}}});
        // The bulk fill runs between this call and EnableControls; keep the two paired.
        d->DisableControls();
        for (int i = 0; i < Rows; ++i) {
            d->Append();
            // The check field is 1 in every row, so the filter "check=1" in BM_Export keeps them
            // all and the written count must equal Rows.
            d->SetInt64(0, 1);
            d->SetInt64(1, 100000000 + i);
            // Two names in three hold Chinese text: row 0 becomes buyer_0, rows 1 and 2 become
            // 买家1号 and 买家2号. The formats thus meet both ASCII and multi-byte text.
            d->SetText(2, (i % 3 ? QStringLiteral("买家%1号") : QStringLiteral("buyer_%1")).arg(i));
            d->SetInt64(3, i % 21);
            d->SetInt64(4, i % 2);
            d->SetInt64(5, i % 7);
            // Row 75 gives "2024.04.20 12:15:00". Days stop at 28, so each month and day pair is a
            // real date.
            d->SetText(6, QStringLiteral("2024.%1.%2 12:%3:00")
                              .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                              .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                              .arg(i % 60, 2, 10, QLatin1Char('0')));
            d->Post();
        }
        d->EnableControls();
        DumpRows(*d);
        return d;
    }();
    return *ds;
}

void BM_Export(benchmark::State& state) {
    // The benchmark argument is cast straight to the enum, so the range registered below must
    // match the values of TExportFormat.
    const auto format = static_cast<TExportFormat>(state.range(0));
    TSWDataSet& ds = Customers();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("customers") + ExportExtension(format));
    TGridExporter exporter;
    int written = 0;
    for (auto _ : state) {
        written = exporter.Export(ds, ExportColumnsOf(CustColumns::Found()),
                                  QStringLiteral("check=1"), format, path);
        if (written != Rows) {
            state.SkipWithError("export failed");
            // SkipWithError does not leave a range-based loop by itself, hence the break.
            break;
        }
    }
    // The copy must be taken here, since the temporary directory and the exported file go away
    // when the function returns.
    BenchDump::Copy(path, QStringLiteral("customers") + ExportExtension(format));
    // Drops the extension's first character, so ".csv" would be shown as "csv".
    state.SetLabel(ExportExtension(format).mid(1).toStdString());
    state.counters["rows"] = written;
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

BENCHMARK(BM_Export)
    ->ArgName("format")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
