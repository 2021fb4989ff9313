#pragma once

#include "core/vx_image_container_format.h"
#include "core/vx_ptr.h"
#include "core/vx_refcount.h"

#include <atomic>
#include <cstdint>
#include <memory>

class vx_raw_tile;

// Interface of one stored tile's bytes; vx_raw_tile is its implementation.
class vx_raw_tile_base : public vx_refcount
{
public:
    virtual ImageSize getTileSize() const = 0;
    virtual int32_t getCompression() const = 0;
    virtual void setCompression(int32_t compression) = 0;
    virtual bool allocate(int32_t byteCount, ImageSize tileSize) = 0;
    virtual bool isValid() const = 0;
    virtual uint8_t* getData() = 0;
    virtual const uint8_t* getData() const = 0;
    virtual int32_t getSize() const = 0;
    virtual bool clone(vx_ptr<vx_raw_tile>& out) const = 0;
    virtual bool setSize(int32_t byteCount) = 0;
};

// One stored tile exactly as the file holds it: compressed bytes, the tile's pixel size and the
// compression code of its directory (TIFF values: 7 JPEG, 33003 JPEG 2000, ...; 0 = not set).
//
// Loaders fill it, decoders read it; one thread at a time. The bytes are owned and zero-filled
// at allocation. allocate refuses negative sizes and sizes above maxBytes: byte counts come from
// files and must not drive unbounded allocations.
class vx_raw_tile final : public vx_raw_tile_base
{
public:
    static constexpr int32_t maxBytes = int32_t {1} << 30;

    vx_raw_tile();
    ~vx_raw_tile() override;

    ImageSize getTileSize() const override { return tileSize; }
    int32_t getCompression() const override { return compression; }
    void setCompression(int32_t value) override { compression = value; }
    bool allocate(int32_t byteCount, ImageSize size) override;
    bool isValid() const override { return bytes && size != 0 && compression != 0; }
    uint8_t* getData() override { return bytes.get(); }
    const uint8_t* getData() const override { return bytes.get(); }
    int32_t getSize() const override { return size; }
    bool clone(vx_ptr<vx_raw_tile>& out) const override;
    // Shortens the byte count after a short fill; never beyond the allocated bytes.
    bool setSize(int32_t byteCount) override;

    // Raw tiles alive in the process (diagnostics).
    static int32_t liveCount() { return live.load(std::memory_order_relaxed); }

private:
    static std::atomic<int32_t> live;

    ImageSize tileSize;
    std::unique_ptr<uint8_t[]> bytes;
    int32_t size = 0;
    int32_t capacity = 0;
    int32_t compression = 0;
};

// A new empty raw tile with one reference; null when memory is exhausted.
vx_ptr<vx_raw_tile> vx_createRawTile();
