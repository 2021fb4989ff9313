#pragma once

// Shared by the layer benchmarks: the slide named on the command line, and a whole level read
// the way a view reads it (requests through the tile thread, results collected with getTile).

#include "core/vx_tile_layer.h"
#include "core/vx_tile_region.h"
#include "loaders/slide_open.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>

namespace layerbench
{
// The first argument left after Google Benchmark took its own flags; empty when none.
inline std::string slideArgument(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            return argv[i];
    return {};
}

// Opens the slide; prints why and returns null when it cannot be used, so the program can
// skip cleanly.
inline vx_ptr<vx_tileloader_base> openOrSkip(const std::string& path, const char* program)
{
    if (path.empty())
    {
        std::printf("%s: skipped (no slide given; try /work/bench-slides/jpeg240.svs)\n", program);
        return {};
    }
    SlideOpenResult opened = openSlideFile(path);
    if (!opened.loader)
        std::printf("%s: skipped (%s: %s)\n", program, path.c_str(), opened.reason.c_str());
    return opened.loader;
}

// The main of a program whose benchmarks read the slide named on the command line: opens it
// into `loader` (skipping cleanly without one), runs the benchmarks and releases it; non-zero
// when `failed` was set.
inline int runWithSlide(int argc, char** argv, const char* program,
                        vx_ptr<vx_tileloader_base>& loader, const bool& failed)
{
    benchmark::Initialize(&argc, argv);
    loader = openOrSkip(slideArgument(argc, argv), program);
    if (!loader)
        return 0;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    loader = nullptr;
    return failed ? 1 : 0;
}

struct ReadCount
{
    int64_t tiles = 0;
    int64_t failed = 0;
};

// Requests every tile of a stored layer row by row, keeping `window` requests in flight,
// collects them with getTile (merging upwards as the view does) and trims the layers as it
// goes. The layer must have a thread.
inline ReadCount readLevelThroughThreads(vx_tile_layer& layer, size_t window = 64)
{
    ReadCount count;
    const vx_ptr<vx_tile_thread> thread = layer.getThread();
    if (!thread)
        return count;
    const ImageSize grid = layer.getGrid();
    const int64_t total = int64_t {grid.width} * grid.height;
    int64_t next = 0;
    int64_t done = 0;
    std::deque<TilePosition> waiting;
    while (done < total)
    {
        while (waiting.size() < window && next < total)
        {
            const TilePosition p {static_cast<int32_t>(next % grid.width),
                                  static_cast<int32_t>(next / grid.width), layer.getLevel()};
            ++next;
            if (layer.requestTile(p) != 0)
                waiting.push_back(p);
            else
            {
                ++done;
                ++(layer.isTileFailed(p) ? count.failed : count.tiles);
            }
        }
        bool progress = false;
        for (auto it = waiting.begin(); it != waiting.end();)
        {
            vx_ptr<vx_zoom_tile_base> tile;
            if (layer.getTile(*it, tile, true))
                ++count.tiles;
            else if (layer.isTileFailed(*it))
                ++count.failed;
            else
            {
                ++it;
                continue;
            }
            ++done;
            progress = true;
            it = waiting.erase(it);
            if (done % 128 == 0)
                layer.trimCache(false);
        }
        // The newest request is decoded first.
        if (!progress && !waiting.empty())
            thread->waitForResult(waiting.back(), layer.getRequestKind(),
                                  std::chrono::seconds {30});
    }
    layer.trimCache(false);
    return count;
}
} // namespace layerbench
