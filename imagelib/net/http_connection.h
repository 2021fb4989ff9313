#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// One GET, whole or a byte range.
struct HttpRequest
{
    std::string url; // as it goes on the wire (HttpUrl::forRequest)
    int64_t offset = 0;
    int64_t length = -1; // bytes from offset; -1 asks for the whole file without a range
    int64_t maxBody = 0; // a body longer than this ends the request (whole-file requests)
    std::chrono::milliseconds connectTimeout {10000};
    std::chrono::milliseconds stallTimeout {15000};
};

// What came back, from the last response of a redirect chain.
struct HttpReply
{
    enum class Outcome
    {
        ok,        // the response asked for, complete
        transient, // may succeed when tried again: dropped connection, short body, 5xx
        timedOut,  // nothing arrived for the stall timeout, or no connection in time
        fatal,     // will not get better: 4xx, no range support, certificate, unknown host
        cancelled, // the stream was cancelled
    };
    Outcome outcome = Outcome::fatal;
    std::string reason; // one line when not ok
    long status = 0;
    std::vector<uint8_t> body;
    int64_t rangeFirst = -1; // Content-Range of a 206
    int64_t rangeLast = -1;
    int64_t totalSize = -1; // the file size a 206 states, or a whole 200's length
    std::string etag;
    std::string lastModified;
    std::string effectiveUrl; // after redirects
};

struct HttpConnectionState;

// One connection slot: a libcurl easy handle driven by its own multi handle, so that a request
// can be abandoned at once from another thread (wakeUp) and the connection stays open for the
// next request through this slot. Redirects are followed (http and https only), certificates
// and host names are always verified against the system's store (or the bundle SSL_CERT_FILE
// names), and no content encoding is asked for, so ranges count stored bytes.
//
// perform runs on one thread at a time; wakeUp may be called from any thread while it runs.
class HttpConnection
{
public:
    HttpConnection();
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    bool isValid() const;
    // Runs the request; returns when it completed, failed, stalled or `cancelled` became true
    // (looked at whenever the connection wakes, at least every 100 ms).
    HttpReply perform(const HttpRequest& request, const std::atomic<bool>& cancelled);
    // Wakes a perform waiting on the network, so it looks at its cancel flag now.
    void wakeUp();

private:
    HttpConnectionState* state;
};

// "the server answered 404 Not Found": the status with its reason phrase (from the response, or
// the standard one when the response had none, as HTTP/2 never has).
std::string describeHttpStatus(long status, const std::string& phrase);
