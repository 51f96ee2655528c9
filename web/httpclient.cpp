/*
 * Fetches addresses with libcurl by HTTP GET, blocking the caller until the answer is complete.
 * Get drives the loop: it has Impl::Perform send one request with curl's own redirects off, judges
 * the address that comes back and goes on until an answer, an error or the redirect limit ends it.
 * During a transfer curl calls back into OnWrite, OnProgress and OnOpenSocket, which read the
 * client's limits and flags and leave their reasons in Impl. After the loop Get turns those
 * reasons into the error text. The address helpers at the top decide what counts as local.
 */
#include "web/httpclient.h"

#include <arpa/inet.h>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>

const QString THttpClient::DefaultUserAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1");
const QString THttpClient::KeepAliveUserAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:9.0.1) Gecko/20100101 Firefox/9.0.1");

namespace {

// Loopback never goes through the proxy: our own servers and tests live there.
constexpr const char* kNoProxy = "localhost,127.0.0.0/8,::1";
// The first request is hop 0, so up to 11 requests can go out for one Get.
constexpr long kMaxRedirects = 10;

// curl_global_init has to run before other curl use; call_once makes clients created at the same
// moment on other threads wait until it is done.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool InV4(uint32_t a, uint32_t net, int bits) {
    const uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
    return (a & mask) == (net & mask);
}

bool LocalV4(const unsigned char* b) {
    const uint32_t a =
        (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    static const struct {
        uint32_t net;
        int bits;
    } ranges[] = {
        {0x00000000, 8},  // "this" network
        {0x0A000000, 8},  // private
        {0x64400000, 10}, // carrier-grade NAT
        {0x7F000000, 8},  // loopback
        {0xA9FE0000, 16}, // link-local
        {0xAC100000, 12}, // private
        {0xC0000000, 24}, // protocol assignments
        {0xC0A80000, 16}, // private
        {0xC6120000, 15}, // benchmarking
        {0xE0000000, 3},  // multicast, reserved, broadcast
    };
    for (const auto& r : ranges)
        if (InV4(a, r.net, r.bits))
            return true;
    return false;
}

bool LocalV6(const unsigned char* b) {
    static const unsigned char zero[16] = {};
    if (std::memcmp(b, zero, 15) == 0 && (b[15] == 0 || b[15] == 1))
        return true; // unspecified, loopback
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const unsigned char nat64[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(b, mapped, 12) == 0 || std::memcmp(b, nat64, 12) == 0 ||
        std::memcmp(b, zero, 12) == 0)
        return LocalV4(b + 12);
    if ((b[0] & 0xFE) == 0xFC)
        return true; // unique local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)
        return true; // link-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0)
        return true;     // site-local
    return b[0] == 0xFF; // multicast
}

bool LocalSockaddr(const sockaddr* sa) {
    if (sa->sa_family == AF_INET)
        return LocalV4(reinterpret_cast<const unsigned char*>(
            &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr));
    if (sa->sa_family == AF_INET6)
        return LocalV6(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr.s6_addr);
    return true; // anything else is no address on the internet
}

QString AddressText(const sockaddr* sa) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text,
                  sizeof text);
    return QString::fromLatin1(text);
}

// The scheme and host of an address, as curl reads it; empty when it does not parse.
struct TUrlParts {
    QString scheme;
    QString host; // lower case, IPv6 without brackets
};

// A scheme curl does not know fails the parse, so both parts stay empty and Get refuses such a
// redirect by its scheme. The parts are lower-cased because the comparisons in Get and
// LocalHostName are case-sensitive.
TUrlParts PartsOf(const QByteArray& url) {
    TUrlParts out;
    CURLU* u = curl_url();
    if (!u)
        return out;
    if (curl_url_set(u, CURLUPART_URL, url.constData(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
            out.scheme = QString::fromUtf8(part).toLower();
            curl_free(part);
        }
        if (curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            out.host = QString::fromUtf8(part).toLower();
            curl_free(part);
        }
    }
    curl_url_cleanup(u);
    // curl returns an IPv6 host in its brackets, which inet_pton does not accept.
    if (out.host.startsWith(QLatin1Char('[')) && out.host.endsWith(QLatin1Char(']')))
        out.host = out.host.mid(1, out.host.size() - 2);
    return out;
}

// A host name that names this machine or its networks: localhost, or an address literal in
// a loopback, link-local, private or reserved range.
bool LocalHostName(QString host) {
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1); // the root's dot: the same name
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QByteArray h = host.toLatin1();
    unsigned char buf[16];
    if (inet_pton(AF_INET, h.constData(), buf) == 1)
        return LocalV4(buf);
    if (inet_pton(AF_INET6, h.constData(), buf) == 1)
        return LocalV6(buf);
    return false;
}

} // namespace

// Holds the curl handle, the client's settings and the state of the running transfer. The
// callbacks receive it as their user pointer, and there is one body pointer and one set of flags,
// so a client can carry one transfer at a time.
struct THttpClient::Impl {
    CURL* curl = nullptr;
    TWebSettings settings;
    QString userAgent;
    QString contentType;
    // Atomic because Abort may come from another thread while Get blocks in curl.
    std::atomic<bool> aborted{false};

    // State of the transfer in flight.
    QByteArray* body = nullptr;
    bool tooLarge = false;

    // Returning fewer bytes than offered makes curl end the transfer. With a limit of 100 and 60
    // bytes held, a block of 40 is taken and one of 41 is refused whole. A limit of 0 or less
    // turns the check off.
    static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t n = size * count;
        if (self->aborted.load())
            return 0;
        // Counted here: a server's Content-Length may lie or be missing.
        if (self->settings.maxBodyBytes > 0 &&
            self->body->size() + static_cast<qint64>(n) > self->settings.maxBodyBytes) {
            self->tooLarge = true;
            return 0;
        }
        self->body->append(data, static_cast<qsizetype>(n));
        return n;
    }

    // A non-zero return stops the transfer. curl calls this also while no data arrives, so an
    // abort works during a wait, when OnWrite does not run.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Impl*>(user)->aborted.load() ? 1 : 0;
    }

    // Set for a redirected hop that connects without the proxy: the address curl is about
    // to connect to must not be on this machine or its networks.
    bool guardSockets = false;
    QString refusedAddress;

    static curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
        auto* self = static_cast<Impl*>(user);
        if (self->guardSockets && LocalSockaddr(&address->addr)) {
            self->refusedAddress = AddressText(&address->addr);
            return CURL_SOCKET_BAD;
        }
        return socket(address->family, address->socktype, address->protocol);
    }

    // One request without following redirects.
    CURLcode Perform(const QByteArray& url, const QByteArray& referer, bool guarded,
                     THttpResponse& r, QString& redirect);
};

THttpClient::THttpClient(const TWebSettings& settings, const QString& userAgent)
    : d(std::make_unique<Impl>()) {
    GlobalInit();
    d->curl = curl_easy_init();
    d->settings = settings;
    d->userAgent = userAgent;
}

THttpClient::~THttpClient() {
    if (d->curl)
        curl_easy_cleanup(d->curl);
}

void THttpClient::SetUserAgent(const QString& userAgent) {
    d->userAgent = userAgent;
}

void THttpClient::SetContentType(const QString& contentType) {
    d->contentType = contentType;
}

// The flag stays up after the transfer ends: Get refuses at once until ResetAbort is called.
void THttpClient::Abort() {
    d->aborted.store(true);
}

void THttpClient::ResetAbort() {
    d->aborted.store(false);
}

bool THttpClient::Aborted() const {
    return d->aborted.load();
}

// Sends one GET and fills r. redirect comes back empty unless the transfer succeeded with one of
// the five redirect statuses and curl found a target. A status such as 404 still returns CURLE_OK;
// judging it is left to Get.
CURLcode THttpClient::Impl::Perform(const QByteArray& url, const QByteArray& referer, bool guarded,
                                    THttpResponse& r, QString& redirect) {
    CURL* c = curl;
    // Options are set afresh for each request; the handle keeps its connections.
    curl_easy_reset(c);

    const QByteArray agent = userAgent.toUtf8();
    const QByteArray proxy = settings.proxy.trimmed().toUtf8();
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    curl_slist* resolve = nullptr;
    for (const QString& entry : settings.resolve)
        resolve = curl_slist_append(resolve, entry.toUtf8().constData());
    if (!contentType.isEmpty()) {
        const QByteArray h = "Content-Type: " + contentType.toUtf8();
        headers = curl_slist_append(headers, h.constData());
    }

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by Get, hop by hop, so that each hop is checked.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    if (!referer.isEmpty())
        curl_easy_setopt(c, CURLOPT_REFERER, referer.constData());
    if (!agent.isEmpty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (resolve)
        curl_easy_setopt(c, CURLOPT_RESOLVE, resolve);
    // An empty proxy also keeps the environment's proxy variables out.
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData());
    curl_easy_setopt(c, CURLOPT_NOPROXY, kNoProxy);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeoutSec));
    // Together with the next option this ends a transfer that stays below 1 byte a second for
    // lowSpeedTimeSec seconds, so a stalled server does not hold the caller.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.lowSpeedTimeSec));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(settings.totalTimeoutSec));
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::OnWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    // Progress callbacks are off by default; without this OnProgress would not be called and an
    // abort would wait for data.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &Impl::OnOpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
    // Without a proxy the hop connects itself: check the address, on a new connection (a
    // kept one was checked by nobody).
    guardSockets = guarded && proxy.isEmpty();
    refusedAddress.clear();
    if (guardSockets)
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);

    body = &r.body;
    tooLarge = false;
    const CURLcode rc = curl_easy_perform(c);
    body = nullptr;
    guardSockets = false;

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.status = status;
    char* ct = nullptr;
    r.contentType.clear();
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct)
        r.contentType = QString::fromLatin1(ct);
    char* eff = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff)
        r.finalUrl = QString::fromUtf8(eff);
    // CURLINFO_REDIRECT_URL is the target curl would have followed, already made absolute, so Get
    // can use it even when the Location header was relative.
    char* location = nullptr;
    redirect.clear();
    if (rc == CURLE_OK &&
        (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        redirect = QString::fromUtf8(location);
    // The option list must outlive the transfer only.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_RESOLVE, nullptr);
    // errbuf is a local array, so the handle must not keep a pointer to it once this returns.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);
    curl_slist_free_all(resolve);

    // Size and abort failures get no text here, because Get words them itself. When errbuf is
    // empty, the general text for the code is used.
    if (rc != CURLE_OK && !tooLarge && !aborted.load()) {
        const QString detail = QString::fromUtf8(errbuf).trimmed();
        r.error = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : detail;
    }
    return rc;
}

THttpResponse THttpClient::Get(const QString& url) {
    THttpResponse r;
    if (!d->curl) {
        r.error = QStringLiteral("The HTTP client could not be created.");
        return r;
    }
    if (d->aborted.load()) {
        r.error = QStringLiteral("The request was aborted.");
        return r;
    }
    // A request that names a local service may be sent on within it; any other request is
    // never redirected onto this machine or its networks, whatever the proxy.
    const bool guarded = !LocalHostName(PartsOf(url.toUtf8()).host);
    QByteArray current = url.toUtf8();
    QByteArray referer;
    CURLcode rc = CURLE_OK;
    for (long hop = 0;; ++hop) {
        QString redirect;
        r.body.clear();
        r.error.clear();
        // The first hop goes wherever the caller asked; the guard starts with the first redirect.
        rc = d->Perform(current, referer, guarded && hop > 0, r, redirect);
        if (rc != CURLE_OK || redirect.isEmpty())
            break;
        if (hop >= kMaxRedirects) {
            r.error = QStringLiteral("More than %1 redirects.").arg(kMaxRedirects);
            return r;
        }
        const TUrlParts next = PartsOf(redirect.toUtf8());
        if (next.scheme != QLatin1String("http") && next.scheme != QLatin1String("https")) {
            r.error = QStringLiteral("A redirect to %1 is not followed.").arg(redirect);
            return r;
        }
        if (guarded && LocalHostName(next.host)) {
            r.error = QStringLiteral("A redirect to the local address %1 is not followed.")
                          .arg(next.host);
            return r;
        }
        referer = current;
        current = redirect.toUtf8();
    }

    // Order matters: a size stop, an abort or a refused address can surface as a plain curl error,
    // so their own reasons are tested before rc. ok is set when none of them applies and the
    // status is 200 to 299.
    if (d->tooLarge) {
        r.error =
            QStringLiteral("The answer is larger than %1 bytes.").arg(d->settings.maxBodyBytes);
    } else if (d->aborted.load()) {
        r.error = QStringLiteral("The request was aborted.");
    } else if (!d->refusedAddress.isEmpty()) {
        r.error = QStringLiteral("A redirect to the local address %1 is not followed.")
                      .arg(d->refusedAddress);
    } else if (rc != CURLE_OK) {
        // the transfer's own error text
    } else if (r.status < 200 || r.status > 299) {
        r.error = QStringLiteral("The server answered with HTTP status %1.").arg(r.status);
    } else {
        r.ok = true;
    }
    return r;
}
