/*
 * Limits how often each key may act, with a token bucket per key that refills over time. Allows
 * and Take hold FLock while Refilled brings the bucket up to date; Allows only looks, Take spends
 * a token.
 */
#include "tools/account-service/ratelimit.h"

#include <algorithm>

namespace {

// Beyond this many keys the full buckets are dropped (they hold nothing a new one would not).
constexpr qsizetype kMaxKeys = 100000;

} // namespace

TRateLimiter::TBucket& TRateLimiter::Refilled(const QString& key, int64_t nowMs) {
    if (FBuckets.size() >= kMaxKeys && !FBuckets.contains(key))
        Forget(nowMs);
    auto it = FBuckets.find(key);
    // A new key starts with a full bucket.
    if (it == FBuckets.end())
        it = FBuckets.insert(key, TBucket{FLimit.burst, nowMs});
    TBucket& b = *it;
    // At 60 an hour, 90000 ms bring 1.5 tokens. A clock that went back brings none.
    const double gained =
        static_cast<double>(std::max<int64_t>(0, nowMs - b.at)) * FLimit.perHour / 3600000.0;
    b.tokens = std::min(FLimit.burst, b.tokens + gained);
    b.at = std::max(b.at, nowMs);
    return b;
}

void TRateLimiter::Forget(int64_t nowMs) {
    for (auto it = FBuckets.begin(); it != FBuckets.end();) {
        const double gained =
            static_cast<double>(std::max<int64_t>(0, nowMs - it->at)) * FLimit.perHour / 3600000.0;
        if (it->tokens + gained >= FLimit.burst)
            it = FBuckets.erase(it);
        else
            ++it;
    }
}

bool TRateLimiter::Allows(const QString& key, int64_t nowMs) {
    // A burst of 0 or less turns the limit off.
    if (FLimit.burst <= 0)
        return true;
    std::lock_guard<std::mutex> g(FLock);
    return Refilled(key, nowMs).tokens >= 1;
}

bool TRateLimiter::Take(const QString& key, int64_t nowMs) {
    if (FLimit.burst <= 0)
        return true;
    std::lock_guard<std::mutex> g(FLock);
    TBucket& b = Refilled(key, nowMs);
    // A refused call costs nothing: 0.9 tokens stay and go on growing.
    if (b.tokens < 1)
        return false;
    b.tokens -= 1;
    return true;
}
