/*
 * Validates resize requests, turns each picture dimension into an axis with a scale and origin in
 * source pixels, and dispatches on it. Nearest and whole-pixel shifts copy pixels directly. 8-bit
 * pictures go to the fixed-point resampler with taps from makeTaps. 16-bit pictures are filtered
 * here in single precision through a ring of horizontally filtered rows. An unshifted 2:1 B-spline
 * on 8 bits goes to halveBspline8. A separate 2:1 reduction averages 2 × 2 blocks with integer
 * rounding.
 */
#include "resize.h"

#include "halve_bspline.h"
#include "resample_fixed.h"
#include "resample_taps.h"
#include "vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace vx::px
{
using detail::Axis;
using detail::Taps;

namespace
{
template <class T> bool usable(const ImageRef<T>& image)
{
    return isUsable(image);
}

bool validMethod(const ResizeMethod& method)
{
    // Cubic b and c outside [0, 1] would overshoot past what the fixed-point path holds.
    if (method.kind == Interpolation::cubic)
        return method.b >= 0.0 && method.b <= 1.0 && method.c >= 0.0 && method.c <= 1.0;
    // Other kinds only need to lie inside the enumeration's range.
    return method.kind >= Interpolation::nearest && method.kind <= Interpolation::super;
}

// Nearest neighbour (and every plain shift): a gather of whole pixels.
template <class T>
void resizeNearest(ImageRef<const T> src, ImageRef<T> dst, int channels, const Axis& ax,
                   const Axis& ay)
{
    auto index = [](const Axis& a, int d)
    {
        // Rounds the sample position down to a pixel. Scale 2 sends destination 0 to source 1 and
        // destination 1 to source 3, and positions past either edge take the edge pixel.
        const double centre = (d + 0.5) * a.scale + a.origin;
        return std::clamp(static_cast<int>(std::floor(centre)), 0, a.srcLength - 1);
    };
    std::vector<int> columns(static_cast<std::size_t>(dst.width));
    for (int x = 0; x < dst.width; ++x)
        columns[static_cast<std::size_t>(x)] = index(ax, x) * channels;
    const auto pixelBytes = sizeof(T) * static_cast<std::size_t>(channels);
    for (int y = 0; y < dst.height; ++y)
    {
        const T* in = src.row(index(ay, y));
        T* out = dst.row(y);
        for (int x = 0; x < dst.width; ++x)
            std::memcpy(out + x * channels, in + columns[static_cast<std::size_t>(x)], pixelBytes);
    }
}

// 16-bit samples in single precision: each needed source row is filtered horizontally once
// into a ring of rows as wide as the destination, and the vertical filter combines those.
void filterRow16(const uint16_t* in, float* out, int width, int channels, const Taps& tx)
{
    const int n = tx.count;
    for (int x = 0; x < width; ++x)
    {
        // The weights already fold in edge replication, so p[t * channels] stays inside the row
        // for every t.
        const uint16_t* p = in + tx.start[static_cast<std::size_t>(x)] * channels;
        const float* w = tx.weights.data() + static_cast<std::size_t>(x) * n;
        for (int c = 0; c < channels; ++c)
        {
            float acc = 0.0f;
            for (int t = 0; t < n; ++t)
                acc += static_cast<float>(p[t * channels + c]) * w[t];
            out[x * channels + c] = acc;
        }
    }
}

VX_PX_VECTOR_CLONES
void filterColumns16(const float* const* rows, const float* w, int n, uint16_t* out, int samples,
                     float* acc)
{
    for (int i = 0; i < samples; ++i)
        acc[i] = rows[0][i] * w[0];
    for (int t = 1; t < n; ++t)
    {
        const float* r = rows[t];
        const float wt = w[t];
        for (int i = 0; i < samples; ++i)
            acc[i] += r[i] * wt;
    }
    for (int i = 0; i < samples; ++i)
        out[i] = static_cast<uint16_t>(std::clamp(acc[i] + 0.5f, 0.0f, 65535.0f));
}

void resampleFloat16(ConstImage16 src, Image16 dst, int channels, const Taps& tx, const Taps& ty)
{
    // Unlike the 8-bit path, rows are always filtered horizontally first, for reductions as well.
    const int samples = dst.width * channels;
    const int n = ty.count;
    std::vector<float> ring(static_cast<std::size_t>(n) * static_cast<std::size_t>(samples));
    std::vector<int> held(static_cast<std::size_t>(n), -1);
    std::vector<const float*> window(static_cast<std::size_t>(n));
    std::vector<float> acc(static_cast<std::size_t>(samples));
    for (int y = 0; y < dst.height; ++y)
    {
        const int first = ty.start[static_cast<std::size_t>(y)];
        for (int t = 0; t < n; ++t)
        {
            const int r = first + t;
            // A source row lives in slot r % n. The n rows of one window are consecutive, so they
            // never share a slot. held lets a row filtered for the previous destination row be
            // reused instead of filtered again.
            const auto slot = static_cast<std::size_t>(r % n);
            float* row = ring.data() + slot * static_cast<std::size_t>(samples);
            if (held[slot] != r)
            {
                filterRow16(src.row(r), row, dst.width, channels, tx);
                held[slot] = r;
            }
            window[static_cast<std::size_t>(t)] = row;
        }
        filterColumns16(window.data(), ty.weights.data() + static_cast<std::size_t>(y) * n, n,
                        dst.row(y), samples, acc.data());
    }
}

template <class T>
bool resizeAxes(ImageRef<const T> src, ImageRef<T> dst, int channels, const ResizeMethod& method,
                const Axis& ax, const Axis& ay)
{
    if (method.kind == Interpolation::nearest ||
        (detail::isPlainShift(ax) && detail::isPlainShift(ay)))
    {
        resizeNearest(src, dst, channels, ax, ay);
        return true;
    }
    const Taps tx = detail::makeTaps(ax, method);
    // When both axes are identical, for example a square picture scaled evenly, the horizontal
    // taps serve as the vertical ones too.
    const bool sameAxes = ax.scale == ay.scale && ax.origin == ay.origin &&
                          ax.srcLength == ay.srcLength && ax.dstLength == ay.dstLength;
    const Taps ty = sameAxes ? tx : detail::makeTaps(ay, method);
    if constexpr (std::is_same_v<T, uint8_t>)
        detail::resampleFixed8(src, dst, channels, tx, ty);
    else
        resampleFloat16(src, dst, channels, tx, ty);
    return true;
}

template <class T>
bool resizeRectT(ImageRef<const T> src, int x, int y, int width, int height, ImageRef<T> dst,
                 int channels, const ResizeMethod& method)
{
    // width > src.width - x is tested instead of x + width > src.width so that the bounds test
    // cannot overflow.
    if (!usable(src) || !usable(dst) || channels < 1 || channels > 4 || !validMethod(method) ||
        x < 0 || y < 0 || width <= 0 || height <= 0 || width > src.width - x ||
        height > src.height - y)
        return false;
    // The rectangle's width over the destination's sets the scale, and its corner sets the origin.
    // A 200-pixel-wide region at x = 10 into 100 pixels gives scale 2 and origin 10, so
    // destination 0 samples around source 10.5.
    const Axis ax {static_cast<double>(width) / dst.width, static_cast<double>(x), src.width,
                   dst.width};
    const Axis ay {static_cast<double>(height) / dst.height, static_cast<double>(y), src.height,
                   dst.height};
    return resizeAxes(src, dst, channels, method, ax, ay);
}

template <class T>
bool resizeSquareT(ImageRef<const T> src, ImageRef<T> dst, int channels, const ResizeMethod& method,
                   double xFactor, double yFactor, double xShift, double yShift)
{
    // Non-finite or non-positive factors would give no usable scale.
    if (!usable(src) || !usable(dst) || channels < 1 || channels > 4 || !validMethod(method) ||
        !std::isfinite(xFactor) || !std::isfinite(yFactor) || !std::isfinite(xShift) ||
        !std::isfinite(yShift) || xFactor <= 0.0 || yFactor <= 0.0)
        return false;
    // The merge's 2:1 B-spline has a dedicated exact kernel.
    if constexpr (std::is_same_v<T, uint8_t>)
        if (method.kind == Interpolation::bspline && xFactor == 0.5 && yFactor == 0.5 &&
            xShift == 0.0 && yShift == 0.0)
            return halveBspline8(src, dst, channels);
    // Factors magnify the source into the destination and shifts are in destination pixels, so the
    // axis inverts them. Factor 2 with shift 1 gives scale 0.5 and origin -0.5. The destination's
    // size is taken as it is, whatever the factors.
    const Axis ax {1.0 / xFactor, -xShift / xFactor, src.width, dst.width};
    const Axis ay {1.0 / yFactor, -yShift / yFactor, src.height, dst.height};
    return resizeAxes(src, dst, channels, method, ax, ay);
}

// Sum of two rows, then of neighbouring pixel pairs: the first pass vectorises plainly, the
// second has a fixed pixel size.
template <class T, int CH, class Sum>
VX_PX_INLINE void reduceHalfRow(const T* r0, const T* r1, T* out, int srcWidth, int dstWidth,
                                Sum* sums)
{
    // Only the columns the destination uses are summed. Samples past 2 × dstWidth are ignored when
    // the destination is narrower than half the source.
    const int samples = std::min(2 * dstWidth, srcWidth) * CH;
    for (int i = 0; i < samples; ++i)
        sums[i] = static_cast<Sum>(r0[i] + r1[i]);
    const int pairs = std::min(dstWidth, srcWidth / 2);
    // Each output is the rounded mean of a 2 × 2 block. Samples 1, 2, 2 and 2 sum to 7, and (7 +
    // 2) >> 2 = 2.
    for (int x = 0; x < pairs; ++x)
        for (int c = 0; c < CH; ++c)
            out[x * CH + c] =
                static_cast<T>((sums[2 * x * CH + c] + sums[(2 * x + 1) * CH + c] + 2) >> 2);
    if (pairs < dstWidth) // odd width: the last column pairs with itself
        for (int c = 0; c < CH; ++c)
            out[pairs * CH + c] = static_cast<T>((2 * sums[2 * pairs * CH + c] + 2) >> 2);
}

// Two 8-bit samples sum within 16 bits, two 16-bit ones need 32.
template <class T> using PairSum = std::conditional_t<sizeof(T) == 1, uint16_t, uint32_t>;

template <class T>
VX_PX_INLINE void reduceHalfImage(ImageRef<const T> src, ImageRef<T> dst, int channels,
                                  PairSum<T>* sums)
{
    for (int y = 0; y < dst.height; ++y)
    {
        const T* r0 = src.row(2 * y);
        // An odd last row pairs with itself, matching the odd last column in reduceHalfRow.
        const T* r1 = src.row(std::min(2 * y + 1, src.height - 1));
        T* out = dst.row(y);
        // The channel count becomes a template argument so each row loop has a fixed pixel size.
        // channels is already limited to 1 to 4, so default handles 4.
        switch (channels)
        {
        case 1:
            reduceHalfRow<T, 1>(r0, r1, out, src.width, dst.width, sums);
            break;
        case 2:
            reduceHalfRow<T, 2>(r0, r1, out, src.width, dst.width, sums);
            break;
        case 3:
            reduceHalfRow<T, 3>(r0, r1, out, src.width, dst.width, sums);
            break;
        default:
            reduceHalfRow<T, 4>(r0, r1, out, src.width, dst.width, sums);
            break;
        }
    }
}

VX_PX_VECTOR_CLONES
void reduceHalfImage8(ConstImage8 src, Image8 dst, int channels, uint16_t* sums)
{
    reduceHalfImage(src, dst, channels, sums);
}

VX_PX_VECTOR_CLONES
void reduceHalfImage16(ConstImage16 src, Image16 dst, int channels, uint32_t* sums)
{
    reduceHalfImage(src, dst, channels, sums);
}

template <class T> bool reduceHalfT(ImageRef<const T> src, ImageRef<T> dst, int channels)
{
    // The destination may be at most half the source, rounded up. Smaller destinations take the
    // top-left blocks.
    if (!usable(src) || !usable(dst) || channels < 1 || channels > 4 ||
        dst.width > (src.width + 1) / 2 || dst.height > (src.height + 1) / 2)
        return false;
    // One row of vertical sums, as wide as the source, is reused for every destination row.
    std::vector<PairSum<T>> sums(static_cast<std::size_t>(src.width) * channels);
    if constexpr (std::is_same_v<T, uint8_t>)
        reduceHalfImage8(src, dst, channels, sums.data());
    else
        reduceHalfImage16(src, dst, channels, sums.data());
    return true;
}
} // namespace

// The whole picture is the source rectangle, so the scale is the ratio of the sizes and the origin
// is 0.
bool resize8(ConstImage8 src, Image8 dst, int channels, ResizeMethod method)
{
    return resizeRectT(src, 0, 0, src.width, src.height, dst, channels, method);
}

bool resize16(ConstImage16 src, Image16 dst, int channels, ResizeMethod method)
{
    return resizeRectT(src, 0, 0, src.width, src.height, dst, channels, method);
}

bool resizeRect8(ConstImage8 src, int x, int y, int width, int height, Image8 dst, int channels,
                 ResizeMethod method)
{
    return resizeRectT(src, x, y, width, height, dst, channels, method);
}

bool resizeRect16(ConstImage16 src, int x, int y, int width, int height, Image16 dst, int channels,
                  ResizeMethod method)
{
    return resizeRectT(src, x, y, width, height, dst, channels, method);
}

bool resizeSquare8(ConstImage8 src, Image8 dst, int channels, ResizeMethod method, double xFactor,
                   double yFactor, double xShift, double yShift)
{
    return resizeSquareT(src, dst, channels, method, xFactor, yFactor, xShift, yShift);
}

bool resizeSquare16(ConstImage16 src, Image16 dst, int channels, ResizeMethod method,
                    double xFactor, double yFactor, double xShift, double yShift)
{
    return resizeSquareT(src, dst, channels, method, xFactor, yFactor, xShift, yShift);
}

bool reduceHalf8(ConstImage8 src, Image8 dst, int channels)
{
    return reduceHalfT(src, dst, channels);
}

bool reduceHalf16(ConstImage16 src, Image16 dst, int channels)
{
    return reduceHalfT(src, dst, channels);
}
} // namespace vx::px
