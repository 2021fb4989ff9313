#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A small file fetched whole from a web server (an annotation file beside a slide).
struct HttpFetchResult
{
    bool found = false;   // the server sent the file
    bool missing = false; // the server says there is no such file (404 or 410)
    std::vector<uint8_t> bytes;
    std::string reason; // one line when neither found nor missing
};

// GET of the whole file, with the timeouts of the current HttpSettings and its tries on
// transient failures; a file longer than maxBytes is refused. Ends early when `cancelled`
// becomes true. Any thread.
HttpFetchResult vx_httpFetchFile(const std::string& url, int64_t maxBytes,
                                 const std::atomic<bool>& cancelled);
