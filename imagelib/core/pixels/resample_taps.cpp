/*
 * Turns one axis of a resize into a filter window per destination pixel. rawTaps evaluates the
 * chosen kernel, or an area overlap, around the pixel's sample position. makeTaps then folds taps
 * outside the source onto its edge pixels and normalises them to sum 1. It stores float weights
 * and 1.14 fixed-point weights whose sum is exactly 1 << 14.
 */
#include "resample_taps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vx::px::detail
{
namespace
{
// Piecewise cubic in b and c, zero from |x| = 2. With b = 1 and c = 0, as bspline uses, it gives
// 4/6 at 0 and 1/6 at ±1.
double mitchell(double x, double b, double c)
{
    x = std::fabs(x);
    if (x < 1.0)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) /
               6.0;
    if (x < 2.0)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) /
               6.0;
    return 0.0;
}

double sinc(double x)
{
    // Guards the 0/0 at the origin, where the limit is 1.
    if (std::fabs(x) < 1e-9)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos3(double x)
{
    return std::fabs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Half-width of each kernel's window in source pixels, so a window holds 2 × support taps. super
// gives -1 because its width depends on alignment.
int supportOf(Interpolation kind)
{
    switch (kind)
    {
    case Interpolation::nearest:
        return 0;
    case Interpolation::linear:
        return 1;
    case Interpolation::cubic:
    case Interpolation::bspline:
        return 2;
    case Interpolation::lanczos:
        return 3;
    case Interpolation::super:
        return -1;
    }
    return 1;
}

double kernel(const ResizeMethod& method, double x)
{
    switch (method.kind)
    {
    case Interpolation::linear:
        return std::max(0.0, 1.0 - std::fabs(x));
    case Interpolation::cubic:
        return mitchell(x, method.b, method.c);
    case Interpolation::bspline:
        return mitchell(x, 1.0, 0.0);
    case Interpolation::lanczos:
        return lanczos3(x);
    default:
        return 0.0;
    }
}

// Raw (unfolded) taps of one destination pixel: first source index and weights.
int rawTaps(const Axis& axis, const ResizeMethod& method, int d, std::vector<double>& w)
{
    w.clear();
    if (method.kind == Interpolation::super)
    {
        // Area weights are the overlaps of [lo, hi) with each source pixel. Scale 2.5 at d = 1
        // gives lo 2.5 and hi 5, so pixels 2 to 4 get weights 0.5, 1 and 1, which are normalised
        // later.
        const double lo = d * axis.scale + axis.origin;
        const double hi = lo + axis.scale;
        const int first = static_cast<int>(std::floor(lo));
        const int last = std::max(first, static_cast<int>(std::ceil(hi)) - 1);
        for (int i = first; i <= last; ++i)
            w.push_back(std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, double(i))));
        return first;
    }
    // Kernels are evaluated at unit width in source pixels, whatever the scale. Scale 2, origin 0,
    // d = 0 gives centre 0.5. Linear then takes pixels 0 and 1 at 0.5 each, and cubic takes pixels
    // -1 to 2.
    const double centre = (d + 0.5) * axis.scale + axis.origin - 0.5;
    if (method.kind == Interpolation::nearest)
    {
        w.push_back(1.0);
        return static_cast<int>(std::floor(centre + 0.5));
    }
    const int support = supportOf(method.kind);
    const int first = static_cast<int>(std::floor(centre)) - support + 1;
    for (int i = first; i < first + 2 * support; ++i)
        w.push_back(kernel(method, centre - i));
    return first;
}
} // namespace

bool isPlainShift(const Axis& axis)
{
    return axis.scale == 1.0 && axis.origin == std::floor(axis.origin);
}

Taps makeTaps(const Axis& axis, const ResizeMethod& method)
{
    Taps taps;
    std::vector<double> raw;
    // Interpolating kernels have a fixed width; an area's width depends on its alignment.
    int widest = method.kind == Interpolation::nearest ? 1 : 2 * supportOf(method.kind);
    if (method.kind == Interpolation::super)
        for (int d = 0; d < axis.dstLength; ++d)
        {
            rawTaps(axis, method, d, raw);
            widest = std::max(widest, static_cast<int>(raw.size()));
        }
    taps.count = std::min(widest, axis.srcLength);
    const auto n = static_cast<std::size_t>(axis.dstLength) * static_cast<std::size_t>(taps.count);
    taps.start.resize(static_cast<std::size_t>(axis.dstLength));
    taps.weights.assign(n, 0.0f);
    taps.fixed.assign(n, 0);
    std::vector<double> folded(static_cast<std::size_t>(taps.count));
    const int fixedOne = 1 << Taps::fixedBits;
    for (int d = 0; d < axis.dstLength; ++d)
    {
        const int first = rawTaps(axis, method, d, raw);
        // Clamping start and each index folds out-of-range taps onto the edge pixels. With 10
        // source pixels, 4 taps and first = -1, the taps for -1 and 0 both land in folded[0], and
        // folded[3] stays 0.
        const int start = std::clamp(first, 0, axis.srcLength - taps.count);
        std::fill(folded.begin(), folded.end(), 0.0);
        double sum = 0.0;
        for (std::size_t t = 0; t < raw.size(); ++t)
        {
            const int index = std::clamp(first + static_cast<int>(t), 0, axis.srcLength - 1);
            folded[static_cast<std::size_t>(index - start)] += raw[t];
            sum += raw[t];
        }
        // A window whose weights cancel would divide by zero, so it is replaced by the first tap
        // alone.
        if (std::fabs(sum) < 1e-12)
        {
            std::fill(folded.begin(), folded.end(), 0.0);
            folded[0] = sum = 1.0;
        }
        taps.start[static_cast<std::size_t>(d)] = start;
        float* w = taps.weights.data() + static_cast<std::size_t>(d) * taps.count;
        int16_t* f = taps.fixed.data() + static_cast<std::size_t>(d) * taps.count;
        int fixedSum = 0;
        int largest = 0;
        for (int t = 0; t < taps.count; ++t)
        {
            const double v = folded[static_cast<std::size_t>(t)] / sum;
            w[t] = static_cast<float>(v);
            f[t] = static_cast<int16_t>(std::lround(v * fixedOne));
            fixedSum += f[t];
            // Ties keep the earlier tap. Three weights of 1/3 round to 5461 each and sum to 16383,
            // so the first tap later takes the missing 1.
            if (std::fabs(v) > std::fabs(folded[static_cast<std::size_t>(largest)] / sum))
                largest = t;
        }
        // Put the rounding residue on the largest weight so that flat areas stay exact.
        f[largest] = static_cast<int16_t>(f[largest] + fixedOne - fixedSum);
    }
    return taps;
}
} // namespace vx::px::detail
