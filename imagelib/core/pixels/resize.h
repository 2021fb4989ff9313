#pragma once

#include "image_ref.h"

namespace vx::px
{
enum class Interpolation
{
    nearest,
    linear,
    cubic,   // Mitchell-Netravali family with parameters b and c
    bspline, // cubic B-spline (b = 1, c = 0)
    lanczos, // three lobes
    super,   // super-sampling (area average); for reductions
};

struct ResizeMethod
{
    Interpolation kind = Interpolation::linear;
    double b = 0.0; // cubic only
    double c = 0.5; // cubic only
};

// Conventions of every resize below:
// - Pixel centres are aligned: destination pixel x samples the source at
//   (x + 0.5) * scale + origin - 0.5; samples outside the source replicate its edge pixels.
// - The interpolating kernels (nearest, linear, cubic, bspline, lanczos) are not widened for
//   reductions; super averages the source area each destination pixel covers.
// - A mapping of scale 1 at a whole-pixel origin is a plain copy, whatever the method.
// - 8-bit results are rounded to nearest and saturated; exact to within one level.
// channels is 1 to 4; src and dst must not overlap. All are thread-safe and allocate only
// small per-call work rows. False for unsupported arguments or empty sizes.

// Resamples the whole of src onto the whole of dst.
bool resize8(ConstImage8 src, Image8 dst, int channels, ResizeMethod method);
bool resize16(ConstImage16 src, Image16 dst, int channels, ResizeMethod method);

// Resamples the rectangle (x, y, width, height) of src onto the whole of dst. The rectangle
// must lie inside src; the filters read src pixels around it (edges of src replicated), so
// neighbouring rectangles join without seams.
bool resizeRect8(ConstImage8 src, int x, int y, int width, int height, Image8 dst, int channels,
                 ResizeMethod method);
bool resizeRect16(ConstImage16 src, int x, int y, int width, int height, Image16 dst, int channels,
                  ResizeMethod method);

// Square-pixel resize: source pixel (u, v) lands at (u * xFactor + xShift, v * yFactor +
// yShift) of dst (pixel-corner coordinates); dst is filled wherever it lies.
bool resizeSquare8(ConstImage8 src, Image8 dst, int channels, ResizeMethod method, double xFactor,
                   double yFactor, double xShift = 0.0, double yShift = 0.0);
bool resizeSquare16(ConstImage16 src, Image16 dst, int channels, ResizeMethod method,
                    double xFactor, double yFactor, double xShift = 0.0, double yShift = 0.0);

// 2:1 reduction: dst pixel (x, y) is the mean, rounded to nearest, of the 2 × 2 block at
// (2x, 2y) of src; a block that runs past the last row or column repeats it. dst must be
// at most (src.width + 1) / 2 × (src.height + 1) / 2.
bool reduceHalf8(ConstImage8 src, Image8 dst, int channels);
bool reduceHalf16(ConstImage16 src, Image16 dst, int channels);
} // namespace vx::px
