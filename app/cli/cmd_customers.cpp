// Commands over peers' customers: lookup-shop, find-customers, list-customers.
#include "app/cli/cliclasses.h"
#include "app/cli/commands.h"
#include "app/cli/crawlloop.h"
#include "app/cli/recordjson.h"
#include "customers/customerclass.h"
#include "customers/customermanage.h"
#include "customers/netcustomerproxy.h"
#include "customers/netcusttrade.h"
#include "customers/ratepage.h"
#include "shops/findshop.h"
#include "store/swunidriver.h"
#include "web/endpoints.h"

#include <QCoreApplication>

namespace {

const QString kNotFound = QStringLiteral("请确认此同行是否存在？");

// The shop of a key, or nothing (the reason went to stderr).
std::optional<TShop> LookUp(const QString& key) {
    TFindShopProxyObj finder(CurrentWebSettings(), Endpoints::Get());
    if (!finder.DoFindShop(key)) {
        TCliContext::Say(kNotFound);
        if (!finder.GetLastError().isEmpty())
            TCliContext::Say(finder.GetLastError());
        return std::nullopt;
    }
    return finder.Shop();
}

TJsonValue CustomerWithTrades(const TCustomer& customer, const TTradeRecordList& trades) {
    TJsonValue base = CustomerToJson(customer);
    std::vector<std::pair<QString, TJsonValue>> members = base.members();
    std::vector<TJsonValue> list;
    list.reserve(static_cast<size_t>(trades.datas.size()));
    for (const TTradeRecord& t : trades.datas)
        list.push_back(TradeToJson(t));
    members.emplace_back(QStringLiteral("trades"), TJsonValue::MakeArray(std::move(list)));
    return TJsonValue::MakeObject(std::move(members));
}

// Runs the rating crawler over every page of the shop into the model; true when it reached
// the last page.
bool Crawl(const TShop& shop, TNetCustTradeObj& model) {
    TNetCustomerProxyObj crawler(CurrentWebSettings());
    crawler.SetShopType(1);
    crawler.SetUserId(shop.userId);
    int pages = 0;
    TRetryCounter retries;
    QObject::connect(
        &crawler, &TNetCustomerProxyObj::RateTrades, &model,
        [&](const TTradeRecordList& batch) {
            TTradeRecordList trades = batch;
            RatePage::StampShop(trades, shop);
            model.AddTradeRecord(trades);
            retries.Succeeded();
            TCliContext::Say(QStringLiteral("page %1: %2 customers found")
                                 .arg(++pages)
                                 .arg(model.Customer()->RecordCount()));
        },
        Qt::BlockingQueuedConnection);
    // Connected before the loop's own handler, so the reason comes before the count.
    QObject::connect(
        &crawler, &TNetCustomerProxyObj::RateNetFail, &model,
        [&] { TCliContext::Say(crawler.LastError()); }, Qt::BlockingQueuedConnection);
    const bool complete = RunCrawl(crawler, &TNetCustomerProxyObj::RateNetFail,
                                   &TNetCustomerProxyObj::RateDone, retries);
    crawler.WaitFinished(60000);
    // A crawl that ended on a page it could not read did not reach the seller's last page.
    if (!crawler.UnreadPage().isEmpty()) {
        TCliContext::Say(crawler.UnreadPage());
        return false;
    }
    return complete;
}

} // namespace

int CmdLookupShop(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    if (!args.Accept(words, 1, {}, QStringLiteral("lookup-shop KEY")))
        return CliExit::Usage;
    if (const int rc = ctx.Login())
        return rc;
    const auto shop = LookUp(args.Positional().first());
    if (!shop)
        return CliExit::NotFound;
    ctx.EmitLine(ShopToJson(*shop));
    return CliExit::Ok;
}

int CmdFindCustomers(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    if (!args.Accept(words, 1, {QStringLiteral("out"), QStringLiteral("save")},
                     QStringLiteral("find-customers KEY [--out FILE] [--save CLASS]")))
        return CliExit::Usage;
    if (args.Has(QStringLiteral("save")) &&
        args.Value(QStringLiteral("save")).trimmed().isEmpty()) {
        TCliContext::Say(QStringLiteral("--save needs a class name"));
        return CliExit::Usage;
    }
    if (const int rc = ctx.Login())
        return rc;
    const auto shop = LookUp(args.Positional().first());
    if (!shop)
        return CliExit::NotFound;
    TCliContext::Say(QStringLiteral("shop %1 (%2), seller id %3")
                         .arg(shop->shopName, shop->taobaoID)
                         .arg(shop->userId));

    TNetCustTradeObj model(&ctx.DB());
    if (!model.ClearDataSet()) {
        TCliContext::Say(model.GetLastError());
        return CliExit::LoginFailed;
    }
    const bool complete = Crawl(*shop, model);

    if (args.Has(QStringLiteral("out")) && !ctx.SetOutputFile(args.Value(QStringLiteral("out")))) {
        TCliContext::Say(QStringLiteral("cannot write %1").arg(args.Value(QStringLiteral("out"))));
        return CliExit::Usage;
    }
    model.ForEachCustomer(false, [&](const TCustomer& c, const TTradeRecordList& trades) {
        ctx.EmitLine(CustomerWithTrades(c, trades));
        return true;
    });
    ctx.CloseOutput();

    if (args.Has(QStringLiteral("save"))) {
        TCustomerClassObj classes(&ctx.DB());
        const int32_t classId = classes.EnsureClass(args.Value(QStringLiteral("save")).trimmed());
        if (classId < 0) {
            TCliContext::Say(classes.GetLastError());
            return CliExit::Usage;
        }
        TCustomerManageObj store(&ctx.DB());
        if (!store.BeginSave()) {
            TCliContext::Say(ctx.DB().LastDbError());
            return CliExit::Usage;
        }
        model.ForEachCustomer(false, [&](const TCustomer& c, const TTradeRecordList& trades) {
            TCustomer saved = c;
            saved.classId = classId;
            store.DoAddCustomer(saved, trades);
            return true;
        });
        if (!store.EndSave()) {
            TCliContext::Say(store.GetLastError());
            return CliExit::Usage;
        }
        TCliContext::Say(QStringLiteral("saved %1 customers into class %2 (%3 skipped)")
                             .arg(store.SavedCount())
                             .arg(classId)
                             .arg(store.SkippedCount()));
    }
    TCliContext::Say(QStringLiteral("%1 customers").arg(model.Customer()->RecordCount()));
    return complete ? CliExit::Ok : CliExit::CrawlFailed;
}

int CmdListCustomers(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    if (!args.Accept(words, 0, {QStringLiteral("class")},
                     QStringLiteral("list-customers [--class NAME|all|unclassified]")))
        return CliExit::Usage;
    if (const int rc = ctx.Login())
        return rc;
    const auto classId = ResolveClass(ctx, ClassKind::Customers,
                                      args.Value(QStringLiteral("class"), QStringLiteral("all")));
    if (!classId)
        return CliExit::NotFound;
    TCustomerManageObj store(&ctx.DB());
    if (store.DoQueryCustomer(*classId) < 0) {
        TCliContext::Say(store.GetLastError());
        return CliExit::Usage;
    }
    store.ForEachCustomer(false, [&](const TCustomer& c, const TTradeRecordList& trades) {
        ctx.EmitLine(CustomerWithTrades(c, trades));
        return true;
    });
    return CliExit::Ok;
}
