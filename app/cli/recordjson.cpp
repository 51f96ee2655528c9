/*
 * Turns saved or crawled records into JSON objects, field by field, through one builder chain per
 * record type. The functions share no state and only read the record. The member names are part of
 * the command-line output, so renaming one changes what scripts reading it receive.
 */
#include "app/cli/recordjson.h"

#include "app/cli/clicontext.h"

namespace {
// Shortens the chains below. It decodes as Latin-1, so member names have to stay plain ASCII.
QString s(const char* name) {
    return QString::fromLatin1(name);
}
} // namespace

// Numbers are widened with int64_t{...}, which the compiler refuses if the conversion could lose a
// value. isB2C and online are written the same way, as integers and not as true or false.
TJsonValue ShopToJson(const TShop& r) {
    TJsonObjectBuilder b;
    b.Add(s("userId"), r.userId)
        .Add(s("taobaoID"), r.taobaoID)
        .Add(s("creditGrade"), int64_t{r.creditGrade})
        .Add(s("shopName"), r.shopName)
        .Add(s("shopId"), r.shopId)
        .Add(s("industry"), int64_t{r.industry})
        .Add(s("industryCn"), r.industryCn)
        .Add(s("isB2C"), int64_t{r.isB2C})
        .Add(s("shopType"), r.shopType)
        .Add(s("area"), r.area)
        .Add(s("online"), int64_t{r.online})
        .Add(s("goodsList"), r.goodsList)
        .Add(s("goodsAmount"), int64_t{r.goodsAmount})
        .Add(s("shopUrl"), r.shopUrl)
        .Add(s("logoUrl"), r.logoUrl)
        .Add(s("classId"), int64_t{r.classId});
    return b.Build();
}

// Holds the customer's own fields only. The "trades" that find-customers promises with each
// customer are not part of this object.
TJsonValue CustomerToJson(const TCustomer& r) {
    TJsonObjectBuilder b;
    b.Add(s("userId"), r.userId)
        .Add(s("taobaoID"), r.taobaoID)
        .Add(s("userLink"), r.userLink)
        .Add(s("creditGrade"), int64_t{r.creditGrade})
        .Add(s("creditCores"), int64_t{r.creditCores})
        .Add(s("online"), int64_t{r.online})
        .Add(s("vipGrade"), int64_t{r.vipGrade})
        .Add(s("rateTime"), r.rateTime)
        .Add(s("rateCash"), r.rateCash)
        .Add(s("rateGoods"), r.rateGoods)
        .Add(s("shopName"), r.shopName)
        .Add(s("shopId"), r.shopId)
        .Add(s("shopType"), r.shopType)
        .Add(s("classId"), int64_t{r.classId});
    return b.Build();
}

// A flat object that carries both sides of a trade: taobaoID sits beside userId, while the shop's
// counterpart is kept apart as shopTaobaoID.
TJsonValue TradeToJson(const TTradeRecord& r) {
    TJsonObjectBuilder b;
    b.Add(s("recordId"), r.recordId)
        .Add(s("userId"), r.userId)
        .Add(s("taobaoID"), r.taobaoID)
        .Add(s("creditGrade"), int64_t{r.creditGrade})
        .Add(s("creditCores"), int64_t{r.creditCores})
        .Add(s("vipGrade"), int64_t{r.vipGrade})
        .Add(s("rateTime"), r.rateTime)
        .Add(s("rateCash"), r.rateCash)
        .Add(s("auctionTitle"), r.auctionTitle)
        .Add(s("auctionSku"), r.auctionSku)
        .Add(s("auctionLink"), r.auctionLink)
        .Add(s("rateResult"), int64_t{r.rateResult})
        .Add(s("shopName"), r.shopName)
        .Add(s("shopId"), r.shopId)
        .Add(s("industry"), int64_t{r.industry})
        .Add(s("industryCn"), r.industryCn)
        .Add(s("shopTaobaoID"), r.shopTaobaoID)
        .Add(s("shopUrl"), r.shopUrl)
        .Add(s("online"), int64_t{r.online});
    return b.Build();
}

// classId is the number that the classId member of shops and customers can be matched against.
TJsonValue ClassToJson(const TClassRec& r) {
    TJsonObjectBuilder b;
    b.Add(s("classId"), int64_t{r.classId})
        .Add(s("className"), r.className)
        .Add(s("showIndex"), int64_t{r.showIndex});
    return b.Build();
}
