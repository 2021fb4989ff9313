/*
 * Rotates a packed image by a whole number of quarter turns, copying one pixel of any byte size
 * per step. rotateQuarter checks the arguments and the rotated size, copies rows directly for zero
 * turns, and otherwise hands the work to rotateBlocks, which walks the destination in square tiles
 * and reads back the source pixel for each destination pixel.
 */
#include "rotate.h"

#include <algorithm>
#include <cstring>

namespace vx::px
{
namespace
{
// Square blocks keep both the rows read and the rows written in cache for odd turns.
constexpr int blockSize = 64;

// Bpp is a fixed pixel size, or 0 to use bppRuntime.
template <std::size_t Bpp>
void rotateBlocks(ConstImage8 src, Image8 dst, int quarterTurns, std::size_t bppRuntime)
{
    // For a nonzero Bpp the memcpy length is a compile-time constant.
    const std::size_t bpp = Bpp ? Bpp : bppRuntime;
    const int w = src.width, h = src.height;
    // The loop order follows dst, so each destination row is written in order within a 64 × 64
    // tile.
    for (int by = 0; by < dst.height; by += blockSize)
    {
        const int yEnd = std::min(by + blockSize, dst.height);
        for (int bx = 0; bx < dst.width; bx += blockSize)
        {
            const int xEnd = std::min(bx + blockSize, dst.width);
            for (int y = by; y < yEnd; ++y)
            {
                uint8_t* out = dst.row(y);
                for (int x = bx; x < xEnd; ++x)
                {
                    int sx = 0, sy = 0;
                    // Only turns 1 to 3 reach here; the default case is turn 3, dst(x, y) = src(w
                    // - 1 - y, x).
                    switch (quarterTurns)
                    {
                    case 1:
                        sx = y;
                        sy = h - 1 - x;
                        break;
                    case 2:
                        sx = w - 1 - x;
                        sy = h - 1 - y;
                        break;
                    default:
                        sx = w - 1 - y;
                        sy = x;
                        break;
                    }
                    // Example with w = 3, h = 2 and one turn: dst is 2 × 3, and dst(1, 0) reads
                    // src(0, 0).
                    std::memcpy(out + x * bpp, src.row(sy) + sx * bpp, bpp);
                }
            }
        }
    }
}
} // namespace

bool rotateQuarter(ConstImage8 src, Image8 dst, int bytesPerPixel, int quarterTurns)
{
    // bytesPerPixel must be 1 to 64.
    if (!isUsable(src) || !isUsable(dst) || bytesPerPixel <= 0 || bytesPerPixel > 64 ||
        quarterTurns < 0 || quarterTurns > 3)
        return false;
    const bool odd = quarterTurns & 1;
    // Odd turns exchange width and height, so a 3 × 2 source needs a 2 × 3 dst.
    if (dst.width != (odd ? src.height : src.width) || dst.height != (odd ? src.width : src.height))
        return false;
    if (quarterTurns == 0)
    {
        // The product is taken in size_t so that a wide row times the pixel size cannot overflow
        // int.
        const auto rowBytes =
            static_cast<std::size_t>(src.width) * static_cast<std::size_t>(bytesPerPixel);
        for (int y = 0; y < src.height; ++y)
            std::memmove(dst.row(y), src.row(y), rowBytes);
        return true;
    }
    const auto bpp = static_cast<std::size_t>(bytesPerPixel);
    // Sizes 1, 2, 3, 4 and 6 get their own instances; any other size, such as 5 or 8, uses the
    // runtime size.
    switch (bytesPerPixel)
    {
    case 1:
        rotateBlocks<1>(src, dst, quarterTurns, bpp);
        break;
    case 2:
        rotateBlocks<2>(src, dst, quarterTurns, bpp);
        break;
    case 3:
        rotateBlocks<3>(src, dst, quarterTurns, bpp);
        break;
    case 4:
        rotateBlocks<4>(src, dst, quarterTurns, bpp);
        break;
    case 6:
        rotateBlocks<6>(src, dst, quarterTurns, bpp);
        break;
    default:
        rotateBlocks<0>(src, dst, quarterTurns, bpp);
        break;
    }
    return true;
}
} // namespace vx::px
