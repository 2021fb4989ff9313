/*
 * Implements the storage side of imageContainer: shaping, allocating and freeing the buffer,
 * clearing and filling it, pinning it with a lock count, cropping the visible area, and copying
 * rectangles in or out. Every create path records the format and allocated size, then calls
 * allocate, which sizes rows through allocatePixels; create and createMultichannel then zero the
 * buffer, createUncleared does not. The methods that replace, free or rewrite the buffer first ask
 * refuseWhenLocked, so they do nothing while any lock is held, often a ContainerLock for a scope.
 * Pixel copies go through copyRect at offset y × stride + x × bytesPerPixel.
 */
#include "core/vx_image_container.h"

#include "core/pixels/aligned_image.h"
#include "core/pixels/copy_fill.h"
#include "core/vx_image_container_buffer.h"

#include <limits>
#include <new>

using vx::container::lockedMessage;
using vx::container::report;

namespace vx::container
{
// stride is zeroed first, so every failure leaves it at 0. rowBytes is capped at INT32_MAX − 63 so
// that a row padded up to the next 64 bytes still fits the int32_t stride. Example: 1000 RGB
// pixels at 3 bytes give rowBytes 3000; a packed buffer uses stride 3000, otherwise the padded
// stride that allocateImage reports.
uint8_t* allocatePixels(int64_t bytesPerPixel, int32_t width, int32_t height, bool packed,
                        int32_t& stride)
{
    stride = 0;
    if (bytesPerPixel <= 0 || width <= 0 || height <= 0)
        return nullptr;
    // bytesPerPixel ≤ 2 × INT32_MAX and width ≤ INT32_MAX, so the product fits 64 bits.
    const int64_t rowBytes = bytesPerPixel * width;
    if (rowBytes > std::numeric_limits<int32_t>::max() - 63)
    {
        report("Cannot allocate image buffer\n");
        return nullptr;
    }
    std::ptrdiff_t padded = 0;
    uint8_t* data = vx::px::allocateImage(static_cast<std::size_t>(rowBytes), height, padded);
    if (!data)
    {
        report("Cannot allocate image buffer\n");
        return nullptr;
    }
    stride = static_cast<int32_t>(packed ? rowBytes : padded);
    return data;
}
} // namespace vx::container

imageContainer::~imageContainer()
{
    releaseBuffer();
}

bool imageContainer::refuseWhenLocked() const
{
    if (lockCount <= 0)
        return false;
    report(lockedMessage);
    return true;
}

void imageContainer::releaseBuffer()
{
    vx::px::freeImage(data);
    data = nullptr;
    stride = 0;
}

int32_t imageContainer::getChannels() const
{
    return formatChannels(format, channels);
}

int32_t imageContainer::bytesPerPixel() const
{
    // Allocation refuses anything whose row overflows 32 bits, so an allocated format fits.
    return static_cast<int32_t>(formatBytesPerPixel(format, channels));
}

bool imageContainer::create(int32_t newFormat, int32_t newWidth, int32_t newHeight, bool packed)
{
    if (!createUncleared(newFormat, newWidth, newHeight, packed))
        return false;
    clear();
    return true;
}

bool imageContainer::createUncleared(int32_t newFormat, int32_t newWidth, int32_t newHeight,
                                     bool packed)
{
    if (refuseWhenLocked())
        return false;
    if (isMultichannelFormat(newFormat))
    {
        report("Trying to create multichannel container with wrong method\n");
        return false;
    }
    // uncrop runs before the comparison, so a cropped buffer is judged by its allocated size: a
    // 256 × 256 buffer cropped to 100 × 80 and asked for 256 × 256 again in the same format and
    // row layout is kept, and its old pixels survive until create clears them.
    if (data)
    {
        uncrop();
        if (newFormat == format && newWidth == width && newHeight == height &&
            packed == packedRows && !isMultichannelFormat(format))
        {
            // Tile buffers are recycled: same shape, same memory.
            cropped = false;
            return true;
        }
        free();
    }
    format = newFormat;
    packedRows = packed;
    width = allocatedWidth = newWidth;
    height = allocatedHeight = newHeight;
    cropped = false;
    // On failure the new shape stays recorded with no data behind it; allocate reads the
    // allocatedWidth and allocatedHeight set just above.
    return allocate(packed);
}

// Multichannel buffers always use padded rows, so only an unpacked buffer of the same format,
// channel count and size is reused; either way the buffer ends up zeroed.
bool imageContainer::createMultichannel(int32_t newFormat, int32_t newChannels, int32_t newWidth,
                                        int32_t newHeight)
{
    if (refuseWhenLocked())
        return false;
    if (data)
    {
        uncrop();
        if (newFormat == format && newWidth == width && newHeight == height &&
            newChannels == channels && !packedRows)
        {
            cropped = false;
            clear();
            return true;
        }
        free();
    }
    format = newFormat;
    channels = newChannels;
    packedRows = false;
    width = allocatedWidth = newWidth;
    height = allocatedHeight = newHeight;
    cropped = false;
    const bool allocated = allocate(false);
    clear();
    return allocated;
}

// When data already exists this returns true at once, keeping the old stride and row layout
// whatever packed says. A multichannel format keeps the channel count set by createMultichannel;
// any other format derives it here.
bool imageContainer::allocate(bool packed)
{
    if (refuseWhenLocked())
        return false;
    if (allocatedWidth <= 0 || allocatedHeight <= 0)
        return false;
    if (data)
        return true;
    const int64_t bpp = formatBytesPerPixel(format, channels);
    if (bpp <= 0)
        return false;
    // A packed stride covers the allocated width, so rows never overlap after uncrop.
    data = vx::container::allocatePixels(bpp, allocatedWidth, allocatedHeight, packed, stride);
    if (!data)
        return false;
    packedRows = packed;
    if (!isMultichannelFormat(format))
        channels = formatChannels(format);
    return true;
}

void imageContainer::free()
{
    if (!data)
        return;
    if (refuseWhenLocked())
        return;
    releaseBuffer();
}

// Each row is filled as allocatedWidth × bytesPerPixel one-byte samples, so cropped-away pixels
// are zeroed too; bytes between the row end and the stride are not touched.
void imageContainer::clear()
{
    if (!data)
        return;
    // The whole allocation, every format: a multichannel buffer must not keep old heap bytes.
    const vx::px::Image8 bytes {data, stride, allocatedWidth * bytesPerPixel(), allocatedHeight};
    vx::px::fill8(bytes, 1, 0);
}

// Only the visible width × height is written, each sample set to value; 16-bit formats go through
// fill16 with that value, and multichannel or empty containers are left unchanged.
void imageContainer::fill(uint8_t value)
{
    if (!data || width <= 0 || height <= 0 || isMultichannelFormat(format))
        return;
    if (getBitsPerChannel() == 16)
    {
        const vx::px::Image16 samples {reinterpret_cast<uint16_t*>(data), stride, width, height};
        vx::px::fill16(samples, getChannels(), value);
    }
    else
    {
        vx::px::fill8(vx::px::Image8 {data, stride, width, height}, getChannels(), value);
    }
}

// Returns the count after this lock. The pointer is handed out even when no buffer is allocated,
// so a caller must check it for null.
int32_t imageContainer::lock(uint8_t*& outData, int32_t& outStride)
{
    const int32_t count = lockCount.fetch_add(1) + 1;
    outData = data;
    outStride = stride;
    return count;
}

int32_t imageContainer::lock(uint16_t*& outData, int32_t& outStride)
{
    const int32_t count = lockCount.fetch_add(1) + 1;
    outData = reinterpret_cast<uint16_t*>(data);
    outStride = stride;
    return count;
}

// The compare-exchange loop decrements only while the count is above 0, so a surplus unlock leaves
// it at 0 and returns 0; from 2 it returns 1. A failed exchange reloads count and retries.
int32_t imageContainer::unlock()
{
    int32_t count = lockCount.load();
    while (count > 0 && !lockCount.compare_exchange_weak(count, count - 1))
    {
    }
    return count > 0 ? count - 1 : 0;
}

// Mirrors the visible rows only; a multichannel buffer returns true without being touched.
bool imageContainer::flipVertical()
{
    if (refuseWhenLocked())
        return false;
    if (!data || format == PF_NONE)
        return false;
    if (isMultichannelFormat(format))
        return true;
    vx::px::mirrorRows(vx::px::Image8 {data, stride, width, height}, bytesPerPixel());
    return true;
}

// Only the visible size shrinks; the buffer, its stride and allocated size stay, so uncrop can
// restore them. The cropped flag stays set until a create path resets it.
bool imageContainer::crop(int32_t newWidth, int32_t newHeight)
{
    if (newWidth < 0 || newHeight < 0)
    {
        report("Cropping to a negative size\n");
        return false;
    }
    if (newWidth > allocatedWidth)
    {
        report("Cropping to larger than original width\n");
        return false;
    }
    width = newWidth;
    cropped = true;
    if (newHeight > allocatedHeight)
    {
        report("Cropping to larger than original height\n");
        return false;
    }
    height = newHeight;
    return true;
}

ImageSize imageContainer::getFullSize() const
{
    if (cropped)
        return {allocatedWidth, allocatedHeight};
    return {width, height};
}

void imageContainer::uncrop()
{
    // The cropped flag stays: callers read it as "was cropped since creation".
    if (cropped)
    {
        width = allocatedWidth;
        height = allocatedHeight;
    }
}

// The result is a separately allocated container with padded rows, not a view into this buffer.
// Example: x 10, y 5 in an RGB buffer of stride 3008 start the copy at byte 5 × 3008 + 10 × 3 =
// 15070.
bool imageContainer::createCroppedContainer(int32_t x, int32_t y, int32_t cropWidth,
                                            int32_t cropHeight, vx_ptr<imageContainer>& out) const
{
    if (!data)
    {
        report("Cannot create cropped container from unallocated container\n");
        return false;
    }
    // Sums in 64 bits: x + width must not wrap past the check.
    const bool inside = x >= 0 && y >= 0 && x < width && y < height && cropWidth > 0 &&
                        cropHeight > 0 && int64_t {x} + cropWidth <= width &&
                        int64_t {y} + cropHeight <= height;
    if (!inside)
    {
        report("Invalid parameters to createCroppedContainer\n");
        return false;
    }
    vx_ptr<imageContainer> result = vx_createImageContainer();
    if (!result)
    {
        report("Unable to create image container\n");
        return false;
    }
    if (!result->create(format, cropWidth, cropHeight, false))
        return false;
    const int32_t bpp = bytesPerPixel();
    const uint8_t* first = data + std::ptrdiff_t {y} * stride + std::ptrdiff_t {x} * bpp;
    vx::px::copyRect(first, stride, result->data, result->stride, cropWidth, cropHeight, bpp);
    out = std::move(result);
    return true;
}

bool imageContainer::copyDataTo(uint8_t* destination, int32_t firstRow, int32_t rowCount,
                                int32_t copyWidth, int32_t destinationStride) const
{
    const bool valid = data && destination && firstRow >= 0 && rowCount >= 0 && copyWidth >= 0 &&
                       copyWidth <= width && int64_t {firstRow} + rowCount <= height;
    if (!valid)
    {
        report("Bad copyDataTo\n");
        return false;
    }
    const int32_t bpp = bytesPerPixel();
    if (bpp <= 0)
        return false;
    vx::px::copyRect(data + std::ptrdiff_t {firstRow} * stride, stride, destination,
                     destinationStride, copyWidth, rowCount, bpp);
    return true;
}

bool imageContainer::copyRegionFrom(imageContainer* source, int32_t sourceX, int32_t sourceY,
                                    int32_t destinationX, int32_t destinationY, int32_t copyWidth,
                                    int32_t copyHeight)
{
    if (!source || !data || !source->data || source->format != format ||
        source->bytesPerPixel() != bytesPerPixel())
        return false;
    const bool inside = sourceX >= 0 && sourceY >= 0 && destinationX >= 0 && destinationY >= 0 &&
                        copyWidth >= 0 && copyHeight >= 0 &&
                        int64_t {sourceX} + copyWidth <= source->width &&
                        int64_t {sourceY} + copyHeight <= source->height &&
                        int64_t {destinationX} + copyWidth <= width &&
                        int64_t {destinationY} + copyHeight <= height;
    if (!inside)
        return false;
    // Both pins raise the lock counts for the copy, so the gated methods refuse on either
    // container until it ends; a source equal to this is pinned twice.
    const ContainerLock pinSource(source);
    const ContainerLock pinThis(this);
    const int32_t bpp = bytesPerPixel();
    const uint8_t* from =
        source->data + std::ptrdiff_t {sourceY} * source->stride + std::ptrdiff_t {sourceX} * bpp;
    uint8_t* to =
        data + std::ptrdiff_t {destinationY} * stride + std::ptrdiff_t {destinationX} * bpp;
    vx::px::copyRect(from, source->stride, to, stride, copyWidth, copyHeight, bpp);
    return true;
}

// Example: a source allocated 512 × 512 and cropped to 300 × 200 yields a 512 × 512 buffer cropped
// to 300 × 200; 200 rows of 300 pixels are copied and the rest stays zeroed from create.
bool imageContainer::clone(imageContainer* source, bool packed)
{
    if (refuseWhenLocked())
        return false;
    if (!source)
    {
        report("Trying to clone empty container\n");
        free();
        return true;
    }
    // create() would clear the very pixels about to be copied.
    if (source == this)
        return true;
    const ImageSize full = source->getFullSize();
    if (!create(source->format, full.width, full.height, packed))
        return false;
    crop(source->width, source->height);
    return source->copyDataTo(data, 0, height, width, stride);
}

// nothrow new, so memory exhaustion gives a null pointer instead of an exception.
vx_ptr<imageContainer> vx_createImageContainer()
{
    return vx_ptr<imageContainer>(new (std::nothrow) imageContainer());
}

// The lock taken here is released by the destructor; for a null container the view fields stay
// null and 0.
ContainerLock::ContainerLock(imageContainer* locked) : container(locked)
{
    if (container)
        container->lock(bytes, rowStride);
}

ContainerLock::~ContainerLock()
{
    if (container)
        container->unlock();
}

vx::px::Image8 ContainerLock::image8() const
{
    if (!container || !bytes)
        return {};
    return {bytes, rowStride, container->getWidth(), container->getHeight()};
}

vx::px::Image16 ContainerLock::image16() const
{
    if (!container || !bytes)
        return {};
    return {reinterpret_cast<uint16_t*>(bytes), rowStride, container->getWidth(),
            container->getHeight()};
}
