#pragma once

#include "image_ref.h"

namespace vx::px
{
// Thread-safe free functions that allocate nothing; empty or null pictures are left alone.

// Plain rectangle copy; width is in pixels of bytesPerPixel bytes. Exact for every format.
void copyRect(const uint8_t* src, std::ptrdiff_t srcStride, uint8_t* dst, std::ptrdiff_t dstStride,
              int width, int height, int bytesPerPixel);

// Copies src into dst at (left, top) and fills the rest of dst by replicating the nearest edge
// pixel of src (dst.width ≥ left + src.width, dst.height ≥ top + src.height).
void copyWithBorder(ConstImage8 src, Image8 dst, int left, int top, int bytesPerPixel);

// Sets every sample of every channel to value.
void fill8(Image8 dst, int channels, uint8_t value);
void fill16(Image16 dst, int channels, uint16_t value);

// Reverses the row order in place (mirror about the horizontal axis).
void mirrorRows(Image8 image, int bytesPerPixel);
// Reverses rows and columns in place (mirror about both axes, a half turn).
void mirrorBoth(Image8 image, int bytesPerPixel);
} // namespace vx::px
