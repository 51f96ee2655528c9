// Fuzz target: a rating page as the marketplace may send it (GBK bytes). Built by
// trovex_add_fuzz: a libFuzzer fuzzer under scripts/fuzz, a corpus replay in the tests.
#include "core/textcodec.h"
#include "customers/ratepage.h"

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
    constexpr int kMaxRatings = 50;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& page : {TextCodec::FromGbk(bytes), QString::fromUtf8(bytes)}) {
        int32_t watershed = 0;
        const RatePage::TRatePageResult r = RatePage::ParseRatePage(page, watershed, kMaxRatings);
        Check(r.batch.count == r.batch.datas.size());
        Check(r.batch.count <= kMaxRatings);
        Check(!r.hasList || r.read);
        Check(r.read || !r.unreadable.isEmpty());
        Check(r.read || r.stop);
        QString nicks;
        for (const TTradeRecord& t : r.batch.datas) {
            Check(!RatePage::IsMaskedNick(t.taobaoID));
            Check(t.creditGrade >= 0 && t.creditGrade <= 20);
            Check(Clean(t.taobaoID) && Clean(t.auctionTitle) && Clean(t.auctionLink) &&
                  Clean(t.rateTime));
            nicks += t.taobaoID + QLatin1Char(';');
        }
        Check(nicks == r.nicks);
        // A learned watershed is kept: parsing again with it changes nothing else.
        int32_t again = watershed;
        const RatePage::TRatePageResult s = RatePage::ParseRatePage(page, again, kMaxRatings);
        Check(again == watershed && s.batch.count == r.batch.count);
    }
    return 0;
}
