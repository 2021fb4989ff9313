// Resampling against direct two-dimensional reference sums in double precision.
#include "core/pixels/resize.h"
#include "pixels_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

using namespace vx::px;

namespace
{
template <class T> using Picture = pixels_test::Picture<T>;

// Picks the 8- or 16-bit entry point by sample type and passes the source picture's channel count
// for both pictures.
bool resize(const Picture<uint8_t>& s, Picture<uint8_t>& d, ResizeMethod m)
{
    return resize8(s.cref(), d.ref(), s.channels, m);
}
bool resize(const Picture<uint16_t>& s, Picture<uint16_t>& d, ResizeMethod m)
{
    return resize16(s.cref(), d.ref(), s.channels, m);
}

struct Named
{
    const char* name;
    ResizeMethod method;
};
// Cubic entries carry the B and C parameters used by mitchell(); B 0 with C 0.5 is the Catmull-Rom
// case.
const Named methods[] = {
    {"nearest", {Interpolation::nearest}},
    {"linear", {Interpolation::linear}},
    {"catmull-rom", {Interpolation::cubic, 0.0, 0.5}},
    {"cubic b 0.5 c 0.3", {Interpolation::cubic, 0.5, 0.3}},
    {"b-spline", {Interpolation::bspline}},
    {"lanczos", {Interpolation::lanczos}},
    {"super", {Interpolation::super}},
};

struct SizePair
{
    // Source width and height, then destination width and height.
    int sw, sh, dw, dh;
};
std::string label(const char* method, SizePair p, int channels)
{
    return std::string(method) + " " + std::to_string(p.sw) + "x" + std::to_string(p.sh) + "->" +
           std::to_string(p.dw) + "x" + std::to_string(p.dh) + " ch " + std::to_string(channels);
}

// Kernels written out from their textbook definitions.
double mitchell(double x, double b, double c)
{
    // An even kernel, zero from |x| = 2 on. At 0 it equals (6 - 2B) / 6, which is 1 for
    // Catmull-Rom and 2/3 for the B-spline (B 1, C 0) used below.
    x = std::fabs(x);
    if (x < 1)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + 6 - 2 * b) / 6;
    if (x < 2)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                8 * b + 24 * c) /
               6;
    return 0;
}
double sinc(double x)
{
    // Normalised sinc, with its removable point at 0 set to 1.
    return x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

// Weight of source pixel i for a destination pixel whose centre maps to source coordinate
// `centre` (interpolating kernels) or which covers [lo, hi) of the source (super-sampling).
double weight(const ResizeMethod& m, double centre, double lo, double hi, int i)
{
    // Pixel i sits at coordinate i and covers [i, i + 1), matching the half-pixel shift in
    // reference(). For super with lo 1.5 and hi 3.0, pixel 1 weighs 0.5 and pixel 2 weighs 1.
    const double t = centre - i;
    switch (m.kind)
    {
    case Interpolation::linear:
        return std::max(0.0, 1 - std::fabs(t));
    case Interpolation::cubic:
        return mitchell(t, m.b, m.c);
    case Interpolation::bspline:
        return mitchell(t, 1, 0);
    case Interpolation::lanczos:
        // A three-lobe Lanczos window, zero from |t| = 3 on.
        return std::fabs(t) < 3 ? sinc(t) * sinc(t / 3) : 0;
    case Interpolation::super:
        return std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, double(i)));
    default:
        return 0;
    }
}

// Direct evaluation: every destination pixel sums source pixels (edge-replicated) with the
// product of the two axis weights, normalised. Destination pixel x covers source
// [x * sx + ox, (x + 1) * sx + ox) and its centre is at (x + 0.5) * sx + ox - 0.5.
template <class T>
double reference(const Picture<T>& src, const ResizeMethod& m, double sx, double ox, double sy,
                 double oy, int x, int y, int c)
{
    // The centre of destination pixel x in source coordinates. Halving (sx 2) puts pixel 0 at 0.5,
    // midway between source pixels 0 and 1, while doubling (sx 0.5) puts it at -0.25.
    const double cx = (x + 0.5) * sx + ox - 0.5, cy = (y + 0.5) * sy + oy - 0.5;
    if (m.kind == Interpolation::nearest)
    {
        // floor(cx + 0.5) rounds halves up, and the index is then clamped to the picture.
        const int i = std::clamp(static_cast<int>(std::floor(cx + 0.5)), 0, src.width - 1);
        const int j = std::clamp(static_cast<int>(std::floor(cy + 0.5)), 0, src.height - 1);
        return src.at(i, j, c);
    }
    const double lox = x * sx + ox, loy = y * sy + oy;
    double sum = 0, total = 0;
    // The range runs four pixels past the widest support (three for Lanczos, two for cubic) and
    // past the covered interval, so every nonzero weight is included. Outside indices are clamped
    // below, which replicates the edge pixel with its full weight.
    for (int j = static_cast<int>(std::floor(std::min(cy, loy))) - 4; j <= cy + sy + 4; ++j)
        for (int i = static_cast<int>(std::floor(std::min(cx, lox))) - 4; i <= cx + sx + 4; ++i)
        {
            const double w = weight(m, cx, lox, lox + sx, i) * weight(m, cy, loy, loy + sy, j);
            sum += w * src.at(std::clamp(i, 0, src.width - 1), std::clamp(j, 0, src.height - 1), c);
            total += w;
        }
    // Dividing by the weight total makes the weights sum to one whatever the kernel's own sum, so
    // a flat source reproduces its value exactly.
    return sum / total;
}

template <class T>
double maxError(const Picture<T>& src, const Picture<T>& dst, const ResizeMethod& m, double sx,
                double ox, double sy, double oy)
{
    // 255 for uint8_t, 65535 for uint16_t.
    const double top = std::numeric_limits<T>::max();
    double worst = 0;
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x)
            for (int c = 0; c < dst.channels; ++c)
            {
                // Cubic and Lanczos weights go negative, so the exact sum can leave the sample
                // range; it is clamped before the comparison.
                const double want =
                    std::clamp(reference(src, m, sx, ox, sy, oy, x, y, c), 0.0, top);
                worst = std::max(worst, std::fabs(dst.at(x, y, c) - want));
            }
    return worst;
}

// Upscales, downscales, a single pixel grown and shrunk, and 3x40 to 4x13, which enlarges one axis
// while reducing the other.
const SizePair pairs[] = {{1, 1, 1, 1},     {1, 1, 5, 3},     {5, 3, 1, 1},
                          {7, 5, 3, 2},     {16, 16, 8, 8},   {9, 4, 20, 11},
                          {33, 17, 28, 14}, {256, 3, 215, 2}, {3, 40, 4, 13}};
} // namespace

TEST(PixelsResize, SameSizeGivesTheInputBackForEveryMethod)
{
    const SizePair same[] = {{1, 1, 1, 1}, {1, 9, 1, 9}, {13, 1, 13, 1}, {31, 17, 31, 17}};
    for (const Named& n : methods)
        for (const int channels : {1, 3, 4})
            for (const SizePair p : same)
            {
                SCOPED_TRACE(label(n.name, p, channels));
                const Picture<uint8_t> s8(p.sw, p.sh, channels, 1);
                Picture<uint8_t> d8(p.dw, p.dh, channels, 2);
                ASSERT_TRUE(resize(s8, d8, n.method));
                // Whole stores are compared. Destination pixels started as different random data
                // and padding as sentinels, so equality shows every pixel was copied and no
                // padding was touched.
                EXPECT_EQ(d8.store, s8.store);
                const Picture<uint16_t> s16(p.sw, p.sh, channels, 3);
                Picture<uint16_t> d16(p.dw, p.dh, channels, 4);
                ASSERT_TRUE(resize(s16, d16, n.method));
                EXPECT_EQ(d16.store, s16.store);
            }
}

TEST(PixelsResize, FlatPicturesStayFlat)
{
    for (const Named& n : methods)
        for (const int channels : {1, 3, 4})
            for (const SizePair p : pairs)
            {
                SCOPED_TRACE(label(n.name, p, channels));
                Picture<uint8_t> s8(p.sw, p.sh, channels);
                Picture<uint16_t> s16(p.sw, p.sh, channels);
                for (int y = 0; y < p.sh; ++y)
                    for (int x = 0; x < p.sw; ++x)
                        for (int c = 0; c < channels; ++c)
                        {
                            // Channel 0 sits at the type's maximum; the others get 17 * c or 4099
                            // * c, e.g. 51 and 12297 for channel 3.
                            s8.at(x, y, c) = static_cast<uint8_t>(c == 0 ? 255 : 17 * c);
                            s16.at(x, y, c) = static_cast<uint16_t>(c == 0 ? 65535 : 4099 * c);
                        }
                Picture<uint8_t> d8(p.dw, p.dh, channels, 5);
                Picture<uint16_t> d16(p.dw, p.dh, channels, 6);
                ASSERT_TRUE(resize(s8, d8, n.method));
                ASSERT_TRUE(resize(s16, d16, n.method));
                for (int y = 0; y < p.dh; ++y)
                    for (int x = 0; x < p.dw; ++x)
                        for (int c = 0; c < channels; ++c)
                        {
                            // Exact equality: normalised filtering of a flat input must not drift
                            // by even one level, at the maximum or elsewhere.
                            ASSERT_EQ(d8.at(x, y, c), s8.at(0, 0, c)) << x << "," << y;
                            ASSERT_EQ(d16.at(x, y, c), s16.at(0, 0, c)) << x << "," << y;
                        }
                EXPECT_TRUE(d8.paddingIntact());
                EXPECT_TRUE(d16.paddingIntact());
            }
}

TEST(PixelsResize, EveryMethodMatchesItsReferenceSum)
{
    for (const Named& n : methods)
        for (const int channels : {1, 3, 4})
            for (const SizePair p : pairs)
            {
                SCOPED_TRACE(label(n.name, p, channels));
                // Source pixels per destination pixel on each axis, e.g. 7 to 3 gives about 2.333;
                // whole pictures map with no offset.
                const double sx = double(p.sw) / p.dw, sy = double(p.sh) / p.dh;
                const Picture<uint8_t> s8(p.sw, p.sh, channels, 7);
                Picture<uint8_t> d8(p.dw, p.dh, channels, 8);
                ASSERT_TRUE(resize(s8, d8, n.method));
                // Nearest picks exact samples; the filters are within one level of the sum.
                const double allowed = n.method.kind == Interpolation::nearest ? 0.0 : 1.0;
                EXPECT_LE(maxError(s8, d8, n.method, sx, 0, sy, 0), allowed);
                const Picture<uint16_t> s16(p.sw, p.sh, channels, 9);
                Picture<uint16_t> d16(p.dw, p.dh, channels, 10);
                ASSERT_TRUE(resize(s16, d16, n.method));
                EXPECT_LE(maxError(s16, d16, n.method, sx, 0, sy, 0), allowed);
            }
}

TEST(PixelsResize, HalvingBySuperSamplingIsTheTwoByTwoMean)
{
    for (const int channels : {1, 3, 4})
        for (const auto [w, h] : {std::pair {2, 2}, {16, 6}, {64, 2}, {2, 30}})
        {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " ch " +
                         std::to_string(channels));
            const Picture<uint8_t> src(w, h, channels, 11);
            Picture<uint8_t> super(w / 2, h / 2, channels, 12), half(w / 2, h / 2, channels, 13),
                square(w / 2, h / 2, channels, 14);
            ASSERT_TRUE(resize(src, super, {Interpolation::super}));
            // The dedicated 2:1 reducer, checked alongside super-sampling and linear at factor 0.5
            // against the same rounded means.
            ASSERT_TRUE(reduceHalf8(src.cref(), half.ref(), channels));
            // Linear at exactly one half samples midway between the two pixels of each pair.
            ASSERT_TRUE(resizeSquare8(src.cref(), square.ref(), channels, {Interpolation::linear},
                                      0.5, 0.5));
            for (int y = 0; y < h / 2; ++y)
                for (int x = 0; x < w / 2; ++x)
                    for (int c = 0; c < channels; ++c)
                    {
                        const int sum = src.at(2 * x, 2 * y, c) + src.at(2 * x + 1, 2 * y, c) +
                                        src.at(2 * x, 2 * y + 1, c) +
                                        src.at(2 * x + 1, 2 * y + 1, c);
                        // A rounded mean with halves rounded up: a sum of 10 gives 3, and a sum of
                        // 9 gives 2.
                        const int mean = (sum + 2) / 4;
                        ASSERT_EQ(super.at(x, y, c), mean) << x << "," << y;
                        ASSERT_EQ(half.at(x, y, c), mean) << x << "," << y;
                        ASSERT_EQ(square.at(x, y, c), mean) << x << "," << y;
                    }
        }
}

TEST(PixelsResize, HalvingOddSizesRepeatsTheLastRowAndColumn)
{
    for (const auto [w, h] : {std::pair {1, 1}, {5, 3}, {1, 4}, {7, 1}})
    {
        const Picture<uint16_t> src(w, h, 3, 15);
        // The destination is half size rounded up, e.g. 5x3 gives 3x2.
        Picture<uint16_t> dst((w + 1) / 2, (h + 1) / 2, 3, 16);
        ASSERT_TRUE(reduceHalf16(src.cref(), dst.ref(), 3));
        for (int y = 0; y < dst.height; ++y)
            for (int x = 0; x < dst.width; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    // On odd sizes the last column or row pairs with itself: for w 5 and x 2, both
                    // column terms read column 4.
                    const int x1 = std::min(2 * x + 1, w - 1), y1 = std::min(2 * y + 1, h - 1);
                    const int sum = src.at(2 * x, 2 * y, c) + src.at(x1, 2 * y, c) +
                                    src.at(2 * x, y1, c) + src.at(x1, y1, c);
                    ASSERT_EQ(dst.at(x, y, c), (sum + 2) / 4);
                }
        EXPECT_TRUE(dst.paddingIntact());
    }
    const Picture<uint8_t> src(5, 3, 1);
    // Four columns exceed (5 + 1) / 2 = 3, so the reducer refuses this destination.
    Picture<uint8_t> tooBig(4, 2, 1);
    EXPECT_FALSE(reduceHalf8(src.cref(), tooBig.ref(), 1));
}

TEST(PixelsResize, RectanglesReadTheirNeighboursAndSquarePixelShiftsPlaceTheSource)
{
    struct Case
    {
        const char* name;
        ResizeMethod method;
        // x, y, w and h name a source rectangle, and dw and dh the destination size; "nearest
        // corner" reaches the last three columns and rows of the 16x17 source.
        int x, y, w, h, dw, dh;
    };
    // A coarser tile's quarter stretched to a full tile, a bordered tile read 4 pixels in.
    const Case rects[] = {
        {"linear quarter x4", {Interpolation::linear}, 8, 0, 8, 8, 32, 32},
        {"cubic inner part", {Interpolation::cubic, 0.0, 0.5}, 4, 4, 12, 9, 24, 18},
        {"nearest corner", {Interpolation::nearest}, 13, 14, 3, 3, 7, 5},
        {"super reduction", {Interpolation::super}, 1, 2, 15, 13, 4, 5},
    };
    const Picture<uint8_t> src(16, 17, 3, 17);
    for (const Case& c : rects)
    {
        SCOPED_TRACE(c.name);
        Picture<uint8_t> dst(c.dw, c.dh, 3, 18);
        ASSERT_TRUE(resizeRect8(src.cref(), c.x, c.y, c.w, c.h, dst.ref(), 3, c.method));
        const double allowed = c.method.kind == Interpolation::nearest ? 0.0 : 1.0;
        // The reference reads the whole source with the rectangle's origin as offset, so pixels
        // just outside the rectangle take part in the filter sums as they would in an unclipped
        // resize.
        EXPECT_LE(maxError(src, dst, c.method, double(c.w) / c.dw, c.x, double(c.h) / c.dh, c.y),
                  allowed);
    }

    struct Square
    {
        const char* name;
        ResizeMethod method;
        double fx, fy, shiftX, shiftY;
        int dw, dh;
    };
    // fx and fy are destination pixels per source pixel, and shifts are in destination pixels. The
    // reference takes 1 / f as its scale and -shift / f as its source offset, so 200 % with shift
    // -8 starts at source pixel 4, and the overview case has 16 / 5.5, about 2.909, source pixels
    // per destination pixel.
    const Square squares[] = {
        {"200 % skipping a 4-pixel border", {Interpolation::linear}, 2, 2, -8, -8, 16, 18},
        {"b-spline halving", {Interpolation::bspline}, 0.5, 0.5, 0, 0, 8, 8},
        {"overview scale with a half-pixel overshoot",
         {Interpolation::cubic, 0, 0.5},
         5.5 / 16,
         6.5 / 17,
         0,
         0,
         5,
         6},
        {"nearest at 300 %", {Interpolation::nearest}, 3, 3, -1, 0, 20, 20},
    };
    for (const Square& q : squares)
    {
        SCOPED_TRACE(q.name);
        Picture<uint8_t> dst(q.dw, q.dh, 3, 19);
        ASSERT_TRUE(
            resizeSquare8(src.cref(), dst.ref(), 3, q.method, q.fx, q.fy, q.shiftX, q.shiftY));
        const double allowed = q.method.kind == Interpolation::nearest ? 0.0 : 1.0;
        EXPECT_LE(
            maxError(src, dst, q.method, 1 / q.fx, -q.shiftX / q.fx, 1 / q.fy, -q.shiftY / q.fy),
            allowed);
    }
}

TEST(PixelsResize, RefusesBadArguments)
{
    const Picture<uint8_t> src(8, 8, 3, 20);
    Picture<uint8_t> dst(4, 4, 3);
    const ResizeMethod linear {Interpolation::linear};
    // Channel counts 0 and 5 are both refused, while counts 1 to 4 succeed in the other tests.
    EXPECT_FALSE(resize8(src.cref(), dst.ref(), 0, linear));
    EXPECT_FALSE(resize8(src.cref(), dst.ref(), 5, linear));
    // Reuses the destination's stride with a zero width.
    EXPECT_FALSE(resize8(src.cref(), {dst.store.data(), dst.ref().stride, 0, 4}, 3, linear));
    // Null data with an otherwise plausible 8x8 three-channel layout of 24 bytes per row.
    EXPECT_FALSE(resize8({nullptr, 24, 8, 8}, dst.ref(), 3, linear));
    EXPECT_FALSE(resize8(src.cref(), dst.ref(), 3, {static_cast<Interpolation>(42)}));
    // A negative B in a cubic method.
    EXPECT_FALSE(resize8(src.cref(), dst.ref(), 3, {Interpolation::cubic, -1.0, 0.5}));
    // A rectangle starting at x 4 and 5 wide runs past the 8-pixel source.
    EXPECT_FALSE(resizeRect8(src.cref(), 4, 0, 5, 8, dst.ref(), 3, linear));
    EXPECT_FALSE(resizeRect8(src.cref(), -1, 0, 4, 4, dst.ref(), 3, linear));
    EXPECT_FALSE(resizeRect8(src.cref(), 0, 0, 0, 4, dst.ref(), 3, linear));
    // A zero scale, a NaN scale and an infinite shift follow.
    EXPECT_FALSE(resizeSquare8(src.cref(), dst.ref(), 3, linear, 0.0, 1.0));
    EXPECT_FALSE(resizeSquare8(src.cref(), dst.ref(), 3, linear, NAN, 1.0));
    EXPECT_FALSE(resizeSquare8(src.cref(), dst.ref(), 3, linear, 1.0, 1.0, INFINITY));
    // None of the refused calls may have written into the destination.
    EXPECT_TRUE(dst.paddingIntact());
}

TEST(PixelsResize, ReadsAndWritesOnlyInsideTightlyPackedRows)
{
    // Rows without padding, in buffers that end with the last pixel: the address sanitizer
    // build catches any vector load or store that runs past them.
    for (const Named& n : methods)
        for (const int channels : {1, 3, 4})
            for (const SizePair p : {SizePair {9, 7, 23, 19}, SizePair {23, 19, 9, 7},
                                     SizePair {3, 2, 1, 1}, SizePair {2, 3, 5, 9}})
            {
                SCOPED_TRACE(label(n.name, p, channels));
                std::vector<uint8_t> src(static_cast<std::size_t>(p.sw * p.sh * channels), 200);
                std::vector<uint8_t> dst(static_cast<std::size_t>(p.dw * p.dh * channels));
                // Strides equal width * channels bytes (doubled for 16-bit), so each buffer ends
                // exactly at its last pixel.
                ASSERT_TRUE(resize8({src.data(), p.sw * channels, p.sw, p.sh},
                                    {dst.data(), p.dw * channels, p.dw, p.dh}, channels, n.method));
                // A flat 200 must come back everywhere, which also shows every destination byte
                // was written.
                for (const uint8_t v : dst)
                    ASSERT_EQ(v, 200);
                std::vector<uint16_t> src16(src.size(), 60000);
                std::vector<uint16_t> dst16(dst.size());
                ASSERT_TRUE(resize16({src16.data(), p.sw * channels * 2, p.sw, p.sh},
                                     {dst16.data(), p.dw * channels * 2, p.dw, p.dh}, channels,
                                     n.method));
                for (const uint16_t v : dst16)
                    ASSERT_EQ(v, 60000);
            }
}

// The merge's dedicated 2:1 B-spline sums exactly, so it is within half a level of the
// reference; it must also stay inside each destination row, whatever the channel count, and
// fill destinations larger than half the source as the general resampler does.
TEST(PixelsResize, BsplineHalvingIsExactAndStaysInsideTheRows)
{
    const ResizeMethod bspline {Interpolation::bspline};
    // Exact halves, odd sources with sizes rounded down, and 7x7 to 5x5, which is larger than
    // half; the channel counts include 2, which the other resize tests skip.
    const SizePair sizes[] = {{1, 1, 1, 1},    {2, 3, 1, 1},     {5, 7, 2, 3}, {6, 6, 3, 3},
                              {33, 17, 16, 8}, {480, 9, 240, 4}, {7, 7, 5, 5}, {241, 2, 120, 1}};
    for (const int channels : {1, 2, 3, 4})
        for (const SizePair p : sizes)
        {
            SCOPED_TRACE(label("b-spline halving", p, channels));
            const Picture<uint8_t> src(p.sw, p.sh, channels, 21);
            Picture<uint8_t> dst(p.dw, p.dh, channels);
            ASSERT_TRUE(resizeSquare8(src.cref(), dst.ref(), channels, bspline, 0.5, 0.5));
            // The reference always uses scale 2 at offset 0 because the factor is 0.5 whatever the
            // destination size. For 7 to 5 the last centre falls at (4 + 0.5) * 2 - 0.5 = 8.5,
            // beyond the source, where the edge is replicated. The extra 1e-9 absorbs floating
            // error in the sum.
            EXPECT_LE(maxError(src, dst, bspline, 2, 0, 2, 0), 0.5 + 1e-9);
            EXPECT_TRUE(dst.paddingIntact());
        }
}
