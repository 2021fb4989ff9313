// The tile thread's workers: starting, the decode loop, idle waiting and stopping.

#include "core/vx_tile_thread.h"

#include "core/vx_global.h"
#include "core/vx_image_container.h"
#include "core/vx_tile_secondary_thread.h"
#include "core/vx_tile_visit_order.h"

#include <algorithm>
#include <cstdio>
#include <pthread.h>
#include <system_error>

namespace
{
int32_t decodeFormatOf(int32_t format)
{
    return format == PF_YCBCR ? PF_RGB : format;
}
} // namespace

vx_tile_thread::vx_tile_thread(vx_ptr<vx_tileloader_base> tileLoader, int32_t level,
                               int32_t imageIndex, int32_t pixelFormat)
    : loader(std::move(tileLoader)), storedLevel(level), image(imageIndex),
      format(decodeFormatOf(pixelFormat))
{
}

vx_tile_thread::~vx_tile_thread()
{
    // onFinalRelease joined the workers; this covers an object deleted without release.
    if (worker.joinable())
    {
        stopFlag.store(true);
        wakeup.notify_all();
        worker.join();
    }
}

void vx_tile_thread::askWorkersToStop(bool stopMain)
{
    {
        const std::lock_guard lock(queueLock);
        if (stopMain)
            stopFlag.store(true);
        secondariesWanted = 0;
        for (auto* helper : {secondary1.get(), secondary2.get()})
            if (helper)
                helper->requestStopLocked();
    }
    wakeup.notify_all();
    if (loader)
        loader->onThreadStop();
}

void vx_tile_thread::onFinalRelease()
{
    askWorkersToStop(true);
    // Queued work holds layers; dropped outside the lock, as it may release them.
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(queueLock);
        dropped.swap(work);
    }
    dropped.clear();
    // Nobody else holds this object now, so the worker fields are ours without the lock; the
    // workers still take it to file their last result, so it must not be held while joining.
    for (auto* helper : {secondary1.get(), secondary2.get()})
        if (helper)
            helper->join();
    if (worker.joinable())
    {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
}

bool vx_tile_thread::start()
{
    const std::lock_guard lock(queueLock);
    return ensureRunning();
}

bool vx_tile_thread::ensureRunning()
{
    stopFlag.store(false);
    bool ok = true;
    if (!running)
    {
        // A worker that left its loop did so under this lock and touches nothing afterwards,
        // so joining it here cannot wait on us.
        if (worker.joinable())
            worker.join();
        try
        {
            worker = std::thread(&vx_tile_thread::run, this);
            running = true;
            ++startCount;
        }
        catch (const std::system_error&)
        {
            std::fputs("Cannot start tile thread\n", stderr);
            ok = false;
        }
    }
    return startSecondaries() && ok;
}

bool vx_tile_thread::startSecondaries()
{
    bool ok = true;
    vx_ptr<vx_tile_secondary_thread>* slots[2] = {&secondary1, &secondary2};
    for (int32_t i = 0; i < 2; ++i)
    {
        vx_ptr<vx_tile_secondary_thread>& slot = *slots[i];
        if (i >= secondariesWanted)
        {
            if (slot)
                slot->requestStopLocked();
            continue;
        }
        if (!slot)
            slot = vx_make<vx_tile_secondary_thread>(this);
        if (slot->isRunningLocked())
            slot->clearStopLocked();
        else
            ok = slot->startLocked(loader, storedLevel, format) && ok;
    }
    return ok;
}

void vx_tile_thread::startSecondaryThreads(bool two, bool startNow)
{
    vx_ptr<vx_global> global;
    vx_getGlobal(global);
    const std::lock_guard lock(queueLock);
    // One processor cannot decode two tiles at once; the helpers would only add switching.
    secondariesWanted = global && global->getProcessorCount() <= 1 ? 0 : two ? 2 : 1;
    if (startNow)
        startSecondaries();
}

void vx_tile_thread::stopSecondaryThreads()
{
    askWorkersToStop(false);
    std::unique_lock lock(queueLock);
    workerExited.wait_for(lock, stopWait,
                          [this]
                          {
                              for (auto* helper : {secondary1.get(), secondary2.get()})
                                  if (helper && helper->isRunningLocked())
                                      return false;
                              return true;
                          });
}

void vx_tile_thread::stop()
{
    {
        const std::lock_guard lock(queueLock);
        stopFlag.store(true);
        for (auto* helper : {secondary1.get(), secondary2.get()})
            if (helper)
                helper->requestStopLocked();
    }
    wakeup.notify_all();
    if (loader)
        loader->onThreadStop();
    // A worker busy in a slow decode leaves when it next checks the flag.
    std::unique_lock lock(queueLock);
    workerExited.wait_for(lock, stopWait, [this] { return !anyWorkerRunning(); });
}

bool vx_tile_thread::anyWorkerRunning() const
{
    if (running)
        return true;
    for (auto* helper : {secondary1.get(), secondary2.get()})
        if (helper && helper->isRunningLocked())
            return true;
    return false;
}

void vx_tile_thread::run()
{
    pthread_setname_np(pthread_self(), "TileThread");
    if (loader)
        loader->onThreadStart();
    std::unique_lock lock(queueLock);
    prefetchCurrentLevel();
    serve(lock, stopFlag, loader.get(), storedLevel, format);
    running = false;
    workerExited.notify_all();
}

void vx_tile_thread::prefetchCurrentLevel()
{
    if (currentColumns <= 0 || currentRows <= 0)
        return;
    const int32_t level = currentLevel;
    visitTiles(currentColumns, currentRows,
               [&](int32_t column, int32_t row)
               {
                   const TilePosition position {column, row, level};
                   if (failed.count(position) == 0)
                   {
                       TileRequest& entry = pending[position];
                       entry.position = position;
                       entry.kinds |= TILE_KIND_SECONDARY;
                   }
                   return true;
               });
    currentColumns = currentRows = currentLevel = 0;
}

void vx_tile_thread::serve(std::unique_lock<std::mutex>& lock, const std::atomic<bool>& stop,
                           vx_tileloader_base* decoder, int32_t level, int32_t decodeFormat)
{
    int32_t emptyPolls = 0;
    while (!stop.load())
    {
        if (runQueuedWork(lock))
        {
            emptyPolls = 0;
            continue;
        }
        TileRequest entry;
        bool taken = false;
        // Filing a request or a result allocates; when memory runs out that request fails
        // (it is dropped, and asked again later) instead of ending the process.
        try
        {
            taken = takeNext(entry);
        }
        catch (const std::bad_alloc&)
        {
            reportOutOfMemory(entry.position);
            continue;
        }
        if (taken)
        {
            emptyPolls = 0;
            lock.unlock();
            const bool decoded = decodeEntry(decoder, level, decodeFormat, entry);
            lock.lock();
            const TilePosition position = entry.position;
            try
            {
                fileDecoded(std::move(entry), decoded);
            }
            catch (const std::bad_alloc&)
            {
                forgetInProgress(position);
                reportOutOfMemory(position);
                resultsFiled.notify_all();
            }
            continue;
        }
        if (!waitForWork(lock, stop, emptyPolls))
            return;
    }
}

bool vx_tile_thread::runQueuedWork(std::unique_lock<std::mutex>& lock)
{
    if (work.empty())
        return false;
    std::function<void()> next = std::move(work.front());
    work.pop_front();
    lock.unlock();
    // Like a loader, queued work must not end the process from a worker thread.
    try
    {
        next();
    }
    catch (...)
    {
        std::fputs("Tile thread: queued work failed\n", stderr);
    }
    // Released before relocking: the work may hold the last reference to a layer.
    next = nullptr;
    lock.lock();
    return true;
}

bool vx_tile_thread::queueWork(std::function<void()> job)
{
    if (!job)
        return false;
    {
        const std::lock_guard lock(queueLock);
        if (stopFlag.load() || (!running && !ensureRunning()))
            return false;
        work.push_back(std::move(job));
    }
    wakeup.notify_one();
    return true;
}

bool vx_tile_thread::waitForWork(std::unique_lock<std::mutex>& lock, const std::atomic<bool>& stop,
                                 int32_t& emptyPolls)
{
    if (idleWait == TileThreadIdleWait::poll)
    {
        // The polling thread ends at the first empty poll past the timeout (the 401st after
        // 400 sleeps of 25 ms by default).
        const int64_t allowed = idleTimeout.count() / pollInterval.count();
        if (++emptyPolls > allowed)
            return false;
        wakeup.wait_for(lock, pollInterval, [&] { return stop.load(); });
        return true;
    }
    // The timeout is read again after every wake-up, so a changed setting takes effect at once.
    const auto idleSince = std::chrono::steady_clock::now();
    while (!stop.load() && !hasWork())
        if (wakeup.wait_until(lock, idleSince + idleTimeout) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= idleSince + idleTimeout)
            return stop.load() || hasWork();
    return true;
}

bool vx_tile_thread::decodeEntry(vx_tileloader_base* decoder, int32_t level, int32_t decodeFormat,
                                 TileRequest& entry)
{
    if (!decoder)
        return false;
    loadCount.fetch_add(1);
    // A loader must not throw, but an allocation failure inside one must not end the process
    // from a worker thread either.
    try
    {
        vx_ptr<imageContainer> container = vx_createImageContainer();
        if (!container ||
            !decoder->loadTile(entry.position.column, entry.position.row, level, image,
                               container.get(), decodeFormat) ||
            !container->isAllocated())
            return false;
        entry.container = std::move(container);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void vx_tile_thread::setIdleTimeout(std::chrono::milliseconds timeout)
{
    {
        const std::lock_guard lock(queueLock);
        idleTimeout = std::max(timeout, std::chrono::milliseconds {1});
    }
    wakeup.notify_all();
}

void vx_tile_thread::setIdleWait(TileThreadIdleWait mode)
{
    const std::lock_guard lock(queueLock);
    idleWait = mode;
}

bool vx_tile_thread::isRunning() const
{
    const std::lock_guard lock(queueLock);
    return running;
}

bool vx_tile_thread::waitUntilIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(queueLock);
    return workerExited.wait_for(lock, timeout, [this] { return !anyWorkerRunning(); });
}

int32_t vx_tile_thread::getStartCount() const
{
    const std::lock_guard lock(queueLock);
    return startCount;
}
