// Throughput of the hot pixel primitives, each next to the obvious per-pixel double-precision
// loop it replaces (and, for the colour conversion, libjpeg-turbo's own), so that the figures
// read as ratios. Items are source pixels; the program exits non-zero when a fast primitive
// disagrees with its reference loop by more than one level.
//   primitives_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "core/pixels/channel_ops.h"
#include "core/pixels/resize.h"
#include "core/pixels/ycbcr.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

using namespace vx::px;

namespace
{
// A picture with 64-byte-aligned rows, as the image container allocates them.
template <class T> struct Tile
{
    // Each row holds width × channels samples, so channels must match what the primitives under
    // test are told.
    int width, height, channels;
    // Bytes from one row to the next, rounded up to a multiple of 64: a 215-pixel RGB row of 645
    // bytes gets a stride of 704, while a 256-pixel RGB row of 768 bytes keeps 768.
    std::ptrdiff_t stride;
    // Holds height rows of stride / sizeof(T) elements each, padding included, so row(y) never
    // runs past the end.
    std::vector<T> store;
    // The same seed always gives the same content, so the fast and the reference runs see
    // identical input.
    Tile(int w, int h, int ch, uint32_t seed)
        : width(w), height(h), channels(ch),
          stride(static_cast<std::ptrdiff_t>((w * ch * sizeof(T) + 63) / 64 * 64)),
          store(static_cast<std::size_t>(stride / sizeof(T)) * h)
    {
        // Smooth content with noise, like a stained slide, not a flat or a random picture.
        uint32_t state = seed;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * ch; ++i)
            {
                // One step of a 32-bit linear congruential generator; unsigned wraparound supplies
                // the modulo 2^32.
                state = state * 1664525u + 1013904223u;
                // The base lies between 0.1 and 0.9, and adding the seed shifts the phase, so
                // tiles with different seeds differ.
                const double base = 0.5 + 0.4 * std::sin(0.05 * i + 0.07 * y + seed);
                // The top 8 bits of the state give 0 to 255, hence a noise term of 0 to 0.1.
                const double noise = (state >> 24) / 255.0 * 0.1;
                // Dividing by 1.1 keeps the peak below the type's maximum: base 0.9 plus noise 0.1
                // gives 1.0 / 1.1 × 255 = 231.8, truncated to 231, so no cast overflows.
                row(y)[i] = static_cast<T>((base + noise) / 1.1 * std::numeric_limits<T>::max());
            }
    }
    // Since the stride is a multiple of 64, stride / sizeof(T) is an exact element count for both
    // 8- and 16-bit tiles.
    T* row(int y) { return store.data() + y * (stride / sizeof(T)); }
    const T* row(int y) const { return store.data() + y * (stride / sizeof(T)); }
    // Hands over the padded stride together with the visible width and height, so the padding is
    // never treated as pixels.
    ImageRef<T> ref() { return {store.data(), stride, width, height}; }
    ImageRef<const T> cref() const { return {store.data(), stride, width, height}; }
};

uint8_t saturate(double v)
{
    // std::lround rounds halves away from zero before the clamp: 127.5 gives 128, -3.2 gives 0,
    // and 255.6 rounds to 256 and is clamped to 255.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// ---- The naive reference loops ----

void naiveYCbCr(const Tile<uint8_t>& y, const Tile<uint8_t>& cb, const Tile<uint8_t>& cr,
                Tile<uint8_t>& rgb)
{
    // Walks y's size, so cb, cr and rgb must be at least as large; chroma is read at full
    // resolution, one sample per pixel.
    for (int r = 0; r < y.height; ++r)
        for (int x = 0; x < y.width; ++x)
        {
            // Chroma is stored offset by 128, so a neutral grey has cb = cr = 128 and gives r = g
            // = b = y.
            const double l = y.row(r)[x], b = cb.row(r)[x] - 128.0, c = cr.row(r)[x] - 128.0;
            // The coefficients are those of full-range JPEG (JFIF) YCbCr.
            rgb.row(r)[3 * x] = saturate(l + 1.402 * c);
            rgb.row(r)[3 * x + 1] = saturate(l - 0.344136 * b - 0.714136 * c);
            rgb.row(r)[3 * x + 2] = saturate(l + 1.772 * b);
        }
}

// Every output sample is the rounded mean of a 2 × 2 source block, so src needs at least twice
// dst's width and height.
void naiveHalf(const Tile<uint8_t>& src, Tile<uint8_t>& dst)
{
    const int ch = src.channels;
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x)
            for (int c = 0; c < ch; ++c)
            {
                // The sum of four 8-bit samples reaches at most 1020, held exactly in a double.
                const double sum =
                    src.row(2 * y)[2 * x * ch + c] + src.row(2 * y)[(2 * x + 1) * ch + c] +
                    src.row(2 * y + 1)[2 * x * ch + c] + src.row(2 * y + 1)[(2 * x + 1) * ch + c];
                // A sum of 10 gives 2.5, which rounds to 3.
                dst.row(y)[x * ch + c] = saturate(sum / 4.0);
            }
}

// Maps pixel centres onto pixel centres and blends the four nearest source pixels, replicating the
// border.
void naiveBilinear(const Tile<uint8_t>& src, Tile<uint8_t>& dst)
{
    const int ch = src.channels;
    // For 256 to 215 pixels, sx = sy ≈ 1.1907.
    const double sx = double(src.width) / dst.width, sy = double(src.height) / dst.height;
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x)
        {
            // Pixel-centre alignment: output x = 0 maps to 0.5 × 1.1907 − 0.5 ≈ 0.095, and x = 214
            // to about 254.9.
            const double fx = (x + 0.5) * sx - 0.5, fy = (y + 0.5) * sy - 0.5;
            // floor rather than truncation keeps x0 and the weight ax correct when fx is negative,
            // which only happens when enlarging.
            const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
            const double ax = fx - x0, ay = fy - y0;
            // Clamping repeats the edge pixel for taps that fall outside the source.
            const int xa = std::clamp(x0, 0, src.width - 1),
                      xb = std::clamp(x0 + 1, 0, src.width - 1);
            const int ya = std::clamp(y0, 0, src.height - 1),
                      yb = std::clamp(y0 + 1, 0, src.height - 1);
            for (int c = 0; c < ch; ++c)
            {
                // Blends horizontally on the two rows first, then vertically between them.
                const double top =
                    src.row(ya)[xa * ch + c] * (1 - ax) + src.row(ya)[xb * ch + c] * ax;
                const double bottom =
                    src.row(yb)[xa * ch + c] * (1 - ax) + src.row(yb)[xb * ch + c] * ax;
                dst.row(y)[x * ch + c] = saturate(top * (1 - ay) + bottom * ay);
            }
        }
}

// Maps 65535 to 255 and 32768 to 127.5, which rounds to 128; walks src's size, so dst must be as
// large.
void naiveScale16(const Tile<uint16_t>& src, Tile<uint8_t>& dst)
{
    for (int y = 0; y < src.height; ++y)
        for (int i = 0; i < src.width * src.channels; ++i)
            dst.row(y)[i] = saturate(src.row(y)[i] * 255.0 / 65535.0);
}

// ---- The workloads ----

struct YccTiles
{
    // Seeds 1 to 3 give the planes different content; rgb's seeded content is always overwritten.
    Tile<uint8_t> y {240, 240, 1, 1}, cb {240, 240, 1, 2}, cr {240, 240, 1, 3};
    Tile<uint8_t> rgb {240, 240, 3, 0};
};

void BM_YCbCrToRgb_ours(benchmark::State& state)
{
    YccTiles t;
    for (auto _ : state)
    {
        ycbcrToRgb(t.y.cref(), t.cb.cref(), t.cr.cref(), t.rgb.ref());
        // Passing the output pointer keeps the compiler from dropping the conversion as unused
        // work.
        benchmark::DoNotOptimize(t.rgb.store.data());
    }
    // Items are pixels of one 240 × 240 picture, 57 600 per iteration.
    state.SetItemsProcessed(state.iterations() * 240 * 240);
}

void BM_YCbCrToRgb_naive(benchmark::State& state)
{
    YccTiles t;
    for (auto _ : state)
    {
        naiveYCbCr(t.y, t.cb, t.cr, t.rgb);
        benchmark::DoNotOptimize(t.rgb.store.data());
    }
    state.SetItemsProcessed(state.iterations() * 240 * 240);
}

// libjpeg-turbo's own (SIMD) colour conversion, reached through TurboJPEG's planar YUV to RGB
// call. The library is loaded at run time so that the program builds without its headers;
// without it the benchmark reports itself skipped.
struct TurboJpeg
{
    using Init = void* (*) ();
    using Destroy = int (*)(void*);
    using DecodeYuvPlanes = int (*)(void*, const unsigned char**, const int*, int, unsigned char*,
                                    int, int, int, int, int);
    // RTLD_LOCAL keeps the library's symbols out of the global namespace; a failed load leaves
    // library null and every function pointer below null.
    void* library = dlopen("libturbojpeg.so.0", RTLD_NOW | RTLD_LOCAL);
    Init init = library ? reinterpret_cast<Init>(dlsym(library, "tjInitDecompress")) : nullptr;
    Destroy destroy = library ? reinterpret_cast<Destroy>(dlsym(library, "tjDestroy")) : nullptr;
    DecodeYuvPlanes decode =
        library ? reinterpret_cast<DecodeYuvPlanes>(dlsym(library, "tjDecodeYUVPlanes")) : nullptr;
    // Only when all three entry points resolved is the library used.
    bool usable() const { return init && destroy && decode; }
};

// Plain integers stand in for the TurboJPEG enums, so these values must match the library's.
constexpr int tjSamp444 = 0;  // TJSAMP_444
constexpr int tjPixelRgb = 0; // TJPF_RGB

void BM_YCbCrToRgb_libjpegTurbo(benchmark::State& state)
{
    // Static, so the library is opened once no matter how often the benchmark is repeated.
    static const TurboJpeg tj;
    if (!tj.usable())
    {
        state.SkipWithError("libturbojpeg.so.0 not available");
        return;
    }
    YccTiles t;
    void* handle = tj.init();
    // Points at row 0 of each plane; the row strides below tell the library how far apart rows
    // lie.
    const unsigned char* planes[3] = {t.y.row(0), t.cb.row(0), t.cr.row(0)};
    const int strides[3] = {static_cast<int>(t.y.stride), static_cast<int>(t.cb.stride),
                            static_cast<int>(t.cr.stride)};
    for (auto _ : state)
    {
        // Width and height 240, the RGB tile's stride as pitch, and flags 0; any non-zero return
        // is a failure.
        if (tj.decode(handle, planes, strides, tjSamp444, t.rgb.row(0), 240,
                      static_cast<int>(t.rgb.stride), 240, tjPixelRgb, 0) != 0)
        {
            // The loop must be left right after SkipWithError, as the benchmark library expects.
            state.SkipWithError("tjDecodeYUVPlanes failed");
            break;
        }
        benchmark::DoNotOptimize(t.rgb.store.data());
    }
    // Releases the handle on both the normal and the failure path.
    tj.destroy(handle);
    state.SetItemsProcessed(state.iterations() * 240 * 240);
}

// Items count source pixels, 256 × 256, so this and the other 256-pixel benchmarks read as the
// same units.
void BM_HalfReduction_ours(benchmark::State& state)
{
    const Tile<uint8_t> src(256, 256, 3, 5);
    Tile<uint8_t> dst(128, 128, 3, 0);
    for (auto _ : state)
    {
        reduceHalf8(src.cref(), dst.ref(), 3);
        benchmark::DoNotOptimize(dst.store.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}

void BM_HalfReduction_naive(benchmark::State& state)
{
    const Tile<uint8_t> src(256, 256, 3, 5);
    Tile<uint8_t> dst(128, 128, 3, 0);
    for (auto _ : state)
    {
        naiveHalf(src, dst);
        benchmark::DoNotOptimize(dst.store.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}

// What the quad merge actually runs: a B-spline square-pixel resize by one half.
void BM_HalfBSpline_ours(benchmark::State& state)
{
    const Tile<uint8_t> src(256, 256, 3, 5);
    Tile<uint8_t> dst(128, 128, 3, 0);
    for (auto _ : state)
    {
        // Scale factors of 0.5 in both axes take the 256-pixel source to the 128-pixel
        // destination.
        resizeSquare8(src.cref(), dst.ref(), 3, {Interpolation::bspline}, 0.5, 0.5);
        benchmark::DoNotOptimize(dst.store.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}

// Shrinks 256 to 215 pixels, a ratio of about 0.84.
void BM_Bilinear84_ours(benchmark::State& state)
{
    const Tile<uint8_t> src(256, 256, 3, 6);
    Tile<uint8_t> dst(215, 215, 3, 0);
    for (auto _ : state)
    {
        resize8(src.cref(), dst.ref(), 3, {Interpolation::linear});
        benchmark::DoNotOptimize(dst.store.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}

void BM_Bilinear84_naive(benchmark::State& state)
{
    const Tile<uint8_t> src(256, 256, 3, 6);
    Tile<uint8_t> dst(215, 215, 3, 0);
    for (auto _ : state)
    {
        naiveBilinear(src, dst);
        benchmark::DoNotOptimize(dst.store.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}

void BM_Scale16To8_ours(benchmark::State& state)
{
    const Tile<uint16_t> src(256, 256, 3, 7);
    Tile<uint8_t> dst(256, 256, 3, 0);
    for (auto _ : state)
    {
        // The last argument, 256 × 3 = 768, is the number of samples per row.
        scale16to8(src.cref(), dst.ref(), 256 * 3);
        benchmark::DoNotOptimize(dst.store.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}

void BM_Scale16To8_naive(benchmark::State& state)
{
    const Tile<uint16_t> src(256, 256, 3, 7);
    Tile<uint8_t> dst(256, 256, 3, 0);
    for (auto _ : state)
    {
        naiveScale16(src, dst);
        benchmark::DoNotOptimize(dst.store.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}

BENCHMARK(BM_YCbCrToRgb_ours);
BENCHMARK(BM_YCbCrToRgb_naive);
BENCHMARK(BM_YCbCrToRgb_libjpegTurbo);
BENCHMARK(BM_HalfReduction_ours);
BENCHMARK(BM_HalfReduction_naive);
BENCHMARK(BM_HalfBSpline_ours);
BENCHMARK(BM_Bilinear84_ours);
BENCHMARK(BM_Bilinear84_naive);
BENCHMARK(BM_Scale16To8_ours);
BENCHMARK(BM_Scale16To8_naive);

// Returns the largest absolute difference over all samples; operands are promoted to int, so the
// subtraction does not wrap. Iterates a's size, so b must be at least as large.
int maxDifference(const Tile<uint8_t>& a, const Tile<uint8_t>& b)
{
    int worst = 0;
    for (int y = 0; y < a.height; ++y)
        for (int i = 0; i < a.width * a.channels; ++i)
            worst = std::max(worst, std::abs(a.row(y)[i] - b.row(y)[i]));
    return worst;
}

// Each fast primitive must agree with its reference loop before its speed means anything.
bool resultsAgree()
{
    bool ok = true;
    // A difference of one level is tolerated as rounding; anything larger is printed and fails the
    // check.
    auto check = [&](const char* what, int difference)
    {
        if (difference > 1)
        {
            std::fprintf(stderr, "%s differs from its reference by %d\n", what, difference);
            ok = false;
        }
    };
    YccTiles t;
    Tile<uint8_t> naive(240, 240, 3, 0);
    ycbcrToRgb(t.y.cref(), t.cb.cref(), t.cr.cref(), t.rgb.ref());
    naiveYCbCr(t.y, t.cb, t.cr, naive);
    check("YCbCr to RGB", maxDifference(t.rgb, naive));

    const Tile<uint8_t> src(256, 256, 3, 5);
    Tile<uint8_t> half(128, 128, 3, 0), halfNaive(128, 128, 3, 0);
    // A false return is turned into a difference of 256, more than any two 8-bit samples can
    // differ, so a failed call cannot pass.
    check("2:1 reduction", reduceHalf8(src.cref(), half.ref(), 3) ? 0 : 256);
    naiveHalf(src, halfNaive);
    check("2:1 reduction", maxDifference(half, halfNaive));

    Tile<uint8_t> small(215, 215, 3, 0), smallNaive(215, 215, 3, 0);
    check("bilinear", resize8(src.cref(), small.ref(), 3, {Interpolation::linear}) ? 0 : 256);
    naiveBilinear(src, smallNaive);
    check("bilinear", maxDifference(small, smallNaive));

    // Uses the same seed as the 16-to-8 benchmarks, so the check covers the timed input.
    const Tile<uint16_t> deep(256, 256, 3, 7);
    Tile<uint8_t> eight(256, 256, 3, 0), eightNaive(256, 256, 3, 0);
    scale16to8(deep.cref(), eight.ref(), 256 * 3);
    naiveScale16(deep, eightNaive);
    check("16-to-8", maxDifference(eight, eightNaive));
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    // The check runs before benchmark::Initialize, so a disagreement exits with 1 before anything
    // is timed.
    if (!resultsAgree())
        return 1;
    benchmark::Initialize(&argc, argv);
    // A true return means arguments are left that the benchmark library did not recognise, which
    // ends the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
