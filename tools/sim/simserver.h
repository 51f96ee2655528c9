#pragma once

#include "tools/sim/simdata.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace Sim {

// How often a fault strikes: the first `count` eligible requests, then a share `rate` (0..1)
// of the rest, drawn from the seed.
struct TFaultSpec {
    int count = 0;
    double rate = 0;
    // "3" (a count) or "0.25" (a rate); false when the text is neither.
    static bool Parse(const QString& text, TFaultSpec& out);
};

enum class TFault {
    Http500,     // answer 500
    Drop,        // close the connection half-way through the body
    Slow,        // wait slowMs before answering
    Truncate,    // a complete answer holding the first half of the page
    NoCounter,   // shop search page without the page counter
    NoMarker,    // shop search without the table-loop comments; rating list without its marker
    BadJson,     // rating list whose value does not parse
    StatusShort, // status answer with one piece fewer than accounts
    Count
};

struct TServerOptions {
    TOptions data;
    int watershed = 100;
    int slowMs = 2000;
    bool log = false;  // one line per request on stderr
    QString faultHost; // when set, the transport faults only strike hosts containing it
    TFaultSpec faults[static_cast<int>(TFault::Count)];
};

// What arrived, for tests that check the requests a client made.
struct TRequestRecord {
    std::string host;   // the routed host, without port
    std::string target; // path and query as sent ("/member_rate.htm?user_id=...")
    std::string userAgent;
    std::string version;       // "HTTP/1.1"
    bool absoluteForm = false; // sent through a proxy
};

// The simulated marketplace over HTTP. It answers direct requests by their Host header and
// proxy requests by their absolute target, so a client reaches it through [web] proxy.
class TSimServer {
public:
    explicit TSimServer(const TServerOptions& options = {});
    ~TSimServer();
    TSimServer(const TSimServer&) = delete;
    TSimServer& operator=(const TSimServer&) = delete;

    // Binds (port 0: a free one) and serves on a thread of its own.
    bool start(int port = 0, const std::string& address = "127.0.0.1");
    // Serves on the calling thread until stop() (the program's main loop).
    bool listen(int port, const std::string& address, const std::function<void(int)>& bound);
    void stop();
    int port() const { return FPort; }
    // Why start() failed ("Address already in use").
    const std::string& lastError() const { return FLastError; }
    // "127.0.0.1:<port>", the value for [web] proxy.
    QString proxy() const;

    const TMarket& market() const { return FMarket; }
    void setFault(TFault which, TFaultSpec spec);
    void setFaultHost(const QString& host);
    // A watershed for one seller's rating pages (others use the options' value).
    void setWatershed(int64_t sellerUserId, int watershed);
    // New ratings at the top of a seller's list (also "/_sim/addratings?user=ID&n=K").
    QVector<TRating> addRatings(int64_t sellerUserId, int count);

    std::vector<TRequestRecord> requests() const;
    void clearRequests();

    // Answers before the simulated marketplace (the hostile answers of tests); returning
    // false lets the request through. Diagnostic routes never reach it.
    using THook = std::function<bool(const TRequestRecord& request, const std::string& path,
                                     const httplib::Request& req, httplib::Response& res)>;
    void setHook(THook hook);

private:
    void Install();
    void Handle(const httplib::Request& req, httplib::Response& res);
    bool Strike(TFault which);
    void Route(const std::string& host, const std::string& path, const httplib::Request& req,
               httplib::Response& res);
    void Diagnostics(const TRequestRecord& rec, const std::string& path,
                     const httplib::Request& req, httplib::Response& res);
    void Pause(int ms);

    TServerOptions FOptions;
    TMarket FMarket;
    std::shared_mutex FMarketLock; // pages read the market, added ratings change it
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    std::string FLastError;
    std::atomic<bool> FStopping{false};

    mutable std::mutex FLock; // guards what follows
    int FRemaining[static_cast<int>(TFault::Count)] = {};
    std::mt19937 FFaultRandom;
    std::map<int64_t, int> FWatershed;
    std::vector<TRequestRecord> FRequests;
    THook FHook;
};

} // namespace Sim
