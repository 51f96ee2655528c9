#pragma once

#include <cerrno>
#include <cstring>
#include <httplib.h>
#include <string>
#include <sys/socket.h>

// The HTTP library's default socket options include SO_REUSEPORT, which lets a second
// server bind a port that is already listening and take half of its requests. Keep only
// SO_REUSEADDR (a restart need not wait for old connections), so a busy port fails to bind.
inline void UseExclusivePort(httplib::Server& server) {
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

// Why the last bind failed, as the system says it ("Address already in use").
inline std::string BindFailure() {
    return errno ? std::strerror(errno) : std::string("the port cannot be bound");
}
