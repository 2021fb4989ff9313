#pragma once

#include "core/pixels/image_ref.h"
#include "core/vx_image_container_format.h"

#include <cstdint>

// The halving behind the zoom tiles' downsampleTo and the quad merge; private to imagelib/core.
// Method codes (the merges use 4):
//   1 linear, 2 and 7 cubic (Catmull-Rom) over the whole picture; 3 Lanczos, 4 cubic B-spline,
//   5 Catmull-Rom, 6 cubic B = 0.5 C = 0.3, any other linear, as square-pixel resizes by 0.5;
//   8 the 2:1 box reduction (8-bit; 16-bit pictures fall back to the square-pixel cubic).
// A YCbCr plane adds 7: the fixed-point 2 × 2 / 4 × 4 weighted mean of reducePlaneWeighted.
// All functions are thread-safe and touch only the pictures they are given.
namespace vx::quad
{
// Half of a size, each dimension at least 1.
ImageSize halfSize(ImageSize size);

// Halves a picture of `channels` interleaved samples of `bitsPerChannel` bits (8 or 16) into
// dst, which must hold halfSize(src) pixels. False for unsupported shapes.
bool halvePicture(const uint8_t* src, std::ptrdiff_t srcStride, ImageSize srcSize, int channels,
                  int bitsPerChannel, uint8_t* dst, std::ptrdiff_t dstStride, int32_t method);

// Halves one 8-bit YCbCr plane into dst (halfSize(src) samples) with the plane's method rules.
bool halvePlane(const uint8_t* src, std::ptrdiff_t srcStride, ImageSize srcSize, uint8_t* dst,
                std::ptrdiff_t dstStride, int32_t method);

// Method 7 of the planes: dst is (src.width / 2) × (src.height / 2), src at least 2 × 2.
// Border pixels are the truncated 2 × 2 mean, the others (C + E / 2 + K / 4) / 9 over the
// 4 × 4 neighbourhood (C block, E the eight side samples, K the four corners), in integers.
void reducePlaneWeighted(vx::px::ConstImage8 src, vx::px::Image8 dst);

// Fills the part of image outside its top-left filled area by repeating the last filled column
// to the right, then the last filled row downwards, so that resampling across the edge of a
// level sees edge pixels rather than the cleared buffer.
void replicateEdges(vx::px::Image8 image, int bytesPerPixel, int filledWidth, int filledHeight);
} // namespace vx::quad
