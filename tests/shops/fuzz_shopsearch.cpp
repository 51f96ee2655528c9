// Fuzz target: a shop search result page (GBK bytes). Built by trovex_add_fuzz.
#include "core/textcodec.h"
#include "shops/shopsearch.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// abort ends the process, which the fuzzer records as a finding with its input; it also works in
// builds where assert is compiled out.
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
    static const TShopPageParser parser;
    // The class set here must come back on each shop of the batch, which the loop below checks.
    TShopSearch search;
    search.classId = 16;
    search.className = QStringLiteral("手机");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TShopSearchPage page = parser.ParseShopSearchPage(TextCodec::FromGbk(bytes), search);
    if (page.counter) {
        // The crawler asks for current + 1 next: that must not overflow.
        Check(page.counter->current < std::numeric_limits<int>::max());
        Check(page.counter->total < std::numeric_limits<int>::max());
    }
    // A page that has items must also have a counter, since the next page number is taken from it.
    Check(page.counter || !page.hasItems);
    Check(page.batch.count == page.batch.shops.size());
    Check(page.batch.count <= TShopPageParser::MaxItemsPerPage);
    for (const TShop& s : page.batch.shops) {
        Check(s.creditGrade >= 0 && s.creditGrade <= 25);
        Check(s.isB2C == 0 || s.isB2C == 1);
        Check(s.industry == 16 && s.industryCn == search.className);
        Check(Clean(s.shopUrl) && Clean(s.shopName) && Clean(s.logoUrl) && Clean(s.goodsList) &&
              Clean(s.taobaoID) && Clean(s.area));
        // Clean lets a tab pass, so the goods list, which may hold none, needs its own check.
        Check(!s.goodsList.contains(QLatin1Char('\t')));
    }
    return 0;
}
