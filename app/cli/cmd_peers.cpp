// Commands over peer shops: find-peers, list-peers.
#include "app/cli/cliclasses.h"
#include "app/cli/commands.h"
#include "app/cli/crawlloop.h"
#include "app/cli/recordjson.h"
#include "core/smsystem.h"
#include "shops/category.h"
#include "shops/shopmanage.h"
#include "shops/shopnetproxy.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"
#include "web/endpoints.h"

namespace {

const QStringList kFindOptions = {QStringLiteral("keyword"), QStringLiteral("category"),
                                  QStringLiteral("scope"),   QStringLiteral("advanced"),
                                  QStringLiteral("area"),    QStringLiteral("online"),
                                  QStringLiteral("mall"),    QStringLiteral("grades"),
                                  QStringLiteral("out"),     QStringLiteral("save")};
const QStringList kFindSwitches = {QStringLiteral("advanced"), QStringLiteral("online"),
                                   QStringLiteral("mall")};

// The criteria of the command's words; nothing with error set on a bad word.
std::optional<TShopSearch> SearchOf(TCliContext& ctx, const TCliArgs& args, QString* error) {
    TShopSearch search;
    search.keyWord = args.Value(QStringLiteral("keyword"));
    search.area = args.Value(QStringLiteral("area"));
    search.online = args.Has(QStringLiteral("online"));
    search.isMall = args.Has(QStringLiteral("mall"));
    if (args.Has(QStringLiteral("scope"))) {
        for (const QString& part :
             args.Value(QStringLiteral("scope")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString p = part.trimmed();
            if (p == QLatin1String("shop"))
                search.byShop = true;
            else if (p == QLatin1String("owner"))
                search.byOwner = true;
            else if (p == QLatin1String("ware"))
                search.byWare = true;
            else {
                *error = QStringLiteral("--scope takes shop, owner and ware, not %1").arg(p);
                return std::nullopt;
            }
        }
    } else {
        search.byShop = search.byOwner = search.byWare = true;
    }
    if (args.Has(QStringLiteral("grades"))) {
        for (const QString& part :
             args.Value(QStringLiteral("grades")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int grade = part.trimmed().toInt(&ok);
            if (!ok || grade < 1 || grade > 20) {
                *error = QStringLiteral("--grades takes numbers from 1 to 20, not %1").arg(part);
                return std::nullopt;
            }
            search.rank.flag(grade - 1) = true;
        }
    }
    if (args.Has(QStringLiteral("category"))) {
        bool ok = false;
        const int id = args.Value(QStringLiteral("category")).toInt(&ok);
        const auto categories = CategoryFile::Load(CategoryFile::PathIn(ctx.Session().AppPath()));
        const auto category = ok ? CategoryFile::Find(categories, id) : std::nullopt;
        if (!category) {
            *error = QStringLiteral("no category %1 in the category file")
                         .arg(args.Value(QStringLiteral("category")));
            return std::nullopt;
        }
        search.classId = category->id;
        search.className = category->name;
    }
    return search;
}

// Every shop the search finds, in order; false when the crawl did not reach the last page.
bool Search(const TShopSearch& search, bool byKey, TShopList& found) {
    TShopNetProxyObj crawler(CurrentWebSettings(), Endpoints::Get());
    crawler.SetByKey(byKey);
    crawler.SetShopSearch(search);
    TRetryCounter retries;
    QObject receiver; // lives on this thread, so the blocking calls are handled here
    QObject::connect(
        &crawler, &TShopNetProxyObj::ShopPage, &receiver,
        [&](int total, int current) {
            retries.Succeeded();
            TCliContext::Say(QStringLiteral("page %1 of %2").arg(current).arg(total));
        },
        Qt::BlockingQueuedConnection);
    QObject::connect(
        &crawler, &TShopNetProxyObj::ShopFound, &receiver,
        [&](const TShopList& shops) {
            found.shops += shops.shops;
            found.count = static_cast<int32_t>(found.shops.size());
            TCliContext::Say(QStringLiteral("%1 shops found").arg(found.count));
        },
        Qt::BlockingQueuedConnection);
    // Connected before the loop's own handler, so the reason comes before the count.
    QObject::connect(
        &crawler, &TShopNetProxyObj::ShopNetFail, &receiver,
        [&] { TCliContext::Say(crawler.LastError()); }, Qt::BlockingQueuedConnection);
    const bool complete =
        RunCrawl(crawler, &TShopNetProxyObj::ShopNetFail, &TShopNetProxyObj::ShopDone, retries);
    crawler.StopAndWait();
    return complete;
}

} // namespace

int CmdFindPeers(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    if (!args.Accept(words, 0, kFindOptions,
                     QStringLiteral("find-peers [--keyword K] [--category ID] [--scope LIST] "
                                    "[--advanced] [--area A] [--online] [--mall] "
                                    "[--grades 1,7,...] [--out FILE] [--save CLASS]"),
                     kFindSwitches))
        return CliExit::Usage;
    if (args.Has(QStringLiteral("save")) &&
        args.Value(QStringLiteral("save")).trimmed().isEmpty()) {
        TCliContext::Say(QStringLiteral("--save needs a class name"));
        return CliExit::Usage;
    }
    if (const int rc = ctx.Login())
        return rc;
    QString error;
    const auto search = SearchOf(ctx, args, &error);
    if (!search) {
        TCliContext::Say(error);
        return CliExit::Usage;
    }
    TShopList found;
    const bool complete = Search(*search, !args.Has(QStringLiteral("advanced")), found);

    if (args.Has(QStringLiteral("out")) && !ctx.SetOutputFile(args.Value(QStringLiteral("out")))) {
        TCliContext::Say(QStringLiteral("cannot write %1").arg(args.Value(QStringLiteral("out"))));
        return CliExit::Usage;
    }
    for (const TShop& shop : found.shops)
        ctx.EmitLine(ShopToJson(shop));
    ctx.CloseOutput();

    if (args.Has(QStringLiteral("save"))) {
        TShopClassObj classes(&ctx.DB());
        const auto classId = classes.FindClass(args.Value(QStringLiteral("save")).trimmed(), true);
        if (!classId) {
            TCliContext::Say(classes.LastError());
            return CliExit::Usage;
        }
        TShopManageObj store(&ctx.DB());
        int saved = 0;
        if (!ctx.DB().StartTransaction()) {
            TCliContext::Say(ctx.DB().LastDbError());
            return CliExit::Usage;
        }
        for (TShop shop : found.shops) {
            shop.classId = *classId;
            if (store.DoAddShop(shop, false))
                ++saved;
        }
        if (!ctx.DB().CommitTransaction()) {
            TCliContext::Say(ctx.DB().LastDbError());
            return CliExit::Usage;
        }
        TCliContext::Say(QStringLiteral("saved %1 shops into class %2").arg(saved).arg(*classId));
    }
    return complete ? CliExit::Ok : CliExit::CrawlFailed;
}

int CmdListPeers(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    if (!args.Accept(words, 0, {QStringLiteral("class")},
                     QStringLiteral("list-peers [--class NAME|all|unclassified]")))
        return CliExit::Usage;
    if (const int rc = ctx.Login())
        return rc;
    const auto classId = ResolveClass(ctx, ClassKind::Peers,
                                      args.Value(QStringLiteral("class"), QStringLiteral("all")));
    if (!classId)
        return CliExit::NotFound;
    TShopManageObj store(&ctx.DB());
    if (store.DoQueryShop(*classId) < 0) {
        TCliContext::Say(store.GetLastError());
        return CliExit::Usage;
    }
    TSWDataSet* data = store.ShopData();
    for (data->First(); !data->Eof(); data->Next()) {
        TShop shop;
        store.DataSetToModel(shop);
        ctx.EmitLine(ShopToJson(shop));
    }
    return CliExit::Ok;
}
