// What applying the levels filter to one 256 x 256 tile costs: 16-bit colour in display mode 6
// (a curve per channel, then the master curve; every curve active) and 8-bit colour in mode 3.
// References in the same run:
//   - the image primitive lookupLinear16 once per curve and channel (channel curves, then the
//     master on each channel), which interpolates between the 8192 levels on every call;
//   - interpolating every sample between the two levels around it.
// Report medians: --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "LevelTables.h"
#include "core/pixels/histogram.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace
{
constexpr int tileSize = 256;

ChannelLevels curve(double black, double white, double position, int mode)
{
    ChannelLevels c = ChannelLevels::neutral(mode >= 5);
    c.mode = mode;
    c.black = black;
    c.white = white;
    c.gammaPosition = position;
    c.rebuild();
    return c;
}

std::array<ChannelLevels, 4> curves16()
{
    return {curve(1000, 60000, 0.35, 6), curve(0, 40000, 0.5, 6), curve(3000, 65535, 0.6, 6),
            curve(500, 62000, 0.45, 6)};
}

vx_ptr<imageContainer> tile(int format)
{
    vx_ptr<imageContainer> c = vx_createImageContainer();
    c->create(format, tileSize, tileSize, false);
    const ContainerLock lock(c.get());
    const bool sixteen = format == PF_RGB48;
    for (int y = 0; y < tileSize; ++y)
        for (int x = 0; x < tileSize * 3; ++x)
        {
            uint8_t* row = lock.data() + y * lock.stride();
            const int v = (x * 251 + y * 65521) & 65535;
            if (sixteen)
                reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v);
            else
                row[x] = static_cast<uint8_t>(v);
        }
    return c;
}

void Levels16Tables(benchmark::State& state)
{
    LevelTables tables;
    const auto channels = curves16();
    for (int k = 0; k < 4; ++k)
        tables.setChannel(channels[static_cast<std::size_t>(k)], k);
    vx_ptr<imageContainer> pixels = tile(PF_RGB48);
    tables.apply(pixels.get(), 6); // composes the tables once, as the first tile after a change
    for (auto _ : state)
    {
        tables.apply(pixels.get(), 6);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * tileSize * tileSize);
}

void Levels16LookupLinear(benchmark::State& state)
{
    const auto channels = curves16();
    const auto& levels = inputLevels16();
    vx_ptr<imageContainer> pixels = tile(PF_RGB48);
    const ContainerLock lock(pixels.get());
    const vx::px::Image16 image = lock.image16();
    for (auto _ : state)
    {
        for (int ch = 0; ch < 3; ++ch)
            vx::px::lookupLinear16(vx::px::asConst(image), image, 3, ch,
                                   channels[static_cast<std::size_t>(ch + 1)].curve16.data(),
                                   levels.data(), ChannelLevels::levels16);
        for (int ch = 0; ch < 3; ++ch)
            vx::px::lookupLinear16(vx::px::asConst(image), image, 3, ch, channels[0].curve16.data(),
                                   levels.data(), ChannelLevels::levels16);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * tileSize * tileSize);
}

// Interpolation per sample between the levels around it (the level is found by arithmetic,
// not by search: levels are k 65536 / 8191).
void Levels16PerSample(benchmark::State& state)
{
    const auto channels = curves16();
    const auto& levels = inputLevels16();
    vx_ptr<imageContainer> pixels = tile(PF_RGB48);
    const ContainerLock lock(pixels.get());
    const auto map = [&levels](const std::vector<int>& values, int v)
    {
        int k = static_cast<int>(int64_t {v} * 8191 / 65536);
        while (k + 1 < 8191 && levels[static_cast<std::size_t>(k + 1)] <= v)
            ++k;
        while (k > 0 && levels[static_cast<std::size_t>(k)] > v)
            --k;
        const int64_t l0 = levels[static_cast<std::size_t>(k)];
        const int64_t span = levels[static_cast<std::size_t>(k + 1)] - l0;
        const int64_t v0 = values[static_cast<std::size_t>(k)];
        const int64_t num = (v - l0) * (values[static_cast<std::size_t>(k + 1)] - v0);
        const int64_t step =
            num >= 0 ? (2 * num + span) / (2 * span) : -((-2 * num + span) / (2 * span));
        return static_cast<uint16_t>(std::clamp<int64_t>(v0 + step, 0, 65535));
    };
    for (auto _ : state)
    {
        for (int y = 0; y < tileSize; ++y)
        {
            auto* p = reinterpret_cast<uint16_t*>(lock.data() + y * lock.stride());
            for (int x = 0; x < tileSize * 3; ++x)
                p[x] = map(channels[0].curve16,
                           map(channels[static_cast<std::size_t>(x % 3 + 1)].curve16, p[x]));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * tileSize * tileSize);
}

void Levels8Tables(benchmark::State& state)
{
    LevelTables tables;
    tables.setChannel(curve(20, 230, 0.4, 3), 0);
    tables.setChannel(curve(0, 200, 0.5, 3), 1);
    tables.setChannel(curve(30, 255, 0.5, 3), 2);
    tables.setChannel(curve(10, 240, 0.7, 3), 3);
    vx_ptr<imageContainer> pixels = tile(PF_RGB);
    for (auto _ : state)
    {
        tables.apply(pixels.get(), 3);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * tileSize * tileSize);
}
} // namespace

BENCHMARK(Levels16Tables)->Unit(benchmark::kMicrosecond);
BENCHMARK(Levels16LookupLinear)->Unit(benchmark::kMicrosecond);
BENCHMARK(Levels16PerSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(Levels8Tables)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
