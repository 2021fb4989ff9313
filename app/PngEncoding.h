#pragma once

#include <cstdint>
#include <vector>

// A 24-bit PNG of blue, green, red rows, written for speed rather than size (zlib's fastest
// level, the "sub" filter): a copied 1920 x 1080 view is offered in a fraction of a second.
// Safe from any thread.
namespace PngEncoding
{
// The file of a picture given as rows of blue, green, red bytes, top row first, `stride` bytes
// apart; empty when libpng fails or the picture has no pixels.
std::vector<uint8_t> encode(const uint8_t* bgr, int width, int height, int64_t stride);
} // namespace PngEncoding
