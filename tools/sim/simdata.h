#pragma once

#include <QString>
#include <QVector>
#include <cstdint>

// The simulated marketplace: shops, their sellers and their rated trades, all derived from
// a seed so that every run with the same options serves the same pages.
namespace Sim {

struct TCategory {
    int64_t id = 0;
    QString name;
};

struct TBuyer {
    int64_t userId = 0;
    QString nick;
    int grade = 0; // 0..20
    int vip = 0;   // 0..6
};

struct TRating {
    int64_t id = 0;
    int buyer = 0; // index into TMarket::buyers
    QString title;
    QString link;
    double price = 0;
    QString date; // "yyyy.mm.dd hh:mm:ss"
    int result = 1;
};

enum class TLogoKind { Jpeg, Gif, Png, Broken };

struct TShop {
    int64_t shopId = 0;
    int64_t userId = 0;
    QString nick;
    QString name;
    int64_t category = 0;
    QString categoryName;
    QString province;
    QString city;
    int grade = 1; // seller credit grade 1..20
    int creditPoints = 0;
    bool mall = false;
    QStringList goods; // main goods, shown one per line
    int goodsAmount = 0;
    TLogoKind logo = TLogoKind::Jpeg;
    QVector<TRating> ratings; // newest first

    QString Area() const { return province + QLatin1Char(' ') + city; }
    QString HomeUrl() const; // the shop's address as the marketplace links it
    QString LogoUrl() const;
};

struct TOptions {
    uint32_t seed = 1;
    int shops = 200;
    int buyers = 1000;
    int onlinePercent = 30;
    QString categoryFile; // empty: the built-in list
};

class TMarket {
public:
    explicit TMarket(const TOptions& options = {});

    const TOptions& Options() const { return FOptions; }
    const QVector<TCategory>& Categories() const { return FCategories; }
    const QVector<TShop>& Shops() const { return FShops; }
    const QVector<TBuyer>& Buyers() const { return FBuyers; }

    const TShop* ShopById(int64_t shopId) const;
    const TShop* ShopByUser(int64_t userId) const;
    const TShop* ShopByNick(const QString& nick) const;
    // Whether the messenger reports this account online (stable for a seed).
    bool Online(const QString& nick) const;

    // New ratings for a seller, newer than every rating it has (they come first in its
    // list), with buyers drawn from the seed: the ratings added, none when there is no
    // such seller. Not thread-safe: the server guards it.
    QVector<TRating> AddRatings(int64_t sellerUserId, int count);

private:
    TOptions FOptions;
    QVector<TCategory> FCategories;
    QVector<TShop> FShops;
    QVector<TBuyer> FBuyers;
    int64_t FAdded = 0; // ratings added so far, for their ids and buyers
};

// Reads the rows of an ADO XML recordset category file; empty when unreadable.
QVector<TCategory> LoadCategories(const QString& path);

} // namespace Sim
