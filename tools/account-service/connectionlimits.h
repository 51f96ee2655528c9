#pragma once

#include <chrono>
#include <cstddef>

// Time and size bounds of the connections of a TBoundedServer.
struct TConnectionLimits {
    int workers = 0;                         // threads that run handlers; 0 = 2 × cores
    std::chrono::milliseconds request{5000}; // from a request's first byte to its last
    std::chrono::milliseconds idle{5000};    // between the requests of a kept-alive link
    std::chrono::milliseconds write{5000};   // to send one answer
    size_t maxHead = 16384;                  // request line and headers
    size_t maxWaiting = 1000;                // connections waiting for a request
    int maxRequestsPerConnection = 100;
};
