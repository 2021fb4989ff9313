// Pixel format conversions of imageContainer: the in-place convertTo and createConverted.

#include "core/pixels/aligned_image.h"
#include "core/pixels/channel_ops.h"
#include "core/pixels/copy_fill.h"
#include "core/vx_image_container.h"
#include "core/vx_image_container_buffer.h"

#include <memory>

using vx::container::report;

namespace
{
using vx::px::ConstImage16;
using vx::px::ConstImage8;
using vx::px::Image8;

// Reverses the three channels, which turns BGR into RGB and RGB into BGR.
constexpr int reverse3[3] = {2, 1, 0};

// Deleter that hands buffers from allocateImage back to freeImage, so every early return in a
// conversion releases them.
struct FreeImage
{
    void operator()(uint8_t* p) const { vx::px::freeImage(p); }
};
using PixelBuffer = std::unique_ptr<uint8_t, FreeImage>;

// Reads the same bytes as 16-bit samples; the stride stays in bytes and the width in pixels.
ConstImage16 as16(ConstImage8 image)
{
    return {reinterpret_cast<const uint16_t*>(image.data), image.stride, image.width, image.height};
}

bool isBgrOrRgb(int32_t format)
{
    return format == PF_BGR || format == PF_RGB;
}

// Converts src (format `from`) into dst (format `to`), both of src's size. dst may be src only
// for the three-byte swap.
bool convertPixels(int32_t from, ConstImage8 src, int32_t to, Image8 dst)
{
    if (isBgrOrRgb(from) && isBgrOrRgb(to))
    {
        vx::px::swapChannels3(src, dst, reverse3);
        return true;
    }
    if (from == PF_RGBA && to == PF_RGB)
    {
        constexpr int order[3] = {0, 1, 2};
        vx::px::swapChannels4to3(src, dst, order);
        return true;
    }
    if (from == PF_RGB && to == PF_RGBA)
    {
        constexpr int order[4] = {0, 1, 2, 3};
        vx::px::swapChannels3to4(src, dst, order, 255);
        return true;
    }
    if (from == PF_BGR && to == PF_ABGR)
    {
        constexpr int order[4] = {3, 0, 1, 2};
        vx::px::swapChannels3to4(src, dst, order, 255);
        return true;
    }
    if (from == PF_GRAY && isBgrOrRgb(to))
    {
        vx::px::grayToPacked(src, dst, 3);
        return true;
    }
    if (from == PF_GRAY16 && to == PF_GRAY)
    {
        // The last argument counts samples per row: width for gray, width × 3 for RGB48, so 100
        // RGB48 pixels scale 300 samples.
        vx::px::scale16to8(as16(src), dst, src.width);
        return true;
    }
    // Gray16 to three channels goes through a temporary 8-bit gray plane, which PixelBuffer frees
    // when the branch returns.
    if (from == PF_GRAY16 && isBgrOrRgb(to))
    {
        std::ptrdiff_t grayStride = 0;
        PixelBuffer gray(
            vx::px::allocateImage(static_cast<std::size_t>(src.width), src.height, grayStride));
        if (!gray)
            return false;
        const Image8 plane {gray.get(), grayStride, src.width, src.height};
        vx::px::scale16to8(as16(src), plane, src.width);
        vx::px::grayToPacked(asConst(plane), dst, 3);
        return true;
    }
    if (from == PF_RGB48 && isBgrOrRgb(to))
    {
        // RGB48 is scaled straight into RGB order, then reversed in place when BGR is wanted.
        vx::px::scale16to8(as16(src), dst, src.width * 3);
        if (to == PF_BGR)
            vx::px::swapChannels3(asConst(dst), dst, reverse3);
        return true;
    }
    return false;
}
} // namespace

namespace vx::container
{
// Must list exactly the pairs convertPixels handles; an equal pair returns false here, and every
// caller settles that case before asking.
bool isConvertible(int32_t from, int32_t to)
{
    switch (from)
    {
    case PF_BGR:
        return to == PF_RGB || to == PF_ABGR;
    case PF_RGB:
        return to == PF_BGR || to == PF_RGBA;
    case PF_RGBA:
        return to == PF_RGB;
    case PF_GRAY:
    case PF_RGB48:
        return isBgrOrRgb(to);
    case PF_GRAY16:
        return isBgrOrRgb(to) || to == PF_GRAY;
    default:
        return false;
    }
}
} // namespace vx::container

// Answers exactly the pairs convertTo performs. Formats 1, 2, 4, 5 are not all mutually
// convertible (no conversion reads formats 2 or 5 except 5 → 4), so a query promising them
// would be followed by a failed conversion.
bool imageContainer::canConvert(int32_t from, int32_t to) const
{
    // The equal-format answer comes before the lock check, so it is true even on a locked
    // container.
    if (from == to)
        return true;
    if (lockCount > 0)
    {
        report(vx::container::lockedMessage);
        return false;
    }
    return vx::container::isConvertible(from, to);
}

// Converts the whole allocated area, cropped-away pixels included. BGR to RGB and back keep the
// size and swap in place; every other pair builds a new buffer with the target's pixel size and
// the current row layout, and the old one is freed only after the conversion succeeds, so a
// failure leaves the container unchanged. Example: 100 × 50 GRAY16 to RGB needs 300-byte rows
// instead of 200.
bool imageContainer::convertInPlace(int32_t target)
{
    const Image8 whole {data, stride, allocatedWidth, allocatedHeight};
    if (isBgrOrRgb(format) && isBgrOrRgb(target))
    {
        vx::px::swapChannels3(asConst(whole), whole, reverse3);
        format = target;
        return true;
    }
    if (!vx::container::isConvertible(format, target))
        return false;
    int32_t freshStride = 0;
    PixelBuffer fresh(vx::container::allocatePixels(formatBytesPerPixel(target), allocatedWidth,
                                                    allocatedHeight, packedRows, freshStride));
    if (!fresh)
        return false;
    const Image8 converted {fresh.get(), freshStride, allocatedWidth, allocatedHeight};
    if (!convertPixels(format, asConst(whole), target, converted))
        return false;
    releaseBuffer();
    data = fresh.release();
    stride = freshStride;
    format = target;
    channels = formatChannels(target);
    return true;
}

// A target equal to the current format succeeds even with no buffer.
bool imageContainer::convertTo(int32_t target)
{
    if (target == format)
        return true;
    if (!data || target == PF_NONE || format == PF_NONE)
        return false;
    if (lockCount > 0)
    {
        report(vx::container::lockedMessage);
        return false;
    }
    return convertInPlace(target);
}

// The result always has padded rows at the source's visible size; an equal format is a plain row
// copy.
bool imageContainer::createConverted(int32_t target, imageContainer* source)
{
    if (target == PF_NONE || !source || !source->isAllocated())
        return false;
    if (source == this)
        return convertTo(target);
    const int32_t from = source->getType();
    // Checked before create so that a refused pair leaves this container as it was.
    if (from != target && !vx::container::isConvertible(from, target))
        return false;
    if (!create(target, source->getWidth(), source->getHeight(), false))
        return false;
    // The pin makes the gated methods refuse to reallocate or free the source while it is read.
    const ContainerLock pin(source);
    const ConstImage8 src = asConst(pin.image8());
    const Image8 dst {data, stride, width, height};
    if (from == target)
    {
        vx::px::copyRect(src.data, src.stride, dst.data, dst.stride, width, height,
                         bytesPerPixel());
        return true;
    }
    return convertPixels(from, src, target, dst);
}
