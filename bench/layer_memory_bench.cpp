// Peak resident memory while every tile of level 0 is read through a chain with trimming, as a
// view panning over the whole slide would (the layers keep at most their budget, merged tiles
// flow up to the coarser layers). One pass; reports the peak in MiB and the tiles per second.
//   layer_memory_bench /work/bench-slides/jpeg240.svs

#include "layer_bench_support.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace
{
vx_ptr<vx_tileloader_base> loader;
bool failed = false;

double peakMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_ReadLevel0WithTrimming(benchmark::State& state)
{
    const double before = peakMiB();
    for (auto _ : state)
    {
        vx_ptr<vx_tile_layer> finest = vx_createTileChain(loader.get(), 0);
        finest->startSecondaryThreads(true);
        const layerbench::ReadCount count = layerbench::readLevelThroughThreads(*finest);
        failed = failed || count.failed != 0;
        finest->shutdown();
        state.SetItemsProcessed(count.tiles);
        state.counters["tiles"] = double(count.tiles);
    }
    state.counters["peak_MiB"] = peakMiB();
    state.counters["peak_before_MiB"] = before;
}
} // namespace

BENCHMARK(BM_ReadLevel0WithTrimming)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    return layerbench::runWithSlide(argc, argv, "layer_memory_bench", loader, failed);
}
