#pragma once

#include <cstdint>
#include <vector>

// A 24-bit Windows bitmap: a 14-byte file header, the 40-byte information header (width,
// height, 1 plane, 24 bits per pixel, no compression), then the rows bottom-up, each padded to
// a multiple of 4 bytes. The device-independent bitmap other programs take from the clipboard
// as "image/bmp". Pure.
namespace BmpEncoding
{
constexpr int fileHeaderSize = 14;
constexpr int infoHeaderSize = 40;

// Bytes of one padded row.
constexpr int64_t rowBytes(int width)
{
    return (int64_t {width} * 3 + 3) / 4 * 4;
}

// The file of a picture given as rows of blue, green, red bytes, top row first, `stride`
// bytes apart. Empty for a picture without pixels.
std::vector<uint8_t> encode(const uint8_t* bgr, int width, int height, int64_t stride);
} // namespace BmpEncoding
