// Merges per second when a stored level's tiles are added to a chain and complete quads flow up
// through the synthesised layers (locks, quad map, the merge itself), next to the bare quad
// merge of the same tiles: the ratio is the layers' bookkeeping. Items are merges.
//   layer_merge_bench [--benchmark_repetitions=3]

#include "core/vx_quad.h"
#include "core/vx_tile_layer.h"
#include "core/vx_zoom_tile.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
constexpr int32_t tileSide = 256;
constexpr int32_t columns = 16; // a 4096 x 4096 level: 64 + 16 + 4 + 1 merges above it

// A geometry-only loader: the chain is fed tiles directly, nothing is decoded.
class GeometryLoader : public vx_tileloader_base
{
public:
    ImageSize getTileSize(int32_t) override { return {tileSide, tileSide}; }
    std::vector<ImageSize> getLevelSizes(int32_t) override { return {size}; }
    ImageSize getLevelSize(int32_t level, int32_t) override
    {
        return level == 0 ? size : ImageSize {};
    }
    int32_t getPixelFormat(int32_t, int32_t) override { return PF_RGB; }

private:
    const ImageSize size {columns * tileSide, columns* tileSide};
};

// Smooth stained-looking content, different in every tile.
vx_ptr<imageContainer> makePixels(int32_t column, int32_t row)
{
    vx_ptr<imageContainer> pixels = vx_createImageContainer();
    pixels->create(PF_RGB, tileSide, tileSide, false);
    ContainerLock pin(pixels.get());
    for (int y = 0; y < tileSide; ++y)
        for (int x = 0; x < tileSide * 3; ++x)
            pin.data()[y * pin.stride() + x] = static_cast<uint8_t>(
                128 + 100 * std::sin(0.02 * (x + column * 700) + 0.03 * (y + row * 500)));
    return pixels;
}

std::vector<vx_ptr<imageContainer>>& levelPixels()
{
    static std::vector<vx_ptr<imageContainer>> pixels = []
    {
        std::vector<vx_ptr<imageContainer>> all;
        for (int32_t row = 0; row < columns; ++row)
            for (int32_t column = 0; column < columns; ++column)
                all.push_back(makePixels(column, row));
        return all;
    }();
    return pixels;
}

vx_ptr<vx_zoom_tile_base> tileAt(int32_t column, int32_t row, int32_t level)
{
    vx_ptr<vx_zoom_tile_base> tile(vx_createZoomTile().get());
    setTilePosition(tile.get(), {column, row, level});
    tile->setContainer(levelPixels()[static_cast<size_t>(row * columns + column)]);
    return tile;
}

void BM_LayerMerges(benchmark::State& state)
{
    auto loader = vx_make<GeometryLoader>();
    int64_t merges = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        vx_ptr<vx_tile_layer> finest = vx_createTileChain(loader.get(), 0);
        std::vector<vx_ptr<vx_zoom_tile_base>> tiles;
        for (int32_t row = 0; row < columns; ++row)
            for (int32_t column = 0; column < columns; ++column)
                tiles.push_back(tileAt(column, row, finest->getLevel()));
        state.ResumeTiming();
        for (const auto& tile : tiles)
            finest->addTile(tile.get(), true);
        state.PauseTiming();
        vx_ptr<vx_zoom_tile_base> top;
        if (!finest->layerAt(0)->getTile({0, 0, 0}, top, false))
            state.SkipWithError("the merges did not reach the coarsest layer");
        finest->shutdown();
        state.ResumeTiming();
        merges += 64 + 16 + 4 + 1;
    }
    state.SetItemsProcessed(merges);
}

void BM_BareQuadMerges(benchmark::State& state)
{
    int64_t merges = 0;
    for (auto _ : state)
    {
        vx_tileQuadBase quad;
        for (auto [c, r] : {std::pair {0, 0}, {1, 0}, {0, 1}, {1, 1}})
            quad.addTile(tileAt(c, r, 1).get());
        vx_ptr<vx_zoom_tile_base> merged;
        if (!generateResult(quad, merged, true))
            state.SkipWithError("merge failed");
        benchmark::DoNotOptimize(merged.get());
        ++merges;
    }
    state.SetItemsProcessed(merges);
}
} // namespace

BENCHMARK(BM_LayerMerges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQuadMerges)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
