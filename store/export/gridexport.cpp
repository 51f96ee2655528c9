#include "store/export/gridexport.h"

#include "store/export/datasetdelimited.h"
#include "store/swdataset.h"

#include <QFileInfo>

namespace ExportColumns {

QVector<TExportColumn> Shops() {
    return {
        {QStringLiteral("check"), QStringLiteral("选择"), TExportKind::Integer},
        {QStringLiteral("taobaoID"), QStringLiteral("掌柜名"), TExportKind::Text},
        {QStringLiteral("creditGrade"), QStringLiteral("信用"), TExportKind::Grade},
        {QStringLiteral("area"), QStringLiteral("所在区域"), TExportKind::Text},
        {QStringLiteral("onLine"), QStringLiteral("旺旺在线"), TExportKind::Online},
        {QStringLiteral("goodsAmount"), QStringLiteral("宝贝总数"), TExportKind::Integer},
        {QStringLiteral("shopName"), QStringLiteral("店铺名称"), TExportKind::Text},
        {QStringLiteral("goodsList"), QStringLiteral("主营宝贝"), TExportKind::Text},
    };
}

QVector<TExportColumn> Customers() {
    return {
        {QStringLiteral("check"), QStringLiteral("选择"), TExportKind::Integer},
        {QStringLiteral("taobaoID"), QStringLiteral("买家会员名"), TExportKind::Text},
        {QStringLiteral("creditGrade"), QStringLiteral("信用级别"), TExportKind::Grade},
        {QStringLiteral("online"), QStringLiteral("旺旺在线"), TExportKind::Online},
        {QStringLiteral("vipGrade"), QStringLiteral("成长等级"), TExportKind::Vip},
        {QStringLiteral("rateTime"), QStringLiteral("最后购买时间"), TExportKind::Text},
    };
}

} // namespace ExportColumns

namespace {

bool isTickColumn(const TExportColumn& c) {
    return c.field.compare(QLatin1String("check"), Qt::CaseInsensitive) == 0;
}

} // namespace

TGridExporter::TGridExporter(TSWObject* AOwner) : TSWObject(AOwner) {
    FOptions.csvEncoding = SessionCsvEncoding();
}

TExportTable TGridExporter::Table(const TSWDataSet& data, const QVector<TExportColumn>& columns) {
    TExportTable table;
    QVector<int> source;
    for (const TExportColumn& c : columns) {
        if (isTickColumn(c))
            continue;
        table.columns.append(c);
        source.append(data.FieldIndex(c.field));
    }
    // The rows held now; Export reads any blocks still to come first.
    const int rows = data.LoadedCount();
    table.rows.resize(rows);
    for (int r = 0; r < rows; ++r) {
        QVector<QVariant>& row = table.rows[r];
        row.resize(source.size());
        for (qsizetype c = 0; c < source.size(); ++c)
            if (source[c] >= 0)
                row[c] = data.ValueAt(r, source[c]);
    }
    return table;
}

int TGridExporter::WriteVisible(const TSWDataSet& data, const QVector<TExportColumn>& columns,
                                TExportFormat format, const QString& path) {
    const bool delimited = format == TExportFormat::Csv || format == TExportFormat::Txt;
    if (delimited && TextWriters::CanWriteDelimitedRows(DelimitedOptions(format, FOptions))) {
        // Straight from the dataset's columns: no table of values in between.
        QVector<TExportColumn> written;
        QVector<int> source;
        for (const TExportColumn& c : columns) {
            if (isTickColumn(c))
                continue;
            written.append(c);
            source.append(data.FieldIndex(c.field));
        }
        QString error;
        const bool ok = WriteExportFileWith(
            [&](QIODevice& file, QString*) {
                return TextWriters::WriteDelimitedRows(data, written, source, file,
                                                       DelimitedOptions(format, FOptions));
            },
            path, &error);
        if (!ok) {
            FLastError = error;
            return -1;
        }
        return data.LoadedCount();
    }
    const TExportTable table = Table(data, columns);
    TExportFileOptions options = FOptions;
    if (options.caption.isEmpty())
        options.caption = QFileInfo(path).completeBaseName();
    QString error;
    if (!WriteExportFile(table, format, path, options, &error)) {
        FLastError = error;
        return -1;
    }
    return static_cast<int>(table.rows.size());
}

int TGridExporter::Export(TSWDataSet& data, const QVector<TExportColumn>& columns,
                          const QString& filter, TExportFormat format, const QString& path) {
    FLastError.clear();
    if (!data.Active()) {
        FLastError = QStringLiteral("没有可导出的数据");
        return -1;
    }
    if (filter.trimmed().isEmpty()) {
        data.FetchRemaining();
        return WriteVisible(data, columns, format, path);
    }
    data.DisableControls();
    data.SetFiltered(false);
    int count = -1;
    if (!data.SetFilter(filter) || !data.SetFiltered(true))
        FLastError = data.LastError();
    else
        count = WriteVisible(data, columns, format, path);
    data.SetFiltered(false);
    data.EnableControls();
    return count;
}
