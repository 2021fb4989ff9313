// Many threads use one chain at once, as the view, the navigator, an export and the graph do,
// while the chain is trimmed and shut down under them. Meant for the ThreadSanitizer and
// AddressSanitizer builds; in a plain build it checks that every tile handed out is sound and
// that shutting down frees every tile.

#include "core/vx_tile_layer.h"
#include "core/vx_tile_scalelayer.h"
#include "tile_layer_test_support.h"
#include "tile_test_loader.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace corvane::test;
using namespace std::chrono_literals;

namespace
{
// Each round runs 4 workers of 400 steps each. The chain is shut down once the shared count
// reaches 800, and the navigator's steps count toward that too.
constexpr int32_t workers = 4;
constexpr int32_t iterations = 400;
constexpr int32_t rounds = 3;

// A counter that workers raise after each step, so the test thread can block until enough work has
// happened before pulling the chain away.
struct Progress
{
    std::mutex lock;
    std::condition_variable changed;
    int32_t done = 0;

    void step()
    {
        {
            const std::lock_guard guard(lock);
            ++done;
        }
        // The notify comes after the guard is released, so the woken waiter does not block again
        // on the mutex.
        changed.notify_all();
    }
    void waitFor(int32_t count)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return done >= count; });
    }
};

// A tile of the finest layer carries the loader's samples at its place.
bool soundFinestTile(vx_zoom_tile_base& tile, ImageSize tileSize)
{
    // Only the first pixel is checked. Channels 0 and 2 must match the fake loader's sample at the
    // tile's origin on loader level 0.
    vx_ptr<imageContainer> pixels;
    if (!tile.getContainer(pixels, -1) || !pixels->isAllocated() || pixels->getWidth() <= 0)
        return false;
    uint8_t first[3] = {};
    pixels->copyDataTo(first, 0, 1, 1, 3);
    // Widened to 64 bits before multiplying, so column times tile width cannot overflow.
    const int64_t x = int64_t {tile.getColumn()} * tileSize.width;
    const int64_t y = int64_t {tile.getRow()} * tileSize.height;
    return first[0] == fakeSample(0, x, y, 0) && first[2] == fakeSample(0, x, y, 2);
}

void work(vx_ptr<vx_tile_layer> finest, int32_t seed, Progress& progress,
          std::atomic<int32_t>& unsound)
{
    std::mt19937 random(static_cast<uint32_t>(seed));
    std::vector<vx_ptr<vx_tile_layer>> layers;
    // The layers are collected once, finest first. Each vx_ptr keeps its layer object alive even
    // after the chain is shut down.
    for (vx_ptr<vx_tile_layer> layer = finest; layer; layer = layer->getCoarser())
        layers.push_back(layer);
    const ImageSize tileSize = finest->getTileSize();
    const int32_t finestLevel = finest->getLevel();
    for (int32_t i = 0; i < iterations; ++i)
    {
        vx_tile_layer& layer = *layers[random() % layers.size()];
        const ImageSize grid = layer.getGrid();
        // Taking the modulo of grid size plus one also picks the column and row just past the
        // grid, so out-of-grid positions are exercised as well.
        const TilePosition p {static_cast<int32_t>(random() % (grid.width + 1)),
                              static_cast<int32_t>(random() % (grid.height + 1)), layer.getLevel()};
        vx_ptr<vx_zoom_tile_base> tile;
        // Out of 12 cases, 3 request a tile and 3 collect one. Placeholder, load-now, trimCache,
        // trimResults, cancel and isTileFailed get one case each, with 11 falling through to the
        // default.
        switch (random() % 12)
        {
        case 0:
        case 1:
        case 2:
            layer.requestTile(p);
            break;
        case 3:
        case 4:
        case 5:
            // Only finest-level tiles are compared with the loader, since coarser tiles are merged
            // rather than copied.
            if (layer.getTile(p, tile, random() % 2 == 0) && p.level == finestLevel &&
                !soundFinestTile(*tile, tileSize))
                ++unsound;
            break;
        case 6:
            layer.getPlaceholder(p, tile);
            break;
        case 7:
            if (layer.loadTileNow(p, tile, random() % 2 == 0) && p.level == finestLevel &&
                !soundFinestTile(*tile, tileSize))
                ++unsound;
            break;
        case 8:
            // Trims fully one time in eight.
            layer.trimCache(random() % 8 == 0);
            break;
        case 9:
            layer.trimResults(random() % 2 == 0);
            break;
        case 10:
            layer.cancelRequests();
            break;
        default:
            layer.isTileFailed(p);
            break;
        }
        // Counted after every operation, including those made after the chain was shut down.
        progress.step();
    }
}

void navigate(vx_ptr<vx_tile_layer> finest, Progress& progress)
{
    for (int32_t i = 0; i < 3; ++i)
    {
        vx_ptr<vx_tile_layer> chain;
        vx_ptr<vx_tile_scalelayer> scale;
        // A build that fails skips the step without counting it, so the navigator adds between 0
        // and 3 to the progress.
        if (!vx_buildNavigatorOverview(finest.get(), 100, chain, scale, 0ms))
            continue;
        // Only the first overview is awaited; the later ones are shut down while they may still be
        // loading.
        if (i == 0)
            scale->waitForPreview();
        vx_ptr<vx_zoom_tile_base> overview;
        scale->getTile({0, 0, scale->getLevel()}, overview, false);
        scale->requestTile({0, 0, scale->getLevel()});
        chain->shutdown();
        progress.step();
    }
}
} // namespace

TEST(TileLayerStress, ManyThreadsRequestCollectTrimAndShutDownChains)
{
    // Baseline of live tiles, so the final check shows that shutting down freed every tile created
    // in the rounds.
    const int32_t tilesBefore = vx_zoom_tile_base::liveCount();
    // Two stored levels with 128-pixel tiles. One tile fails on each loader level: (3,3) on level
    // 0 and (1,0) on level 1.
    auto loader = vx_make<FakeTileLoader>(std::vector<ImageSize> {{2048, 1536}, {512, 384}},
                                          ImageSize {128, 128});
    loader->failTile(3, 3, 0);
    loader->failTile(1, 0, 1);
    std::atomic<int32_t> unsound {0};
    for (int32_t round = 0; round < rounds; ++round)
    {
        vx_ptr<vx_tile_layer> finest = vx_createTileChain(loader.get(), 0);
        ASSERT_TRUE(finest);
        // The argument alternates by round, so both settings run under load.
        finest->startSecondaryThreads(round % 2 == 0);
        // Merges queued on the workers must survive the chain being shut down under them.
        finest->setMergeOnThreads(round != 1);
        std::vector<vx_ptr<vx_tile_thread>> threads;
        finest->getThreads(threads);
        for (const auto& thread : threads)
            thread->setIdleTimeout(round == 1 ? 1ms : 10s);

        Progress progress;
        std::vector<std::thread> pool;
        for (int32_t w = 0; w < workers; ++w)
            pool.emplace_back(work, finest, round * 100 + w, std::ref(progress), std::ref(unsound));
        pool.emplace_back(navigate, finest, std::ref(progress));
        // Dismantle the chain while the others are still at work on it.
        progress.waitFor(workers * iterations / 2);
        // The workers and the navigator keep going after this, on layers they still hold.
        finest->shutdown();
        for (std::thread& t : pool)
            t.join();
        // Threads are stopped only after all users have joined.
        for (const auto& thread : threads)
            thread->stop();
    }
    // No finest tile handed out in any round may have carried wrong samples.
    EXPECT_EQ(unsound.load(), 0);
    EXPECT_EQ(vx_zoom_tile_base::liveCount(), tilesBefore);
}
