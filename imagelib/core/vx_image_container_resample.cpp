// imageContainer operations that build a picture from another one by resampling: a bordered
// copy, the colour picture of three YCbCr planes, and a resized rectangle.

#include "core/pixels/copy_fill.h"
#include "core/pixels/resize.h"
#include "core/pixels/ycbcr.h"
#include "core/vx_image_container.h"
#include "core/vx_image_container_buffer.h"

#include <algorithm>
#include <limits>

using vx::container::report;

namespace
{
using vx::px::ConstImage8;
using vx::px::Image8;

// Formats cloneWithBorder copies; any other code, including PF_MONO8, PF_YCBCR, the alpha formats
// and the multichannel ones, makes it empty the container and fail.
bool borderFormat(int32_t format)
{
    switch (format)
    {
    case PF_BGR:
    case PF_RGB:
    case PF_GRAY:
    case PF_Y:
    case PF_CB:
    case PF_CR:
    case PF_GRAY16:
    case PF_RGB48:
        return true;
    default:
        return false;
    }
}

// Channels of the formats resizeFrom handles, 0 for the others (alpha-last and multichannel
// pictures are not resampled).
int resizeChannels(int32_t format)
{
    if (format == PF_RGBA || isMultichannelFormat(format))
        return 0;
    return formatChannels(format);
}

// Maps interpolation codes 1, 2, 4 and 8 to resize kinds; any other code, such as 0 or 3, returns
// false and resizeFrom refuses the call. For nearest, linear and super only kind is set, and the
// other fields keep their defaults.
bool resizeMethod(int32_t interpolation, vx::px::ResizeMethod& method)
{
    switch (interpolation)
    {
    case 1:
        method.kind = vx::px::Interpolation::nearest;
        return true;
    case 2:
        method.kind = vx::px::Interpolation::linear;
        return true;
    case 4:
        // The platform's plain cubic is Catmull-Rom.
        method = {vx::px::Interpolation::cubic, 0.0, 0.5};
        return true;
    case 8:
        method.kind = vx::px::Interpolation::super;
        return true;
    default:
        return false;
    }
}

// The smallest chroma plane covering a luma plane: subsampling 2 halves the width, 4 halves both
// sides, rounding up; 1 and 3 return the luma size. Example: luma 101 × 75 with subsampling 4
// gives 51 × 38. The sum is made in 64 bits, so a width of INT32_MAX does not overflow.
ImageSize chromaCover(ImageSize luma, int32_t subsampling)
{
    const int32_t halfWidth = static_cast<int32_t>((int64_t {luma.width} + 1) / 2);
    const int32_t halfHeight = static_cast<int32_t>((int64_t {luma.height} + 1) / 2);
    switch (subsampling)
    {
    case 2:
        return {halfWidth, luma.height};
    case 4:
        return {halfWidth, halfHeight};
    default:
        return luma;
    }
}

// An 8-bit read view of a pinned container limited to size; the caller keeps size within the
// buffer and the lock alive while the view is used.
ConstImage8 planeView(const ContainerLock& pin, ImageSize size)
{
    return {pin.data(), pin.stride(), size.width, size.height};
}
} // namespace

bool imageContainer::cloneWithBorder(imageContainer* source, int32_t border)
{
    if (refuseWhenLocked())
        return false;
    // A null source is not an error: the container is emptied and true is returned.
    if (!source)
    {
        report("Trying to clone empty container\n");
        free();
        return true;
    }
    if (source == this || border < 0)
        return false;
    // Unsupported formats empty this container before failing; the checks after this one leave it
    // as it was.
    if (!borderFormat(source->getType()))
    {
        free();
        return false;
    }
    // The buffer grows by border on every side of the source's full size, and the visible size
    // grows by the same amount: a 256 × 256 buffer showing 200 × 150 with border 2 becomes 260 ×
    // 260 showing 204 × 154. The sums are made in 64 bits and refused above INT32_MAX.
    const ImageSize full = source->getFullSize();
    const int64_t fullWidth = int64_t {full.width} + 2 * int64_t {border};
    const int64_t fullHeight = int64_t {full.height} + 2 * int64_t {border};
    if (!source->isAllocated() || source->getWidth() <= 0 || source->getHeight() <= 0 ||
        fullWidth > std::numeric_limits<int32_t>::max() ||
        fullHeight > std::numeric_limits<int32_t>::max())
        return false;
    if (!create(source->getType(), static_cast<int32_t>(fullWidth),
                static_cast<int32_t>(fullHeight), false))
        return false;
    crop(source->getWidth() + 2 * border, source->getHeight() + 2 * border);
    const ContainerLock pin(source);
    vx::px::copyWithBorder(asConst(pin.image8()), Image8 {data, stride, width, height}, border,
                           border, bytesPerPixel());
    return true;
}

bool imageContainer::createFromPlanes(imageContainer* y, imageContainer* cb, imageContainer* cr,
                                      int32_t subsampling)
{
    // Each plane must be an allocated, one-byte-per-pixel container other than this one, and
    // subsampling must be 1 to 4.
    if (!y || !cb || !cr || y == this || cb == this || cr == this)
        return false;
    if (!y->isAllocated() || !cb->isAllocated() || !cr->isAllocated())
        return false;
    if (y->bytesPerPixel() != 1 || cb->bytesPerPixel() != 1 || cr->bytesPerPixel() != 1)
        return false;
    if (subsampling < 1 || subsampling > 4)
        return false;
    const ImageSize lumaFull = y->getFullSize();
    const ImageSize cbFull = cb->getFullSize();
    const ImageSize crFull = cr->getFullSize();
    // Chroma planes too small for the subsampling would be read past their end.
    const ImageSize cover = chromaCover(lumaFull, subsampling);
    // Subsampling 3 is exempt, since its chroma is resized linearly from whatever full size it
    // has.
    if (subsampling != 3 && (cbFull.width < cover.width || cbFull.height < cover.height ||
                             crFull.width < cover.width || crFull.height < cover.height))
        return false;
    // With subsampling 1 the chroma planes are read as they are and must share a stride.
    if (subsampling == 1 && cb->stride != cr->stride)
        return false;

    // Subsampled chroma is first brought to full size: 2 and 4 repeat each sample (a nearest
    // resize by exactly 2), 3 is resized linearly.
    vx_ptr<imageContainer> workCb;
    vx_ptr<imageContainer> workCr;
    if (subsampling != 1)
    {
        // For 2 and 4 the work planes are twice the cover, so they are at least the luma size:
        // luma 101 × 75 with subsampling 4 gives cover 51 × 38 and work planes 102 × 76.
        // Subsampling 3 uses the luma size exactly.
        const int64_t workWidth = subsampling == 3 ? lumaFull.width : int64_t {cover.width} * 2;
        const int64_t workHeight =
            subsampling == 4 ? int64_t {cover.height} * 2 : int64_t {lumaFull.height};
        if (workWidth > std::numeric_limits<int32_t>::max() ||
            workHeight > std::numeric_limits<int32_t>::max())
            return false;
        workCb = vx_createImageContainer();
        workCr = vx_createImageContainer();
        if (!workCb || !workCr)
        {
            report("Unable to create image container\n");
            return false;
        }
        const auto w = static_cast<int32_t>(workWidth);
        const auto h = static_cast<int32_t>(workHeight);
        if (!workCb->create(PF_CB, w, h, false) || !workCr->create(PF_CR, w, h, false))
            return false;
        const vx::px::ResizeMethod method {subsampling == 3 ? vx::px::Interpolation::linear
                                                            : vx::px::Interpolation::nearest};
        imageContainer* planes[2] = {cb, cr};
        imageContainer* works[2] = {workCb.get(), workCr.get()};
        for (int i = 0; i < 2; ++i)
        {
            const ContainerLock from(planes[i]);
            const ContainerLock to(works[i]);
            // For 2 and 4 only the cover area is resized, keeping the factor exactly 2 even when
            // the chroma plane is larger.
            const ImageSize source = subsampling == 3 ? planes[i]->getFullSize() : cover;
            if (!vx::px::resize8(planeView(from, source), to.image8(), 1, method))
                return false;
        }
        // From here on, cb and cr name the work planes, which workCb and workCr keep alive until
        // return.
        cb = workCb.get();
        cr = workCr.get();
    }

    // Every check and the chroma upsampling come before this create, so a failure up to here
    // leaves this container as it was. The buffer takes the luma's full size.
    if (!create(PF_RGB, lumaFull.width, lumaFull.height, false))
        return false;
    {
        const ContainerLock pinY(y);
        const ContainerLock pinCb(cb);
        const ContainerLock pinCr(cr);
        vx::px::ycbcrToRgb(planeView(pinY, lumaFull), planeView(pinCb, lumaFull),
                           planeView(pinCr, lumaFull), Image8 {data, stride, width, height});
    }
    // The plane locks have ended; the visible size becomes the luma's.
    crop(y->getWidth(), y->getHeight());
    return true;
}

bool imageContainer::resizeFrom(imageContainer* source, int32_t sourceX, int32_t sourceY,
                                int32_t sourceWidth, int32_t sourceHeight, int32_t newWidth,
                                int32_t newHeight, int32_t interpolation)
{
    // Rectangle, interpolation and format are all checked before create, so a refused call leaves
    // this container unchanged. Once create succeeds, a failing resize still leaves the container
    // recreated at the new size.
    if (!source || source == this || !source->isAllocated())
        return false;
    vx::px::ResizeMethod method;
    const int channelCount = resizeChannels(source->getType());
    if (!resizeMethod(interpolation, method) || channelCount == 0)
        return false;
    // The rectangle may reach past the visible area into the allocated buffer (a stretched
    // edge tile), never past the buffer.
    const ImageSize full = source->getFullSize();
    // Bounds are checked against the source's full buffer size, with the right and bottom edges
    // summed in 64 bits.
    const bool inside = sourceX >= 0 && sourceY >= 0 && sourceWidth > 0 && sourceHeight > 0 &&
                        int64_t {sourceX} + sourceWidth <= full.width &&
                        int64_t {sourceY} + sourceHeight <= full.height;
    if (!inside)
        return false;
    if (!create(source->getType(), newWidth, newHeight, false))
        return false;
    // Filters read around the rectangle: within the visible area where it has pixels, so edge
    // pixels are replicated rather than the buffer's unused margin blended in.
    const int32_t areaWidth = std::max(source->getWidth(), sourceX + sourceWidth);
    const int32_t areaHeight = std::max(source->getHeight(), sourceY + sourceHeight);
    const ContainerLock pin(source);
    // This container now has the source's format, so its bit depth picks the 16-bit or the 8-bit
    // path.
    if (getBitsPerChannel() == 16)
    {
        const vx::px::ConstImage16 src {reinterpret_cast<const uint16_t*>(pin.data()), pin.stride(),
                                        areaWidth, areaHeight};
        const vx::px::Image16 dst {reinterpret_cast<uint16_t*>(data), stride, width, height};
        return vx::px::resizeRect16(src, sourceX, sourceY, sourceWidth, sourceHeight, dst,
                                    channelCount, method);
    }
    const ConstImage8 src {pin.data(), pin.stride(), areaWidth, areaHeight};
    return vx::px::resizeRect8(src, sourceX, sourceY, sourceWidth, sourceHeight,
                               Image8 {data, stride, width, height}, channelCount, method);
}
