/*
 * Hashes and verifies password digests with libsodium's crypto_pwhash, limiting how many run at
 * once. Init comes first: it sets up the library and makes FDummy, which Matches verifies when
 * there is no stored hash. Hash and Matches both hold a THashSlot on FSlots while libsodium works,
 * so callers beyond the core count wait their turn.
 */
#include "tools/account-service/passwordhash.h"

#include "tools/account-service/servicetext.h"

#include <algorithm>
#include <sodium.h>
#include <thread>

namespace {

// hardware_concurrency may return 0, and a semaphore starting at 0 would block the first hash for
// good.
std::ptrdiff_t Cores() {
    return static_cast<std::ptrdiff_t>(std::max(1u, std::thread::hardware_concurrency()));
}

class THashSlot {
public:
    explicit THashSlot(std::counting_semaphore<>& s) : FSem(s) { FSem.acquire(); }
    ~THashSlot() { FSem.release(); }
    THashSlot(const THashSlot&) = delete;
    THashSlot& operator=(const THashSlot&) = delete;

private:
    std::counting_semaphore<>& FSem;
};

} // namespace

TPwHashCost TPwHashCost::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}
TPwHashCost TPwHashCost::Minimum() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}
TPwHashCost TPwHashCost::Moderate() {
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

TPasswordHasher::TPasswordHasher(TPwHashCost cost) : FCost(cost), FSlots(Cores()) {}

bool TPasswordHasher::Init() {
    if (!FDummy.isEmpty())
        return true;
    // A repeated sodium_init returns 1, so only a negative result is a failure.
    if (sodium_init() < 0)
        return false;
    const std::optional<QString> dummy = Hash(ServiceText::RandomHex(16));
    if (!dummy)
        return false;
    FDummy = dummy->toLatin1();
    return true;
}

std::optional<QString> TPasswordHasher::Hash(const QString& digest) {
    const QByteArray pw = digest.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    THashSlot slot(FSlots);
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          FCost.opsLimit, FCost.memLimit) != 0)
        return std::nullopt;
    return QString::fromLatin1(out);
}

bool TPasswordHasher::Matches(const std::optional<QString>& stored, const QString& digest) {
    const QByteArray pw = digest.toUtf8();
    const QByteArray hash = stored ? stored->toLatin1() : FDummy;
    THashSlot slot(FSlots);
    // Cost and salt are read from the hash string, so hashes made with another FCost still verify.
    const bool same = crypto_pwhash_str_verify(hash.constData(), pw.constData(),
                                               static_cast<unsigned long long>(pw.size())) == 0;
    return same && stored.has_value();
}
