#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "core/swregex.h"
#include "web/endpoints.h"

#include <QString>
#include <memory>

class THttpClient;

// Kinds of lookup key.
namespace ShopKeyKind {
constexpr int Other = -1;   // another marketplace address: looked up nowhere
constexpr int Nickname = 0; // a seller nickname
constexpr int ShopHome = 1; // http://<label>.<marketplace or mall domain>[/]
constexpr int RatePage = 2; // [http://]<rate host>/user-rate-...
} // namespace ShopKeyKind

// The credit grade (0-20, the index of its picture) of a seller's credit points: 4-10 is one
// heart, ..., above 10,000,000 five gold crowns; under 4 is none.
int16_t SellerCreditGrade(int64_t points);

// The page parsers of the lookup, compiled once for the endpoints given.
class TShopLookupParser {
public:
    explicit TShopLookupParser(const TEndpoints& endpoints = Endpoints::Get());

    int ClassifyShopKey(const QString& key) const;
    // The seller id from the store link of the first item listed; 0 when not found.
    qint64 ParseNickSearchPage(const QString& page) const;
    // Fills the fields the rating page carries; false without the hidden shop id.
    bool ParseShopRatePage(const QString& page, TShop& shop) const;
    // Sets shopId, userId (both 0 first) and shopName; true when both ids are positive.
    bool ParseShopHomePage(const QString& page, TShop& shop) const;

private:
    TSWRegex FAnyAddress;
    TSWRegex FHomeAddress;
    TSWRegex FRateAddress;
    TSWRegex FListSplit;
    TSWRegex FStoreLink;
    TSWRegex FShopIdHidden;
    TSWRegex FShopInfo;
    TSWRegex FArea;
    TSWRegex FIsB2C;
    TSWRegex FGoodsAmount;
    TSWRegex FCredit;
    TSWRegex FMetaShopId;
    TSWRegex FMetaUserId;
    TSWRegex FTitle;
};

// Resolves what a user typed to name a peer (a shop address, a rating page address or a
// seller nickname) into a shop, with at most three page requests. One object per lookup;
// it blocks its caller until done and is bounded by the client's time-outs.
class TFindShopProxyObj {
public:
    explicit TFindShopProxyObj(const TWebSettings& settings = CurrentWebSettings(),
                               const TEndpoints& endpoints = Endpoints::Get());
    ~TFindShopProxyObj();
    TFindShopProxyObj(const TFindShopProxyObj&) = delete;
    TFindShopProxyObj& operator=(const TFindShopProxyObj&) = delete;

    bool DoFindShop(const QString& key);
    const TShop& Shop() const { return FShop; }
    // Why the last DoFindShop failed (for logs and the command line; screens show their own).
    QString GetLastError() const { return FLastError; }
    // Page requests the last DoFindShop sent.
    int RequestCount() const { return FRequests; }

    int ClassifyShopKey(const QString& key) const { return FParser.ClassifyShopKey(key); }

    // Cancels the lookup in flight from another thread.
    void Abort();

private:
    bool Fetch(const QString& url, QString& page);
    bool FindSellerIdByNick(const QString& nick);
    bool ReadShopRatePage(const QString& url);
    bool ReadShopHomePage(const QString& url);
    QString RatePageUrl() const;

    TEndpoints FEndpoints;
    TShopLookupParser FParser;
    std::unique_ptr<THttpClient> FIdHttp;
    TShop FShop;
    QString FLastError;
    int FRequests = 0;
};
