// Merges per second: four RGB zoom tiles of one layer into one tile of the next coarser layer
// (assembly, B-spline halving, crop), for 256 × 256 and 240 × 240 tiles. The reference is the
// obvious code the merge replaces: copy the four tiles into one picture, then a separable
// double-precision B-spline per output sample. Items are merges. The program exits non-zero
// when a merge fails or differs from the reference by more than one level.
//   quad_merge_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "core/vx_quad.h"
#include "core/vx_zoom_tile.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Three bytes per pixel, matching the PF_RGB containers created here.
constexpr int channels = 3;

// Smooth content with noise, like a stained slide.
vx_ptr<vx_zoom_tile_base> makeTile(int size, TilePosition at, uint32_t seed)
{
    // An empty pointer is returned when creation fails; makeGroup aborts on it.
    auto container = vx_createImageContainer();
    if (!container->create(PF_RGB, size, size, false))
        return {};
    {
        // The lock is scoped so that it is released before the container is handed to the tile.
        const ContainerLock pin(container.get());
        uint32_t state = seed;
        for (int y = 0; y < size; ++y)
            for (int i = 0; i < size * channels; ++i)
            {
                state = state * 1664525u + 1013904223u;
                const double base = 0.5 + 0.4 * std::sin(0.05 * i + 0.07 * y + seed);
                const double noise = (state >> 24) / 255.0 * 0.1;
                // The offset is computed in std::ptrdiff_t, so y × stride cannot overflow int;
                // values peak at 1.0 / 1.1 × 255 ≈ 231.
                pin.data()[std::ptrdiff_t {y} * pin.stride() + i] =
                    static_cast<uint8_t>((base + noise) / 1.1 * 255);
            }
    }
    auto tile = vx_createZoomTile();
    setTilePosition(tile.get(), at);
    tile->setContainer(container);
    return tile;
}

struct Group
{
    int size = 0;
    vx_tileQuadBase quad;
};

Group makeGroup(int size)
{
    Group g;
    g.size = size;
    // The four positions differ by one in their first two components, (4, 6), (5, 6), (4, 7) and
    // (5, 7), forming a 2 × 2 block; seeds 11 to 14 give each tile its own content.
    const TilePosition at[4] = {{4, 6, 3}, {5, 6, 3}, {4, 7, 3}, {5, 7, 3}};
    for (int i = 0; i < 4; ++i)
    {
        auto tile = makeTile(size, at[i], 11 + i);
        // A failed tile or addTile leaves nothing meaningful to measure, so the program stops.
        if (!tile || !g.quad.addTile(tile.get()))
            std::abort();
    }
    return g;
}

// The cubic B-spline kernel has support |x| < 2, and its weights at the four taps sum to one: at
// offsets ±0.5 and ±1.5 they are 0.479 and 0.021, and 2 × (0.479 + 0.021) = 1.
double bspline(double x)
{
    x = std::fabs(x);
    if (x < 1)
        return (3 * x * x * x - 6 * x * x + 4) / 6;
    if (x < 2)
        return (2 - x) * (2 - x) * (2 - x) / 6;
    return 0;
}

// The naive merge: assemble, then filter every output sample in double precision.
std::vector<uint8_t> naiveMerge(const Group& g)
{
    const int n = g.size;
    // The assembled group is 2n samples on each side.
    const int w = 2 * n;
    std::vector<uint8_t> group(std::size_t(w) * w * channels);
    const int offsets[4][2] = {{0, 0}, {n, 0}, {0, n}, {n, n}};
    // Each code picks the tile copied to the offset at the same index.
    const int32_t codes[4] = {1, 2, 8, 4};
    for (int q = 0; q < 4; ++q)
    {
        vx_ptr<imageContainer> c;
        g.quad.tileAt(codes[q])->getContainer(c, -1);
        const ContainerLock pin(c.get());
        // Copies n × channels bytes per row, leaving out the source stride's padding.
        for (int y = 0; y < n; ++y)
            std::memcpy(&group[(std::size_t(offsets[q][1] + y) * w + offsets[q][0]) * channels],
                        pin.data() + std::ptrdiff_t {y} * pin.stride(), std::size_t(n) * channels);
    }
    std::vector<uint8_t> out(std::size_t(n) * n * channels);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < channels; ++c)
            {
                // Centre of the 2 × 2 source block for output x: for x = 0, cx = 0.5, so the taps
                // i = -1 to 2 lie at offsets 1.5, 0.5, -0.5 and -1.5.
                const double cx = 2 * x + 0.5;
                const double cy = 2 * y + 0.5;
                double sum = 0;
                for (int j = int(cy) - 1; j <= int(cy) + 2; ++j)
                    for (int i = int(cx) - 1; i <= int(cx) + 2; ++i)
                    {
                        // Clamping repeats the edges of the assembled group, since no tiles beyond
                        // the four are available.
                        const int sx = std::clamp(i, 0, w - 1);
                        const int sy = std::clamp(j, 0, w - 1);
                        sum += bspline(cx - i) * bspline(cy - j) *
                               group[(std::size_t(sy) * w + sx) * channels + c];
                    }
                // Rounds to the nearest level and clamps into 0 to 255.
                out[(std::size_t(y) * n + x) * channels + c] =
                    static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
            }
    return out;
}

// False if the merge fails, yields nothing or an empty tile, has the wrong size, or any sample
// differs from naiveMerge by more than one level.
bool agrees(Group& g)
{
    vx_ptr<vx_zoom_tile_base> result;
    if (!generateResult(g.quad, result, false) || !result || result->isEmpty())
        return false;
    vx_ptr<imageContainer> c;
    result->getContainer(c, -1);
    const std::vector<uint8_t> want = naiveMerge(g);
    const ContainerLock pin(c.get());
    const int n = g.size;
    // The size is checked before the loop, so the comparison stays within n × n samples.
    if (c->getWidth() != n || c->getHeight() != n)
        return false;
    for (int y = 0; y < n; ++y)
        for (int i = 0; i < n * channels; ++i)
            if (std::abs(int(pin.data()[std::ptrdiff_t {y} * pin.stride() + i]) -
                         int(want[std::size_t(y) * n * channels + i])) > 1)
                return false;
    return true;
}

// Set by a failing benchmark and read by main after all runs, so the exit status reports the
// failure.
bool failed = false;

void BM_QuadMerge(benchmark::State& state)
{
    // The tile size comes from the benchmark argument, 256 or 240.
    Group g = makeGroup(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        vx_ptr<vx_zoom_tile_base> result;
        if (!generateResult(g.quad, result, false))
        {
            failed = true;
            state.SkipWithError("merge failed");
            break;
        }
        benchmark::DoNotOptimize(result.get());
    }
    // One item per merge, so items per second is merges per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_NaiveMerge(benchmark::State& state)
{
    Group g = makeGroup(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        std::vector<uint8_t> out = naiveMerge(g);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_QuadMerge)->Arg(256)->Arg(240)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveMerge)->Arg(256)->Arg(240)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Both tile sizes are checked against the reference before any timing, so a wrong merge is
    // never measured.
    for (int size : {256, 240})
    {
        Group g = makeGroup(size);
        if (!agrees(g))
        {
            std::fprintf(stderr, "merge of %d x %d tiles disagrees with the reference\n", size,
                         size);
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Even when every run completed, a merge failure during timing still ends the program with 1.
    return failed ? 1 : 0;
}
