#pragma once

#include "core/vx_ptr.h"
#include "core/vx_refcount.h"
#include "core/vx_tileloader_base.h"

#include <atomic>
#include <cstdint>
#include <thread>

class vx_tile_thread;

// A helper decode thread ("SecondaryThread") that takes requests from its owner's queues and
// files the results there, with its own loader reference, level and format.
//
// Created, started and stopped only by its owning vx_tile_thread, under the owner's lock
// (which guards every field below except the atomic stop flag). The owner is not counted: it
// joins this thread before it releases its reference, so the owner outlives the loop. Like its
// owner, the thread waits on the owner's condition variable when idle and ends after the idle
// timeout; the owner starts it again with the next request.
class vx_tile_secondary_thread : public vx_refcount
{
public:
    explicit vx_tile_secondary_thread(vx_tile_thread* owner);
    ~vx_tile_secondary_thread() override;
    void onFinalRelease() override;

private:
    friend class vx_tile_thread;

    // Owner's lock held.
    bool startLocked(vx_ptr<vx_tileloader_base> decoder, int32_t level, int32_t format);
    void requestStopLocked() { stopFlag.store(true); }
    void clearStopLocked() { stopFlag.store(false); }
    bool isRunningLocked() const { return running; }
    // Owner's lock not held: waits for the thread to end.
    void join();

    void run();

    vx_tile_thread* const owner;
    std::atomic<bool> stopFlag {false};

    // Guarded by the owner's queueLock.
    vx_ptr<vx_tileloader_base> loader;
    int32_t level = 0;
    int32_t format = 1;
    bool running = false;
    std::thread worker;
};
