/*
 * Reads a file on a web server by HTTP range requests and presents it as a read-only stream. open
 * fetches the first block, fixes the file's size, ETag and Last-Modified, and puts the block in
 * the block cache. readAt then asks the cache block by block: it copies blocks that are ready, and
 * fetches in one request any run of blocks the cache hands it. fetch retries transient failures
 * after a growing pause, checks every answer against the identity fixed by open, and keeps
 * following redirects by rewriting target. fetchOnce borrows a connection from a pool guarded by
 * poolLock. stop sets cancelled and wakes busy connections and waiting threads, so later fetches
 * end.
 */
#include "net/vx_http_stream.h"

#include "net/http_url.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Per thread, so failureReason reports the calling thread's own last failed read, whichever HTTP
// stream it came from.
thread_local std::string lastFailure;

// How long a transient failure waits before the next try (grows with the tries).
std::chrono::milliseconds backoff(int32_t tryNumber)
{
    // Quadratic in the try number: 100 ms after the first try, 400 ms after the second, 900 ms
    // after the third.
    return std::chrono::milliseconds(100 * tryNumber * tryNumber);
}
} // namespace

// target starts as the escaped form of url and later holds wherever redirects led; url itself
// stays as given, so fetch can fall back to it.
vx_http_stream::vx_http_stream(std::string address, const HttpSettings& chosen)
    : url(std::move(address)), settings(chosen),
      cache(chosen.cacheBytes,
            // One request fetches at most 16 blocks: a larger read takes several.
            16),
      target(HttpUrl::forRequest(url))
{
}

vx_http_stream::~vx_http_stream() = default;

// Must run before any read: until it succeeds fileSize is 0, so readAt returns 0 and atEnd is
// true. A 416 answer is taken as an empty file. An answer with no total size fails, since every
// read is bounded by fileSize.
bool vx_http_stream::open(std::string& reason)
{
    const int64_t first = std::max<int64_t>(settings.blockSize, 1);
    HttpReply reply = fetch(0, first);
    if (reply.outcome != HttpReply::Outcome::ok)
    {
        reason =
            reply.status == 416 ? std::string("the file on the server is empty") : reply.reason;
        return false;
    }
    if (reply.totalSize <= 0)
    {
        reason = reply.body.empty() ? "the file on the server is empty"
                                    : "the server does not tell the size of the file";
        return false;
    }
    fileSize = reply.totalSize;
    etag = reply.etag;
    lastModified = reply.lastModified;
    // fileSize is already set on the line above, so splitIntoBlocks keeps a short tail only when
    // it ends the file.
    cache.fill(0, splitIntoBlocks(reply.body, 0));
    return true;
}

// Cuts a body that starts at block firstBlock into blocks of settings.blockSize bytes. Example
// with blockSize 4096, a 10000-byte body at block 0 and a 20000-byte file: two 4096-byte blocks
// are kept, and the last 1808 bytes end at 10000, before the file's end, so they are dropped. In a
// 10000-byte file they would be kept as its last block.
std::vector<HttpBlockCache::Bytes> vx_http_stream::splitIntoBlocks(const std::vector<uint8_t>& body,
                                                                   int64_t firstBlock) const
{
    std::vector<HttpBlockCache::Bytes> blocks;
    const auto size = static_cast<int64_t>(body.size());
    const int64_t blockSize = settings.blockSize;
    for (int64_t at = 0; at < size; at += blockSize)
    {
        // Only whole blocks, or the file's last one, are kept: a part would be read as whole.
        const int64_t end = std::min(size, at + blockSize);
        const int64_t fileEnd = (firstBlock * blockSize) + end;
        if (end - at < blockSize && fileSize > 0 && fileEnd < fileSize)
            break;
        blocks.push_back(
            std::make_shared<const std::vector<uint8_t>>(body.begin() + at, body.begin() + end));
    }
    return blocks;
}

// Blocks until a connection can be had: an idle one, or a new one while fewer than maxConnections
// (at least 1) exist. Returns null once the stream is cancelled, even if a connection is idle. The
// connection is listed in busy so that stop can reach it mid-request.
std::unique_ptr<HttpConnection> vx_http_stream::takeConnection()
{
    std::unique_lock guard(poolLock);
    poolChanged.wait(guard,
                     [&]
                     {
                         return cancelled.load() || !idle.empty() ||
                                connections < std::max(settings.maxConnections, 1);
                     });
    if (cancelled.load())
        return nullptr;
    std::unique_ptr<HttpConnection> connection;
    if (!idle.empty())
    {
        // The most recently used connection is the likeliest to be still open.
        connection = std::move(idle.back());
        idle.pop_back();
    }
    else
    {
        connection = std::make_unique<HttpConnection>();
        ++connections;
    }
    busy.push_back(connection.get());
    return connection;
}

void vx_http_stream::returnConnection(std::unique_ptr<HttpConnection> connection)
{
    {
        const std::lock_guard guard(poolLock);
        busy.erase(std::find(busy.begin(), busy.end(), connection.get()));
        idle.push_back(std::move(connection));
    }
    // Wakes one reader waiting in takeConnection; the notify comes after the lock is released.
    poolChanged.notify_one();
}

// One request with no retry. A null connection means the stream was stopped, and the answer is
// cancelled with the stop reason. The counters grow for every attempt, failed ones included, after
// the connection is back in the pool.
HttpReply vx_http_stream::fetchOnce(int64_t offset, int64_t length, const std::string& where)
{
    std::unique_ptr<HttpConnection> connection = takeConnection();
    if (!connection)
    {
        HttpReply reply;
        reply.outcome = HttpReply::Outcome::cancelled;
        reply.reason = stoppedReason();
        return reply;
    }
    HttpRequest request;
    request.url = where;
    request.offset = offset;
    request.length = length;
    request.connectTimeout = settings.connectTimeout;
    request.stallTimeout = settings.stallTimeout;
    HttpReply reply =
        connection->isValid() ? connection->perform(request, cancelled) : HttpReply {};
    if (!connection->isValid())
        reply.reason = "cannot set up a connection";
    returnConnection(std::move(connection));
    ++requests;
    received += static_cast<int64_t>(reply.body.size());
    // A request cut short by stop reports why the stream stopped, not the connection's own
    // message.
    if (reply.outcome == HttpReply::Outcome::cancelled)
        reply.reason = stoppedReason();
    return reply;
}

// Tries until success, a non-transient failure, or settings.attempts tries (at least 1). Each try
// reads target afresh, because another thread may have moved it to a redirect target or back to
// the original. A successful answer showing a different file stops the whole stream.
HttpReply vx_http_stream::fetch(int64_t offset, int64_t length)
{
    const int32_t tries = std::max(settings.attempts, 1);
    bool triedOriginal = false;
    HttpReply reply;
    for (int32_t tryNumber = 1;; ++tryNumber)
    {
        std::string where;
        {
            const std::lock_guard guard(targetLock);
            where = target;
        }
        reply = fetchOnce(offset, length, where);
        if (reply.outcome == HttpReply::Outcome::ok)
        {
            // While open runs, fileSize is still 0, so the first answer is checked against
            // nothing.
            if (fileSize > 0 && !sameFile(reply))
            {
                stop("the file changed on the server while it was open");
                reply.outcome = HttpReply::Outcome::fatal;
                reply.reason = stoppedReason();
                return reply;
            }
            // Later requests go straight to where the redirects led.
            if (!reply.effectiveUrl.empty())
            {
                const std::lock_guard guard(targetLock);
                target = reply.effectiveUrl;
            }
            return reply;
        }
        // A redirect target may expire (a presigned URL): go through the original once more.
        const std::string original = HttpUrl::forRequest(url);
        if (reply.outcome == HttpReply::Outcome::fatal && !triedOriginal && where != original &&
            (reply.status == 403 || reply.status == 404 || reply.status == 410))
        {
            triedOriginal = true;
            const std::lock_guard guard(targetLock);
            target = original;
            continue;
        }
        // Fatal and cancelled outcomes return at once; transient ones return after the last
        // allowed try.
        if (reply.outcome != HttpReply::Outcome::transient || tryNumber >= tries)
            return reply;
        // The backoff waits on poolChanged so that stop, which notifies all waiters, ends it at
        // once; a true result means cancelled was set.
        std::unique_lock guard(poolLock);
        if (poolChanged.wait_for(guard, backoff(tryNumber), [&] { return cancelled.load(); }))
        {
            reply.outcome = HttpReply::Outcome::cancelled;
            reply.reason = stopped;
            return reply;
        }
    }
}

// A known total size must match; then the ETag decides if both sides have one, else Last-Modified
// if both have one; with neither, the answer is accepted. Example: the same size with a different
// ETag counts as another file.
bool vx_http_stream::sameFile(const HttpReply& reply) const
{
    if (reply.totalSize >= 0 && reply.totalSize != fileSize)
        return false;
    if (!etag.empty() && !reply.etag.empty())
        return reply.etag == etag;
    if (!lastModified.empty() && !reply.lastModified.empty())
        return reply.lastModified == lastModified;
    return true;
}

// Only the first reason is kept. cancelled is set under poolLock before the notify, so a waiter in
// takeConnection or in fetch's backoff sees it when it wakes. wakeUp is called on each busy
// connection, and the cache is given the reason.
void vx_http_stream::stop(const std::string& reason)
{
    {
        const std::lock_guard guard(poolLock);
        if (stopped.empty())
            stopped = reason;
        cancelled.store(true);
        for (HttpConnection* connection : busy)
            connection->wakeUp();
    }
    poolChanged.notify_all();
    cache.cancel(reason);
}

void vx_http_stream::cancel()
{
    stop("reading from the server was cancelled");
}

int vx_http_stream::close()
{
    cancel();
    return VX_OK;
}

std::string vx_http_stream::stoppedReason() const
{
    const std::lock_guard guard(poolLock);
    return stopped;
}

std::string vx_http_stream::failureReason() const
{
    return lastFailure;
}

// Stores the reason for this thread and counts the failure; -1 is the read's failure result.
int32_t vx_http_stream::failRead(const std::string& reason)
{
    lastFailure = reason;
    ++failedReads;
    return -1;
}

// Copies up to dst.size() bytes from offset, clipped to the file's end and to INT32_MAX so the
// count fits the return type. Each turn takes the block holding at. The cache answers with a ready
// block, with a run of blocks (claimFirst, claimCount) for this thread to fetch, or with neither
// and a failure reason. Example with blockSize 4096: offset 5000 and 10000 bytes end at 15000, so
// blocks 1 to 3 are read.
int32_t vx_http_stream::readAt(int64_t offset, std::span<uint8_t> dst)
{
    if (offset < 0)
        return failRead("a read before the start of the file");
    if (offset >= fileSize || dst.empty())
        return 0;
    const int64_t count =
        std::min<int64_t>({static_cast<int64_t>(dst.size()), fileSize - offset, INT32_MAX});
    const int64_t blockSize = settings.blockSize;
    const int64_t end = offset + count;
    const int64_t lastBlock = (end - 1) / blockSize;
    int64_t at = offset;
    while (at < end)
    {
        const int64_t block = at / blockSize;
        const HttpBlockCache::Step step = cache.next(block, lastBlock);
        if (step.ready)
        {
            const int64_t blockStart = block * blockSize;
            const int64_t available = blockStart + static_cast<int64_t>(step.ready->size());
            const int64_t upTo = std::min(end, available);
            // The block ends at or before at: the server's data stopped early.
            if (upTo <= at)
                return failRead("the server's answer was shorter than the file");
            std::memcpy(dst.data() + (at - offset), step.ready->data() + (at - blockStart),
                        static_cast<size_t>(upTo - at));
            at = upTo;
            continue;
        }
        if (step.claimCount == 0)
            return failRead(step.failure);
        const int64_t fetchStart = step.claimFirst * blockSize;
        // The last claimed block may run past the file, so the range is cut at fileSize.
        const int64_t fetchEnd =
            std::min(fileSize, (step.claimFirst + step.claimCount) * blockSize);
        const HttpReply reply = fetch(fetchStart, fetchEnd - fetchStart);
        if (reply.outcome != HttpReply::Outcome::ok)
        {
            // The claim goes back to the cache as failed, with the reason.
            cache.fail(step.claimFirst, step.claimCount, reply.reason);
            return failRead(reply.reason);
        }
        // The cache is filled for other readers, without any short tail that does not end the
        // file.
        cache.fill(step.claimFirst, splitIntoBlocks(reply.body, step.claimFirst));
        // Copied from the answer itself: a small cache may already have dropped its blocks.
        const int64_t upTo = std::min(end, fetchStart + static_cast<int64_t>(reply.body.size()));
        if (upTo <= at)
            return failRead("the server's answer was shorter than the file");
        std::memcpy(dst.data() + (at - offset), reply.body.data() + (at - fetchStart),
                    static_cast<size_t>(upTo - at));
        at = upTo;
    }
    return static_cast<int32_t>(count);
}

// Only a positive count moves position; a failure or the end of the file leaves it where it is.
int32_t vx_http_stream::read(std::span<uint8_t> dst)
{
    const int32_t n = readAt(position, dst);
    if (n > 0)
        position += n;
    return n;
}

// Rejects an unknown origin, a sum that would overflow, and a position below 0. A position past
// the end is allowed, and reads there return 0.
int vx_http_stream::seek(int64_t offset, int origin)
{
    int64_t base = 0;
    if (origin == VX_SEEK_CUR)
        base = position;
    else if (origin == VX_SEEK_END)
        base = fileSize;
    else if (origin != VX_SEEK_SET)
        return -1;
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return -1;
    position = base + offset;
    return 0;
}

// Copies the whole file from offset 0 through readAt, whatever the position, in chunks of at least
// 4096 bytes, and leaves position alone. A failed read or write gives VX_FAILED.
int vx_http_stream::copyTo(vx_stream* target)
{
    if (!target || target == this)
        return VX_FAILED;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::max<int64_t>(settings.blockSize, 4096)));
    for (int64_t at = 0; at < fileSize;)
    {
        const int32_t n = readAt(at, chunk);
        if (n <= 0 ||
            !vx_writeAll(*target, std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n))))
            return VX_FAILED;
        at += n;
    }
    return VX_OK;
}

// Raises the block size to at least 4096 bytes for every stream made here. The nothrow new gives
// null instead of throwing.
vx_ptr<vx_http_stream> vx_createHttpStream(const std::string& url)
{
    HttpSettings settings = vx_getHttpSettings();
    settings.blockSize = std::max<int64_t>(settings.blockSize, 4096);
    auto* created = new (std::nothrow) vx_http_stream(url, settings);
    return vx_ptr<vx_http_stream>(created);
}

// out is cleared first, so it is null on every failure; a stream whose open fails is not handed
// out.
int vx_openHttpStream(const std::string& url, vx_ptr<vx_http_stream>& out, std::string& reason)
{
    out = nullptr;
    if (!HttpUrl::isRemote(url))
    {
        reason = "not an http or https URL";
        return VX_FAILED;
    }
    vx_ptr<vx_http_stream> stream = vx_createHttpStream(url);
    if (!stream)
    {
        reason = "out of memory";
        return VX_FAILED;
    }
    if (!stream->open(reason))
        return VX_FAILED;
    out = std::move(stream);
    return VX_OK;
}
