#pragma once

#include "core/vx_ptr.h"
#include "core/vx_refcount.h"
#include "core/vx_tile_request.h"
#include "core/vx_tileloader_base.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class vx_tile_secondary_thread;

// How an idle decode thread waits for work: woken by the next request (signal), or checking the
// queues every 25 ms (poll, kept for comparison in benchmarks).
enum class TileThreadIdleWait
{
    signal,
    poll
};

// What a tile thread holds at one moment; containers are left out. For tests and diagnostics.
struct TileThreadSnapshot
{
    std::vector<TileRequest> urgent; // newest first
    std::vector<TileRequest> pending;
    std::vector<TileRequest> results;
    std::vector<TilePosition> inProgress;
    std::vector<TilePosition> failed;
    bool running = false;
    int32_t secondariesRunning = 0;
};

// The decode thread of one stored level ("TileThread"), with up to two helpers
// ("SecondaryThread") serving the same queues.
//
// Layers queue positions (queueTile) with their consumer kind; the threads decode them through
// the loader and park the results until fetchResult collects them. Urgent requests (kinds 1 and
// 4: the main view and the magnifier) are taken newest first, at most 128 wait; background requests
// (kind 2) wait in position order. An idle thread sleeps on a condition variable, ends after the
// idle timeout (10 s) and is started again by the next request. A tile whose decode fails is
// retried at once up to three attempts in all, then parked as failed: it is no longer queued, and
// isFailed reports it. When memory runs out while a request or a result is filed, that request is
// dropped (one line on stderr) and the thread goes on. Layers may also hand the workers their
// merges (queueWork), so that those run in parallel and off the thread that collects the results.
//
// Thread safety: every operation may be called from any thread. `queueLock` guards the queues,
// the failure records, the current level and the worker bookkeeping; it is never held while
// decoding or running queued work. Lock order: a layer's lock, then this lock, then the
// loader's own lock; queued work may take layer locks because it runs with none held. Results are
// immutable once filed. Ownership: counted; holds the loader; the final release stops and
// joins every worker, so the object outlives its threads.
class vx_tile_thread : public vx_refcount
{
public:
    static constexpr size_t maxUrgent = 128;
    static constexpr size_t keptResults = 15;
    static constexpr int32_t maxAttempts = 3;
    static constexpr std::chrono::milliseconds pollInterval {25};
    static constexpr std::chrono::milliseconds defaultIdleTimeout {10000};
    static constexpr std::chrono::milliseconds stopWait {1000};

    // format: the container format tiles are decoded to (3, YCbCr, is taken as 4).
    vx_tile_thread(vx_ptr<vx_tileloader_base> loader, int32_t storedLevel, int32_t image,
                   int32_t format);
    ~vx_tile_thread() override;
    void onFinalRelease() override;

    // Files a request and starts the thread if needed. False when kinds is 0, the position is
    // being decoded or has failed for good; true when it is queued or a result is parked.
    bool queueTile(TilePosition position, int32_t kinds);
    // Takes a parked result for these kinds (the result stays for other kinds).
    bool fetchResult(TilePosition position, int32_t kinds, TileRequest& out);
    // Blocking: a parked result (not consumed), else a decode on the calling thread.
    bool decodeNow(TilePosition position, TileRequest& out);
    // Hands a short piece of work (a layer's merge) to the workers, which run it ahead of the
    // decodes and outside every lock. False when the thread is stopping: the caller does the
    // work itself. Work still waiting when the object is released is dropped, not run.
    bool queueWork(std::function<void()> work);
    // Drops the given kinds from parked results, oldest position first, while more than 15
    // remain (all of them when force is set).
    void trimResults(int32_t kinds, bool force);
    // Drops the given kinds from every waiting request.
    void cancelRequests(int32_t kinds);
    // A level to prefetch (kind 2, visiting order) when the thread next starts.
    void setCurrentLevel(int32_t columns, int32_t rows, int32_t level);
    // Ensures the thread (and the secondary threads asked for) run; false if one cannot start.
    bool start();
    // Stops the thread and its helpers; waits up to a second for them to leave their loops.
    // A later request starts them again.
    void stop();
    void startSecondaryThreads(bool two, bool startNow);
    void stopSecondaryThreads();

    // True once the position failed every attempt.
    bool isFailed(TilePosition position) const;
    // True when a failed position of `level` lies in [column0, column1) × [row0, row1).
    bool hasFailedWithin(int32_t level, int64_t column0, int64_t row0, int64_t column1,
                         int64_t row1) const;

    vx_tileloader_base* getLoader() const { return loader.get(); }
    int32_t getStoredLevel() const { return storedLevel; }
    int32_t getImage() const { return image; }
    int32_t getFormat() const { return format; }

    // Tuning for tests and benchmarks; take effect at the next wait.
    void setIdleTimeout(std::chrono::milliseconds timeout);
    void setIdleWait(TileThreadIdleWait mode);

    bool isRunning() const;
    // Waits until no worker of this thread runs; false on timeout.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;
    // Waits until a result for one of the kinds is parked or the position has failed for good.
    bool waitForResult(TilePosition position, int32_t kinds,
                       std::chrono::milliseconds timeout) const;
    TileThreadSnapshot snapshot() const;
    // How often a main worker was started, and how many loadTile calls all workers made.
    int32_t getStartCount() const;
    int64_t getLoadCount() const { return loadCount.load(); }

private:
    // Tells the secondary threads (and, with stopMain, the main loop) to stop, wakes them and
    // tells the loader; joins nothing.
    void askWorkersToStop(bool stopMain);
    friend class vx_tile_secondary_thread;

    void run();
    // The loop shared with the secondary threads; returns with queueLock held.
    void serve(std::unique_lock<std::mutex>& lock, const std::atomic<bool>& stopFlag,
               vx_tileloader_base* decoder, int32_t level, int32_t decodeFormat);
    // Waits for work; false when the idle timeout passed without any.
    bool waitForWork(std::unique_lock<std::mutex>& lock, const std::atomic<bool>& stopFlag,
                     int32_t& emptyPolls);
    bool hasWork() const;
    // Runs one piece of queued work if there is any; unlocks around it.
    bool runQueuedWork(std::unique_lock<std::mutex>& lock);
    bool takeNext(TileRequest& out);
    void fileDecoded(TileRequest&& entry, bool decoded);
    void pushUrgent(TileRequest&& entry);
    bool decodeEntry(vx_tileloader_base* decoder, int32_t level, int32_t decodeFormat,
                     TileRequest& entry);
    // Counts a failed attempt; true when the position is now parked as failed.
    bool countFailure(const TilePosition& position);
    void forgetInProgress(const TilePosition& position);
    // One line on stderr, the first time a request could not be filed for want of memory.
    void reportOutOfMemory(const TilePosition& position);
    bool ensureRunning();
    bool startSecondaries();
    bool anyWorkerRunning() const;
    void prefetchCurrentLevel();

    const vx_ptr<vx_tileloader_base> loader;
    const int32_t storedLevel;
    const int32_t image;
    const int32_t format;

    std::atomic<bool> stopFlag {false};
    std::atomic<int64_t> loadCount {0};

    mutable std::mutex queueLock;
    std::condition_variable wakeup;               // new work or stop; waited on under queueLock
    mutable std::condition_variable resultsFiled; // a result or a failure was filed
    mutable std::condition_variable workerExited; // a worker left its loop

    // Guarded by queueLock.
    std::vector<TilePosition> inProgress;
    std::map<TilePosition, TileRequest, TilePositionLess> pending;
    std::deque<TileRequest> urgent; // newest at the front
    std::deque<std::function<void()>> work;
    std::map<TilePosition, TileRequest, TilePositionLess> results;
    std::map<TilePosition, int32_t, TilePositionLess> attempts;
    std::set<TilePosition, TilePositionLess> failed;
    vx_ptr<vx_tile_secondary_thread> secondary1;
    vx_ptr<vx_tile_secondary_thread> secondary2;
    int32_t secondariesWanted = 0;
    int32_t currentColumns = 0;
    int32_t currentRows = 0;
    int32_t currentLevel = 0;
    std::thread worker;
    bool running = false;
    int32_t startCount = 0;
    bool outOfMemoryReported = false;
    std::chrono::milliseconds idleTimeout = defaultIdleTimeout;
    TileThreadIdleWait idleWait = TileThreadIdleWait::signal;
};
