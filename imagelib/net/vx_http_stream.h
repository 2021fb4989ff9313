#pragma once

#include "core/vx_stream.h"
#include "net/http_block_cache.h"
#include "net/http_connection.h"
#include "net/http_settings.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A read-only stream over a file on a web server, read with HTTP range requests. The file's
// size and identity (ETag, Last-Modified) come with the first block; every later answer must
// show the same file, or the stream stops for good ("the file changed on the server while it
// was open"). Reads are served from a bounded block cache; the missing blocks one read needs
// are fetched in one request; connections are kept open and reused.
//
// Thread safety: readAt may be called from any number of threads at once, each fetch on its own
// connection (at most maxConnections; further readers wait for one). The sequential calls (read,
// seek, tell) share one position and are for one thread at a time, as with every stream.
// cancel may be called from any thread: requests in flight end at once and every later read
// fails. Counted; created by vx_openHttpStream.
class vx_http_stream : public vx_stream
{
public:
    vx_http_stream(std::string url, const HttpSettings& settings);
    ~vx_http_stream() override;

    int32_t read(std::span<uint8_t> dst) override;
    int32_t write(std::span<const uint8_t>) override { return -1; }
    int seek(int64_t offset, int origin) override;
    int64_t tell() override { return position; }
    bool atEnd() override { return position >= fileSize; }
    int flush() override { return VX_OK; }
    // Cancels (see cancel); the stream reads nothing afterwards.
    int close() override;
    int copyTo(vx_stream* target) override;

    int32_t readAt(int64_t offset, std::span<uint8_t> dst) override;
    bool allowsConcurrentReads() const override { return true; }
    void cancel() override;
    // The calling thread's last failed read of any HTTP stream, one line.
    std::string failureReason() const override;

    // Fetches the first block: false with `reason` when the file cannot be read this way.
    bool open(std::string& reason);

    const std::string& getUrl() const { return url; }
    int64_t getFileSize() const { return fileSize; }
    std::string stoppedReason() const override;
    // Requests sent and body bytes received so far (retries included).
    int64_t getRequestCount() const { return requests.load(); }
    int64_t getBytesReceived() const { return received.load(); }
    int64_t getCachedBytes() const { return cache.bytesHeld(); }
    // Reads that failed so far.
    int64_t getFailedReads() const { return failedReads.load(); }

private:
    // One range of the file, tried again on transient failures; checks the file's identity.
    HttpReply fetch(int64_t offset, int64_t length);
    HttpReply fetchOnce(int64_t offset, int64_t length, const std::string& target);
    bool sameFile(const HttpReply& reply) const;
    void stop(const std::string& reason);
    int32_t failRead(const std::string& reason);
    std::unique_ptr<HttpConnection> takeConnection();
    void returnConnection(std::unique_ptr<HttpConnection> connection);
    std::vector<HttpBlockCache::Bytes> splitIntoBlocks(const std::vector<uint8_t>& body,
                                                       int64_t firstBlock) const;

    const std::string url;
    const HttpSettings settings;
    HttpBlockCache cache;

    // Fixed by open.
    int64_t fileSize = 0;
    std::string etag;
    std::string lastModified;

    std::mutex targetLock;
    std::string target; // guarded by targetLock; where requests go (after redirects)

    mutable std::mutex poolLock;
    std::condition_variable poolChanged;               // a connection came back, or cancel
    std::vector<std::unique_ptr<HttpConnection>> idle; // guarded by poolLock
    std::vector<HttpConnection*> busy;                 // guarded by poolLock
    int32_t connections = 0;                           // guarded by poolLock
    std::string stopped;                               // guarded by poolLock
    std::atomic<bool> cancelled {false};

    std::atomic<int64_t> requests {0};
    std::atomic<int64_t> received {0};
    std::atomic<int64_t> failedReads {0};

    int64_t position = 0; // the sequential calls' position; one thread at a time
};

// A stream for the URL with the current settings, not yet opened (open fetches the first
// block), so that its owner can cancel it or watch it while it opens; null when out of memory.
vx_ptr<vx_http_stream> vx_createHttpStream(const std::string& url);

// Creates and opens a stream for the URL (http or https): one reference, or VX_FAILED and a
// one-line reason. Prints nothing.
int vx_openHttpStream(const std::string& url, vx_ptr<vx_http_stream>& out, std::string& reason);
