/*
 * Builds a 24-bit bitmap file in memory. The two headers are written little-endian into a
 * zero-filled buffer. The source rows are then copied in reverse order, so the bottom row comes
 * first, each into a padded slot whose padding bytes stay zero.
 */
#include "BmpEncoding.h"

#include <cstring>

namespace
{
// Little-endian: the low byte goes first.
void put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

std::vector<uint8_t> BmpEncoding::encode(const uint8_t* bgr, int width, int height, int64_t stride)
{
    if (bgr == nullptr || width <= 0 || height <= 0)
        return {};
    const int64_t row = rowBytes(width);
    // Example: width 5 gives rowBytes 16 (15 rounded up to a multiple of 4), so height 2 needs 32
    // pixel bytes and the file is 54 + 32 = 86 bytes.
    const int64_t pixels = row * height;
    const int64_t headers = fileHeaderSize + infoHeaderSize;
    // The format's sizes are 32-bit.
    if (headers + pixels > int64_t {UINT32_MAX})
        return {};
    std::vector<uint8_t> file(static_cast<size_t>(headers + pixels), 0);
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, static_cast<uint32_t>(file.size()));
    put32(h + 10, static_cast<uint32_t>(headers));
    uint8_t* info = h + fileHeaderSize;
    put32(info, infoHeaderSize);
    put32(info + 4, static_cast<uint32_t>(width));
    put32(info + 8, static_cast<uint32_t>(height)); // positive: bottom-up rows
    put16(info + 12, 1);
    put16(info + 14, 24);
    put32(info + 16, 0); // no compression
    put32(info + 20, static_cast<uint32_t>(pixels));
    uint8_t* out = h + headers;
    for (int y = height - 1; y >= 0; --y, out += row)
        std::memcpy(out, bgr + static_cast<int64_t>(y) * stride, static_cast<size_t>(width) * 3);
    return file;
}
