#pragma once

#include "image_ref.h"

namespace vx::px
{
enum class Interpolation
{
    nearest,
    linear,
    cubic,    // Mitchell-Netravali family with parameters b and c
    bspline,  // cubic B-spline (b = 1, c = 0)
    lanczos,  // three lobes
    super,    // super-sampling (area average); for reductions
};

struct ResizeMethod
{
    Interpolation kind = Interpolation::linear;
    double b = 0.0; // cubic only
    double c = 0.5; // cubic only
};

// Resamples the whole of src onto the whole of dst (pixel centres aligned, edges replicated).
// channels is 1, 3 or 4. False for unsupported arguments or empty sizes.
bool resize8(ConstImage8 src, Image8 dst, int channels, ResizeMethod method);
bool resize16(ConstImage16 src, Image16 dst, int channels, ResizeMethod method);
} // namespace vx::px
