#pragma once

#include "core/swglobal.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <memory>

// The answer of one request. ok is true only for a completed transfer with a 2xx status
// (after redirects); body holds what arrived in every case.
struct THttpResponse {
    bool ok = false;
    long status = 0;     // last HTTP status, 0 when none arrived
    QByteArray body;     // raw bytes; each requester decodes them as it states
    QString error;       // why it failed, for the last-error text
    QString contentType; // the Content-Type header, as sent
    QString finalUrl;    // where the redirects led
};

// The HTTP client profile every requester uses: one libcurl easy handle per object, reused
// for every request of that object; HTTP/1.1; redirects followed (at most 10, http and https
// only); the time-outs and the size cap of the settings; the proxy of the settings for every
// host that is not loopback. One object is used by one thread only; Abort() may be called
// from any thread and makes the request in flight (and the next ones) fail at once.
class THttpClient {
public:
    static const QString DefaultUserAgent;   // marketplace and account service requests
    static const QString KeepAliveUserAgent; // the keep-alive requester's own

    explicit THttpClient(const TWebSettings& settings = {},
                         const QString& userAgent = DefaultUserAgent);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    void SetUserAgent(const QString& userAgent);
    // Sent with every following request (empty = none).
    void SetContentType(const QString& contentType);

    THttpResponse Get(const QString& url);

    void Abort();
    void ResetAbort();
    bool Aborted() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
