// export: every saved row of a class to a file.
#include "app/cli/cliclasses.h"
#include "app/cli/commands.h"
#include "app/cli/savedcustomers.h"
#include "customers/custcolumns.h"
#include "shops/shopcolumns.h"
#include "store/export/exportformat.h"
#include "store/swrowcursor.h"
#include "store/swunidriver.h"

#include <QFileInfo>

namespace {

// The export rows of the saved peers, straight from the select the peer model runs.
class TShopExportRows : public TExportRowSource {
public:
    explicit TShopExportRows(const QVector<TExportColumn>& columns) : FColumns(columns) {}
    bool Open(TSWConnection* db, int32_t classId) {
        QString sql = QStringLiteral("select * from shop_base");
        if (classId == ClassIds::NothingChosen)
            sql += QStringLiteral(" where 1<0");
        else if (classId != ClassIds::All)
            sql += QStringLiteral(" where classId=") + QString::number(classId);
        if (!FRows.Open(db, sql))
            return false;
        for (const TExportColumn& c : FColumns)
            FSource.append(FRows.Column(c.field.toStdString()));
        return true;
    }
    bool Next(QVector<QVariant>& row) override {
        if (!FRows.Next())
            return false;
        row.resize(FSource.size());
        for (qsizetype c = 0; c < FSource.size(); ++c)
            row[c] = FRows.Value(FSource[c]);
        ++FCount;
        return true;
    }
    int Count() const { return FCount; }
    QString Failure() const override { return FRows.Error(); }

private:
    const QVector<TExportColumn>& FColumns;
    TSWRowCursor FRows;
    QVector<int> FSource;
    int FCount = 0;
};

// The export rows of the saved customers: the values the customer set holds for them (the
// buyer's first trade, its peer count and contacts). A field the set has no value for is
// empty.
class TCustomerExportRows : public TExportRowSource {
public:
    TCustomerExportRows(TSavedCustomers& saved, const QVector<TExportColumn>& columns)
        : FSaved(saved), FColumns(columns) {}
    bool Next(QVector<QVariant>& row) override {
        if (!FSaved.NextBuyer())
            return false;
        const TSWRowCursor& t = FSaved.Trades();
        const TContactStore::TInfo& contact = FSaved.Contact();
        const auto text = [&t](const char* column) {
            const std::string_view v = t.Text(t.Column(column));
            return QVariant(QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())));
        };
        const auto narrow = [&t](const char* column) {
            return QVariant(static_cast<qlonglong>(static_cast<int16_t>(t.Int(t.Column(column)))));
        };
        row.resize(FColumns.size());
        int peersAt = -1;
        for (qsizetype c = 0; c < FColumns.size(); ++c) {
            const QString& f = FColumns[c].field;
            QVariant v;
            if (f == QLatin1String("userId"))
                v = QVariant(static_cast<qlonglong>(FSaved.UserId()));
            else if (f == QLatin1String("taobaoID") || f == QLatin1String("rateTime"))
                v = text(f == QLatin1String("rateTime") ? "rateTime" : "taobaoID");
            else if (f == QLatin1String("creditGrade") || f == QLatin1String("online") ||
                     f == QLatin1String("vipGrade"))
                v = narrow(f == QLatin1String("online")     ? "online"
                           : f == QLatin1String("vipGrade") ? "vipGrade"
                                                            : "creditGrade");
            else if (f == QLatin1String("lastContact"))
                v = contact.lastContact;
            else if (f == QLatin1String("contacts"))
                v = QVariant(static_cast<qlonglong>(contact.contacts));
            else if (f == QLatin1String("doNotContact"))
                v = QVariant(static_cast<qlonglong>(contact.doNotContact ? 1 : 0));
            else if (f == QLatin1String("note"))
                v = contact.note;
            else if (f == QLatin1String("peerCount"))
                peersAt = static_cast<int>(c);
            row[c] = v;
        }
        // Counted over the buyer's trades, which moves past them.
        const int peers = FSaved.ReadTrades();
        if (peersAt >= 0)
            row[peersAt] = QVariant(static_cast<qlonglong>(peers));
        ++FCount;
        return true;
    }
    int Count() const { return FCount; }
    QString Failure() const override { return FSaved.Failed() ? FSaved.Error() : QString(); }

private:
    TSavedCustomers& FSaved;
    const QVector<TExportColumn>& FColumns;
    int FCount = 0;
};

} // namespace

int CmdExport(TCliContext& ctx, const QStringList& words) {
    const QString usage = QStringLiteral("export peers|customers --class NAME|all|unclassified "
                                         "--format xls|xlsx|csv|txt|htm|rtf --out FILE");
    TCliArgs args;
    if (!args.Accept(words, 1,
                     {QStringLiteral("class"), QStringLiteral("format"), QStringLiteral("out")},
                     usage))
        return CliExit::Usage;
    const QString kindWord = args.Positional().first();
    const QString formatWord = args.Value(QStringLiteral("format"));
    const auto format = ExportFormatFromName(formatWord);
    if (args.Has(QStringLiteral("format")) && !format) {
        TCliContext::Say(QStringLiteral("--format %1 is not a format; use xls, xlsx, csv, txt, "
                                        "htm or rtf")
                             .arg(formatWord));
        return CliExit::Usage;
    }
    if ((kindWord != QLatin1String("peers") && kindWord != QLatin1String("customers")) || !format ||
        args.Value(QStringLiteral("out")).isEmpty() || !args.Has(QStringLiteral("class"))) {
        TCliContext::Say(QStringLiteral("usage: ") + usage);
        return CliExit::Usage;
    }
    if (QFileInfo(args.Value(QStringLiteral("out"))).isDir()) {
        TCliContext::Say(QStringLiteral("cannot write %1 (--out): it is a folder; give a file name")
                             .arg(args.Value(QStringLiteral("out"))));
        return CliExit::Usage;
    }
    if (const int rc = ctx.Login())
        return rc;
    const bool peers = kindWord == QLatin1String("peers");
    const auto classId = ResolveClass(ctx, peers ? ClassKind::Peers : ClassKind::Customers,
                                      args.Value(QStringLiteral("class")));
    if (!classId)
        return CliExit::NotFound;

    const QString path = WithExportExtension(args.Value(QStringLiteral("out")), *format);
    // The columns the window's list of saved rows shows and exports.
    const QVector<TExportColumn> columns =
        ExportColumnsOf(peers ? ShopColumns::Shops() : CustColumns::Saved());
    TExportFileOptions options;
    options.csvEncoding = SessionCsvEncoding();
    options.caption = QFileInfo(path).completeBaseName();
    // Each row is read as it is written; a read that fails keeps no file.
    TSavedCustomers saved;
    TShopExportRows shopRows(columns);
    TCustomerExportRows customerRows(saved, columns);
    const bool opened = peers ? shopRows.Open(ctx.DB().GetConnection(), *classId)
                              : saved.Open(ctx.DB().GetConnection(), *classId);
    if (!opened) {
        TCliContext::Say(QStringLiteral("the saved rows cannot be read: ") +
                         (peers ? shopRows.Failure() : saved.Error()));
        return CliExit::Storage;
    }
    TExportRowSource& rows = peers ? static_cast<TExportRowSource&>(shopRows) : customerRows;
    QString error;
    if (!WriteExportFile(columns, rows, *format, path, options, &error)) {
        TCliContext::Say(error);
        return CliExit::Storage;
    }
    const int written = peers ? shopRows.Count() : customerRows.Count();
    // The format's extension may have been added: tell a script which file it got.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    TCliContext::Say(QStringLiteral("%1 rows written to %2").arg(written).arg(absolute));
    TJsonObjectBuilder line;
    line.Add(QStringLiteral("path"), absolute)
        .Add(QStringLiteral("format"), formatWord.toLower())
        .Add(QStringLiteral("rows"), int64_t{written});
    ctx.EmitLine(line.Build());
    return CliExit::Ok;
}
