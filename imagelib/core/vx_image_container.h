#pragma once

#include "core/pixels/image_ref.h"
#include "core/vx_image_container_base.h"

#include <atomic>
#include <cstdint>

// One two-dimensional pixel buffer of a single format (codes in vx_image_container_format.h).
//
// Rows are padded to 64 bytes unless packed rows are asked for (encoders want contiguous rows).
// The visible size may be smaller than the allocated one after crop. lock() pins the buffer:
// while the lock count is above 0 nothing that reallocates or reshapes it runs; it is a counter,
// not a mutex (atomic, so concurrent readers may pin it). A container has no internal lock and is
// used by one thread at a time; it is handed between threads through counted pointers. Made with
// vx_createImageContainer (one reference, format PF_NONE, no data).
class imageContainer final : public vx_image_container_base
{
public:
    imageContainer() = default;
    ~imageContainer() override;

    bool create(int32_t format, int32_t width, int32_t height, bool packedRows) override;
    // create without the clear, for callers that write every byte of the buffer at once (a
    // decoder that fills whole tiles, a reduction): clearing first doubles their memory traffic.
    bool createUncleared(int32_t format, int32_t width, int32_t height, bool packedRows);
    bool createMultichannel(int32_t format, int32_t channels, int32_t width,
                            int32_t height) override;
    bool clone(imageContainer* source, bool packedRows) override;
    bool cloneWithBorder(imageContainer* source, int32_t border) override;

    int32_t getWidth() const override { return width; }
    int32_t getHeight() const override { return height; }
    int32_t getType() const override { return format; }
    int32_t getChannels() const override;
    int32_t getBitsPerChannel() const override { return formatBitsPerChannel(format); }
    bool isAllocated() const override { return data != nullptr; }
    bool isPackedRows() const { return packedRows; }

    bool allocate(bool packedRows) override;
    void free() override;
    void clear() override;
    void fill(uint8_t value) override;

    int32_t lock(uint8_t*& data, int32_t& stride) override;
    int32_t lock(uint16_t*& data, int32_t& stride) override;
    int32_t unlock() override;
    int32_t getLockCount() const { return lockCount; }

    bool canConvert(int32_t from, int32_t to) const override;
    bool createConverted(int32_t format, imageContainer* source) override;
    bool convertTo(int32_t format) override;
    bool flipVertical() override;

    bool crop(int32_t width, int32_t height) override;
    bool isCropped() const override { return cropped; }
    ImageSize getFullSize() const override;
    void uncrop() override;
    bool createCroppedContainer(int32_t x, int32_t y, int32_t width, int32_t height,
                                vx_ptr<imageContainer>& out) const override;

    bool copyDataTo(uint8_t* destination, int32_t firstRow, int32_t rowCount, int32_t width,
                    int32_t destinationStride) const override;
    bool copyRegionFrom(imageContainer* source, int32_t sourceX, int32_t sourceY,
                        int32_t destinationX, int32_t destinationY, int32_t width,
                        int32_t height) override;
    bool createFromPlanes(imageContainer* y, imageContainer* cb, imageContainer* cr,
                          int32_t subsampling) override;
    bool resizeFrom(imageContainer* source, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                    int32_t sourceHeight, int32_t width, int32_t height,
                    int32_t interpolation) override;

    // Bytes of one pixel in this container's format (0 when it has none).
    int32_t bytesPerPixel() const;

private:
    bool refuseWhenLocked() const;
    void releaseBuffer();
    // Converts the whole allocated area into `target`; false for a pair outside the table.
    bool convertInPlace(int32_t target);

    int32_t format = PF_NONE;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* data = nullptr;
    int32_t stride = 0;
    // Atomic because published tiles are pinned for reading by several threads at once.
    std::atomic<int32_t> lockCount {0};
    bool packedRows = true;
    int32_t allocatedWidth = 0;
    int32_t allocatedHeight = 0;
    bool cropped = false;
    int32_t channels = 0;
};

// A new empty container with one reference; null when memory is exhausted.
vx_ptr<imageContainer> vx_createImageContainer();

// Holds one lock on a container for a scope and views its visible pixels. A null or unallocated
// container gives a view with no data.
class ContainerLock
{
public:
    explicit ContainerLock(imageContainer* container);
    ~ContainerLock();
    ContainerLock(const ContainerLock&) = delete;
    ContainerLock& operator=(const ContainerLock&) = delete;

    uint8_t* data() const { return bytes; }
    int32_t stride() const { return rowStride; }
    vx::px::Image8 image8() const;
    vx::px::Image16 image16() const;

private:
    imageContainer* container;
    uint8_t* bytes = nullptr;
    int32_t rowStride = 0;
};
