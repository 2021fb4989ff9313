/*
 * Runs a helper decode worker on its owner's queues. startLocked, under the owner's queueLock,
 * stores a loader, level and format and launches run, which copies them under that lock and then
 * serves the owner's queues until its stop flag is set or the idle wait ends.
 */
#include "core/vx_tile_secondary_thread.h"

#include "core/vx_tile_thread.h"

#include <cstdio>
#include <pthread.h>
#include <system_error>

vx_tile_secondary_thread::vx_tile_secondary_thread(vx_tile_thread* ownerThread) : owner(ownerThread)
{
}

vx_tile_secondary_thread::~vx_tile_secondary_thread()
{
    join();
}

void vx_tile_secondary_thread::onFinalRelease()
{
    // Set before the wake-up, so a woken worker sees it in its wait predicate instead of sleeping
    // again.
    stopFlag.store(true);
    if (owner)
        owner->wakeup.notify_all();
    join();
}

bool vx_tile_secondary_thread::startLocked(vx_ptr<vx_tileloader_base> decoder, int32_t decodeLevel,
                                           int32_t decodeFormat)
{
    if (running)
        return true;
    // A worker that left its loop did so under the owner's lock and touches nothing after.
    if (worker.joinable())
        worker.join();
    loader = std::move(decoder);
    level = decodeLevel;
    format = decodeFormat;
    stopFlag.store(false);
    try
    {
        worker = std::thread(&vx_tile_secondary_thread::run, this);
        running = true;
        return true;
    }
    catch (const std::system_error&)
    {
        std::fputs("Cannot start secondary tile thread\n", stderr);
        return false;
    }
}

void vx_tile_secondary_thread::join()
{
    if (!worker.joinable())
        return;
    // The last release may run on this worker; a thread cannot join itself, so it is detached.
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
    else
        worker.join();
}

void vx_tile_secondary_thread::run()
{
    pthread_setname_np(pthread_self(), "SecondaryThread");
    if (!owner)
        return;
    std::unique_lock lock(owner->queueLock);
    const vx_ptr<vx_tileloader_base> decoder = loader;
    const int32_t decodeLevel = level;
    const int32_t decodeFormat = format;
    lock.unlock();
    if (decoder)
        decoder->onThreadStart();
    lock.lock();
    owner->serve(lock, stopFlag, decoder.get(), decodeLevel, decodeFormat);
    // Cleared under the owner's lock, which serve returns holding.
    running = false;
    owner->workerExited.notify_all();
}
