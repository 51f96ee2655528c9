#pragma once

#include "tools/account-service/connectionlimits.h"

#include <httplib.h>
#include <memory>

// An HTTP server whose handlers only ever see requests that have fully arrived. One thread
// reads every connection until its request head is in, within a deadline for the whole
// request (not per byte) and a size cap; only then does a worker take it. A client that
// sends slowly, or nothing at all, holds a buffer and a socket until its deadline, never a
// worker, so it cannot hold up anyone else's request.
class TBoundedServer : public httplib::Server {
public:
    explicit TBoundedServer(TConnectionLimits limits = {});
    ~TBoundedServer() override;
    TBoundedServer(const TBoundedServer&) = delete;
    TBoundedServer& operator=(const TBoundedServer&) = delete;

    // bind_to_any_port and bind_to_port with a listen queue that holds a burst of clients
    // (httplib asks for 5; the rest would wait for their SYN to be sent again, a second on).
    int BindToAnyPort(const std::string& host);
    bool BindToPort(const std::string& host, int port);

private:
    void WidenBacklog();
    bool process_and_close_socket(socket_t sock) override;

    struct TConn;
    class TStream;
    class TFront;
    friend class TFront;
    // Runs the handler for the request that has arrived on c; false when c is to be closed.
    bool Serve(TConn& c, bool last);

    TConnectionLimits FLimits;
    std::unique_ptr<TFront> FFront;
};
