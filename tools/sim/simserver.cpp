/*
 * Answers GET requests as a simulated marketplace, whether they arrive directly or through the
 * proxy form. A request is reduced to a lower-case host and a path, recorded, then passed to the
 * diagnostic routes, to the hook, or to the page routes, where configured faults may spoil it.
 * Pages read the market under a shared lock and added ratings take it exclusively; a separate
 * mutex covers fault counters, hook and records. Binding happens on the caller's thread and
 * serving on another, which stopping must end before the object dies.
 */
#include "tools/sim/simserver.h"

#include "core/textcodec.h"
#include "tools/exclusiveport.h"
#include "tools/sim/simpages.h"
#include "web/endpoints.h"

#include <QRegularExpression>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <regex>

namespace Sim {

namespace {

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower() is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Brackets are checked first because an IPv6 address contains colons itself: "[::1]:8080" becomes
// "[::1]", while "localhost:8080" is cut at its first colon. An unclosed bracket returns the text
// unchanged.
std::string StripPort(const std::string& host) {
    if (!host.empty() && host.front() == '[') {
        const auto end = host.find(']');
        return end == std::string::npos ? host : host.substr(0, end + 1);
    }
    const auto colon = host.find(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

bool IsLoopback(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

std::string Utf8(const QString& s) {
    return s.toStdString();
}

// The value is handled as raw bytes until the caller's choice of GBK or UTF-8 decodes it. A
// missing parameter gives an empty string, so callers that care about presence use has_param()
// instead.
QString Param(const httplib::Request& req, const char* key, bool gbk) {
    if (!req.has_param(key))
        return {};
    const std::string v = req.get_param_value(key);
    const QByteArray bytes(v.data(), static_cast<qsizetype>(v.size()));
    return gbk ? TextCodec::FromGbk(bytes) : QString::fromUtf8(bytes);
}

// Missing and non-numeric values both give 0, and atoll() stops at the first non-digit, so "12abc"
// gives 12.
int64_t NumParam(const httplib::Request& req, const char* key) {
    return req.has_param(key) ? std::atoll(req.get_param_value(key).c_str()) : 0;
}

void SetGbk(httplib::Response& res, const QString& text) {
    const QByteArray b = TextCodec::ToGbk(text);
    res.set_content(std::string(b.constData(), static_cast<size_t>(b.size())),
                    "text/html; charset=GBK");
}

} // namespace

// The dot alone decides the meaning: "3" is three strikes, "0.25" a quarter of requests, "1" a
// single strike but "1.0" a strike on every draw. On failure, out keeps its old value.
bool TFaultSpec::Parse(const QString& text, TFaultSpec& out) {
    bool ok = false;
    const QString t = text.trimmed();
    if (!t.contains(QLatin1Char('.'))) {
        const int n = t.toInt(&ok);
        if (!ok || n < 0)
            return false;
        out = TFaultSpec{n, 0};
        return true;
    }
    const double r = t.toDouble(&ok);
    if (!ok || r < 0 || r > 1)
        return false;
    out = TFaultSpec{0, r};
    return true;
}

TSimServer::TSimServer(const TServerOptions& options)
    : FOptions(options), FMarket(options.data), FFaultRandom(options.data.seed ^ 0x5eedu) {
    // Only the counts need a running copy, since Strike() uses them up; rates are read from
    // FOptions at each draw.
    for (int i = 0; i < static_cast<int>(TFault::Count); ++i)
        FRemaining[i] = options.faults[i].count;
    FServer = std::make_unique<httplib::Server>();
    Install();
}

TSimServer::~TSimServer() {
    // Request handlers use the members of this object, and destroying a std::thread that is still
    // joinable terminates the program, so serving must end first.
    stop();
}

void TSimServer::Install() {
    // Small answers on a kept-alive connection would otherwise wait for the delayed ACK.
    FServer->set_tcp_nodelay(true);
    // Idle client connections must not hold up stop() for long.
    FServer->set_keep_alive_timeout(2);
    FServer->set_read_timeout(10, 0);
    FServer->set_write_timeout(10, 0);
    UseExclusivePort(*FServer);
    // A single catch-all pattern is used because routing depends on the host as well, and a
    // proxied request carries a whole URL where a path would be.
    FServer->Get(".*",
                 [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
}

bool TSimServer::start(int port, const std::string& address) {
    if (FThread.joinable())
        return false;
    // Clears any older error code, so that errno after the bind does not hold a leftover from
    // earlier calls.
    errno = 0;
    if (port == 0) {
        FPort = FServer->bind_to_any_port(address);
        if (FPort <= 0) {
            FLastError = BindFailure();
            return false;
        }
    } else {
        if (!FServer->bind_to_port(address, port)) {
            FLastError = BindFailure();
            return false;
        }
        FPort = port;
    }
    // An earlier stop() leaves this flag set, which would make every Pause() return at once after
    // a restart.
    FStopping = false;
    // The port is already bound here, so a bind failure has been reported through the return value
    // and only the accept loop runs on the new thread.
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    // stop() before the loop runs would be lost and leave the thread serving for ever.
    for (int i = 0; i < 5000 && !FServer->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool TSimServer::listen(int port, const std::string& address,
                        const std::function<void(int)>& bound) {
    if (!start(port, address))
        return false;
    // Called once the port is known, so a caller that passed port 0 learns the real one before
    // this thread blocks in the join.
    if (bound)
        bound(FPort);
    FThread.join();
    return true;
}

void TSimServer::stop() {
    // Set before the server is stopped so that handlers waiting in Pause() give up within about 10
    // ms instead of holding back the join.
    FStopping = true;
    if (FServer)
        FServer->stop();
    // A thread cannot join itself, so a call made on the serving thread skips the join.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

QString TSimServer::proxy() const {
    return QStringLiteral("127.0.0.1:%1").arg(FPort);
}

void TSimServer::setFault(TFault which, TFaultSpec spec) {
    std::lock_guard<std::mutex> g(FLock);
    FOptions.faults[static_cast<int>(which)] = spec;
    // The new count replaces what was left of the old one; it is not added to it.
    FRemaining[static_cast<int>(which)] = spec.count;
}

void TSimServer::setFaultHost(const QString& host) {
    std::lock_guard<std::mutex> g(FLock);
    FOptions.faultHost = host;
}

void TSimServer::setHook(THook hook) {
    std::lock_guard<std::mutex> g(FLock);
    FHook = std::move(hook);
}

void TSimServer::setWatershed(int64_t sellerUserId, int watershed) {
    std::lock_guard<std::mutex> g(FLock);
    FWatershed[sellerUserId] = watershed;
}

std::vector<TRequestRecord> TSimServer::requests() const {
    std::lock_guard<std::mutex> g(FLock);
    return FRequests;
}

void TSimServer::clearRequests() {
    std::lock_guard<std::mutex> g(FLock);
    FRequests.clear();
}

// Asking has a side effect: a remaining count is spent, or a random number is drawn. Callers must
// therefore ask only for requests the fault could apply to. With a count of 2 and rate 0 the
// answers are true, true, then false from there on.
bool TSimServer::Strike(TFault which) {
    std::lock_guard<std::mutex> g(FLock);
    const int i = static_cast<int>(which);
    if (FRemaining[i] > 0) {
        --FRemaining[i];
        return true;
    }
    const double rate = FOptions.faults[i].rate;
    if (rate <= 0)
        return false;
    // The draw lies in [0, 1), so a rate of 1 strikes each time. A zero rate returned earlier and
    // does not advance the generator.
    return std::uniform_real_distribution<double>(0, 1)(FFaultRandom) < rate;
}

void TSimServer::Handle(const httplib::Request& req, httplib::Response& res) {
    res.status = 200;
    TRequestRecord rec;
    std::string path = req.path;
    rec.target = req.target;
    const auto scheme = req.target.find("://");
    // "://" is found at 4 for "http" and at 5 for "https". The limit keeps an ordinary path with a
    // URL in its query, such as "/_sim/redirect?to=...", from being taken for the absolute form.
    if (scheme != std::string::npos && scheme < 6) {
        // Absolute form: a request sent to us as a proxy.
        rec.absoluteForm = true;
        const auto hostStart = scheme + 3;
        const auto slash = req.target.find('/', hostStart);
        rec.host = StripPort(req.target.substr(
            hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart));
        rec.target = slash == std::string::npos ? std::string("/") : req.target.substr(slash);
        // The path has no query, unlike the target, so scheme and host are cut from it separately.
        // With no slash after the host, both become "/".
        const auto pslash = path.find('/', path.find("://") + 3);
        path = pslash == std::string::npos ? std::string("/") : path.substr(pslash);
    } else {
        rec.host = StripPort(req.get_header_value("Host"));
    }
    // Host names ignore case; Route() compares against lower-case names and relies on this.
    rec.host = Lower(rec.host);
    rec.userAgent = req.get_header_value("User-Agent");
    rec.version = req.version;
    {
        std::lock_guard<std::mutex> g(FLock);
        // Recorded before anything is answered, so requests that end in a fault or are taken by
        // the hook are listed too.
        FRequests.push_back(rec);
    }

    THook hook;
    {
        std::lock_guard<std::mutex> g(FLock);
        // The hook is copied and then run without the lock. It may thus call setters that take
        // FLock, which is not recursive, and a slow hook does not block other requests.
        hook = FHook;
    }
    if (IsLoopback(rec.host) && path.rfind("/_sim/", 0) == 0) {
        Diagnostics(rec, path, req, res);
    } else if (hook && hook(rec, path, req, res)) {
        // answered by the hook
    } else {
        bool transport;
        {
            std::lock_guard<std::mutex> g(FLock);
            transport =
                FOptions.faultHost.isEmpty() ||
                QString::fromStdString(rec.host).contains(FOptions.faultHost, Qt::CaseInsensitive);
        }
        // The host test comes before Strike(), so requests to other hosts do not use up a count.
        if (transport && Strike(TFault::Slow))
            Pause(FOptions.slowMs);
        if (transport && Strike(TFault::Http500)) {
            res.status = 500;
            res.set_content("Internal Server Error", "text/plain");
        } else {
            {
                // Route() takes FLock while this lock is held, so code that holds FLock must not
                // go on to take FMarketLock, or the two could deadlock.
                std::shared_lock<std::shared_mutex> g(FMarketLock);
                Route(rec.host, path, req, res);
            }
            if (transport && res.status == 200 && Strike(TFault::Truncate)) {
                // The length is announced from the shortened body, so the client sees a complete
                // answer: 1001 bytes become 500. The cut may split a two-byte GBK character.
                res.body.resize(res.body.size() / 2);
            } else if (transport && Strike(TFault::Drop)) {
                // The provider runs after this function has returned, so the body is moved to
                // shared storage that the lambda keeps alive.
                auto body = std::make_shared<std::string>(std::move(res.body));
                const std::string type = res.get_header_value("Content-Type");
                res.body.clear();
                // The full size is announced but only half is written, which lets the client
                // notice that the transfer broke off.
                res.set_content_provider(body->size(), type,
                                         [body](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset == 0 && body->size() > 1)
                                                 sink.write(body->data(), body->size() / 2);
                                             return false; // hang up half-way
                                         });
            }
        }
    }
    if (FOptions.log)
        std::fprintf(stderr, "%s %s%s -> %d\n", req.method.c_str(), rec.host.c_str(),
                     rec.target.c_str(), res.status);
}

QVector<TRating> TSimServer::addRatings(int64_t sellerUserId, int count) {
    // Waits for pages being built to finish and holds new ones back, since they read the same
    // ratings.
    std::unique_lock<std::shared_mutex> g(FMarketLock);
    return FMarket.AddRatings(sellerUserId, count);
}

// Sleeps in 10 ms slices so that stop() can cut a long wait short. Zero or negative times return
// at once.
void TSimServer::Pause(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!FStopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void TSimServer::Diagnostics(const TRequestRecord& rec, const std::string& path,
                             const httplib::Request& req, httplib::Response& res) {
    auto echo = [&] {
        std::string body = "user-agent: " + rec.userAgent + "\nversion: " + rec.version +
                           "\nhost: " + rec.host + "\ntarget: " + rec.target +
                           "\ncontent-type: " + req.get_header_value("Content-Type") +
                           "\nproxied: " + (rec.absoluteForm ? "yes" : "no") + "\n";
        res.set_content(body, "text/plain");
    };
    if (path == "/_sim/echo") {
        echo();
    } else if (path == "/_sim/redirect") {
        if (req.has_param("to")) {
            res.set_redirect(req.get_param_value("to"), 302);
            return;
        }
        // Counts down through the redirects: n=2 leads to n=1, then n=0, which echoes. The echo
        // thus shows the request that arrived at the end of the chain.
        const int64_t n = NumParam(req, "n");
        if (n > 0)
            res.set_redirect("/_sim/redirect?n=" + std::to_string(n - 1), 302);
        else
            echo();
    } else if (path == "/_sim/big") {
        // Negative sizes are raised to 0 first, because converting them to size_t would give an
        // enormous number.
        const auto bytes = static_cast<size_t>(std::max<int64_t>(0, NumParam(req, "bytes")));
        // Chunked, so that no length announces the size to the client.
        res.set_chunked_content_provider(
            "application/octet-stream", [bytes](size_t offset, httplib::DataSink& sink) {
                static const std::string block(64 * 1024, 'x');
                if (offset >= bytes) {
                    sink.done();
                    return true;
                }
                // The last block is cut to fit: 100000 bytes go out as 65536 and then 34464.
                const size_t n = std::min(block.size(), bytes - offset);
                return sink.write(block.data(), n);
            });
    } else if (path == "/_sim/slow") {
        Pause(static_cast<int>(NumParam(req, "ms")));
        res.set_content("done", "text/plain");
    } else if (path == "/_sim/stall") {
        const int ms = static_cast<int>(NumParam(req, "ms"));
        // Headers at once, then nothing for a while: a stalled transfer.
        res.set_chunked_content_provider("text/plain", [this, ms](size_t, httplib::DataSink& sink) {
            Pause(ms);
            if (!sink.write("late", 4))
                return false;
            sink.done();
            return true;
        });
    } else if (path == "/_sim/addratings") {
        const auto added = addRatings(NumParam(req, "user"), static_cast<int>(NumParam(req, "n")));
        res.status = added.isEmpty() ? 404 : 200;
        std::string body;
        for (const TRating& r : added)
            body += std::to_string(r.id) + "\n";
        res.set_content(body, "text/plain");
    } else if (path == "/_sim/status") {
        res.status = static_cast<int>(NumParam(req, "code"));
        res.set_content("status", "text/plain");
    } else {
        res.status = 404;
        res.set_content("unknown diagnostic route", "text/plain");
    }
}

// Handle() holds the market lock during this call, which keeps the shop pointers and ratings used
// here stable. A request that matches no branch, or names an unknown shop in the later ones, falls
// through to the 404 at the end.
void TSimServer::Route(const std::string& host, const std::string& path,
                       const httplib::Request& req, httplib::Response& res) {
    const TEndpoints ep = Endpoints::Get();
    auto is = [&host](const QString& h) { return host == Lower(Utf8(h)); };
    TPageFaults pf;

    if (is(ep.ShopSearchHost) && path == "/browse/shop_search.htm") {
        TShopQuery q;
        q.q = Param(req, "q", true);
        // Presence alone switches these flags on; their value is ignored.
        q.title = req.has_param("title");
        q.nick = req.has_param("nick");
        q.tag = req.has_param("tag");
        q.cat = NumParam(req, "cat");
        q.loc = Param(req, "loc", true);
        q.online = req.get_param_value("olu") == "yes";
        q.mallOnly = req.get_param_value("filterShopType1") == "1";
        for (const QString& g :
             Param(req, "ratesum", false).split(QLatin1Char(','), Qt::SkipEmptyParts))
            q.grades.append(g.toInt());
        q.offset = static_cast<int>(NumParam(req, "s"));
        // Page faults are drawn only on pages that can show them. The NoMarker count is shared
        // with the rating list, so a count of 1 goes to whichever page is asked for first.
        pf.noCounter = Strike(TFault::NoCounter);
        pf.noMarker = Strike(TFault::NoMarker);
        SetGbk(res, ShopSearchPage(FMarket, q, pf));
        return;
    }
    if (is(ep.RateHost) && path == "/member_rate.htm") {
        const int64_t user = NumParam(req, "user_id");
        int watershed;
        {
            // The inner scope must end before the Strike() calls below, which lock the same mutex.
            std::lock_guard<std::mutex> g(FLock);
            const auto it = FWatershed.find(user);
            watershed = it == FWatershed.end() ? FOptions.watershed : it->second;
        }
        pf.noMarker = Strike(TFault::NoMarker);
        pf.badJson = Strike(TFault::BadJson);
        const auto page = RateListPage(
            FMarket, user, static_cast<int>(NumParam(req, "current_page")), watershed, pf);
        // An unknown seller gets a message page with status 200 here, whereas the user-rate page
        // below answers 404.
        SetGbk(res, page ? *page : ChatPage(QStringLiteral("该用户不存在")));
        return;
    }
    static const std::regex userRate(R"(/user-rate-(\d+)\.htm)");
    std::smatch m;
    if (is(ep.RateHost) && std::regex_match(path, m, userRate)) {
        const auto page = SellerRatePage(FMarket, std::atoll(m[1].str().c_str()));
        if (!page) {
            res.status = 404;
            SetGbk(res, ChatPage(QStringLiteral("该用户不存在")));
            return;
        }
        SetGbk(res, *page);
        return;
    }
    if (is(ep.ItemSearchHost) && path == "/search_auction.htm") {
        SetGbk(res, ItemSearchPage(FMarket, Param(req, "nick", true)));
        return;
    }
    if (is(ep.ImStatusHost) && path == "/muliuserstatus.aw") {
        const QString text =
            StatusAnswer(FMarket, Param(req, "uids", false), Strike(TFault::StatusShort));
        res.set_content(Utf8(text), "text/plain; charset=utf-8");
        return;
    }
    if (is(ep.ImChatHost) && path == "/msg.aw") {
        SetGbk(res, ChatPage(Param(req, "uid", true)));
        return;
    }
    if (is(ep.QqChatHost) && path == "/msgrd") {
        SetGbk(res, ChatPage(Param(req, "uin", false)));
        return;
    }
    if (is(ep.StoreHost) && path == "/shop/view_shop.htm") {
        if (const TShop* s = FMarket.ShopByUser(NumParam(req, "user_number_id"))) {
            res.set_redirect(Utf8(s->HomeUrl()), 302);
            return;
        }
    }
    static const std::regex logo(R"(/shop-logo/(\d+)\.\w+)");
    if (is(QStringLiteral("logo.") + ep.MarketplaceDomain) && std::regex_match(path, m, logo)) {
        if (const TShop* s = FMarket.ShopById(std::atoll(m[1].str().c_str()))) {
            const QByteArray b = LogoBytes(*s);
            res.set_content(std::string(b.constData(), static_cast<size_t>(b.size())),
                            Utf8(LogoContentType(*s)).c_str());
            return;
        }
    }
    // Shop home pages: shop<id>.<marketplace or mall>, brand<id>.<mall>.
    const std::string market = Lower(Utf8(ep.MarketplaceDomain));
    const std::string mall = Lower(Utf8(ep.MallDomain));
    static const std::regex shopHost(R"((shop|brand)(\d+)\.(.+))");
    // "shop" hosts work under both domains, "brand" hosts only under the mall domain and only for
    // mall shops. For "shop12." followed by the marketplace domain, the second group gives shop id
    // 12.
    if ((path == "/" || path == "/index.htm" || path.empty()) &&
        std::regex_match(host, m, shopHost) && (m[3] == market || m[3] == mall) &&
        (m[1] == "shop" || m[3] == mall)) {
        const TShop* s = FMarket.ShopById(std::atoll(m[2].str().c_str()));
        if (s && (m[1] == "shop" || s->mall)) {
            SetGbk(res, ShopHomePage(*s));
            return;
        }
    }
    res.status = 404;
    SetGbk(res, ChatPage(QStringLiteral("页面不存在")));
}

} // namespace Sim
