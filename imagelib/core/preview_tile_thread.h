#pragma once

#include "core/vx_ptr.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class vx_tile_scalelayer;

// The thread ("PreviewThread") that fills a scale layer: it loads every tile of the nearest
// stored level at or finer than the scale layer's at a gentle pace (about five seconds for the
// whole level, 10 to 100 ms per tile) so the navigator overview builds without starving the
// main view. Tiles that fail for good are skipped; the walk ends when every tile has arrived or
// failed, or when it is stopped.
//
// Owned (not counted) by its scale layer. start and stop are called by the scale layer; while
// it runs the thread holds a counted reference to the layer. stop wakes the pacing wait and
// joins, so it returns once the current tile is loaded.
class preview_tile_thread
{
public:
    preview_tile_thread() = default;
    ~preview_tile_thread();
    preview_tile_thread(const preview_tile_thread&) = delete;
    preview_tile_thread& operator=(const preview_tile_thread&) = delete;

    // delay < 0: the paced delay; 0: no pacing. False when the thread cannot start.
    bool start(vx_ptr<vx_tile_scalelayer> layer, std::chrono::milliseconds delay);
    void stop();
    // Waits for the walk to end by itself.
    void join();
    bool isStopping() const { return stopFlag.load(); }

private:
    void run(vx_ptr<vx_tile_scalelayer> layer, std::chrono::milliseconds delay);
    // Sleeps for the pacing delay; false when stopped meanwhile.
    bool pause(std::chrono::milliseconds delay);

    std::atomic<bool> stopFlag {false};
    std::mutex pauseLock; // pairs with pauseSignal; guards nothing else
    std::condition_variable pauseSignal;
    std::mutex controlLock; // guards worker: start, stop and join may come from several threads
    std::thread worker;
};
