// Whether the proxy of [web] proxy can be reached at all, asked once before a command sends
// its first marketplace request: a crawl would otherwise only say "network failure" five
// times over.
#include "app/cli/clicontext.h"

#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Empty when a TCP connection to host:port opens within the time-out, else the reason.
QString TryConnect(const QString& host, int port, int timeoutSec) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray name = QUrl::toAce(host).isEmpty() ? host.toUtf8() : QUrl::toAce(host);
    const int rc =
        getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &found);
    if (rc != 0)
        return QString::fromUtf8(gai_strerror(rc));
    QString reason = QStringLiteral("no address");
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            reason = QString::fromUtf8(std::strerror(errno));
            continue;
        }
        int err = 0;
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                const int ready = poll(&p, 1, timeoutSec * 1000);
                socklen_t len = sizeof err;
                if (ready <= 0)
                    err = ETIMEDOUT;
                else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                    err = errno;
            }
        }
        close(fd);
        if (err == 0) {
            freeaddrinfo(found);
            return {};
        }
        reason = QString::fromUtf8(std::strerror(err));
    }
    freeaddrinfo(found);
    return reason;
}

} // namespace

bool TCliContext::CheckProxy() {
    const QString proxy = FSession->Web().proxy;
    if (proxy.isEmpty())
        return true;
    // The forms curl takes: "host:port" or a URL with a scheme; curl's default port is 1080.
    const QUrl url(proxy.contains(QLatin1String("://")) ? proxy
                                                        : QStringLiteral("http://") + proxy);
    QString reason;
    if (!url.isValid() || url.host().isEmpty())
        reason = QStringLiteral("not a proxy address");
    else
        reason = TryConnect(url.host(), url.port(1080), FSession->Web().connectTimeoutSec);
    if (reason.isEmpty())
        return true;
    Say(QStringLiteral("the proxy %1 ([web] proxy) cannot be reached: %2").arg(proxy, reason));
    return false;
}
