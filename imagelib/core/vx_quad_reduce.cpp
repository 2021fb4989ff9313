/*
 * Halves pictures and 8-bit YCbCr planes by choosing a Plan from the method code and the sizes,
 * then letting run send that plan to the shared resizers, the 2:1 box reducer or the weighted
 * plane reducer. halvePicture and halvePlane check their inputs, compute halfSize for the
 * destination, pick a plan and call run with matching 8- or 16-bit views. reducePlaneWeighted uses
 * the plain 2 × 2 mean wherever a neighbour would fall outside the plane. replicateEdges pads a
 * partly filled buffer by copying edge pixels outward.
 */
#include "core/vx_quad_reduce.h"

#include "core/pixels/resize.h"
#include "core/pixels/vector_clones.h"

#include <algorithm>
#include <cstring>

namespace vx::quad
{
namespace
{
using vx::px::ConstImage8;
using vx::px::Image8;
using vx::px::Interpolation;
using vx::px::ResizeMethod;

enum class Mapping
{
    whole,    // the whole source onto the whole destination
    square,   // scale factors 0.5, no shift
    box,      // 2:1 box reduction
    weighted, // the planes' method 7
};

// A mapping plus the filter it uses; for the box and weighted mappings method stays
// value-initialised, and run does not read it.
struct Plan
{
    Mapping mapping = Mapping::square;
    ResizeMethod method;
};

constexpr ResizeMethod linear {Interpolation::linear, 0.0, 0.0};
constexpr ResizeMethod nearest {Interpolation::nearest, 0.0, 0.0};
// The platform's plain cubic is Catmull-Rom.
constexpr ResizeMethod catmullRom {Interpolation::cubic, 0.0, 0.5};
constexpr ResizeMethod bspline {Interpolation::bspline, 1.0, 0.0};
constexpr ResizeMethod lanczos {Interpolation::lanczos, 0.0, 0.0};
constexpr ResizeMethod softCubic {Interpolation::cubic, 0.5, 0.3};

// Tested on the destination size, so a 3 × 40 source (half 1 × 20) gets a linear whole-picture
// resize whatever the method.
Plan picturePlan(int32_t method, bool sixteenBit, ImageSize half)
{
    // A one-pixel result has no room for a filter's shape; a plain linear resize is used.
    if (half.width == 1 || half.height == 1)
        return {Mapping::whole, linear};
    switch (method)
    {
    case 1:
        return {Mapping::whole, linear};
    case 2:
    case 7:
        return {Mapping::whole, catmullRom};
    case 3:
        return {Mapping::square, lanczos};
    case 4:
        return {Mapping::square, bspline};
    case 5:
        return {Mapping::square, catmullRom};
    case 6:
        return {Mapping::square, softCubic};
    case 8:
        return sixteenBit ? Plan {Mapping::square, catmullRom} : Plan {Mapping::box, {}};
    default:
        return {Mapping::square, linear};
    }
}

// Tested on the source instead: a 1 × 9 plane has no 2 × 2 block, so it is sampled nearest.
Plan planePlan(int32_t method, ImageSize source)
{
    // A half dimension of 0 is raised to 1 and sampled, not filtered (method 7 needs 2 × 2).
    if (source.width < 2 || source.height < 2)
        return {Mapping::square, nearest};
    switch (method)
    {
    case 2:
    case 5:
        return {Mapping::square, catmullRom};
    case 3:
        return {Mapping::square, lanczos};
    case 4:
        return {Mapping::square, bspline};
    case 6:
        return {Mapping::square, softCubic};
    case 7:
        return {Mapping::weighted, {}};
    case 8:
        return {Mapping::box, {}};
    default:
        return {Mapping::square, linear};
    }
}

// sizeof(T) picks the 8- or 16-bit resizers at compile time; the weighted mapping returns true on
// 8-bit samples and false on 16-bit ones, which only planePlan's 8-bit path could ask for.
template <class T>
bool run(const Plan& plan, vx::px::ImageRef<const T> src, vx::px::ImageRef<T> dst, int channels)
{
    if constexpr (sizeof(T) == 1)
    {
        switch (plan.mapping)
        {
        case Mapping::whole:
            return vx::px::resize8(src, dst, channels, plan.method);
        case Mapping::box:
            return vx::px::reduceHalf8(src, dst, channels);
        case Mapping::weighted:
            reducePlaneWeighted(src, dst);
            return true;
        case Mapping::square:
            break;
        }
        return vx::px::resizeSquare8(src, dst, channels, plan.method, 0.5, 0.5);
    }
    else
    {
        switch (plan.mapping)
        {
        case Mapping::whole:
            return vx::px::resize16(src, dst, channels, plan.method);
        case Mapping::box:
            return vx::px::reduceHalf16(src, dst, channels);
        case Mapping::weighted:
            return false;
        case Mapping::square:
            break;
        }
        return vx::px::resizeSquare16(src, dst, channels, plan.method, 0.5, 0.5);
    }
}

// Rejects empty sizes and widths above vx::px::maxImageWidth; height is not bounded here.
bool usableSize(ImageSize size)
{
    return size.width > 0 && size.height > 0 && size.width <= vx::px::maxImageWidth;
}

// Truncating mean of the 2 × 2 block under output column x: samples 1, 2, 2, 2 sum to 7 and give
// 1.
uint8_t blockMean(const uint8_t* a, const uint8_t* b, int x)
{
    return static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
}

// Weights 1 for the block, 1/2 for its eight side neighbours, 1/4 for the corners; the halving
// and quartering truncate before the sum, exactly as the format's reducer does.
VX_PX_VECTOR_CLONES
void weightedRow(const uint8_t* up, const uint8_t* a, const uint8_t* b, const uint8_t* down,
                 uint8_t* out, int first, int end)
{
    // The caller keeps first ≥ 1 so column 2x − 1 exists, and end low enough that column 2x + 2
    // does. A flat area of 100 gives 400 + 800 / 2 + 400 / 4 = 900, and 900 / 9 = 100.
    for (int x = first; x < end; ++x)
    {
        const int l = 2 * x - 1;
        const int c0 = 2 * x;
        const int c1 = 2 * x + 1;
        const int r = 2 * x + 2;
        const int block = a[c0] + a[c1] + b[c0] + b[c1];
        const int sides = up[c0] + up[c1] + down[c0] + down[c1] + a[l] + b[l] + a[r] + b[r];
        const int corners = up[l] + up[r] + down[l] + down[r];
        // The largest total, 1020 + 2040 / 2 + 1020 / 4 = 2295, divides to 255, so the cast never
        // wraps.
        out[x] = static_cast<uint8_t>((block + (sides >> 1) + (corners >> 2)) / 9);
    }
}
} // namespace

ImageSize halfSize(ImageSize size)
{
    // Integer halving drops an odd last row or column: 7 × 1 gives 3 × 1, and 1 × 1 stays 1 × 1.
    return {std::max(1, size.width / 2), std::max(1, size.height / 2)};
}

bool halvePicture(const uint8_t* src, std::ptrdiff_t srcStride, ImageSize srcSize, int channels,
                  int bitsPerChannel, uint8_t* dst, std::ptrdiff_t dstStride, int32_t method)
{
    // Null buffers, empty or too-wide sizes and channel counts outside 1 to 4 fail before any
    // pixel is read.
    if (!src || !dst || !usableSize(srcSize) || channels < 1 || channels > 4)
        return false;
    const ImageSize half = halfSize(srcSize);
    if (bitsPerChannel == 8)
        return run<uint8_t>(picturePlan(method, false, half),
                            {src, srcStride, srcSize.width, srcSize.height},
                            {dst, dstStride, half.width, half.height}, channels);
    if (bitsPerChannel == 16)
        return run<uint16_t>(
            picturePlan(method, true, half),
            {reinterpret_cast<const uint16_t*>(src), srcStride, srcSize.width, srcSize.height},
            {reinterpret_cast<uint16_t*>(dst), dstStride, half.width, half.height}, channels);
    // Bit depths other than 8 and 16 are refused.
    return false;
}

bool halvePlane(const uint8_t* src, std::ptrdiff_t srcStride, ImageSize srcSize, uint8_t* dst,
                std::ptrdiff_t dstStride, int32_t method)
{
    if (!src || !dst || !usableSize(srcSize))
        return false;
    const ImageSize half = halfSize(srcSize);
    return run<uint8_t>(planePlan(method, srcSize), {src, srcStride, srcSize.width, srcSize.height},
                        {dst, dstStride, half.width, half.height}, 1);
}

void reducePlaneWeighted(ConstImage8 src, Image8 dst)
{
    const int w = dst.width;
    const int h = dst.height;
    // The source must cover every 2 × 2 block of the destination; otherwise dst is left untouched.
    if (!vx::px::isUsable(src) || !vx::px::isUsable(dst) || src.width < 2 * w || src.height < 2 * h)
        return;
    // With an even source width the last block has no right neighbours inside the plane.
    const int weightedEnd = src.width % 2 != 0 ? w : w - 1;
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* a = src.row(2 * y);
        const uint8_t* b = src.row(2 * y + 1);
        uint8_t* out = dst.row(y);
        int x = 0;
        // Column 0 has no left neighbour, so it always takes the plain mean.
        out[x++] = blockMean(a, b, 0);
        // Row 0 has no row above, and the last output row may have none below, so both use the
        // plain mean across their whole width.
        if (y != 0 && y != h - 1)
        {
            weightedRow(src.row(2 * y - 1), a, b, src.row(2 * y + 2), out, 1, weightedEnd);
            // Resumes after the weighted columns: with a 4-wide source, w = 2 and weightedEnd = 1,
            // so the weighted call does nothing and x restarts at 1.
            x = std::max(1, weightedEnd);
        }
        for (; x < w; ++x)
            out[x] = blockMean(a, b, x);
    }
}

// Each filled row is widened before rows are copied downward, so the copied row is already full
// width. Example: a 4 × 3 image filled 2 × 2 at one byte per pixel sets columns 2 and 3 of rows 0
// and 1 to column 1's value, then row 2 becomes a copy of row 1.
void replicateEdges(Image8 image, int bytesPerPixel, int filledWidth, int filledHeight)
{
    if (!vx::px::isUsable(image) || bytesPerPixel <= 0 || filledWidth <= 0 || filledHeight <= 0)
        return;
    // Filled sizes beyond the image are clamped; when they cover it, nothing is copied.
    filledWidth = std::min(filledWidth, image.width);
    filledHeight = std::min(filledHeight, image.height);
    const auto bpp = static_cast<std::size_t>(bytesPerPixel);
    if (filledWidth < image.width)
        for (int y = 0; y < filledHeight; ++y)
        {
            uint8_t* row = image.row(y);
            const uint8_t* last = row + (filledWidth - 1) * bpp;
            if (bpp == 1)
                std::memset(row + filledWidth, *last,
                            static_cast<std::size_t>(image.width) -
                                static_cast<std::size_t>(filledWidth));
            else
                for (int x = filledWidth; x < image.width; ++x)
                    std::memcpy(row + x * bpp, last, bpp);
        }
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * bpp;
    for (int y = filledHeight; y < image.height; ++y)
        std::memcpy(image.row(y), image.row(filledHeight - 1), rowBytes);
}
} // namespace vx::quad
