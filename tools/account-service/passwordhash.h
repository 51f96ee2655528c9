#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>
#include <semaphore>

// Cost of the password hash: the interactive limits by default; tests use the minimum.
struct TPwHashCost {
    unsigned long long opsLimit = 0; // 0 = libsodium's interactive limit
    size_t memLimit = 0;             // 0 = libsodium's interactive limit
    static TPwHashCost Interactive();
    static TPwHashCost Minimum();
    static TPwHashCost Moderate();
};

// argon2id hashes of the password digests clients send, at most one per core at a time: a
// hash takes a core for its whole run, so more at once only adds waiting and memory, and
// would let a burst of logins slow down every other request.
class TPasswordHasher {
public:
    explicit TPasswordHasher(TPwHashCost cost);
    TPasswordHasher(const TPasswordHasher&) = delete;
    TPasswordHasher& operator=(const TPasswordHasher&) = delete;

    // Makes the hash verified for unknown accounts. False when libsodium cannot run.
    bool Init();
    std::optional<QString> Hash(const QString& digest);
    // Without a stored hash the dummy one is verified all the same, so that a wrong name costs
    // what a wrong password does; the answer is then false.
    bool Matches(const std::optional<QString>& stored, const QString& digest);

private:
    TPwHashCost FCost;
    std::counting_semaphore<> FSlots;
    QByteArray FDummy;
};
