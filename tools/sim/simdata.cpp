/*
 * Builds the simulated market in TMarket's constructor from one seeded random stream: categories
 * first, then buyers, then shops with their ratings, which refer to buyers by index. Because the
 * draws share that stream, adding, dropping or moving one changes the data drawn after it, and
 * another number of buyers gives other shops. Afterwards the lookups and Online only read, while
 * AddRatings changes a shop, using a random stream of its own.
 */
#include "tools/sim/simdata.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>
#include <random>

namespace Sim {

namespace {

// Own draws on top of mt19937 so that the data does not depend on a library's distributions.
class TRandom {
public:
    explicit TRandom(uint32_t seed) : FGen(seed) {}
    // Needs lo <= hi; with hi = lo - 1 the modulus would be 0. Range(1, 99) on a raw draw of 250
    // gives 1 + 250 % 99 = 53.
    int Range(int lo, int hi) { // inclusive
        return lo + static_cast<int>(FGen() % static_cast<uint32_t>(hi - lo + 1));
    }
    bool Chance(int percent) { return Range(0, 99) < percent; }
    // The list must not be empty, since the range would then run from 0 to -1. The reference
    // points into the list, not to a copy.
    template <typename T> const T& Pick(const QVector<T>& list) {
        return list.at(Range(0, static_cast<int>(list.size()) - 1));
    }

private:
    std::mt19937 FGen;
};

QVector<QString> Words(const char* text) {
    QVector<QString> out;
    for (const QString& w : QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.append(w);
    return out;
}

// Each entry is province:city; the constructor splits at the colon and takes both halves, so a new
// entry needs one.
const QVector<QString>& Provinces() {
    static const QVector<QString> v =
        Words("广东:深圳 广东:广州 浙江:杭州 浙江:义乌 上海:上海 北京:北京 江苏:南京 江苏:苏州 "
              "福建:厦门 福建:泉州 四川:成都 湖北:武汉 山东:青岛 河南:郑州 湖南:长沙 天津:天津");
    return v;
}

const QVector<QString>& ChineseSyllables() {
    static const QVector<QString> v =
        Words("小 大 美 丽 阿 宝 贝 猫 花 月 星 云 风 雨 甜 心 乐 欢 晴 天 木 子 金 玉 春 秋");
    return v;
}

const QVector<QString>& AsciiNames() {
    static const QVector<QString> v =
        Words("lily tom amy jack coco lucy mike anna kevin sunny happy candy jerry");
    return v;
}

const QVector<QString>& GoodsWords() {
    static const QVector<QString> v =
        Words("连衣裙 T恤 牛仔裤 衬衫 外套 手机壳 耳机 数据线 充电宝 茶叶 坚果 口红 面膜 "
              "运动鞋 背包 手表 台灯 抱枕 玩具 童装");
    return v;
}

// About one nick in ten is masked, one holds a space, one an apostrophe, two are a name with a
// number and half are Chinese. Masked and two-word nicks can repeat: buyers 3 and 13 may both be
// l***3, so the userId is what tells buyers apart.
QString MakeBuyerNick(TRandom& rnd, int index) {
    switch (rnd.Range(0, 9)) {
    case 0: // masked by the marketplace
        return rnd.Pick(AsciiNames()).left(1) + QStringLiteral("***") + QString::number(index % 10);
    case 1:
        return rnd.Pick(AsciiNames()) + QLatin1Char(' ') + rnd.Pick(AsciiNames());
    case 2:
        return rnd.Pick(AsciiNames()) + QStringLiteral("'s") + QString::number(index);
    case 3:
    case 4:
        return rnd.Pick(AsciiNames()) + QString::number(1000 + index);
    default:
        return rnd.Pick(ChineseSyllables()) + rnd.Pick(ChineseSyllables()) +
               rnd.Pick(ChineseSyllables()) + QString::number(index);
    }
}

// 32-bit FNV-1a over the UTF-8 bytes, with the seed mixed into the start value.
uint32_t Fnv(const QString& text, uint32_t seed) {
    uint32_t h = 2166136261u ^ seed;
    for (char c : text.toUtf8()) {
        // Where char is signed, a byte of 0x80 or more, as in Chinese names, would otherwise be
        // sign-extended and change the upper 24 bits too.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

QVector<TCategory> BuiltInCategories() {
    return {{16, QStringLiteral("女装/女士精品")},
            {30, QStringLiteral("男装")},
            {1512, QStringLiteral("手机")},
            {50002766, QStringLiteral("零食/坚果/特产")}};
}

} // namespace

QString TShop::HomeUrl() const {
    if (mall)
        return QStringLiteral("http://brand%1.tmall.com").arg(shopId);
    return QStringLiteral("http://shop%1.taobao.com").arg(shopId);
}

QString TShop::LogoUrl() const {
    // Indexed by TLogoKind, so the order must match the enum; Broken, the last, poses as a jpg.
    static const char* ext[] = {"jpg", "gif", "png", "jpg"};
    return QStringLiteral("http://logo.taobao.com/shop-logo/%1.%2")
        .arg(shopId)
        .arg(QLatin1String(ext[static_cast<int>(logo)]));
}

QVector<TCategory> LoadCategories(const QString& path) {
    QVector<TCategory> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    // atEnd also turns true on a parse error, so a damaged file yields the rows read before the
    // damage. A row without a usable id gets 0 and is dropped by TMarket's constructor.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.qualifiedName() == QLatin1String("z:row")) {
            const auto a = xml.attributes();
            out.append({a.value(QLatin1String("id")).toLongLong(),
                        a.value(QLatin1String("name")).toString()});
        }
    }
    return out;
}

TMarket::TMarket(const TOptions& options) : FOptions(options) {
    if (!options.categoryFile.isEmpty())
        FCategories = LoadCategories(options.categoryFile);
    // The "all categories" row is no category of a shop.
    FCategories.erase(std::remove_if(FCategories.begin(), FCategories.end(),
                                     [](const TCategory& c) { return c.id <= 0; }),
                      FCategories.end());
    // Covers an empty path, an unreadable file and one without a usable row; the shops below pick
    // from this list, so it must hold something.
    if (FCategories.isEmpty())
        FCategories = BuiltInCategories();

    TRandom rnd(options.seed);
    const int buyerCount = std::max(1, options.buyers);
    FBuyers.reserve(buyerCount);
    for (int i = 0; i < buyerCount; ++i) {
        TBuyer b;
        // Each buyer has a block of 7 ids and draws one within it, so ids are unique and rise with
        // i: buyer 2 gets one from 500000014 to 500000020. Shop and seller ids below use blocks of
        // 3 and 11 in the same way.
        b.userId = 500000000 + i * 7 + rnd.Range(0, 6);
        b.nick = MakeBuyerNick(rnd, i);
        b.grade = rnd.Range(0, 20);
        b.vip = rnd.Range(0, 6);
        FBuyers.append(b);
    }

    for (int i = 0; i < std::max(0, options.shops); ++i) {
        TShop s;
        s.shopId = 100000 + i * 3 + rnd.Range(0, 2);
        s.userId = 2000000 + i * 11 + rnd.Range(0, 10);
        const TCategory& cat = rnd.Pick(FCategories);
        s.category = cat.id;
        s.categoryName = cat.name;
        const QStringList place = rnd.Pick(Provinces()).split(QLatin1Char(':'));
        s.province = place.at(0);
        s.city = place.at(1);
        s.grade = rnd.Range(1, 20);
        // Dividing the points by 250 returns the grade: grade 7 gives 1750 to 1999.
        s.creditPoints = s.grade * 250 + rnd.Range(0, 249);
        s.mall = rnd.Chance(15);
        // The trailing i keeps seller nicks unique; ShopByNick returns the first match and could
        // not tell two apart.
        s.nick = (i % 3 == 0 ? rnd.Pick(AsciiNames()) + QStringLiteral("_shop")
                             : rnd.Pick(ChineseSyllables()) + rnd.Pick(ChineseSyllables()) +
                                   QStringLiteral("小店")) +
                 QString::number(i);
        // One at least, because the shop's name is made with the first; the picks can repeat.
        const int goodsCount = rnd.Range(1, 4);
        for (int g = 0; g < goodsCount; ++g)
            s.goods.append(rnd.Pick(GoodsWords()));
        s.name = s.city + s.goods.first() +
                 (s.mall ? QStringLiteral("旗舰店") : QStringLiteral("店")) + QString::number(i);
        s.goodsAmount = rnd.Range(0, 2000);
        s.logo = static_cast<TLogoKind>(rnd.Range(0, 3));
        const int ratings = rnd.Range(0, 120);
        // Dates walk backwards from here, a day at a time after some 40 percent of the ratings.
        // Days run from 28 down to 1, so each date exists in February too.
        int year = 2012, month = 12, day = 28;
        for (int r = 0; r < ratings; ++r) {
            TRating t;
            // A block of 1000 ids per shop leaves room for its 120 ratings at most. AddRatings
            // numbers from 90000000000, above these for the shop counts main accepts.
            t.id = 80000000000LL + static_cast<int64_t>(i) * 1000 + r;
            t.buyer = rnd.Range(0, buyerCount - 1);
            const QString& word = rnd.Pick(GoodsWords());
            t.title = QStringLiteral("%1 %2 新款 %3号").arg(s.city, word).arg(rnd.Range(1, 99));
            t.link = QStringLiteral("http://item.taobao.com/item.htm?id=%1").arg(t.id + 7);
            t.price = rnd.Range(100, 99900) / 100.0;
            t.date = QStringLiteral("%1.%2.%3 %4:%5:%6")
                         .arg(year)
                         .arg(month, 2, 10, QLatin1Char('0'))
                         .arg(day, 2, 10, QLatin1Char('0'))
                         .arg(rnd.Range(0, 23), 2, 10, QLatin1Char('0'))
                         .arg(rnd.Range(0, 59), 2, 10, QLatin1Char('0'))
                         .arg(rnd.Range(0, 59), 2, 10, QLatin1Char('0'));
            // The tenth that is not 1 is split evenly, so 0 and -1 come to about 5 percent each.
            t.result = rnd.Chance(90) ? 1 : (rnd.Chance(50) ? 0 : -1);
            s.ratings.append(t);
            if (rnd.Chance(40) && --day < 1) {
                day = 28;
                if (--month < 1) {
                    month = 12;
                    --year;
                }
            }
        }
        FShops.append(s);
    }
}

// A linear search, null when no shop matches. The pointer leads into FShops, which gets no more
// shops after construction.
const TShop* TMarket::ShopById(int64_t shopId) const {
    for (const TShop& s : FShops)
        if (s.shopId == shopId)
            return &s;
    return nullptr;
}

const TShop* TMarket::ShopByUser(int64_t userId) const {
    for (const TShop& s : FShops)
        if (s.userId == userId)
            return &s;
    return nullptr;
}

const TShop* TMarket::ShopByNick(const QString& nick) const {
    for (const TShop& s : FShops)
        if (s.nick == nick)
            return &s;
    return nullptr;
}

QVector<TRating> TMarket::AddRatings(int64_t sellerUserId, int count) {
    QVector<TRating> added;
    TShop* shop = nullptr;
    for (TShop& s : FShops)
        if (s.userId == sellerUserId)
            shop = &s;
    if (shop == nullptr || count <= 0)
        return added;
    // FAdded in the seed gives a second call for the same seller other draws than the first, while
    // the same calls in the same order repeat the same ratings.
    TRandom rnd(FOptions.seed ^ static_cast<uint32_t>(sellerUserId) ^
                static_cast<uint32_t>(FAdded * 2654435761u));
    // Dated a day after the newest rating the seller has, so that the list stays newest first.
    QDateTime when = QDateTime::fromString(QStringLiteral("2012.12.28 00:00:00"),
                                           QStringLiteral("yyyy.MM.dd hh:mm:ss"));
    if (!shop->ratings.isEmpty()) {
        const QDateTime newest = QDateTime::fromString(shop->ratings.first().date,
                                                       QStringLiteral("yyyy.MM.dd hh:mm:ss"));
        if (newest.isValid())
            when = newest;
    }
    // A whole day, because ratings of one day carry random times: one further down the list may be
    // later in the day than the first, yet still falls before the new ones.
    when = when.addDays(1);
    for (int k = 0; k < count; ++k) {
        TRating t;
        t.id = 90000000000LL + ++FAdded;
        t.buyer = rnd.Range(0, static_cast<int>(FBuyers.size()) - 1);
        const QString& word = rnd.Pick(GoodsWords());
        t.title = QStringLiteral("%1 %2 新款 %3号").arg(shop->city, word).arg(rnd.Range(1, 99));
        t.link = QStringLiteral("http://item.taobao.com/item.htm?id=%1").arg(t.id + 7);
        t.price = rnd.Range(100, 99900) / 100.0;
        // The newest of the added ratings comes first.
        t.date = when.addSecs(count - k).toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
        t.result = 1;
        added.append(t);
    }
    // Older ratings move count places down, so they may land on a later page of the rating list.
    shop->ratings = added + shop->ratings;
    return added;
}

bool TMarket::Online(const QString& nick) const {
    // Depends on the nick's exact spelling and the seed alone, so names that are no account of the
    // market get an answer too. 0 percent means nobody, 100 everybody.
    return Fnv(nick, FOptions.seed) % 100 < static_cast<uint32_t>(FOptions.onlinePercent);
}

} // namespace Sim
