#pragma once

#include "core/records.h"
#include "core/swregex.h"
#include "shops/shoppatterns.h"
#include "web/endpoints.h"

#include <QString>
#include <QStringList>
#include <optional>

// The marketplace's shop search: the query of one result page and the parsing of the page,
// as pure functions over texts so that they run without the network.
namespace ShopQuery {

// Offset step of "&s=": the marketplace lists 40 shops per page.
constexpr int ShopsPerPage = 40;

// Grade numbers (1..20) of the set flags, in order, separated by ",".
QString BuildRateSumList(const TRank& rank);

// The query of the page to request next. pageIndex is the crawler's page index: -1 or 0
// before the first page (no offset), else the page number after the last page read.
QString BuildQuery(const TShopSearch& search, bool byKey, int pageIndex);

QString SearchUrl(const QString& shopSearchHost, const QString& query);

} // namespace ShopQuery

// The page counter "current/total" of a result page.
struct TShopPageInfo {
    int current = 1;
    int total = 1;
};

// What one result page gave.
struct TShopSearchPage {
    std::optional<TShopPageInfo> counter; // absent: the page is requested again
    bool hasItems = false;                // the table and at least one item were found
    TShopList batch;                      // one shop per item, in page order
};

// The patterns of the result pages, compiled once per parser; MARKET and RATE are taken
// from the endpoints given (their dots match any character, as the patterns expect).
class TShopPageParser {
public:
    // A hostile page cannot make a batch larger than this.
    static constexpr int MaxItemsPerPage = 1000;

    explicit TShopPageParser(const TEndpoints& endpoints = Endpoints::Get());

    std::optional<TShopPageInfo> ParseShopPageInfo(const QString& page) const;
    // The text between the two table-loop comments; absent unless there are exactly two.
    std::optional<QString> ExtractShopList(const QString& page) const;
    // One text per shop item; blank pieces are no items.
    QStringList SplitShopItems(const QString& shopList) const;
    // Every field from an empty record; a pattern that does not match leaves its fields.
    TShop ParseShopItem(const QString& item) const;
    // The whole page; industry and industryCn come from the search's category.
    TShopSearchPage ParseShopSearchPage(const QString& page, const TShopSearch& search) const;

private:
    std::optional<TShopPageInfo> ParseShopPageInfo(const TRegexSubject& page) const;
    TShop ParseShopItem(const TRegexSubject& item) const;

    TPrefixPattern FPageInfo;
    TPrefixPattern FTableLoop;
    TPrefixPattern FItemSplit;
    TLeadLinePattern FShopLink;
    TPrefixPattern FShopId;
    TPrefixPattern FGoodsList;
    TGoodsAmountPattern FGoodsAmount;
    TLeadLinePattern FRateLink;
    TPrefixPattern FDataRank;
    TPrefixPattern FArea;
    TLeadLinePattern FMall;
};

// Nicknames of a batch for the status query: each followed by ";".
QString ShopNicknameList(const TShopList& batch);
// Online states by position; applied only when the answer has one state per shop.
void ApplyShopOnlineStates(TShopList& batch, const TWWStateList& states);

// Escaping of endpoint values inside patterns.
namespace PatternText {
// Every character but letters and digits escaped: dots match only dots.
QString Escaped(const QString& value);
// As Escaped, but dots left as they are (each matches any character).
QString DotsUnescaped(const QString& value);
// A trimmed group as a number; text that is not a number reads as 0.
qint64 ToInt64(const QString& text);
int ToInt32(const QString& text);
} // namespace PatternText
