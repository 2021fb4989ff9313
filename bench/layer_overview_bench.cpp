// Time to build the navigator overview of a slide for a 256- and a 1024-pixel box: a secondary
// chain on the main chain's threads, the scale layer and its preview walk, unpaced and paced as the
// viewer paces it; next to decoding the same level's tiles straight from the loader (the least the
// overview can cost).
//   layer_overview_bench /work/bench-slides/jpeg240.svs

#include "core/vx_tile_scalelayer.h"
#include "layer_bench_support.h"

#include <benchmark/benchmark.h>

namespace
{
vx_ptr<vx_tileloader_base> loader;
bool failed = false;

void BM_NavigatorOverview(benchmark::State& state)
{
    const auto box = static_cast<int32_t>(state.range(0));
    const std::chrono::milliseconds delay {state.range(1) == 0 ? 0 : -1};
    for (auto _ : state)
    {
        vx_ptr<vx_tile_layer> finest = vx_createTileChain(loader.get(), 0);
        vx_ptr<vx_tile_layer> navigator;
        vx_ptr<vx_tile_scalelayer> scale;
        vx_ptr<vx_zoom_tile_base> overview;
        failed = failed || !finest ||
                 !vx_buildNavigatorOverview(finest.get(), box, navigator, scale, delay);
        if (!failed)
        {
            scale->waitForPreview();
            failed = !scale->getTile({0, 0, scale->getLevel()}, overview, false);
            state.counters["source_tiles"] =
                double(scale->getSourceGrid().width) * scale->getSourceGrid().height;
            navigator->shutdown();
        }
        if (finest)
            finest->shutdown();
    }
    state.SetLabel(state.range(1) == 0 ? "unpaced" : "paced like the viewer");
}

void BM_DecodeOverviewLevel(benchmark::State& state)
{
    // The stored level the overview is collected from.
    const auto box = static_cast<int32_t>(state.range(0));
    vx_ptr<vx_tile_layer> finest = vx_createTileChain(loader.get(), 0);
    vx_ptr<vx_tile_layer> navigator;
    vx_ptr<vx_tile_scalelayer> scale;
    if (!vx_buildNavigatorOverview(finest.get(), box, navigator, scale,
                                   std::chrono::milliseconds {0}))
    {
        state.SkipWithError("no overview");
        return;
    }
    scale->waitForPreview();
    vx_ptr<vx_tile_layer> source = scale->getFiner();
    while (source && !source->hasThread())
        source = source->getFiner();
    const vx_ptr<vx_tile_thread> thread = source ? source->getThread() : nullptr;
    navigator->shutdown();
    finest->shutdown();
    if (!thread)
    {
        state.SkipWithError("no stored level");
        return;
    }
    const int32_t level = thread->getStoredLevel();
    const ImageSize grid = loader->getTileGrid(level, 0);
    for (auto _ : state)
        for (int32_t row = 0; row < grid.height; ++row)
            for (int32_t column = 0; column < grid.width; ++column)
            {
                vx_ptr<imageContainer> pixels = vx_createImageContainer();
                failed =
                    !loader->loadTile(column, row, level, 0, pixels.get(), thread->getFormat()) ||
                    failed;
            }
    state.counters["source_tiles"] = double(grid.width) * grid.height;
}
} // namespace

BENCHMARK(BM_NavigatorOverview)
    ->ArgsProduct({{256, 1024}, {0}})
    ->ArgNames({"box", "paced"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_NavigatorOverview)
    ->ArgsProduct({{256, 1024}, {1}})
    ->ArgNames({"box", "paced"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_DecodeOverviewLevel)
    ->Arg(256)
    ->Arg(1024)
    ->ArgNames({"box"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    return layerbench::runWithSlide(argc, argv, "layer_overview_bench", loader, failed);
}
