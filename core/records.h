#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>
#include <array>
#include <cstdint>

// Plain value records shared by every subsystem. Field names are also the column names of
// the account database and of the in-memory datasets.

// Accepted seller or buyer credit grades: flag k stands for grade k + 1 (red1..crown5).
// No flag set accepts every grade, 0 included; any flag set never accepts grade 0.
struct TRank {
    bool red1 = false, red2 = false, red3 = false, red4 = false, red5 = false;
    bool blue1 = false, blue2 = false, blue3 = false, blue4 = false, blue5 = false;
    bool cap1 = false, cap2 = false, cap3 = false, cap4 = false, cap5 = false;
    bool crown1 = false, crown2 = false, crown3 = false, crown4 = false, crown5 = false;

    static constexpr int Count = 20;
    bool& flag(int k); // k is clamped to 0..Count-1
    bool flag(int k) const;
    bool any() const;
    bool accepts(int grade) const;
};

// Accepted VIP levels: flag k stands for level k. No flag set accepts every level.
struct TVipGrade {
    bool vip0 = false, vip1 = false, vip2 = false, vip3 = false, vip4 = false, vip5 = false,
         vip6 = false;

    static constexpr int Count = 7;
    bool& flag(int k); // k is clamped to 0..Count-1
    bool flag(int k) const;
    bool any() const;
    bool accepts(int level) const;
};

struct TShop {
    int64_t userId = 0;
    QString taobaoID;
    int16_t creditGrade = 0;
    QString shopName;
    int64_t shopId = 0;
    int32_t industry = 0;
    QString industryCn;
    int16_t isB2C = 0;
    QString shopType;
    QString area;
    int16_t online = 0;
    QString goodsList;
    int32_t goodsAmount = 0;
    QString shopUrl;
    QString logoUrl;
    int32_t classId = 0;

    friend bool operator==(const TShop&, const TShop&) = default;
};

struct TShopList {
    int32_t count = 0;
    QVector<TShop> shops;
};

struct TTradeRecord {
    int64_t recordId = 0;
    int64_t userId = 0;
    QString taobaoID;
    int16_t creditGrade = 0;
    int32_t creditCores = 0;
    int16_t vipGrade = 0;
    QString rateTime;
    double rateCash = 0;
    QString auctionTitle;
    QString auctionSku;
    QString auctionLink;
    int32_t rateResult = 0;
    QString shopName;
    int64_t shopId = 0;
    int32_t industry = 0;
    QString industryCn;
    QString shopTaobaoID;
    QString shopUrl;
    int16_t online = 0;

    friend bool operator==(const TTradeRecord&, const TTradeRecord&) = default;
};

struct TTradeRecordList {
    int32_t count = 0;
    QVector<TTradeRecord> datas;
};

struct TCustomer {
    int64_t userId = 0;
    QString taobaoID;
    QString userLink;
    int16_t creditGrade = 0;
    int32_t creditCores = 0;
    int16_t online = 0;
    int16_t vipGrade = 0;
    QString rateTime;
    double rateCash = 0;
    QString rateGoods;
    QString shopName;
    int64_t shopId = 0;
    QString shopType;
    int32_t classId = 0;

    friend bool operator==(const TCustomer&, const TCustomer&) = default;
};

struct TShopSearch {
    QString className;
    int32_t classId = 0;
    QString keyWord;
    QString area;
    bool byShop = false;
    bool byOwner = false;
    bool byWare = false;
    bool online = false;
    bool isMall = false;
    TRank rank;
};

struct TCustSearch {
    QString shopKey;
    int64_t userId = 0;
    int64_t shopId = 0;
    TRank rank;
    TVipGrade vipGrade;
    QString ware;
    QDateTime fromTime;
    QDateTime endTime;
    double cashFrom = 0;
    double cashEnd = 0;
    bool online = false;
    // Saved customers only: bought from at least this many different peers (0: no bound).
    int32_t minPeers = 0;
    // Saved customers only: what the seller did about them. Never contacted; not contacted
    // within this many days (0: no bound; a buyer never contacted passes); without the
    // buyers flagged "勿扰"; without those with a saved trade rated negative.
    bool neverContacted = false;
    int32_t notContactedDays = 0;
    bool excludeFlagged = false;
    bool excludeNegative = false;
};

struct TClassRec {
    int32_t classId = 0;
    QString className;
    int32_t showIndex = 0;

    friend bool operator==(const TClassRec&, const TClassRec&) = default;
};

struct TClassList {
    int32_t nRec = 0;
    QVector<TClassRec> data;
};

// Carries one class on a combo box item; the first item of every class combo is "未分类".
class TClassObj {
public:
    TClassObj() = default;
    TClassObj(QString aName, int32_t aId, int32_t aNo) : name(std::move(aName)), id(aId), no(aNo) {}
    QString name;
    int32_t id = 0;
    int32_t no = 0;
};

struct TWWState {
    QString account;
    int16_t state = 0;
};

struct TWWStateList {
    int32_t count = 0;
    QVector<TWWState> state;
};

struct TFAQMessage {
    QString msgId;
    int16_t msgType = 0;
    QString author;
    QString content;
    QString msgTime;
};

struct TUser {
    QString id;
    QString name;
    QString pass;
    QString email;
    QString wwId;
    QString wwPass;
    QString sessionKey;
    int16_t option = 0;
};

// Class ids with a meaning of their own.
namespace ClassIds {
constexpr int32_t NothingChosen = -2;
constexpr int32_t All = -1;
constexpr int32_t Unclassified = 0;
} // namespace ClassIds

inline const QString UnclassifiedName = QStringLiteral("未分类");

// Grade of a marketplace credit picture name ("red_1" .. "crown_5"), case-insensitive;
// any other name is 0.
int CreditGradeFromName(const QString& name);

// The picture name of a grade 1..20, empty for anything else.
QString CreditPictureName(int grade);
