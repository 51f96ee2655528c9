// Commands over peer shops: find-peers, list-peers.
#include "app/cli/cliclasses.h"
#include "app/cli/commands.h"
#include "app/cli/crawlloop.h"
#include "app/cli/recordjson.h"
#include "app/cli/recordstream.h"
#include "shops/category.h"
#include "shops/peerstore.h"
#include "shops/shopnetproxy.h"
#include "store/swrowcursor.h"
#include "store/swunidriver.h"
#include "web/endpoints.h"

namespace {

// Searches the marketplace for peer shops and lists the shops already saved, with one JSON line
// for each shop. A search turns its words into a TShopSearch, crawls the result pages into a
// TShopList held in memory, and only then writes the lines and saves the shops, so a stopped or
// failed crawl still delivers what it had found. The crawler emits from its own thread while the
// handlers run on the command's thread. Listing needs no crawl and reads its rows straight from
// the database.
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
    search.keyWord = args.Value(QStringLiteral("keyword")).trimmed();
    // The keyword is trimmed first, so one made of spaces is refused here. Leaving the option out
    // also gives an empty keyword, but that is a valid search.
    if (args.Has(QStringLiteral("keyword")) && search.keyWord.isEmpty()) {
        *error = QStringLiteral("--keyword needs a word (leave it out to search without one)");
        return std::nullopt;
    }
    search.area = args.Value(QStringLiteral("area"));
    search.online = args.Has(QStringLiteral("online"));
    search.isMall = args.Has(QStringLiteral("mall"));
    if (args.Has(QStringLiteral("scope"))) {
        // The marketplace searches all three when none is ticked, so "none" is no choice.
        if (args.Value(QStringLiteral("scope")).trimmed().isEmpty()) {
            *error = QStringLiteral("--scope needs at least one of shop, owner and ware");
            return std::nullopt;
        }
        for (const QString& part :
             args.Value(QStringLiteral("scope")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Spaces around a name are dropped, but case counts: "shop, owner" sets two flags,
            // while "Shop" ends in the error below.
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
            // The ok flag covers text that is not a number, and the range protects the flag index
            // computed below.
            if (!ok || grade < 1 || grade > 20) {
                *error = QStringLiteral("--grades takes numbers from 1 to 20, not %1").arg(part);
                return std::nullopt;
            }
            // Grades count from 1 and flags from 0, so --grades 1,7 sets flags 0 and 6, and the
            // highest grade, 20, sets flag 19.
            search.rank.flag(grade - 1) = true;
        }
    }
    if (args.Has(QStringLiteral("category"))) {
        bool ok = false;
        const int id = args.Value(QStringLiteral("category")).toInt(&ok);
        const auto categories = CategoryFile::Load(CategoryFile::PathIn(ctx.Session().AppPath()));
        // The toInt call yields 0 for text that is not a number. Without the ok test such text
        // would be looked up as category 0.
        const auto category = ok ? CategoryFile::Find(categories, id) : std::nullopt;
        if (!category) {
            *error = QStringLiteral("no category %1 in the category file")
                         .arg(args.Value(QStringLiteral("category")));
            return std::nullopt;
        }
        // Both values come from the entry found in the file, so the id and the name sent with the
        // search belong together.
        search.classId = category->id;
        search.className = category->name;
    }
    return search;
}

// Every shop the search finds, in order; false when the crawl did not reach the last page.
bool Search(const TShopSearch& search, bool byKey, TShopList& found, TStopSignals& stop) {
    TShopNetProxyObj crawler(CurrentWebSettings(), Endpoints::Get());
    crawler.SetByKey(byKey);
    crawler.SetShopSearch(search);
    TRetryCounter retries;
    QObject receiver; // lives on this thread, so the blocking calls are handled here
    QObject::connect(
        &crawler, &TShopNetProxyObj::ShopPage, &receiver,
        [&](int total, int current) {
            // The counter is shared with RunCrawl, so a page that arrives is reported to it as a
            // success between network failures.
            retries.Succeeded();
            TCliContext::Say(QStringLiteral("page %1 of %2").arg(current).arg(total));
        },
        Qt::BlockingQueuedConnection);
    // The blocking connection holds the crawler's thread until the handler returns, so found can
    // be changed here without a lock. Batches are appended in order of arrival with no check for
    // repeated shops, and count is set again each time to match the list.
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
        &crawler, &TPagedCrawler::NetFail, &receiver,
        [&] { TCliContext::Say(crawler.LastError()); }, Qt::BlockingQueuedConnection);
    const bool complete = RunCrawl(crawler, retries, stop);
    // The crawler's thread must have ended before this function returns, because the crawler, the
    // receiver and the retry counter are locals that are destroyed then. The result is kept in a
    // variable so that the wait can come first.
    crawler.WaitFinished();
    return complete;
}

// Saves every shop into the class (created when missing) in one transaction and says how
// many were new and how many came from other classes. False when it failed (said).
bool SaveShops(TCliContext& ctx, const QString& className, const QVector<TShop>& shops) {
    const TSaveTally tally = TPeerStore(&ctx.DB()).Save(shops, className);
    if (!tally.committed) {
        TCliContext::Say(QStringLiteral("nothing saved: ") + tally.error);
        return false;
    }
    if (tally.skipped > 0)
        TCliContext::Say(
            QStringLiteral("%1 shops could not be saved: %2").arg(tally.skipped).arg(tally.error));
    // The three counts are derived from saved, known and moved, where moved is part of known. With
    // 10 saved, 6 known and 2 moved, the line says 4 new, 2 moved and 4 already in the class.
    TCliContext::Say(QStringLiteral("saved %1 shops into class %2 (%3): %4 new, %5 moved from "
                                    "other classes, %6 already in it")
                         .arg(tally.saved)
                         .arg(tally.classId)
                         .arg(className)
                         .arg(tally.saved - tally.known)
                         .arg(tally.moved)
                         .arg(tally.known - tally.moved));
    // A partly successful save returns false, so the command exits with Storage even though the
    // other shops were committed.
    return tally.skipped == 0;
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
    const QString saveClass = args.Value(QStringLiteral("save")).trimmed();
    // Checked before the crawl, so that a blank class name is not discovered only when the results
    // are ready to be saved.
    if (args.Has(QStringLiteral("save")) && saveClass.isEmpty()) {
        TCliContext::Say(QStringLiteral("--save needs a class name"));
        return CliExit::Usage;
    }
    // SearchOf needs the session's AppPath to find the category file, so the session is opened
    // before the words are fully checked. The login waits until they have passed.
    if (!ctx.OpenSession())
        return CliExit::Storage;
    QString error;
    const auto search = SearchOf(ctx, args, &error);
    if (!search) {
        TCliContext::Say(error);
        return CliExit::Usage;
    }
    // Area, online, mall and grades are criteria of the advanced search only.
    bool advanced = args.Has(QStringLiteral("advanced"));
    // One of these options is enough: --online alone makes advanced true, and Search is then
    // called with byKey false.
    for (const char* option : {"area", "online", "mall", "grades"})
        advanced = advanced || args.Has(QLatin1String(option));
    // Opened ahead of the login and the crawl, so a path that cannot be opened ends the command
    // before that work is done.
    if (args.Has(QStringLiteral("out")) && !ctx.OpenOutputFile(args.Value(QStringLiteral("out"))))
        return CliExit::Usage;
    if (const int rc = ctx.Login())
        return rc;
    if (!ctx.CheckProxy())
        return CliExit::CrawlFailed;

    TStopSignals stop;
    TShopList found;
    const bool complete = Search(*search, !advanced, found, stop);
    if (stop.Caught())
        TCliContext::Say(QStringLiteral("stopped by %1: %2 shops found")
                             .arg(QLatin1String(stop.Name()))
                             .arg(found.shops.size()));

    for (const TShop& shop : found.shops)
        ctx.EmitLine(ShopToJson(shop));
    // The outcome is only noted here and judged after the save, so a failed output file does not
    // prevent the shops from being stored.
    const bool written = ctx.CommitOutput();
    // The crawl is saved whatever became of --out.
    const bool saved = saveClass.isEmpty() || SaveShops(ctx, saveClass, found.shops);
    // The order sets which code wins: a caught signal, then a failed write or save, then an
    // incomplete crawl. A stopped search whose save also failed therefore returns the signal's
    // code.
    if (stop.Caught())
        return stop.ExitCode();
    if (!written || !saved)
        return CliExit::Storage;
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
    // The saved shops as the peer model selects them, so their order is the same; one line
    // each, straight from the select.
    QString sql = QStringLiteral("select * from shop_base");
    if (*classId == ClassIds::NothingChosen)
        sql += QStringLiteral(" where 1<0");
    else if (*classId != ClassIds::All)
        sql += QStringLiteral(" where classId=") + QString::number(*classId);
    TSWRowCursor shops;
    if (!shops.Open(ctx.DB().GetConnection(), sql)) {
        TCliContext::Say(shops.Error());
        return CliExit::Storage;
    }
    const TRowMembers members(shops, RecordMembers::Shop());
    TStopSignals stop;
    std::string& out = ctx.OutputBuffer();
    while (!stop.Caught() && shops.Next()) {
        TJsonWriter line(out);
        line.BeginObject();
        members.Write(line, shops);
        line.EndObject();
        out += '\n';
        ctx.WriteIfFull();
    }
    return ctx.FinishStream(stop, shops.Failed(), shops.Error());
}
