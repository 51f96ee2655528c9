#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <mutex>

// A token bucket: burst requests at once, then perHour more an hour. Burst 0: no limit.
struct TRateLimit {
    double burst = 0;
    double perHour = 0;
};

// The limits of one service instance on what a client address or an account may ask for.
struct TAbuseLimits {
    TRateLimit registerPerAddress{30, 30};
    TRateLimit resetPerAddress{10, 10};
    TRateLimit resetPerAccount{3, 3};
    TRateLimit failedLoginPerAddress{50, 600};
    TRateLimit failedLoginPerAccount{10, 60};
    static TAbuseLimits None() { return {{}, {}, {}, {}, {}}; }
};

// One token bucket per key (a client address or an account name), kept in this process.
class TRateLimiter {
public:
    explicit TRateLimiter(TRateLimit limit) : FLimit(limit) {}

    // Whether the key has a token left (none is taken).
    bool Allows(const QString& key, int64_t nowMs);
    // Takes a token; false when none was left.
    bool Take(const QString& key, int64_t nowMs);

private:
    struct TBucket {
        double tokens = 0;
        int64_t at = 0;
    };
    TBucket& Refilled(const QString& key, int64_t nowMs);
    void Forget(int64_t nowMs);

    TRateLimit FLimit;
    std::mutex FLock;
    QHash<QString, TBucket> FBuckets;
};
