#include "core/preview_tile_thread.h"

#include "core/vx_tile_scalelayer.h"
#include "core/vx_tile_visit_order.h"

#include <algorithm>
#include <cstdio>
#include <pthread.h>
#include <system_error>
#include <vector>

namespace
{
// A failing tile needs one walk per decode attempt before it is parked; one more walk finds
// nothing left to do.
constexpr int32_t maxWalks = vx_tile_thread::maxAttempts + 1;
constexpr int64_t levelMilliseconds = 5000;
constexpr int64_t minDelay = 10;
constexpr int64_t maxDelay = 100;
} // namespace

preview_tile_thread::~preview_tile_thread()
{
    stop();
}

bool preview_tile_thread::start(vx_ptr<vx_tile_scalelayer> layer, std::chrono::milliseconds delay)
{
    const std::lock_guard guard(controlLock);
    if (worker.joinable())
        return true;
    stopFlag.store(false);
    try
    {
        worker = std::thread(&preview_tile_thread::run, this, std::move(layer), delay);
        return true;
    }
    catch (const std::system_error&)
    {
        std::fputs("Cannot start preview thread\n", stderr);
        return false;
    }
}

void preview_tile_thread::stop()
{
    {
        const std::lock_guard guard(pauseLock);
        stopFlag.store(true);
    }
    pauseSignal.notify_all();
    join();
}

void preview_tile_thread::join()
{
    // A caller of join holds a reference to the scale layer, so the walk's own release cannot
    // be the last one while this lock is held.
    const std::lock_guard guard(controlLock);
    if (!worker.joinable())
        return;
    // The walk's own release of the layer may be the last one, destroying this object on the
    // preview thread itself.
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
    else
        worker.join();
}

bool preview_tile_thread::pause(std::chrono::milliseconds delay)
{
    if (delay.count() <= 0)
        return !stopFlag.load();
    std::unique_lock guard(pauseLock);
    return !pauseSignal.wait_for(guard, delay, [this] { return stopFlag.load(); });
}

void preview_tile_thread::run(vx_ptr<vx_tile_scalelayer> owner, std::chrono::milliseconds delay)
{
    pthread_setname_np(pthread_self(), "PreviewThread");
    vx_ptr<vx_tile_scalelayer> layer = std::move(owner);
    if (!layer)
        return;
    vx_ptr<vx_tile_layer> source = layer->getFiner();
    while (source && !source->hasThread())
        source = source->getFiner();
    if (source)
    {
        const ImageSize grid = source->getGrid();
        const int64_t tiles = int64_t {grid.width} * grid.height;
        if (delay.count() < 0)
            delay = std::chrono::milliseconds {
                std::clamp(levelMilliseconds / std::max<int64_t>(tiles, 1), minDelay, maxDelay)};
        const int32_t level = source->getLevel();
        source->setCurrentLevel(level);
        std::vector<uint8_t> loaded(static_cast<size_t>(std::max<int64_t>(tiles, 0)), 0);
        const auto stopping = [&] { return stopFlag.load() || layer->isStopped(); };
        for (int32_t walk = 0; walk < maxWalks && !stopping() && !layer->isComplete(); ++walk)
        {
            bool retry = false;
            visitTiles(grid.width, grid.height,
                       [&](int32_t column, int32_t row)
                       {
                           uint8_t& done =
                               loaded[static_cast<size_t>(int64_t {row} * grid.width + column)];
                           if (done)
                               return true;
                           if (!pause(delay))
                               return false;
                           const TilePosition position {column, row, level};
                           vx_ptr<vx_zoom_tile_base> tile;
                           if (source->loadTileNow(position, tile, true))
                               done = 1;
                           else if (!source->isTileFailed(position))
                               retry = true;
                           return !stopping();
                       });
            if (!retry)
                break;
        }
    }
    layer->previewFinished();
    // Nothing of this object may be touched after the release: it can be the last reference.
    source = nullptr;
    layer = nullptr;
}
