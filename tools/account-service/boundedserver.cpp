/*
 * Serves HTTP through httplib with one reading thread and a pool of workers. An accepted socket
 * becomes a TConn, which goes through FInbox to the reader, through FJobs to a worker, and back to
 * FInbox when the connection is kept alive. It has one owner at a time, held by unique_ptr, so
 * dropping it closes the socket. FLock guards FStop and the two queues; a byte in a pipe wakes the
 * reader, a condition variable the workers. The threads live from the creation of httplib's task
 * queue to its shutdown.
 */
#include "tools/account-service/boundedserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A passed deadline gives 0, so that poll returns at once, and a far one gives 1000: 3500 ms ahead
// yields 1000, 20 ms ago yields 0.
int MillisUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 1000));
}

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    // On failure ip and port keep what the caller put there, for a TConn an empty address and port
    // -1.
    if (rc != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// Whether buf holds a whole request head (the blank line after the headers).
bool HeadComplete(const std::string& buf) {
    // Bare line feeds count as well as CRLF pairs. The search covers the whole buffer, so an end
    // split across two receives is still found.
    return buf.find("\r\n\r\n") != std::string::npos || buf.find("\n\n") != std::string::npos;
}

} // namespace

struct TBoundedServer::TConn {
    int fd = -1;
    std::string in; // bytes received and not yet read by a request
    Clock::time_point deadline;
    bool started = false; // the current request's first byte is in
    int served = 0;
    std::string remoteIp, localIp;
    int remotePort = -1, localPort = -1;

    ~TConn() {
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }
};

// The connection as the request parser sees it: the bytes already in first, then the socket,
// both within the request's deadline; answers within the write time-out.
class TBoundedServer::TStream : public httplib::Stream {
public:
    TStream(TConn& c, std::chrono::milliseconds writeLimit) : FConn(c), FWriteLimit(writeLimit) {}

    bool is_readable() const override { return !FConn.in.empty() || Wait(POLLIN, FConn.deadline); }
    bool is_writable() const override { return Wait(POLLOUT, WriteDeadline()); }

    ssize_t read(char* ptr, size_t size) override {
        // Bytes the reader took from the socket come first, or the parser would miss the start of
        // the request. With 300 buffered and size 100, this returns 100 and keeps 200 for the next
        // call.
        if (!FConn.in.empty()) {
            const size_t n = std::min(size, FConn.in.size());
            std::memcpy(ptr, FConn.in.data(), n);
            FConn.in.erase(0, n);
            return static_cast<ssize_t>(n);
        }
        while (Wait(POLLIN, FConn.deadline)) {
            const ssize_t n = ::recv(FConn.fd, ptr, size, 0);
            // A result of 0, the peer's end of sending, is passed on; EAGAIN after a positive poll
            // only means waiting again for what is left of the deadline.
            if (n >= 0 || (errno != EAGAIN && errno != EINTR))
                return n;
        }
        return -1;
    }

    ssize_t write(const char* ptr, size_t size) override {
        // The answer's time starts with its first byte: a handler that waited for a password
        // hash has still answered, and the client must get it.
        if (!FWriting) {
            FWriting = true;
            // Set once per TStream, and Serve makes one for each request, so the limit covers the
            // whole answer and not each call.
            FWriteDeadline = Clock::now() + FWriteLimit;
        }
        while (Wait(POLLOUT, FWriteDeadline)) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE that would end the process. The count may be less than size.
            const ssize_t n = ::send(FConn.fd, ptr, size, MSG_NOSIGNAL);
            if (n >= 0 || (errno != EAGAIN && errno != EINTR))
                return n;
        }
        return -1;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = FConn.remoteIp;
        port = FConn.remotePort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = FConn.localIp;
        port = FConn.localPort;
    }
    socket_t socket() const override { return FConn.fd; }

private:
    bool Wait(short events, Clock::time_point deadline) const {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{FConn.fd, events, 0};
            const int rc = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
            // Hang-up and error count as ready, so that the following recv or send reports what
            // happened.
            if (rc > 0)
                return (p.revents & (events | POLLHUP | POLLERR)) != 0;
            if (rc < 0 && errno != EINTR)
                return false;
        }
    }

    Clock::time_point WriteDeadline() const {
        return FWriting ? FWriteDeadline : Clock::now() + FWriteLimit;
    }

    TConn& FConn;
    std::chrono::milliseconds FWriteLimit;
    bool FWriting = false;
    Clock::time_point FWriteDeadline;
};

// The reading thread and the workers.
class TBoundedServer::TFront {
public:
    TFront(TBoundedServer& server, const TConnectionLimits& limits)
        : FServer(server), FLimits(limits) {
        int fds[2];
        // The pipe is made before the reader starts, as its poll needs it. Non-blocking ends let
        // Wake return when the pipe is full, when the reader has a wake-up pending anyway, and let
        // the reader drain it until nothing is left.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            FWakeRead = fds[0];
            FWakeWrite = fds[1];
        }
        FReader = std::thread([this] { Read(); });
        const int n = limits.workers > 0
                          ? limits.workers
                          : static_cast<int>(std::max(2u, 2 * std::thread::hardware_concurrency()));
        for (int i = 0; i < n; ++i)
            FWorkers.emplace_back([this] { Work(); });
    }

    ~TFront() {
        {
            // Setting the flag under the lock keeps a worker from testing it and then sleeping
            // past the notification. A worker inside a handler finishes first, and Adopt then
            // drops its connection.
            std::lock_guard<std::mutex> g(FLock);
            FStop = true;
        }
        FJobsReady.notify_all();
        Wake();
        FReader.join();
        for (std::thread& t : FWorkers)
            t.join();
        ::close(FWakeRead);
        ::close(FWakeWrite);
    }

    // A new connection, or one back from a worker, to wait for its next request.
    void Adopt(std::unique_ptr<TConn> c) {
        {
            std::lock_guard<std::mutex> g(FLock);
            if (FStop)
                return; // closes it
            FInbox.push_back(std::move(c));
        }
        Wake();
    }

private:
    void Wake() {
        const char b = 1;
        (void)!::write(FWakeWrite, &b, 1);
    }

    void Dispatch(std::unique_ptr<TConn> c) {
        {
            std::lock_guard<std::mutex> g(FLock);
            FJobs.push_back(std::move(c));
        }
        FJobsReady.notify_one();
    }

    void Read() {
        std::vector<std::unique_ptr<TConn>> waiting;
        std::vector<pollfd> fds;
        char buf[4096];
        for (;;) {
            {
                std::lock_guard<std::mutex> g(FLock);
                if (FStop)
                    break;
                // A client may have sent its next request along with the last one. Such a head is
                // already in memory, and poll might never report the socket again, so it goes
                // straight to the workers.
                for (auto& c : FInbox) {
                    if (!c->in.empty() && HeadComplete(c->in))
                        FJobs.push_back(std::move(c));
                    else
                        waiting.push_back(std::move(c));
                }
                FInbox.clear();
            }
            FJobsReady.notify_all();
            Clock::time_point next = Clock::now() + std::chrono::seconds(1);
            // Entry 0 is the pipe and entry i + 1 belongs to waiting[i]. Closed or dispatched
            // connections therefore stay as null slots until the loop below is through.
            fds.assign(1, pollfd{FWakeRead, POLLIN, 0});
            for (const auto& c : waiting) {
                fds.push_back(pollfd{c->fd, POLLIN, 0});
                next = std::min(next, c->deadline);
            }
            const int rc = ::poll(fds.data(), fds.size(), MillisUntil(next));
            if (rc < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN)
                while (::read(FWakeRead, buf, sizeof buf) > 0) {
                }

            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < waiting.size(); ++i) {
                std::unique_ptr<TConn>& c = waiting[i];
                if (fds[i + 1].revents != 0) {
                    // One receive for each ready socket per round keeps a busy client from holding
                    // up the others; poll reports the rest again next time.
                    const ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
                    if (n > 0) {
                        // The first byte fixes the deadline and later ones do not extend it: with
                        // a 5000 ms limit, a client sending one byte a second is dropped after
                        // five seconds.
                        if (!c->started) {
                            c->started = true;
                            c->deadline = now + FLimits.request;
                        }
                        c->in.append(buf, static_cast<size_t>(n));
                        if (HeadComplete(c->in)) {
                            Dispatch(std::move(c));
                            continue;
                        }
                    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                        c.reset();
                        continue;
                    }
                }
                // Only heads still incomplete get here. With maxHead at 16384, exactly 16384 bytes
                // may go on waiting and 16385 may not.
                if (c->in.size() > FLimits.maxHead || now >= c->deadline)
                    c.reset();
            }
            std::erase_if(waiting, [](const auto& c) { return !c; });
            // Over the cap, once what has fully arrived went on: the connection nearest its
            // deadline goes first, the one that has waited longest, rather than a newcomer.
            while (waiting.size() > FLimits.maxWaiting) {
                auto first = std::min_element(
                    waiting.begin(), waiting.end(),
                    [](const auto& a, const auto& b) { return a->deadline < b->deadline; });
                waiting.erase(first);
            }
        }
        waiting.clear();
        std::lock_guard<std::mutex> g(FLock);
        FInbox.clear();
    }

    void Work() {
        for (;;) {
            std::unique_ptr<TConn> c;
            {
                std::unique_lock<std::mutex> g(FLock);
                FJobsReady.wait(g, [this] { return FStop || !FJobs.empty(); });
                if (FStop)
                    return; // what is still queued is closed with the queue
                c = std::move(FJobs.front());
                FJobs.pop_front();
            }
            // Counts this request too: with a limit of 100, the hundredth is served with last set,
            // and the connection then closes.
            const bool last = ++c->served >= FLimits.maxRequestsPerConnection;
            if (!FServer.Serve(*c, last))
                continue; // closes it
            // Left-over bytes are the start of the next request, so its time runs from now;
            // without any, the connection gets the idle limit.
            c->started = !c->in.empty();
            c->deadline = Clock::now() + (c->started ? FLimits.request : FLimits.idle);
            Adopt(std::move(c));
        }
    }

    TBoundedServer& FServer;
    TConnectionLimits FLimits;
    std::mutex FLock;
    bool FStop = false;
    std::vector<std::unique_ptr<TConn>> FInbox;
    std::deque<std::unique_ptr<TConn>> FJobs;
    std::condition_variable FJobsReady;
    int FWakeRead = -1, FWakeWrite = -1;
    std::thread FReader;
    std::vector<std::thread> FWorkers;
};

namespace {

// httplib hands each accepted socket to its task queue; here the queue only passes it on to
// the reading thread, which is cheap enough for the accepting thread itself.
class TInlineQueue : public httplib::TaskQueue {
public:
    explicit TInlineQueue(std::function<void()> onShutdown) : FOnShutdown(std::move(onShutdown)) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { FOnShutdown(); }

private:
    std::function<void()> FOnShutdown;
};

} // namespace

TBoundedServer::TBoundedServer(TConnectionLimits limits) : FLimits(limits) {
    // httplib counts in whole seconds: 5000 ms becomes 5, and 400 ms would become 0 without the
    // floor of 1.
    set_keep_alive_timeout(
        std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count()));
    set_keep_alive_max_count(static_cast<size_t>(std::max(1, limits.maxRequestsPerConnection)));
    // httplib calls this when it starts listening, so the threads exist only while the server
    // runs.
    new_task_queue = [this]() -> httplib::TaskQueue* {
        FFront = std::make_unique<TFront>(*this, FLimits);
        return new TInlineQueue([this] { FFront.reset(); }); // httplib owns the queue
    };
}

TBoundedServer::~TBoundedServer() {
    // Joins threads that still use this object through FServer, before its members and base go.
    FFront.reset();
}

int TBoundedServer::BindToAnyPort(const std::string& host) {
    const int port = bind_to_any_port(host);
    if (port > 0)
        WidenBacklog();
    return port;
}

bool TBoundedServer::BindToPort(const std::string& host, int port) {
    if (!bind_to_port(host, port))
        return false;
    WidenBacklog();
    return true;
}

void TBoundedServer::WidenBacklog() {
    ::listen(svr_sock_, SOMAXCONN); // a second listen() only changes the queue's length
}

// Takes over httplib's accepted socket: from here the TConn closes it, and the accepting thread
// goes back without waiting for a request.
bool TBoundedServer::process_and_close_socket(socket_t sock) {
    auto c = std::make_unique<TConn>();
    c->fd = sock;
    // The reader must not block in recv, since it serves every waiting connection.
    const int flags = ::fcntl(sock, F_GETFL, 0);
    ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
    const int one = 1; // no delayed-ACK wait between kept-alive requests
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    AddressOf(sock, true, c->remoteIp, c->remotePort);
    AddressOf(sock, false, c->localIp, c->localPort);
    c->deadline = Clock::now() + FLimits.request;
    if (!FFront)
        return false; // closes it
    FFront->Adopt(std::move(c));
    return true;
}

bool TBoundedServer::Serve(TConn& c, bool last) {
    TStream strm(c, FLimits.write);
    bool closed = false;
    // Passing last makes httplib announce the close in its answer; closed comes back true when
    // httplib wants the connection ended, for instance at the client's request.
    const bool ok = process_request(strm, last, closed, [](httplib::Request&) {});
    return ok && !closed && !last;
}
