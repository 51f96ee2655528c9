// Fuzz target: the shop lookup's pages (item search, seller rating page, shop home page) and
// its key classification, all over the same bytes. Built by trovex_add_fuzz.
#include "core/textcodec.h"
#include "shops/findshop.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        abort();
}

bool Clean(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TShopLookupParser parser;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString page = TextCodec::FromGbk(bytes);

    const int kind = parser.ClassifyShopKey(QString::fromUtf8(bytes.left(300)));
    Check(kind >= ShopKeyKind::Other && kind <= ShopKeyKind::RatePage);

    Check(parser.ParseNickSearchPage(page) >= 0);

    TShop rate;
    if (parser.ParseShopRatePage(page, rate)) {
        Check(rate.isB2C == 0 || rate.isB2C == 1);
        Check(rate.creditGrade >= 0);
        Check(!rate.area.contains(QStringLiteral("&nbsp;")));
    }
    Check(Clean(rate.taobaoID) && Clean(rate.shopUrl) && Clean(rate.area));

    TShop home;
    const bool found = parser.ParseShopHomePage(page, home);
    Check(found == (home.shopId > 0 && home.userId > 0));
    Check(Clean(home.shopName));
    return 0;
}
