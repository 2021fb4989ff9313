/*
 * Declares the abstract pixel-buffer interface that imageContainer implements, reference-counted
 * through vx_refcount so instances live in vx_ptr handles. Operations that take or produce another
 * container use the concrete imageContainer type, hence the forward declaration, which lets the
 * implementation reach the other container's fields directly. Sizes and format codes travel as
 * int32_t, with the codes from vx_image_container_format.h.
 */
#pragma once

#include "core/vx_image_container_format.h"
#include "core/vx_ptr.h"
#include "core/vx_refcount.h"

#include <cstdint>

class imageContainer;

// Interface of the pixel buffer, in the order callers rely on. imageContainer is its one
// implementation; see there for the contract.
class vx_image_container_base : public vx_refcount
{
public:
    virtual bool create(int32_t format, int32_t width, int32_t height, bool packedRows) = 0;
    virtual bool createMultichannel(int32_t format, int32_t channels, int32_t width,
                                    int32_t height) = 0;
    virtual bool clone(imageContainer* source, bool packedRows) = 0;
    virtual bool cloneWithBorder(imageContainer* source, int32_t border) = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    virtual int32_t getType() const = 0;
    virtual int32_t getChannels() const = 0;
    virtual int32_t getBitsPerChannel() const = 0;
    virtual bool isAllocated() const = 0;
    virtual bool allocate(bool packedRows) = 0;
    virtual void free() = 0;
    virtual void clear() = 0;
    virtual void fill(uint8_t value) = 0;
    // Both lock overloads return the count after the increment and hand out the buffer start and
    // the row stride in bytes; each lock needs one matching unlock, which ContainerLock supplies
    // for a scope.
    virtual int32_t lock(uint8_t*& data, int32_t& stride) = 0;
    virtual int32_t lock(uint16_t*& data, int32_t& stride) = 0;
    virtual int32_t unlock() = 0;
    virtual bool canConvert(int32_t from, int32_t to) const = 0;
    virtual bool createConverted(int32_t format, imageContainer* source) = 0;
    virtual bool convertTo(int32_t format) = 0;
    virtual bool flipVertical() = 0;
    // crop only narrows the visible size inside the allocation; uncrop restores it, and
    // getFullSize reports the allocated size while cropped.
    virtual bool crop(int32_t width, int32_t height) = 0;
    virtual bool isCropped() const = 0;
    virtual ImageSize getFullSize() const = 0;
    virtual void uncrop() = 0;
    virtual bool createCroppedContainer(int32_t x, int32_t y, int32_t width, int32_t height,
                                        vx_ptr<imageContainer>& out) const = 0;
    virtual bool copyDataTo(uint8_t* destination, int32_t firstRow, int32_t rowCount, int32_t width,
                            int32_t destinationStride) const = 0;
    virtual bool copyRegionFrom(imageContainer* source, int32_t sourceX, int32_t sourceY,
                                int32_t destinationX, int32_t destinationY, int32_t width,
                                int32_t height) = 0;
    virtual bool createFromPlanes(imageContainer* y, imageContainer* cb, imageContainer* cr,
                                  int32_t subsampling) = 0;
    virtual bool resizeFrom(imageContainer* source, int32_t sourceX, int32_t sourceY,
                            int32_t sourceWidth, int32_t sourceHeight, int32_t width,
                            int32_t height, int32_t interpolation) = 0;
};
