#pragma once

#include "tools/sim/simserver.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Hostile answers for the simulated marketplace: a hook that replaces the answers of one
// host and path with a transport or content fault, while every other request (lookups,
// status queries) is answered by the simulator as usual.
namespace Hostile {

enum class TFault {
    SlowDrip,         // headers, then one byte every dripMs, for ever
    EndlessBody,      // a chunked body that never ends
    RedirectLoop,     // 302 to the same address
    RedirectScheme,   // 302 to file:///etc/passwd
    RedirectLoopback, // 302 to the simulator's own echo on 127.0.0.1
    RedirectPrivate,  // 302 to a private address (10.255.255.1)
    RedirectTo,       // 302 to `location`
    TruncatedChunks,  // a chunked page cut off before its last chunk
    ShortBody,        // a Content-Length the body never reaches
    StuckCounter,     // shop search: every page says it is page 1 of 5
    EndlessPages,     // shop search: page p of p + 1, for ever
    ShrinkingList,    // shop search: pages 1 and 2 of 5, then page 3 of 2 (the list shrank)
    BehindRatings,    // rating list: every page says it is page 1, of 5
    EndlessRatings,   // rating list: page p of p + 1, for ever
    ManyRatings,      // rating list: one page of `ratings` ratings
    DeepList,         // rating list: 100,000 "["
    GzipBody,         // rating list: the page gzip-compressed, not announced
    NotAPage,         // a short text that is no page at all
};

struct TOptions {
    TFault fault = TFault::NotAPage;
    std::string host;     // the host whose answers are replaced (e.g. RateHost())
    std::string path;     // and only on this path when set (e.g. "/member_rate.htm")
    std::string location; // of RedirectTo
    int dripMs = 200;
    int ratings = 100000;
};

// While it lives, the simulator answers matching requests with the fault; it removes its
// hook and ends the endless answers when it goes.
class THostileHook {
public:
    THostileHook(Sim::TSimServer& sim, const TOptions& options);
    ~THostileHook();
    THostileHook(const THostileHook&) = delete;
    THostileHook& operator=(const THostileHook&) = delete;

    // Requests the fault answered.
    int Hits() const { return FState->hits.load(); }

    struct TState {
        std::atomic<bool> stop{false};
        std::atomic<int> hits{0};
    };

private:
    Sim::TSimServer& FSim;
    std::shared_ptr<TState> FState;
};

// The faults by name ("slow-drip", "redirect-loopback", ...), for the simulator's options.
const std::vector<std::pair<std::string, TFault>>& FaultNames();
bool ParseFault(const std::string& name, TFault& fault);

// The pages the faults are made of, as text (GBK-encodable).
QString ShopSearchPage(int current, int total);
QString RateListPage(int current, int maxPage, int ratings);

} // namespace Hostile
