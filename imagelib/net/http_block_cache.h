#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The blocks of a remote file held in memory, least recently used dropped first once more than
// the capacity is held. A block is fetched by one reader only: a reader that needs a block
// another is fetching waits for it, and a reader that finds blocks missing claims the run of
// neighbours it needs, fetches them in one request and hands them over with fill (or fail).
//
// Thread safety: every operation may be called from any thread; one mutex guards the table,
// and waiting is on a condition variable. Blocks are immutable once filled and shared, so a
// reader keeps the bytes it got even if the block is dropped meanwhile.
class HttpBlockCache
{
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    // What a reader does next for one block.
    struct Step
    {
        Bytes ready;             // the block is here
        int64_t claimFirst = -1; // else: fetch blocks [claimFirst, claimFirst + claimCount)
        int64_t claimCount = 0;
        std::string failure; // else: the fetch this reader waited for failed, or cancelled
    };

    HttpBlockCache(int64_t capacityBytes, int64_t maxRunBlocks);

    // For block `first` of a read that needs blocks up to `last`: the cached block; or a claim
    // of the missing blocks from `first` on (up to `last`, at most the longest run); or, while
    // another reader fetches the block, the outcome of that fetch.
    Step next(int64_t first, int64_t last);
    // Hands claimed blocks over, in order from `first`; blocks nobody claimed are taken too.
    void fill(int64_t first, const std::vector<Bytes>& blocks);
    // Releases claimed blocks whose fetch failed; readers waiting for them get `reason`.
    void fail(int64_t first, int64_t count, const std::string& reason);
    // Every waiting and later next() fails with `reason`.
    void cancel(const std::string& reason);

    int64_t bytesHeld() const;
    int64_t blocksHeld() const;
    // Readers waiting for a block another reader fetches.
    int32_t waitingReaders() const;

private:
    enum class State
    {
        loading,
        ready,
        failed,
    };
    struct Entry
    {
        State state = State::loading;
        uint64_t attempt = 0;
        Bytes data;
        std::string failure;
        std::list<int64_t>::iterator recent; // valid when ready
    };

    void evictLocked();

    const int64_t capacity;
    const int64_t maxRun;

    mutable std::mutex lock;
    std::condition_variable changed;            // a block was filled or failed, or cancel
    std::unordered_map<int64_t, Entry> entries; // guarded by lock
    std::list<int64_t> recentFirst;             // guarded by lock; ready blocks, newest first
    int64_t held = 0;                           // guarded by lock; bytes of ready blocks
    uint64_t attempts = 0;                      // guarded by lock
    int32_t waiting = 0;                        // guarded by lock
    std::string cancelled;                      // guarded by lock; empty until cancel
};
