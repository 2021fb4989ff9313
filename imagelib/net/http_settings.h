#pragma once

#include <chrono>
#include <cstdint>

// How slides are read from web servers: timeouts, retries, the block cache. One process-wide
// set; streams take a copy when they open, so a change applies to the next slide opened.
struct HttpSettings
{
    // Giving up on a server that does not accept the connection.
    std::chrono::milliseconds connectTimeout {10000};
    // Giving up on a request when no byte arrived for this long (a server that stopped
    // answering). A timed-out request is not tried again.
    std::chrono::milliseconds stallTimeout {15000};
    // Tries of one request that failed on the way (dropped connection, short body, 5xx).
    int32_t attempts = 3;
    // The unit of caching and fetching; neighbouring missing blocks are fetched in one request.
    int64_t blockSize = int64_t {256} << 10;
    // Bytes of blocks kept per open slide, least recently used dropped first.
    int64_t cacheBytes = int64_t {64} << 20;
    // Requests of one slide in flight at once (one connection each).
    int32_t maxConnections = 8;
};

// The current settings. The defaults above, except that the environment variable
// CORVANE_HTTP_TIMEOUT_MS, when it holds a positive number, sets both timeouts (for tests and
// for networks slower than these defaults assume).
HttpSettings vx_getHttpSettings();
void vx_setHttpSettings(const HttpSettings& settings);
