/*
 * Moves whole rows or pixels of packed pictures without interpreting sample values: rectangle
 * copy, copy with edge replication, constant fills, and in-place mirroring. Every function returns
 * silently on null or unusable pictures or an out-of-range pixel size. Pixel size is passed in
 * bytes, so one routine serves every channel count and depth. mirrorBoth is built from mirrorRows
 * followed by a per-row pixel reversal.
 */
#include "copy_fill.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vx::px
{
void copyRect(const uint8_t* src, std::ptrdiff_t srcStride, uint8_t* dst, std::ptrdiff_t dstStride,
              int width, int height, int bytesPerPixel)
{
    if (!src || !dst || width <= 0 || height <= 0 || bytesPerPixel <= 0 || width > maxImageWidth)
        return;
    const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    for (int y = 0; y < height; ++y)
        std::memmove(dst + y * dstStride, src + y * srcStride, rowBytes);
}

void copyWithBorder(ConstImage8 src, Image8 dst, int left, int top, int bytesPerPixel)
{
    if (!isUsable(src) || !isUsable(dst) || bytesPerPixel <= 0 || bytesPerPixel > 64 || left < 0 ||
        top < 0 || dst.width < left + src.width || dst.height < top + src.height)
        return;
    const auto bpp = static_cast<std::size_t>(bytesPerPixel);
    const auto srcBytes = static_cast<std::size_t>(src.width) * bpp;
    const int right = dst.width - left - src.width;
    for (int y = 0; y < dst.height; ++y)
    {
        // Rows above `top` repeat the first source row and rows below repeat the last. With top =
        // 1 and a 2-row source, dst row 0 uses source row 0 and dst row 3 uses source row 1.
        const int sy = std::clamp(y - top, 0, src.height - 1);
        const uint8_t* in = src.row(sy);
        uint8_t* out = dst.row(y);
        // The left border repeats the first pixel of the source row, and the right border repeats
        // the last.
        for (int x = 0; x < left; ++x)
            std::memcpy(out + x * bpp, in, bpp);
        std::memcpy(out + left * bpp, in, srcBytes);
        const uint8_t* last = in + srcBytes - bpp;
        uint8_t* tail = out + (left + src.width) * bpp;
        for (int x = 0; x < right; ++x)
            std::memcpy(tail + x * bpp, last, bpp);
    }
}

void fill8(Image8 dst, int channels, uint8_t value)
{
    if (!isUsable(dst) || channels <= 0 || channels > 64)
        return;
    const auto rowBytes = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(channels);
    // Only width × channels bytes per row are set, so row padding beyond that keeps its content.
    for (int y = 0; y < dst.height; ++y)
        std::memset(dst.row(y), value, rowBytes);
}

void fill16(Image16 dst, int channels, uint16_t value)
{
    if (!isUsable(dst) || channels <= 0 || channels > 64)
        return;
    const auto samples = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(channels);
    for (int y = 0; y < dst.height; ++y)
        std::fill_n(dst.row(y), samples, value);
}

void mirrorRows(Image8 image, int bytesPerPixel)
{
    if (!isUsable(image) || image.height <= 1 || bytesPerPixel <= 0 || bytesPerPixel > 64)
        return;
    const auto rowBytes =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(bytesPerPixel);
    // Pairs are swapped from both ends until they meet; with an odd height the middle row stays
    // where it is.
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(image.row(top), image.row(top) + rowBytes, image.row(bottom));
}

namespace
{
template <std::size_t Bpp> void reversePixels(uint8_t* row, int width)
{
    for (int a = 0, b = width - 1; a < b; ++a, --b)
    {
        uint8_t tmp[Bpp];
        std::memcpy(tmp, row + a * Bpp, Bpp);
        std::memcpy(row + a * Bpp, row + b * Bpp, Bpp);
        std::memcpy(row + b * Bpp, tmp, Bpp);
    }
}

void reversePixelsAny(uint8_t* row, int width, std::size_t bpp)
{
    for (int a = 0, b = width - 1; a < b; ++a, --b)
        std::swap_ranges(row + a * bpp, row + (a + 1) * bpp, row + b * bpp);
}

// Common pixel sizes get a fixed-size copy through a template; any other size takes the generic
// byte-range swap.
void reverseRow(uint8_t* row, int width, int bytesPerPixel)
{
    switch (bytesPerPixel)
    {
    case 1:
        std::reverse(row, row + width);
        break;
    case 2:
        reversePixels<2>(row, width);
        break;
    case 3:
        reversePixels<3>(row, width);
        break;
    case 4:
        reversePixels<4>(row, width);
        break;
    case 6:
        reversePixels<6>(row, width);
        break;
    case 8:
        reversePixels<8>(row, width);
        break;
    default:
        reversePixelsAny(row, width, static_cast<std::size_t>(bytesPerPixel));
        break;
    }
}
} // namespace

void mirrorBoth(Image8 image, int bytesPerPixel)
{
    if (!isUsable(image) || bytesPerPixel <= 0 || bytesPerPixel > 64)
        return;
    // mirrorRows returns early for a single row, but the loop below still reverses that row, so a
    // one-row picture is still flipped left to right.
    mirrorRows(image, bytesPerPixel);
    for (int y = 0; y < image.height; ++y)
        reverseRow(image.row(y), image.width, bytesPerPixel);
}
} // namespace vx::px
