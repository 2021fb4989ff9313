// The tile thread's queues: filing requests, taking the next one, filing results and failures,
// collecting, trimming and cancelling. Every function here runs under queueLock.

#include "core/vx_tile_secondary_thread.h"
#include "core/vx_tile_thread.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Linear search of a container of requests by samePosition; returns end() when absent.
template <class Container> auto findPosition(Container& list, const TilePosition& position)
{
    return std::find_if(list.begin(), list.end(),
                        [&](const auto& entry) { return samePosition(entry.position, position); });
}

// Returns a new cloned container, or null when source is null or creation or cloning fails;
// callers treat null as failure.
vx_ptr<imageContainer> copyOf(const vx_ptr<imageContainer>& source)
{
    vx_ptr<imageContainer> copy = vx_createImageContainer();
    if (!source || !copy || !copy->clone(source.get(), false))
        return {};
    return copy;
}

bool contains(const std::vector<TilePosition>& list, const TilePosition& position)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const TilePosition& p) { return samePosition(p, position); });
}
} // namespace

// Merges the new kinds into any parked result, urgent entry or pending entry for the position.
// Example: an urgent entry with kind 1, queued again with kind 4, becomes one entry with kinds 5
// at the front.
bool vx_tile_thread::queueTile(TilePosition position, int32_t kinds)
{
    // Unknown bits are dropped; a request with none of the known kinds returns false.
    kinds &= TILE_KIND_ALL;
    try
    {
        const std::lock_guard lock(queueLock);
        // A position being decoded is refused; its result or failure is filed when that decode
        // ends.
        if (kinds == 0 || contains(inProgress, position) || failed.count(position) != 0)
            return false;
        // A parked result only gains the new consumer's kinds; nothing is decoded again.
        if (auto result = results.find(position); result != results.end())
        {
            result->second.kinds |= kinds;
            return true;
        }
        const auto waiting = pending.find(position);
        auto early = findPosition(urgent, position);
        // A background request never moves an urgent entry; it only marks it, and drops a pending
        // duplicate.
        if (kinds == TILE_KIND_SECONDARY)
        {
            if (early != urgent.end())
            {
                early->kinds |= TILE_KIND_SECONDARY;
                if (waiting != pending.end())
                    pending.erase(waiting);
            }
            else if (waiting == pending.end())
                pending[position] = TileRequest {kinds, position, {}};
        }
        else if (early != urgent.end() && waiting != pending.end())
        {
            // Both queues hold the position: the urgent entry takes every kind and keeps its
            // place, and the pending copy goes.
            early->kinds |= kinds | TILE_KIND_SECONDARY;
            pending.erase(waiting);
        }
        else
        {
            if (waiting != pending.end())
            {
                // A pending entry promoted to urgent keeps its background kind.
                kinds |= TILE_KIND_SECONDARY;
                pending.erase(waiting);
            }
            // A repeated request moves to the front: the newest wish of the view comes first.
            if (early != urgent.end())
            {
                kinds |= early->kinds;
                urgent.erase(early);
            }
            // pushUrgent may drop the oldest urgent entry to stay within maxUrgent.
            pushUrgent(TileRequest {kinds, position, {}});
        }
        // Also for a request already waiting: a stopped thread may hold queued work.
        ensureRunning();
    }
    catch (const std::bad_alloc&)
    {
        // No memory to file the request: it is not queued, and the view asks again.
        return false;
    }
    wakeup.notify_all();
    return true;
}

void vx_tile_thread::pushUrgent(TileRequest&& entry)
{
    // Example: with 128 urgent entries, a 129th push removes the entry at the back, the least
    // recently requested; it is not kept elsewhere.
    urgent.push_front(std::move(entry));
    // Requests the user has scrolled past fall off the end.
    if (urgent.size() > maxUrgent)
        urgent.pop_back();
}

bool vx_tile_thread::hasWork() const
{
    // Queued work counts too, so an idle worker does not time out while merges wait.
    return !urgent.empty() || !pending.empty() || !work.empty();
}

// Hands out urgent entries newest first, then pending ones in TilePositionLess order, skipping
// stale ones; false when both queues are empty.
bool vx_tile_thread::takeNext(TileRequest& out)
{
    for (;;)
    {
        TileRequest entry;
        if (!urgent.empty())
        {
            entry = std::move(urgent.front());
            urgent.pop_front();
        }
        else if (!pending.empty())
        {
            entry = std::move(pending.begin()->second);
            pending.erase(pending.begin());
        }
        else
            return false;
        // Failed since it was filed: dropped.
        if (failed.count(entry.position) != 0)
            continue;
        // Already decoded: the request's kinds join the parked result, so its consumers can fetch
        // it.
        if (auto result = results.find(entry.position); result != results.end())
        {
            result->second.kinds |= entry.kinds;
            continue;
        }
        // Another worker may hold the same position (a request filed again after a failed
        // attempt was requeued): let that one finish it.
        if (contains(inProgress, entry.position))
            continue;
        // While listed here, queueTile refuses the position and other workers skip it; fileDecoded
        // or forgetInProgress removes it.
        inProgress.push_back(entry.position);
        out = std::move(entry);
        return true;
    }
}

bool vx_tile_thread::countFailure(const TilePosition& position)
{
    // operator[] starts the counter at zero. With maxAttempts 3, the first two failures return
    // false and the third parks the position and drops its counter.
    const int32_t count = ++attempts[position];
    if (count < maxAttempts)
        return false;
    attempts.erase(position);
    failed.insert(position);
    std::fprintf(stderr, "Tile %d,%d of level %d cannot be decoded\n", position.column,
                 position.row, storedLevel);
    return true;
}

void vx_tile_thread::forgetInProgress(const TilePosition& position)
{
    inProgress.erase(std::remove_if(inProgress.begin(), inProgress.end(),
                                    [&](const TilePosition& p)
                                    { return samePosition(p, position); }),
                     inProgress.end());
}

void vx_tile_thread::reportOutOfMemory(const TilePosition& position)
{
    // Once per thread: every tile would say the same while memory is short.
    if (outOfMemoryReported)
        return;
    outOfMemoryReported = true;
    std::fprintf(stderr, "Tile %d,%d of level %d: out of memory\n", position.column, position.row,
                 storedLevel);
}

// Called with the lock held after a decode; the position leaves inProgress first, so a retry can
// take it again.
void vx_tile_thread::fileDecoded(TileRequest&& entry, bool decoded)
{
    forgetInProgress(entry.position);
    if (decoded)
    {
        attempts.erase(entry.position);
        // A success wins over a failure recorded meanwhile, for instance by decodeNow on another
        // thread.
        failed.erase(entry.position);
        TileRequest& slot = results[entry.position];
        entry.kinds |= slot.kinds;
        slot = std::move(entry);
        resultsFiled.notify_all();
        return;
    }
    // Given up: waiters in waitForResult wake and see the position in failed.
    if (countFailure(entry.position))
    {
        resultsFiled.notify_all();
        return;
    }
    // A transient failure (a read that failed) is retried at once, in the request's own place.
    if ((entry.kinds & TILE_KIND_URGENT) != 0)
        pushUrgent(std::move(entry));
    else
    {
        // A background retry merges into any pending entry filed meanwhile.
        TileRequest& slot = pending[entry.position];
        slot.position = entry.position;
        slot.kinds |= entry.kinds;
    }
}

// Removes the caller's kinds from the result. Example: a result with kinds 3 fetched with kind 1
// keeps kind 2 and the caller gets a pixel copy; fetched later with kind 2, it is moved out and
// erased.
bool vx_tile_thread::fetchResult(TilePosition position, int32_t kinds, TileRequest& out)
{
    const std::lock_guard lock(queueLock);
    auto result = results.find(position);
    if (result == results.end() || (result->second.kinds & kinds) == 0)
        return false;
    result->second.kinds &= ~kinds;
    if (result->second.kinds == 0)
    {
        out = std::move(result->second);
        results.erase(result);
        return true;
    }
    // Another consumer still wants this result: each gets pixels of its own, since the two
    // chains merge them under different locks.
    out = result->second;
    out.container = copyOf(result->second.container);
    return out.container != nullptr;
}

// Runs the loader on the calling thread without the lock; neither inProgress nor the queues are
// consulted, and a success is returned, not parked.
bool vx_tile_thread::decodeNow(TilePosition position, TileRequest& out)
{
    {
        const std::lock_guard lock(queueLock);
        if (auto result = results.find(position); result != results.end())
        {
            // The parked result stays for its consumer; the caller gets a copy.
            out = result->second;
            out.container = copyOf(result->second.container);
            return out.container != nullptr;
        }
        if (failed.count(position) != 0)
            return false;
    }
    TileRequest entry {0, position, {}};
    const bool decoded = decodeEntry(loader.get(), storedLevel, format, entry);
    {
        const std::lock_guard lock(queueLock);
        if (!decoded)
        {
            try
            {
                // A failure here counts toward maxAttempts like a worker's.
                if (countFailure(position))
                    resultsFiled.notify_all();
            }
            catch (const std::bad_alloc&)
            {
                reportOutOfMemory(position);
            }
            return false;
        }
        // Success clears the attempt count but files no result.
        attempts.erase(position);
    }
    out = std::move(entry);
    return true;
}

// Walks results in TilePositionLess order, re-checking the size each step. Example: 18 results,
// kind 2, no force: entries lose kind 2 and are erased when left empty, until 15 remain.
void vx_tile_thread::trimResults(int32_t kinds, bool force)
{
    const std::lock_guard lock(queueLock);
    for (auto it = results.begin(); it != results.end();)
    {
        if (!force && results.size() <= keptResults)
            break;
        it->second.kinds &= ~kinds;
        if (it->second.kinds == 0)
            it = results.erase(it);
        else
            ++it;
    }
}

// Affects only waiting requests; a decode in progress still files its result.
void vx_tile_thread::cancelRequests(int32_t kinds)
{
    const std::lock_guard lock(queueLock);
    for (auto it = urgent.begin(); it != urgent.end();)
    {
        it->kinds &= ~kinds;
        it = it->kinds == 0 ? urgent.erase(it) : std::next(it);
    }
    for (auto it = pending.begin(); it != pending.end();)
    {
        it->second.kinds &= ~kinds;
        it = it->second.kinds == 0 ? pending.erase(it) : std::next(it);
    }
}

void vx_tile_thread::setCurrentLevel(int32_t columns, int32_t rows, int32_t level)
{
    const std::lock_guard lock(queueLock);
    // Negative sizes become 0, which prefetchCurrentLevel treats as nothing to prefetch.
    currentColumns = std::max(columns, 0);
    currentRows = std::max(rows, 0);
    currentLevel = level;
}

bool vx_tile_thread::isFailed(TilePosition position) const
{
    const std::lock_guard lock(queueLock);
    return failed.count(position) != 0;
}

bool vx_tile_thread::hasFailedWithin(int32_t level, int64_t column0, int64_t row0, int64_t column1,
                                     int64_t row1) const
{
    const std::lock_guard lock(queueLock);
    return std::any_of(failed.begin(), failed.end(),
                       [&](const TilePosition& p)
                       {
                           return p.level == level && p.column >= column0 && p.column < column1 &&
                                  p.row >= row0 && p.row < row1;
                       });
}

bool vx_tile_thread::waitForResult(TilePosition position, int32_t kinds,
                                   std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(queueLock);
    // The predicate is checked before waiting, so an already parked result returns true at once;
    // true also covers a failed position, which callers tell apart with isFailed.
    return resultsFiled.wait_for(lock, timeout,
                                 [&]
                                 {
                                     const auto result = results.find(position);
                                     return (result != results.end() &&
                                             (result->second.kinds & kinds) != 0) ||
                                            failed.count(position) != 0;
                                 });
}

// Copies positions and kinds only, never containers, so no pixels are shared with the caller.
TileThreadSnapshot vx_tile_thread::snapshot() const
{
    const std::lock_guard lock(queueLock);
    TileThreadSnapshot view;
    for (const TileRequest& entry : urgent)
        view.urgent.push_back({entry.kinds, entry.position, {}});
    for (const auto& [position, entry] : pending)
        view.pending.push_back({entry.kinds, position, {}});
    for (const auto& [position, entry] : results)
        view.results.push_back({entry.kinds, position, {}});
    view.inProgress = inProgress;
    view.failed.assign(failed.begin(), failed.end());
    view.running = running;
    for (auto* helper : {secondary1.get(), secondary2.get()})
        if (helper && helper->isRunningLocked())
            ++view.secondariesRunning;
    return view;
}
