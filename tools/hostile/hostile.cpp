#include "tools/hostile/hostile.h"

#include "core/textcodec.h"
#include "web/endpoints.h"

#include <chrono>
#include <httplib.h>
#include <thread>

namespace Hostile {

namespace {

std::string Gbk(const QString& text) {
    const QByteArray b = TextCodec::ToGbk(text);
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// The CRC-32 that gzip uses, computed bit by bit. The start value and the final inversion belong
// to it; empty data gives 0.
uint32_t Crc32(const QByteArray& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= static_cast<uint8_t>(ch);
        // 0 - (crc & 1) is a mask: all ones when the low bit is set, otherwise 0. The polynomial
        // is thus applied for set bits without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A gzip member made of Qt's zlib stream: its header and checksum replaced by gzip's.
std::string Gzip(const QByteArray& data) {
    const QByteArray z = qCompress(data, 9); // 4 bytes of length, then a zlib stream
    // Leaves the bare deflate data: 4 length bytes and the 2-byte zlib header go at the front, the
    // 4-byte Adler-32 at the end. Of 100 bytes, the 90 from offset 6 remain.
    const QByteArray deflate = z.mid(4 + 2, z.size() - 4 - 2 - 4);
    // The explicit length is needed because the header contains zero bytes, at which a plain C
    // string would end.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out.append(deflate.constData(), static_cast<size_t>(deflate.size()));
    // The gzip trailer is little-endian: 0x01020304 is written as 04 03 02 01. The checksum must
    // come before the length.
    auto le32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    le32(Crc32(data));
    le32(static_cast<uint32_t>(data.size()));
    return out;
}

// The parameter is a row offset with 40 rows to a page: 0 and 39 give page 1, 40 gives 2, 80 gives
// 3. Missing, negative or non-numeric values give page 1.
int PageOfOffset(const httplib::Request& req) {
    const int offset = req.has_param("s") ? std::atoi(req.get_param_value("s").c_str()) : 0;
    return std::max(0, offset) / 40 + 1;
}

int RequestedRatePage(const httplib::Request& req) {
    return req.has_param("current_page")
               ? std::max(1, std::atoi(req.get_param_value("current_page").c_str()))
               : 1;
}

// Sleeps in slices of 5 ms, so a raised stop flag ends even a long wait quickly.
void Sleep(const THostileHook::TState& state, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!state.stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

const std::vector<std::pair<std::string, TFault>>& FaultNames() {
    static const std::vector<std::pair<std::string, TFault>> names = {
        {"slow-drip", TFault::SlowDrip},
        {"endless-body", TFault::EndlessBody},
        {"redirect-loop", TFault::RedirectLoop},
        {"redirect-scheme", TFault::RedirectScheme},
        {"redirect-loopback", TFault::RedirectLoopback},
        {"redirect-private", TFault::RedirectPrivate},
        {"truncated-chunks", TFault::TruncatedChunks},
        {"short-body", TFault::ShortBody},
        {"stuck-counter", TFault::StuckCounter},
        {"endless-pages", TFault::EndlessPages},
        {"shrinking-list", TFault::ShrinkingList},
        {"behind-ratings", TFault::BehindRatings},
        {"endless-ratings", TFault::EndlessRatings},
        {"many-ratings", TFault::ManyRatings},
        {"deep-list", TFault::DeepList},
        {"gzip-body", TFault::GzipBody},
        {"not-a-page", TFault::NotAPage},
    };
    return names;
}

// The match is exact and case-sensitive. fault keeps its value when the name is unknown.
bool ParseFault(const std::string& name, TFault& fault) {
    for (const auto& [n, f] : FaultNames())
        if (n == name) {
            fault = f;
            return true;
        }
    return false;
}

// One search page with a single shop. The counter shows current/total just as given, even when the
// two make no sense together. Shop and user numbers follow from current, so pages differ: page 3
// holds shop900003 and user-rate-8000003.
QString ShopSearchPage(int current, int total) {
    const TEndpoints ep = Endpoints::Get();
    QString page = QStringLiteral("<html><body>\r\n<span class=\"page-info\">%1/%2</span>\r\n"
                                  "<table>\r\n<!-- 表格内容循环 开始 -->\r\n")
                       .arg(current)
                       .arg(total);
    page += QStringLiteral(
                "<tr>\r\n<td class=\"logo\">\r\n<a class=\"shop-logo\" "
                "href=\"http://shop%1.%2\" target=\"_blank\" title=\"第%3页的店\"><img "
                "src=\"http://logo.%2/shop-logo/%1.jpg\" /></a>\r\n</td>\r\n<td class=\"info\">\r\n"
                "<p class=\"seller\">掌柜：<a class=\"seller-nick\" "
                "href=\"http://%4/user-rate-%5.htm\">hostile_%3</a></p>\r\n"
                "<span class=\"rank\" data-rank=\"3\"></span>\r\n</td>\r\n</tr>\r\n")
                .arg(900000 + current)
                .arg(ep.MarketplaceDomain)
                .arg(current)
                .arg(ep.RateHost)
                .arg(8000000 + current);
    page += QStringLiteral("<!-- 表格内容循环 结束 -->\r\n</table>\r\n</body></html>\r\n");
    return page;
}

QString RateListPage(int current, int maxPage, int ratings) {
    QString page = QStringLiteral("<html><script>\r\nTB.rateList = {rateList:{'watershed':"
                                  "2000000000,currentPageNum:%1,\"maxPage\":%2,rateListDetail:[")
                       .arg(current)
                       .arg(maxPage);
    // Just a starting size to save regrowth on huge lists; the string still grows when the entries
    // need more.
    page.reserve(page.size() + qsizetype(ratings) * 64);
    for (int i = 0; i < ratings; ++i) {
        if (i)
            page += QLatin1Char(',');
        // Keeps ids distinct between pages of up to 1000000 ratings: entry 5 of page 2 is 2000005.
        // The cast comes first, so the product does not overflow an int at high page numbers.
        const qint64 id = qint64(current) * 1000000 + i;
        page += QStringLiteral("{id:%1,displayUserNumId:%1,displayUserNick:\"b%1\","
                               "auctionPrice:\"1.00\",rateDate:\"2012.12.28\",rateResult:1}")
                    .arg(id);
    }
    page += QStringLiteral("]}};\r\n</script></html>\r\n");
    return page;
}

THostileHook::THostileHook(Sim::TSimServer& sim, const TOptions& options)
    : FSim(sim), FState(std::make_shared<TState>()) {
    const int simPort = sim.port();
    std::shared_ptr<TState> state = FState;
    sim.setHook([options, state, simPort](const Sim::TRequestRecord& rec, const std::string& path,
                                          const httplib::Request& req, httplib::Response& res) {
        if (!options.host.empty() && rec.host != options.host)
            return false;
        if (!options.path.empty() && path != options.path)
            return false;
        ++state->hits;
        res.status = 200;
        const char* html = "text/html; charset=GBK";
        switch (options.fault) {
        case TFault::SlowDrip:
            res.set_chunked_content_provider(html,
                                             [state, options](size_t, httplib::DataSink& sink) {
                                                 Sleep(*state, options.dripMs);
                                                 return !state->stop && sink.write("x", 1);
                                             });
            break;
        case TFault::EndlessBody:
            res.set_chunked_content_provider(html, [state](size_t, httplib::DataSink& sink) {
                static const std::string block(64 * 1024, 'x');
                return !state->stop && sink.write(block.data(), block.size());
            });
            break;
        case TFault::RedirectLoop:
            res.set_redirect("http://" + rec.host + rec.target, 302);
            break;
        case TFault::RedirectScheme:
            res.set_redirect("file:///etc/passwd", 302);
            break;
        case TFault::RedirectLoopback:
            res.set_redirect("http://127.0.0.1:" + std::to_string(simPort) + "/_sim/echo", 302);
            break;
        case TFault::RedirectPrivate:
            res.set_redirect("http://10.255.255.1/", 302);
            break;
        case TFault::RedirectTo:
            res.set_redirect(options.location, 302);
            break;
        case TFault::TruncatedChunks: {
            auto body = std::make_shared<std::string>(Gbk(RateListPage(1, 1, 20)));
            res.set_chunked_content_provider(html, [body](size_t offset, httplib::DataSink& sink) {
                if (offset == 0)
                    sink.write(body->data(), body->size() / 2);
                return false; // hang up without the last chunk
            });
            break;
        }
        case TFault::ShortBody: {
            auto body = std::make_shared<std::string>(Gbk(RateListPage(1, 1, 20)));
            res.set_content_provider(body->size(), html,
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0)
                                             sink.write(body->data(), body->size() / 2);
                                         return false;
                                     });
            break;
        }
        case TFault::StuckCounter:
            res.set_content(Gbk(ShopSearchPage(1, 5)), html);
            break;
        case TFault::EndlessPages: {
            const int p = PageOfOffset(req);
            res.set_content(Gbk(ShopSearchPage(p, p + 1)), html);
            break;
        }
        case TFault::ShrinkingList: {
            const int p = PageOfOffset(req);
            res.set_content(Gbk(ShopSearchPage(p, p < 3 ? 5 : 2)), html);
            break;
        }
        case TFault::BehindRatings:
            res.set_content(Gbk(RateListPage(1, 5, 20)), html);
            break;
        case TFault::EndlessRatings: {
            const int p = RequestedRatePage(req);
            res.set_content(Gbk(RateListPage(p, p + 1, 20)), html);
            break;
        }
        case TFault::ManyRatings:
            res.set_content(Gbk(RateListPage(1, 1, options.ratings)), html);
            break;
        case TFault::DeepList:
            res.set_content("<script>\r\nTB.rateList = " + std::string(100000, '[') + "\r\n", html);
            break;
        case TFault::GzipBody:
            res.set_content(Gzip(TextCodec::ToGbk(RateListPage(1, 1, 20))), html);
            break;
        case TFault::NotAPage:
            res.set_content("OK", "text/plain");
            break;
        }
        return true;
    });
}

// Raises stop first, so waits and endless bodies end at their next check, then removes the
// handler. The server must outlive this object, as it is used here by reference.
THostileHook::~THostileHook() {
    FState->stop = true;
    FSim.setHook({});
}

} // namespace Hostile
