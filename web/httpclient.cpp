#include "web/httpclient.h"

#include <curl/curl.h>
#include <mutex>

const QString THttpClient::DefaultUserAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1");
const QString THttpClient::KeepAliveUserAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:9.0.1) Gecko/20100101 Firefox/9.0.1");

namespace {

// Loopback never goes through the proxy: our own servers and tests live there.
constexpr const char* kNoProxy = "localhost,127.0.0.0/8,::1";

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

struct THttpClient::Impl {
    CURL* curl = nullptr;
    TWebSettings settings;
    QString userAgent;
    QString contentType;
    std::atomic<bool> aborted{false};

    // State of the transfer in flight.
    QByteArray* body = nullptr;
    bool tooLarge = false;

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

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Impl*>(user)->aborted.load() ? 1 : 0;
    }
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

void THttpClient::Abort() {
    d->aborted.store(true);
}

void THttpClient::ResetAbort() {
    d->aborted.store(false);
}

bool THttpClient::Aborted() const {
    return d->aborted.load();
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
    CURL* c = d->curl;
    // Options are set afresh for each request; the handle keeps its connections.
    curl_easy_reset(c);

    const QByteArray urlBytes = url.toUtf8();
    const QByteArray agent = d->userAgent.toUtf8();
    const QByteArray proxy = d->settings.proxy.trimmed().toUtf8();
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    if (!d->contentType.isEmpty()) {
        const QByteArray h = "Content-Type: " + d->contentType.toUtf8();
        headers = curl_slist_append(headers, h.constData());
    }

    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_AUTOREFERER, 1L);
    if (!agent.isEmpty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // An empty proxy also keeps the environment's proxy variables out.
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData());
    curl_easy_setopt(c, CURLOPT_NOPROXY, kNoProxy);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(d->settings.connectTimeoutSec));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(d->settings.lowSpeedTimeSec));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(d->settings.totalTimeoutSec));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::OnWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, d.get());
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, d.get());

    d->body = &r.body;
    d->tooLarge = false;
    const CURLcode rc = curl_easy_perform(c);
    d->body = nullptr;

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.status = status;
    char* ct = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct)
        r.contentType = QString::fromLatin1(ct);
    char* eff = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff)
        r.finalUrl = QString::fromUtf8(eff);
    // The option list must outlive the transfer only.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);

    if (d->tooLarge) {
        r.error =
            QStringLiteral("The answer is larger than %1 bytes.").arg(d->settings.maxBodyBytes);
    } else if (d->aborted.load()) {
        r.error = QStringLiteral("The request was aborted.");
    } else if (rc != CURLE_OK) {
        const QString detail = QString::fromUtf8(errbuf).trimmed();
        r.error = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : detail;
    } else if (status < 200 || status > 299) {
        r.error = QStringLiteral("The server answered with HTTP status %1.").arg(status);
    } else {
        r.ok = true;
    }
    return r;
}
