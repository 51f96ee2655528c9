#pragma once

#include "tools/account-service/connectionlimits.h"
#include "tools/account-service/passwordhash.h"
#include "tools/account-service/ratelimit.h"

#include <QString>
#include <cstdint>
#include <functional>

struct TAccountServiceOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0; // 0 = any free port (see Port())
    // The store: "sqlite:FILE", or a PostgreSQL connection string ("postgresql://…" or
    // "host=… dbname=…"). Empty = the SQLite file dbPath.
    QString database;
    QString dbPath;     // the SQLite file when database is empty; created when missing
    QString outbox;     // folder of the reset mails; empty = "outbox" beside the SQLite file
    QString minVersion; // oldest version accepted ("v2.02"); empty = every version
    QString resetUrl;   // base of the link in reset mails; empty = the service's own address
    int64_t maxClockSkewMs = 600000;
    TPwHashCost pwhash = TPwHashCost::Interactive();
    // Registrations, resets and failed logins a client address or an account may make.
    TAbuseLimits abuse;
    // The service's clock in the protocol's milliseconds; empty = the local clock.
    std::function<int64_t()> clock;
    // One line per request, never holding a digest, a key or a signature; empty = stderr.
    std::function<void(const QString&)> log;
    // Time-outs and sizes of the HTTP connections, and the number of workers.
    TConnectionLimits limits;
};
