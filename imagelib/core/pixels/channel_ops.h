#pragma once

#include "image_ref.h"

namespace vx::px
{
// Thread-safe free functions that allocate nothing. Sizes are the smaller of source and
// destination; src and dst must not overlap except where an in-place use is stated.

// Three channels to three: output byte k = input byte order[k]. src and dst may be the same
// buffer (in-place swap).
void swapChannels3(ConstImage8 src, Image8 dst, const int order[3]);

// Three channels to four: output byte k = input byte order[k], or constant where order[k] is 3.
void swapChannels3to4(ConstImage8 src, Image8 dst, const int order[4], uint8_t constant);

// Four channels to three: output byte k = input byte order[k].
void swapChannels4to3(ConstImage8 src, Image8 dst, const int order[3]);

// One plane copied into every channel of a packed picture of `channels` channels.
void grayToPacked(ConstImage8 gray, Image8 dst, int channels);

// Planar <-> packed, three planes, in the order given (planes[0] becomes channel 0).
void planarToPacked8(const ConstImage8 planes[3], Image8 dst);
void packedToPlanar8(ConstImage8 src, const Image8 planes[3]);
void planarToPacked16(const ConstImage16 planes[3], Image16 dst);
void packedToPlanar16(ConstImage16 src, const Image16 planes[3]);

// 0..65535 mapped linearly onto 0..255 with rounding to nearest (v * 255 / 65535).
// width counts samples (pixels × channels).
void scale16to8(ConstImage16 src, Image8 dst, int samplesPerRow);

// Saturating conversion of 32-bit signed samples; width counts samples.
void convert32sTo8(const int32_t* src, std::ptrdiff_t srcStride, Image8 dst, int samplesPerRow);
void convert32sTo16(const int32_t* src, std::ptrdiff_t srcStride, Image16 dst, int samplesPerRow);
} // namespace vx::px
