// export: every saved row of a class to a file.
#include "app/cli/cliclasses.h"
#include "app/cli/commands.h"
#include "customers/custcolumns.h"
#include "customers/customermanage.h"
#include "shops/shopcolumns.h"
#include "shops/shopmanage.h"
#include "store/export/gridexport.h"

#include <QFileInfo>

// Writes the saved rows of one class of peers or customers to a file and reports the path and the
// number of rows. The words are checked before ctx.Login(), so a usage mistake is refused without
// a login. After that the class name is resolved to an id, the matching manager object runs its
// query, and the exporter reads the dataset that this manager hands out. The exit code tells the
// stages apart: Usage for the words, NotFound for the class, Storage for reading or writing.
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
    // A missing --format also leaves format empty, but that case falls through to the usage text
    // below. This message is for a word that was given and not recognised.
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

    // The dataset used below belongs to one of these two objects, so both are declared outside the
    // branches and outlive the export.
    TShopManageObj shops(&ctx.DB());
    TCustomerManageObj customers(&ctx.DB());
    // Stays null when the chosen query returns a negative number, which lets one check below cover
    // both kinds.
    TSWDataSet* data = nullptr;
    if (peers) {
        if (shops.DoQueryShop(*classId) >= 0)
            data = shops.ShopData();
    } else if (customers.DoQueryCustomer(*classId) >= 0) {
        data = customers.Customers();
    }
    if (!data) {
        TCliContext::Say(QStringLiteral("the saved rows cannot be read"));
        return CliExit::Storage;
    }
    const QString path = WithExportExtension(args.Value(QStringLiteral("out")), *format);
    TGridExporter exporter;
    exporter.Options().csvEncoding = SessionCsvEncoding();
    // The columns the window's list of saved rows shows and exports.
    const int written =
        exporter.Export(*data, ExportColumnsOf(peers ? ShopColumns::Shops() : CustColumns::Saved()),
                        QString(), *format, path);
    // Only a negative result is a failure. An empty class gives 0 and is reported as 0 rows
    // written.
    if (written < 0) {
        TCliContext::Say(exporter.GetLastError());
        return CliExit::Storage;
    }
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
