// Commands over peers' customers: lookup-shop, find-customers, list-customers.
#include "app/cli/cliclasses.h"
#include "app/cli/commands.h"
#include "app/cli/crawlloop.h"
#include "app/cli/recordjson.h"
#include "app/cli/recordstream.h"
#include "app/cli/savedcustomers.h"
#include "app/cli/stopsignals.h"
#include "customers/contactstore.h"
#include "customers/customerstore.h"
#include "customers/netcustomerproxy.h"
#include "customers/netcusttrade.h"
#include "customers/ratepage.h"
#include "shops/findshop.h"
#include "store/swunidriver.h"
#include "web/endpoints.h"

#include <QCoreApplication>
#include <optional>
#include <string>

namespace {

// Looks up a shop, crawls its ratings for customers, and lists the customers already saved. A
// crawl runs in its own thread and hands its pages to a model on the account's database; the
// command then prints the model's customers and can save them as a class. Listing reads the stored
// customers and adds class, contact and peer details. The commands check their words first, and
// log in before they touch the database or the marketplace. The proxy check has to come before the
// first marketplace request.
const QString kNotFound = QStringLiteral("请确认此同行是否存在？");

// The shop of a key, or nothing (the reason went to stderr).
std::optional<TShop> LookUp(const QString& key) {
    TFindShopProxyObj finder(CurrentWebSettings(), Endpoints::Get());
    if (!finder.DoFindShop(key)) {
        TCliContext::Say(kNotFound);
        // The finder's own reason, when it has one, follows the general message. Callers get the
        // same empty result whatever the reason was.
        if (!finder.GetLastError().isEmpty())
            TCliContext::Say(finder.GetLastError());
        return std::nullopt;
    }
    return finder.Shop();
}

TJsonValue CustomerWithTrades(const TCustomer& customer, const TTradeRecordList& trades,
                              std::optional<int> peerCount = std::nullopt,
                              const TContactStore::TInfo* contact = nullptr) {
    TJsonValue base = CustomerToJson(customer);
    // Works on a copy of the member list so that more members can follow the customer's own.
    // find-customers leaves out peerCount and contact, list-customers passes both, and in either
    // case "trades" comes last.
    std::vector<std::pair<QString, TJsonValue>> members = base.members();
    if (peerCount)
        members.emplace_back(QStringLiteral("peerCount"), TJsonValue::MakeInteger(*peerCount));
    if (contact) {
        members.emplace_back(QStringLiteral("lastContact"),
                             TJsonValue::MakeString(contact->lastContact));
        members.emplace_back(QStringLiteral("contacts"),
                             TJsonValue::MakeInteger(contact->contacts));
        members.emplace_back(QStringLiteral("doNotContact"),
                             TJsonValue::MakeInteger(contact->doNotContact ? 1 : 0));
        members.emplace_back(QStringLiteral("note"), TJsonValue::MakeString(contact->note));
    }
    std::vector<TJsonValue> list;
    list.reserve(static_cast<size_t>(trades.datas.size()));
    for (const TTradeRecord& t : trades.datas)
        list.push_back(TradeToJson(t));
    members.emplace_back(QStringLiteral("trades"), TJsonValue::MakeArray(std::move(list)));
    return TJsonValue::MakeObject(std::move(members));
}

// Runs the rating crawler over every page of the shop into the model; true when it reached
// the last page.
bool Crawl(const TShop& shop, TNetCustTradeObj& model, TStopSignals& stop) {
    TNetCustomerProxyObj crawler(CurrentWebSettings());
    crawler.SetShopType(1);
    crawler.SetUserId(shop.userId);
    int pages = 0;
    TRetryCounter retries;
    // The handler runs in the model's thread while the crawler's thread waits, so the captured
    // locals and crawler.LastPage() can be read without a lock. This needs two different threads:
    // with a blocking queued connection inside one thread, Qt deadlocks.
    QObject::connect(
        &crawler, &TNetCustomerProxyObj::RateTrades, &model,
        [&](const TTradeRecordList& batch) {
            // The signal's batch is const, so the shop is stamped on a copy, and this is done
            // before the model takes the trades.
            TTradeRecordList trades = batch;
            RatePage::StampShop(trades, shop);
            model.AddTradeRecord(trades);
            // Sets the failure count back to 0, so the limit applies to failures in a row: four
            // failures, a good page and four more leave the count at 4, below MaxRetries of 5.
            retries.Succeeded();
            TCliContext::Say(QStringLiteral("page %1: %2 customers found")
                                 .arg(++pages)
                                 .arg(model.Customer()->RecordCount()));
            if (const int32_t cutAt = crawler.LastPage().cutAt; cutAt > 0)
                TCliContext::Say(RatePage::CutText(cutAt));
        },
        Qt::BlockingQueuedConnection);
    // Connected before the loop's own handler, so the reason comes before the count.
    QObject::connect(
        &crawler, &TPagedCrawler::NetFail, &model, [&] { TCliContext::Say(crawler.LastError()); },
        Qt::BlockingQueuedConnection);
    const bool complete = RunCrawl(crawler, retries, stop);
    // The crawler and the variables its handlers refer to are locals of this function, so the
    // thread is given time to end before they go away. UnreadPage is read after this wait.
    crawler.WaitFinished(60000);
    // A crawl that ended on a page it could not read did not reach the seller's last page.
    if (!crawler.UnreadPage().isEmpty()) {
        TCliContext::Say(crawler.UnreadPage());
        return false;
    }
    return complete;
}

// A shop address, rating page address or nickname; nothing to look up when blank.
bool KeyGiven(const TCliArgs& args) {
    // Call this after Accept has made sure of one positional word, since first() needs a non-empty
    // list. The callers' || keeps that order.
    if (!args.Positional().first().trimmed().isEmpty())
        return true;
    TCliContext::Say(QStringLiteral("KEY is empty: give a shop address, a rating page address or "
                                    "a seller nickname"));
    return false;
}

// Which saved customers list-customers leaves out, by what the seller did about them.
struct TCustomerFilter {
    bool excludeFlagged = false;
    bool notContacted = false;
    int days = 0; // with notContacted: not contacted within the last days
    QDateTime now;

    bool Passes(const TContactStore::TInfo& contact) const {
        if (excludeFlagged && contact.doNotContact)
            return false;
        if (notContacted &&
            (days > 0 ? !TContactStore::NotContactedFor(contact, days, now) : contact.contacts > 0))
            return false;
        return true;
    }
};

// Streams the saved customers of a class with their stored class, peer count, contacts and
// trades, one line each as it is read.
int StreamCustomers(TCliContext& ctx, int32_t classId, const TCustomerFilter& filter) {
    TSavedCustomers saved;
    if (!saved.Open(ctx.DB().GetConnection(), classId)) {
        TCliContext::Say(saved.Error());
        return CliExit::Storage;
    }
    const TRowMembers customerMembers(saved.Trades(), RecordMembers::CustomerOfTrade());
    const TRowMembers tradeMembers(saved.Trades(), RecordMembers::Trade());
    TStopSignals stop;
    std::string tradeList;
    std::string& out = ctx.OutputBuffer();
    while (!stop.Caught() && saved.NextBuyer()) {
        const TContactStore::TInfo& contact = saved.Contact();
        if (!filter.Passes(contact))
            continue;
        TJsonWriter line(out);
        line.BeginObject();
        customerMembers.Write(line, saved.Trades());
        line.Key("classId").Int(saved.StoredClass());
        tradeList.clear();
        TJsonWriter list(tradeList);
        list.BeginArray();
        const int peers = saved.ReadTrades([&](const TSWRowCursor& trade) {
            list.BeginObject();
            tradeMembers.Write(list, trade);
            list.EndObject();
        });
        list.EndArray();
        line.Key("peerCount").Int(peers);
        line.Key("lastContact").Text(QStringView(contact.lastContact));
        line.Key("contacts").Int(contact.contacts);
        line.Key("doNotContact").Int(contact.doNotContact ? 1 : 0);
        line.Key("note").Text(QStringView(contact.note));
        line.Key("trades").Raw(tradeList);
        line.EndObject();
        out += '\n';
        ctx.WriteIfFull();
    }
    return ctx.FinishStream(stop, saved.Failed(), saved.Error());
}

} // namespace

int CmdLookupShop(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    if (!args.Accept(words, 1, {}, QStringLiteral("lookup-shop KEY")) || !KeyGiven(args))
        return CliExit::Usage;
    if (const int rc = ctx.Login())
        return rc;
    // An unreachable proxy ends the command here with CrawlFailed, so it is not mistaken for a
    // shop that does not exist.
    if (!ctx.CheckProxy())
        return CliExit::CrawlFailed;
    const auto shop = LookUp(args.Positional().first());
    if (!shop)
        return CliExit::NotFound;
    ctx.EmitLine(ShopToJson(*shop));
    return CliExit::Ok;
}

int CmdFindCustomers(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    if (!args.Accept(words, 1, {QStringLiteral("out"), QStringLiteral("save")},
                     QStringLiteral("find-customers KEY [--out FILE] [--save CLASS]")) ||
        !KeyGiven(args))
        return CliExit::Usage;
    const QString saveClass = args.Value(QStringLiteral("save")).trimmed();
    // Has tells "--save" with a blank name from no --save at all. Checked up front, so a long
    // crawl is not spent before the name is refused.
    if (args.Has(QStringLiteral("save")) && saveClass.isEmpty()) {
        TCliContext::Say(QStringLiteral("--save needs a class name"));
        return CliExit::Usage;
    }
    if (!ctx.OpenSession())
        return CliExit::Storage;
    // The side file is opened before the login and the crawl, so an unusable path ends the command
    // early. The session must exist by then, which is why OpenSession is called separately here.
    if (args.Has(QStringLiteral("out")) && !ctx.OpenOutputFile(args.Value(QStringLiteral("out"))))
        return CliExit::Usage;
    if (const int rc = ctx.Login())
        return rc;
    if (!ctx.CheckProxy())
        return CliExit::CrawlFailed;
    TStopSignals stop;
    const auto shop = LookUp(args.Positional().first());
    // A lookup that finds nothing after a signal arrived exits with the signal's code, since the
    // shop may well exist.
    if (!shop)
        return stop.Caught() ? stop.ExitCode() : CliExit::NotFound;
    TCliContext::Say(QStringLiteral("shop %1 (%2), seller id %3")
                         .arg(shop->shopName, shop->taobaoID)
                         .arg(shop->userId));

    TNetCustTradeObj model(&ctx.DB());
    // Emptied first, so the counts, the output and the saved class hold the customers of this
    // crawl.
    if (!model.ClearDataSet()) {
        TCliContext::Say(model.GetLastError());
        return CliExit::Storage;
    }
    // The result is kept for the exit code instead of returning at once: a stopped or incomplete
    // crawl still prints and saves the customers found so far.
    const bool complete = Crawl(*shop, model, stop);
    if (stop.Caught())
        TCliContext::Say(QStringLiteral("stopped by %1: %2 customers found")
                             .arg(QLatin1String(stop.Name()))
                             .arg(model.Customer()->RecordCount()));

    model.ForEachCustomer(false, [&](const TCustomer& c, const TTradeRecordList& trades) {
        ctx.EmitLine(CustomerWithTrades(c, trades));
        return true;
    });
    // Comes after the last EmitLine, as it puts the finished file in place. A failure is
    // remembered and does not stop the save below.
    const bool written = ctx.CommitOutput();

    // The crawl is saved whatever became of --out; a new class is part of the same batch.
    bool saved = true;
    if (!saveClass.isEmpty()) {
        // SaveBatch gets a function instead of a list: it passes in its own visitor, and the model
        // feeds that visitor its customers one by one.
        const TSaveTally tally = TCustomerStore(&ctx.DB()).SaveBatch(
            saveClass,
            [&](const TCustomerStore::TVisit& visit) { model.ForEachCustomer(false, visit); });
        saved = tally.committed;
        if (!saved)
            TCliContext::Say(QStringLiteral("nothing saved: ") + tally.error);
        else
            TCliContext::Say(QStringLiteral("saved %1 customers into class %2 (%3 skipped)")
                                 .arg(tally.saved)
                                 .arg(tally.classId)
                                 .arg(tally.skipped));
    }
    TCliContext::Say(QStringLiteral("%1 customers").arg(model.Customer()->RecordCount()));
    // A signal outranks a storage failure, and that outranks an incomplete crawl. A run stopped by
    // SIGINT whose output file also failed therefore exits with the signal's code.
    if (stop.Caught())
        return stop.ExitCode();
    if (!written || !saved)
        return CliExit::Storage;
    return complete ? CliExit::Ok : CliExit::CrawlFailed;
}

int CmdListCustomers(TCliContext& ctx, const QStringList& words) {
    TCliArgs args;
    const QString notContacted = QStringLiteral("not-contacted");
    const QString excludeFlagged = QStringLiteral("exclude-flagged");
    const QString usage = QStringLiteral("list-customers [--class NAME|all|unclassified] "
                                         "[--not-contacted [--days N]] [--exclude-flagged]");
    if (!args.Accept(
            words, 0,
            {QStringLiteral("class"), notContacted, QStringLiteral("days"), excludeFlagged}, usage,
            {notContacted, excludeFlagged}))
        return CliExit::Usage;
    // --days N: not contacted within the last N days (a buyer never contacted is not).
    int days = 0;
    if (args.Has(QStringLiteral("days"))) {
        bool ok = false;
        days = args.Value(QStringLiteral("days")).toInt(&ok);
        if (!ok || days <= 0 || !args.Has(notContacted)) {
            TCliContext::Say(QStringLiteral("--days takes a number of days above 0, with "
                                            "--not-contacted; usage: ") +
                             usage);
            return CliExit::Usage;
        }
    }
    if (const int rc = ctx.Login())
        return rc;
    const auto classId = ResolveClass(ctx, ClassKind::Customers,
                                      args.Value(QStringLiteral("class"), QStringLiteral("all")));
    if (!classId)
        return CliExit::NotFound;
    const TCustomerFilter filter{args.Has(excludeFlagged), args.Has(notContacted), days,
                                 QDateTime::currentDateTime()};
    return StreamCustomers(ctx, *classId, filter);
}
