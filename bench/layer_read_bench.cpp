// A whole stored level read through the layer chain as a view reads it, with the level's tile
// thread alone and with its two secondary threads: the ratio is what the helpers buy on this
// machine. The same with a loader that only waits 2 ms per tile (a slow disk or network share,
// no processor work) shows the queues feeding three workers whatever the processor count.
// Merges run on the decode threads, as in the view; the CollectorMerges variants keep them on
// the collecting thread for comparison. Tiles per second; exits non-zero if a tile failed.
//   layer_read_bench /work/bench-slides/jpeg240.svs [--benchmark_repetitions=3]
// The chain level read is the finest stored level with at most 2000 tiles (level 2 of jpeg240),
// or the one given with --chain-level=K (0 = full resolution).

#include "core/vx_image_container.h"
#include "layer_bench_support.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

namespace
{
// 24 x 24 tiles of 240 x 240 that take 2 ms each to "read".
class WaitingLoader : public vx_tileloader_base
{
public:
    ImageSize getTileSize(int32_t) override { return {240, 240}; }
    std::vector<ImageSize> getLevelSizes(int32_t) override { return {size}; }
    ImageSize getLevelSize(int32_t level, int32_t) override
    {
        return level == 0 ? size : ImageSize {};
    }
    ImageSize getTileGrid(int32_t level, int32_t) override
    {
        return level == 0 ? ImageSize {24, 24} : ImageSize {};
    }
    int32_t getPixelFormat(int32_t, int32_t) override { return PF_RGB; }
    bool loadTile(int32_t, int32_t, int32_t, int32_t, imageContainer* container,
                  int32_t format) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds {2});
        if (!container->create(format, 240, 240, false))
            return false;
        container->fill(200);
        return true;
    }

private:
    const ImageSize size {24 * 240, 24 * 240};
};

vx_ptr<vx_tileloader_base> loader;
int32_t chainStep = 0;
bool failed = false;

void readLevel(benchmark::State& state, bool helpers, vx_tileloader_base* source, int32_t step,
               bool mergeOnThreads = true)
{
    if (!source)
    {
        state.SkipWithError("skipped: no slide given");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        vx_ptr<vx_tile_layer> finest = vx_createTileChain(source, 0);
        const vx_ptr<vx_tile_layer> layer = vx_chainLayerAt(finest.get(), step);
        finest->setMergeOnThreads(mergeOnThreads);
        if (helpers)
            layer->startSecondaryThreads(true);
        state.ResumeTiming();
        const layerbench::ReadCount count = layerbench::readLevelThroughThreads(*layer);
        state.PauseTiming();
        failed = failed || count.failed != 0;
        state.counters["tiles"] = double(count.tiles);
        finest->shutdown();
        state.ResumeTiming();
        state.SetItemsProcessed(state.items_processed() + count.tiles);
    }
}

void BM_ReadLevelOneThread(benchmark::State& state)
{
    readLevel(state, false, loader.get(), chainStep);
}
void BM_ReadLevelThreeThreads(benchmark::State& state)
{
    readLevel(state, true, loader.get(), chainStep);
}
// The same with every merge on the collecting thread, as before merges moved to the workers.
void BM_ReadLevelOneThreadCollectorMerges(benchmark::State& state)
{
    readLevel(state, false, loader.get(), chainStep, false);
}
void BM_ReadLevelThreeThreadsCollectorMerges(benchmark::State& state)
{
    readLevel(state, true, loader.get(), chainStep, false);
}
void BM_WaitingLoaderOneThread(benchmark::State& state)
{
    readLevel(state, false, vx_make<WaitingLoader>().get(), 0);
}
void BM_WaitingLoaderThreeThreads(benchmark::State& state)
{
    readLevel(state, true, vx_make<WaitingLoader>().get(), 0);
}
} // namespace

BENCHMARK(BM_ReadLevelOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ReadLevelThreeThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ReadLevelOneThreadCollectorMerges)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_ReadLevelThreeThreadsCollectorMerges)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_WaitingLoaderOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WaitingLoaderThreeThreads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    int32_t requestedStep = -1;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--chain-level="))
            requestedStep = std::atoi(argv[i] + std::strlen("--chain-level="));
    loader = layerbench::openOrSkip(layerbench::slideArgument(argc, argv), "layer_read_bench");
    if (vx_ptr<vx_tile_layer> finest = loader ? vx_createTileChain(loader.get(), 0) : nullptr)
    {
        for (int32_t step = 0; requestedStep < 0; ++step)
        {
            const vx_ptr<vx_tile_layer> layer = vx_chainLayerAt(finest.get(), step);
            if (!layer)
                break;
            const ImageSize grid = layer->getGrid();
            chainStep = step;
            if (layer->hasThread() && int64_t {grid.width} * grid.height <= 2000)
                break;
        }
        if (requestedStep >= 0 && vx_chainLayerAt(finest.get(), requestedStep))
            chainStep = requestedStep;
        const ImageSize size = vx_chainLayerAt(finest.get(), chainStep)->getLevelSize();
        std::printf("chain level %d: %d x %d pixels\n", chainStep, size.width, size.height);
        finest->shutdown();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    loader = nullptr;
    return failed ? 1 : 0;
}
