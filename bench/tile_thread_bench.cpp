// Latency from a tile request to its parked result, with the idle thread woken by the request
// (condition variable) and with the old 25 ms polling, back to back and after idle gaps of a
// random 0-50 ms (as a view's requests come in). The decode itself is a trivial fill, so the
// figures are the waiting alone.
//   tile_thread_bench [--benchmark_repetitions=3]

#include "core/vx_image_container.h"
#include "core/vx_tile_thread.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <random>
#include <thread>

namespace
{
bool failed = false;

// 64 x 64 tiles of one colour, decoded instantly.
class InstantLoader : public vx_tileloader_base
{
public:
    ImageSize getTileSize(int32_t) override { return {64, 64}; }
    std::vector<ImageSize> getLevelSizes(int32_t) override { return {{64 * 64, 64 * 64}}; }
    ImageSize getLevelSize(int32_t level, int32_t) override
    {
        return level == 0 ? ImageSize {64 * 64, 64 * 64} : ImageSize {};
    }
    ImageSize getTileGrid(int32_t level, int32_t) override
    {
        return level == 0 ? ImageSize {64, 64} : ImageSize {};
    }
    int32_t getPixelFormat(int32_t, int32_t) override { return PF_RGB; }
    bool loadTile(int32_t, int32_t, int32_t, int32_t, imageContainer* container,
                  int32_t format) override
    {
        if (!container->create(format, 64, 64, false))
            return false;
        container->fill(128);
        return true;
    }
};

void BM_RequestToResult(benchmark::State& state)
{
    const bool poll = state.range(0) == 1;
    const bool gaps = state.range(1) == 1;
    auto thread = vx_make<vx_tile_thread>(vx_make<InstantLoader>(), 0, 0, PF_RGB);
    thread->setIdleWait(poll ? TileThreadIdleWait::poll : TileThreadIdleWait::signal);
    std::mt19937 random(7);
    int32_t i = 0;
    for (auto _ : state)
    {
        if (gaps)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 50000));
        const TilePosition p {i % 64, (i / 64) % 64, 0};
        ++i;
        const auto start = std::chrono::steady_clock::now();
        thread->queueTile(p, TILE_KIND_MAIN);
        const bool arrived = thread->waitForResult(p, TILE_KIND_MAIN, std::chrono::seconds {10});
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        TileRequest result;
        failed = failed || !arrived || !thread->fetchResult(p, TILE_KIND_MAIN, result);
    }
    thread->stop();
    state.SetLabel(std::string(poll ? "poll 25 ms" : "signal") +
                   (gaps ? ", idle gaps" : ", back to back"));
}
} // namespace

BENCHMARK(BM_RequestToResult)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"poll", "gaps"})
    ->UseManualTime()
    ->Iterations(120)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
