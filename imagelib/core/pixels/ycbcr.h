#pragma once

#include "image_ref.h"

namespace vx::px
{
// Thread-safe free functions; the result is within one level of the exact equations (the
// fixed-point arithmetic of libjpeg). Sizes are the smaller of the planes and the output.

// JFIF equations with rounding to nearest and saturation:
//   R = Y + 1.402 (Cr - 128)
//   G = Y - 0.344136 (Cb - 128) - 0.714136 (Cr - 128)
//   B = Y + 1.772 (Cb - 128)
// Planes of full size into packed red, green, blue (dst.width × dst.height = y's size).
void ycbcrToRgb(ConstImage8 y, ConstImage8 cb, ConstImage8 cr, Image8 rgb);

// 4:2:2: the chroma planes are half as wide (rounded up); each chroma row is first upsampled
// twice horizontally with the triangle filter of JPEG decoders (3/4 of the nearer sample, 1/4
// of the next one out, row ends replicated).
void ycbcr422ToRgb(ConstImage8 y, ConstImage8 cb, ConstImage8 cr, Image8 rgb);

// Packed YCbCr (three interleaved channels) to packed red, green, blue; src and dst may alias.
void ycbcrPackedToRgb(ConstImage8 src, Image8 dst);
} // namespace vx::px
