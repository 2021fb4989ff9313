/*
 * Caches blocks of a remote file for many reader threads and ensures each missing block is fetched
 * by only one of them. A reader calls next for the first block it needs. It gets cached data, an
 * error, or a claim on a run of missing blocks that it must then deliver with fill or report with
 * fail. Readers asking for a block another thread is loading sleep on the condition variable until
 * that attempt ends. Ready blocks sit in a most-recent-first list, whose tail fill evicts once
 * held bytes pass the capacity.
 */
#include "net/http_block_cache.h"

#include <algorithm>

HttpBlockCache::HttpBlockCache(int64_t capacityBytes, int64_t maxRunBlocks)
    : capacity(std::max<int64_t>(capacityBytes, 0)), maxRun(std::max<int64_t>(maxRunBlocks, 1))
{
}

HttpBlockCache::Step HttpBlockCache::next(int64_t first, int64_t last)
{
    std::unique_lock guard(lock);
    for (;;)
    {
        if (!cancelled.empty())
            return {nullptr, -1, 0, cancelled};
        auto found = entries.find(first);
        if (found != entries.end() && found->second.state == State::ready)
        {
            // Moving the block to the front of the recency list keeps recently read blocks out of
            // eviction longest.
            recentFirst.splice(recentFirst.begin(), recentFirst, found->second.recent);
            return {found->second.data, -1, 0, {}};
        }
        if (found != entries.end() && found->second.state == State::loading)
        {
            // The attempt number tells this loading round from a later one. If the block fails and
            // another reader reclaims it before this one wakes, this reader waits again instead of
            // reporting the earlier failure.
            const uint64_t awaited = found->second.attempt;
            ++waiting;
            changed.wait(guard,
                         [&]
                         {
                             const auto again = entries.find(first);
                             return !cancelled.empty() || again == entries.end() ||
                                    again->second.attempt != awaited ||
                                    again->second.state != State::loading;
                         });
            --waiting;
            const auto again = entries.find(first);
            if (cancelled.empty() && again != entries.end() && again->second.attempt == awaited &&
                again->second.state == State::failed)
                return {nullptr, -1, 0, again->second.failure};
            // A block that became ready, was evicted or was reclaimed is examined again from the
            // top.
            continue;
        }
        // Missing, or failed for an earlier reader: this reader fetches it and the missing
        // blocks after it that the read also needs.
        Step step;
        step.claimFirst = first;
        const uint64_t attempt = ++attempts;
        // For example, with maxRun 4, first 10 and last 20, where 10 and 11 are missing and 12 is
        // ready, the claim is blocks 10 and 11. The first block always qualifies, so claimCount is
        // at least 1.
        for (int64_t block = first; block <= last && step.claimCount < maxRun; ++block)
        {
            auto it = entries.find(block);
            if (it != entries.end() && it->second.state != State::failed)
                break;
            Entry& entry = entries[block];
            entry.state = State::loading;
            entry.attempt = attempt;
            entry.data = nullptr;
            entry.failure.clear();
            ++step.claimCount;
        }
        return step;
    }
}

void HttpBlockCache::fill(int64_t first, const std::vector<Bytes>& blocks)
{
    {
        const std::lock_guard guard(lock);
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            // Claimed blocks, or blocks nobody asked for yet (what came with the opening).
            auto found = entries.try_emplace(first + static_cast<int64_t>(i)).first;
            // A block already ready keeps its data and recency place, so its bytes are not counted
            // twice.
            if (found->second.state == State::ready)
                continue;
            Entry& entry = found->second;
            entry.state = State::ready;
            entry.data = blocks[i];
            held += static_cast<int64_t>(entry.data->size());
            recentFirst.push_front(found->first);
            entry.recent = recentFirst.begin();
        }
        // Eviction may drop blocks just filled; their waiters then find them missing and claim
        // them again.
        evictLocked();
    }
    changed.notify_all();
}

void HttpBlockCache::fail(int64_t first, int64_t count, const std::string& reason)
{
    {
        const std::lock_guard guard(lock);
        for (int64_t block = first; block < first + count; ++block)
        {
            auto found = entries.find(block);
            // Only blocks still loading are marked failed. Failed entries hold no data and are not
            // in the recency list, so they never count toward held bytes.
            if (found == entries.end() || found->second.state != State::loading)
                continue;
            found->second.state = State::failed;
            found->second.failure = reason;
        }
    }
    changed.notify_all();
}

void HttpBlockCache::cancel(const std::string& reason)
{
    {
        const std::lock_guard guard(lock);
        // The first reason is kept. An empty one becomes "cancelled" because next detects
        // cancellation by a non-empty reason.
        if (cancelled.empty())
            cancelled = reason.empty() ? std::string("cancelled") : reason;
    }
    changed.notify_all();
}

int64_t HttpBlockCache::bytesHeld() const
{
    const std::lock_guard guard(lock);
    return held;
}

int32_t HttpBlockCache::waitingReaders() const
{
    const std::lock_guard guard(lock);
    return waiting;
}

int64_t HttpBlockCache::blocksHeld() const
{
    const std::lock_guard guard(lock);
    // Only ready blocks are in the recency list, so loading and failed entries are not counted.
    return static_cast<int64_t>(recentFirst.size());
}

void HttpBlockCache::evictLocked()
{
    // Least recently used blocks go first until held bytes fit; with capacity 0, every filled
    // block is dropped at once.
    while (held > capacity && !recentFirst.empty())
    {
        const int64_t oldest = recentFirst.back();
        recentFirst.pop_back();
        auto found = entries.find(oldest);
        if (found == entries.end())
            continue;
        held -= static_cast<int64_t>(found->second.data->size());
        entries.erase(found);
    }
}
