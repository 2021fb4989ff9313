// YCbCr conversion, histograms and the 16-bit interpolating lookup against reference loops.
#include "core/pixels/histogram.h"
#include "core/pixels/ycbcr.h"
#include "pixels_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vx::px;

namespace
{
template <class T> using Plane = pixels_test::Picture<T>;

// Exact, unrounded RGB from the reference equations; components may fall below 0 or above 255
// until error() clamps them.
struct Rgb
{
    double r, g, b;
};

// The JFIF equations in double precision.
Rgb jfif(int y, int cb, int cr)
{
    // Results are left unclamped: for Y 255 and Cr 255, red is 255 + 1.402 * 127 = 433.054, and
    // for Y, Cb and Cr all 0, green is 44.049 + 91.409 = 135.458.
    return {y + 1.402 * (cr - 128), y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128),
            y + 1.772 * (cb - 128)};
}

// Distance of a stored byte from the exact value once saturated.
double error(uint8_t got, double exact)
{
    // The exact value is clamped before the difference, so a converter that saturates 433.054 to
    // 255 scores 0 rather than 178.
    return std::fabs(got - std::clamp(exact, 0.0, 255.0));
}

struct Size
{
    int width, height;
};
// Single pixels, odd widths and rows of 240 and 255 pixels, each over one or several rows.
const Size sizes[] = {{1, 1}, {2, 1}, {3, 2}, {7, 5}, {240, 3}, {255, 2}};
} // namespace

TEST(PixelsYCbCr, EveryTripleIsWithinOneOfTheJfifEquations)
{
    // All 2^24 combinations: one row per luma value, every (Cb, Cr) pair along it.
    const int width = 65536;
    // One row of 65536 pixels holds every (Cb, Cr) pair: pixel i has Cb = i & 255 and Cr = i >> 8,
    // so i = 4660 carries Cb 52 and Cr 18.
    Plane<uint8_t> y(width, 1), cb(width, 1), cr(width, 1);
    Plane<uint8_t> rgb(width, 1, 3);
    for (int i = 0; i < width; ++i)
    {
        cb.at(i, 0) = static_cast<uint8_t>(i & 255);
        cr.at(i, 0) = static_cast<uint8_t>(i >> 8);
    }
    // Largest distance seen over all channels and triples, reported only if the rounding count
    // falls short.
    double worst = 0.0;
    // Number of triples whose three channels all lie within half a level of the clamped exact
    // value, i.e. are correctly rounded.
    long exact = 0;
    for (int luma = 0; luma < 256; ++luma)
    {
        // Only the luma row changes between passes and the chroma rows keep their pattern, so 256
        // passes cover all 2^24 triples.
        std::fill_n(&y.at(0, 0), width, static_cast<uint8_t>(luma));
        ycbcrToRgb(y.cref(), cb.cref(), cr.cref(), rgb.ref());
        for (int i = 0; i < width; ++i)
        {
            const Rgb e = jfif(luma, cb.at(i, 0), cr.at(i, 0));
            const double d = std::max({error(rgb.at(i, 0, 0), e.r), error(rgb.at(i, 0, 1), e.g),
                                       error(rgb.at(i, 0, 2), e.b)});
            worst = std::max(worst, d);
            exact += d <= 0.5;
            // FAIL returns from the test function, so the first triple off by a full level ends
            // the run and reports its coordinates.
            if (d >= 1.0)
                FAIL() << "Y " << luma << " Cb " << int(cb.at(i, 0)) << " Cr " << int(cr.at(i, 0));
        }
    }
    // Checked once after all 256 passes: the test never rewrites padding, so a stray write in any
    // pass would have replaced a sentinel for good. The bound that follows truncates 16777216 * 99
    // / 100 to 16609443, so at most 167772 triples may miss half a level while still staying under
    // one.
    EXPECT_TRUE(rgb.paddingIntact());
    // Rounded to nearest nearly everywhere; fixed point may miss a half only rarely.
    EXPECT_GT(exact, (1L << 24) * 99 / 100) << "worst " << worst;
}

TEST(PixelsYCbCr, PackedAndPlanarAgreeAndPackedMayWorkInPlace)
{
    for (const Size s : sizes)
    {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        // Seed 1 gives random bytes read as interleaved Y, Cb, Cr; the planar copies below take
        // the same values so both entry points see identical input.
        Plane<uint8_t> packed(s.width, s.height, 3, 1);
        Plane<uint8_t> y(s.width, s.height), cb(s.width, s.height), cr(s.width, s.height);
        for (int r = 0; r < s.height; ++r)
            for (int x = 0; x < s.width; ++x)
            {
                y.at(x, r) = packed.at(x, r, 0);
                cb.at(x, r) = packed.at(x, r, 1);
                cr.at(x, r) = packed.at(x, r, 2);
            }
        Plane<uint8_t> fromPlanes(s.width, s.height, 3), fromPacked(s.width, s.height, 3);
        ycbcrToRgb(y.cref(), cb.cref(), cr.cref(), fromPlanes.ref());
        ycbcrPackedToRgb(packed.cref(), fromPacked.ref());
        // The in-place call must come after the planar split and the out-of-place packed call,
        // because it overwrites packed, which both of them read.
        ycbcrPackedToRgb(packed.cref(), packed.ref());
        for (int r = 0; r < s.height; ++r)
            for (int i = 0; i < s.width * 3; ++i)
            {
                ASSERT_EQ(fromPacked.at(0, r, i), fromPlanes.at(0, r, i));
                ASSERT_EQ(packed.at(0, r, i), fromPlanes.at(0, r, i));
            }
        EXPECT_TRUE(fromPlanes.paddingIntact());
        EXPECT_TRUE(packed.paddingIntact());
    }
}

TEST(PixelsYCbCr, HalfWidthChromaIsUpsampledWithTheTriangleFilter)
{
    for (const Size s : sizes)
    {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        // Chroma is half width rounded up: a 7-pixel row has 4 chroma samples, and luma pixel 6
        // takes its own sample 3.
        const int cw = (s.width + 1) / 2;
        const Plane<uint8_t> y(s.width, s.height, 1, 2), cb(cw, s.height, 1, 3),
            cr(cw, s.height, 1, 4);
        Plane<uint8_t> rgb(s.width, s.height, 3);
        ycbcr422ToRgb(y.cref(), cb.cref(), cr.cref(), rgb.ref());
        // The chroma row padded by one replicated sample on each side, then each output
        // sample is 3/4 of its own sample and 1/4 of the neighbour on its side.
        auto up = [&](const Plane<uint8_t>& c, int x, int r)
        {
            // Even x pairs with the sample to its left, odd x with the one to its right, and the
            // clamp stands in for the replicated edge: x 0 yields sample 0 alone, while x 5 mixes
            // samples 2 and 3, so 100 and 140 give (300 + 140) / 4 = 110.
            const int i = x / 2;
            const int n = std::clamp(x % 2 ? i + 1 : i - 1, 0, cw - 1);
            return (3.0 * c.at(i, r) + c.at(n, r)) / 4.0;
        };
        for (int r = 0; r < s.height; ++r)
            for (int x = 0; x < s.width; ++x)
            {
                // The conversion is written out here because jfif takes integer chroma and the
                // upsampled values are fractional.
                const double b = up(cb, x, r), c = up(cr, x, r);
                const double l = y.at(x, r);
                const Rgb e {l + 1.402 * (c - 128), l - 0.344136 * (b - 128) - 0.714136 * (c - 128),
                             l + 1.772 * (b - 128)};
                // One level for the conversion, one for rounding the upsampled chroma.
                ASSERT_LE(error(rgb.at(x, r, 0), e.r), 2.0) << x << "," << r;
                ASSERT_LE(error(rgb.at(x, r, 1), e.g), 2.0) << x << "," << r;
                ASSERT_LE(error(rgb.at(x, r, 2), e.b), 2.0) << x << "," << r;
            }
        EXPECT_TRUE(rgb.paddingIntact());
    }

    // Flat chroma stays flat, so the result equals the full-size conversion.
    Plane<uint8_t> y(9, 2, 1, 5), cb(5, 2), cr(5, 2), cbFull(9, 2), crFull(9, 2);
    // These fills cover the padding too. Flat chroma upsamples exactly, since (3 * 90 + 90) / 4 =
    // 90, so the half-width path has no rounding step that could differ.
    std::fill(cb.store.begin(), cb.store.end(), 90);
    std::fill(cr.store.begin(), cr.store.end(), 200);
    std::fill(cbFull.store.begin(), cbFull.store.end(), 90);
    std::fill(crFull.store.begin(), crFull.store.end(), 200);
    Plane<uint8_t> half(9, 2, 3), full(9, 2, 3);
    ycbcr422ToRgb(y.cref(), cb.cref(), cr.cref(), half.ref());
    ycbcrToRgb(y.cref(), cbFull.cref(), crFull.cref(), full.ref());
    // The whole stores are compared, so the padding of both outputs must match as well, both still
    // holding sentinels.
    EXPECT_EQ(half.store, full.store);
}

namespace
{
// Bin b counts samples in [levels[b], levels[b + 1]) by scanning every bin, where levels[k] =
// lower + k * (upper - lower) / (levelCount - 1), truncated in 64-bit arithmetic; levelCount must
// be at least 2. Seven levels over 1000..60000 give 1000, 10833, 20666, 30500, 40333, 50166 and
// 60000, so bins are 9833 or 9834 wide, and samples below lower or at or above upper land in none.
template <class T>
std::vector<uint32_t> referenceHistogram(const Plane<T>& p, int channel, int levelCount, int lower,
                                         int upper)
{
    std::vector<int64_t> levels(static_cast<std::size_t>(levelCount));
    for (int k = 0; k < levelCount; ++k)
        levels[static_cast<std::size_t>(k)] =
            lower + static_cast<int64_t>(k) * (upper - lower) / (levelCount - 1);
    std::vector<uint32_t> counts(static_cast<std::size_t>(levelCount - 1), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const int64_t v = p.at(x, y, channel);
            for (int b = 0; b + 1 < levelCount; ++b)
                if (levels[static_cast<std::size_t>(b)] <= v &&
                    v < levels[static_cast<std::size_t>(b) + 1])
                    ++counts[static_cast<std::size_t>(b)];
        }
    return counts;
}
} // namespace

TEST(PixelsHistogram, EvenLevelsUseIntegerArithmetic)
{
    std::vector<int> levels(8192);
    evenLevels(8192, 0, 65536, levels.data());
    for (int k = 0; k < 8192; ++k)
        ASSERT_EQ(levels[static_cast<std::size_t>(k)],
                  static_cast<int>(int64_t {k} * 65536 / 8191));
    // Truncation, not rounding: 65536 / 8191 is about 8.001, so the first step is 8, and the last
    // level reaches 65536 exactly.
    EXPECT_EQ(levels[1], 8);
    EXPECT_EQ(levels[8191], 65536);
}

TEST(PixelsHistogram, EvenHistogramsMatchAReferenceLoop)
{
    struct Case
    {
        const char* name;
        int levelCount, lower, upper;
    };
    // The levels dialog's two 16-bit forms (the top value falls outside the first), plus
    // uneven bins and a range narrower than the samples.
    const Case cases16[] = {{"32768 over 0..65535", 32768, 0, 65535},
                            {"32768 over 0..65536", 32768, 0, 65536},
                            {"7 over 1000..60000", 7, 1000, 60000},
                            {"2 over 0..65536", 2, 0, 65536}};
    for (const Case& c : cases16)
        for (const int channels : {1, 3})
        {
            SCOPED_TRACE(std::string(c.name) + " channels " + std::to_string(channels));
            Plane<uint16_t> p(37, 11, channels, 7);
            // Plants both extremes in channel 0, so the top value's exclusion over 0..65535 and
            // its inclusion over 0..65536 are exercised whatever the seed produces.
            p.at(0, 0, 0) = 65535;
            p.at(1, 0, 0) = 0;
            for (int channel = 0; channel < channels; ++channel)
            {
                // Prefilled with 99 so that a histogram that adds to its input instead of
                // overwriting it, or skips a bin, fails the comparison.
                std::vector<uint32_t> counts(static_cast<std::size_t>(c.levelCount - 1), 99);
                histogramEven16(p.cref(), channels, channel, c.levelCount, c.lower, c.upper,
                                counts.data());
                ASSERT_EQ(counts, referenceHistogram(p, channel, c.levelCount, c.lower, c.upper));
            }
        }
    // 257 levels over 0..256 give one bin per byte value; 5 over 10..200 gives levels 10, 57, 105,
    // 152 and 200, leaving samples below 10 or from 200 up uncounted.
    const Case cases8[] = {{"257 over 0..256", 257, 0, 256}, {"5 over 10..200", 5, 10, 200}};
    for (const Case& c : cases8)
    {
        SCOPED_TRACE(c.name);
        const Plane<uint8_t> p(13, 7, 3, 8);
        std::vector<uint32_t> counts(static_cast<std::size_t>(c.levelCount - 1), 99);
        // Only channel 2 of 3 is counted, so reading at the wrong interleave offset changes the
        // counts.
        histogramEven8(p.cref(), 3, 2, c.levelCount, c.lower, c.upper, counts.data());
        ASSERT_EQ(counts, referenceHistogram(p, 2, c.levelCount, c.lower, c.upper));
    }
}

TEST(PixelsLookup, InterpolatesBetweenLevelsAndLeavesOtherSamplesAlone)
{
    struct Case
    {
        const char* name;
        std::vector<int> levels, values;
    };
    std::vector<int> even(8192), curve(8192);
    evenLevels(8192, 0, 65536, even.data());
    // A gamma 0.45 curve rounded to nearest over the even levels, running from 0 at k 0 to 65535
    // at k 8191.
    for (int k = 0; k < 8192; ++k)
        curve[static_cast<std::size_t>(k)] =
            static_cast<int>(65535.0 * std::pow(k / 8191.0, 0.45) + 0.5);
    // In the inverting ramp, samples below 1000 or above 50000 pass through unchanged. In the last
    // case a sample of 50 maps to 50 * 70000 / 100 = 35000, and every sample from 100 up maps past
    // 65535 and saturates.
    const Case cases[] = {
        {"levels-filter gamma curve", even, curve},
        {"inverting ramp over part of the range", {1000, 30000, 50000}, {65535, 20000, 0}},
        {"steps beyond the 16-bit range saturate", {0, 100, 65536}, {0, 70000, 70000}},
    };
    for (const Case& c : cases)
        for (const int channels : {1, 3})
        {
            SCOPED_TRACE(std::string(c.name) + " channels " + std::to_string(channels));
            const int n = static_cast<int>(c.levels.size());
            Plane<uint16_t> src(41, 9, channels, 9);
            // Both extremes go into the channel that is looked up, the last one; the other
            // channels must reach dst unchanged from src, replacing dst's own random samples.
            src.at(0, 0, channels - 1) = 65535;
            src.at(1, 0, channels - 1) = 0;
            const int channel = channels - 1;
            Plane<uint16_t> dst(41, 9, channels, 10);
            lookupLinear16(src.cref(), dst.ref(), channels, channel, c.values.data(),
                           c.levels.data(), n);
            // A copy of the source for the in-place run, which must give the same result as the
            // separate destination.
            Plane<uint16_t> inPlace = src;
            lookupLinear16(inPlace.cref(), inPlace.ref(), channels, channel, c.values.data(),
                           c.levels.data(), n);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 41; ++x)
                    for (int k = 0; k < channels; ++k)
                    {
                        const int v = src.at(x, y, k);
                        double want = v;
                        // The ends are inclusive: a sample equal to the first or last level is
                        // mapped, and anything outside is expected unchanged.
                        if (k == channel && v >= c.levels.front() && v <= c.levels.back())
                        {
                            // The search stops at the last segment (i + 2 < n), so a sample equal
                            // to the last level interpolates at that segment's end. In the
                            // inverting ramp, 40000 lands in segment 1 and gives 20000 + 10000 *
                            // -20000 / 20000 = 10000.
                            int i = 0;
                            while (i + 2 < n && v >= c.levels[static_cast<std::size_t>(i) + 1])
                                ++i;
                            const double l0 = c.levels[static_cast<std::size_t>(i)];
                            const double l1 = c.levels[static_cast<std::size_t>(i) + 1];
                            const double v0 = c.values[static_cast<std::size_t>(i)];
                            const double v1 = c.values[static_cast<std::size_t>(i) + 1];
                            want = std::clamp(v0 + (v - l0) * (v1 - v0) / (l1 - l0), 0.0, 65535.0);
                        }
                        // A difference of at most half a level requires rounding to nearest.
                        ASSERT_LE(std::fabs(dst.at(x, y, k) - want), 0.5) << "sample " << v;
                        ASSERT_EQ(inPlace.at(x, y, k), dst.at(x, y, k));
                    }
            EXPECT_TRUE(dst.paddingIntact());
        }
}
