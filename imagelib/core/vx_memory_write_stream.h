#pragma once

#include "core/vx_stream.h"

#include <vector>

// A growable in-memory buffer that can be read back. Writing or seeking past the end lengthens
// the content with zero bytes. When the buffer must grow, it reserves the missing amount plus
// growStep (never doubling): callers that append many small pieces choose a large step.
// The content is limited to UINT32_MAX bytes; a write or seek beyond that, or a failed
// allocation, returns -1 and changes nothing. One thread at a time.
class vx_memoryWriteStream : public vx_stream
{
public:
    static constexpr int32_t defaultGrowStep = 4096;

    // Throws std::bad_alloc when the first 4096 bytes cannot be reserved; use the factory.
    explicit vx_memoryWriteStream(int32_t growStep = defaultGrowStep);

    int32_t read(std::span<uint8_t> dst) override;
    int32_t write(std::span<const uint8_t> src) override;
    int seek(int64_t offset, int origin) override;
    int64_t tell() override { return position; }
    bool atEnd() override { return position == buffer.size(); }
    int flush() override { return VX_OK; }
    // Discards the content and keeps the capacity.
    int close() override;
    // VX_FAILED also when the content is empty.
    int copyTo(vx_stream* target) override;

    std::span<const uint8_t> content() const { return buffer; }
    size_t capacity() const { return buffer.capacity(); }
    int32_t getGrowStep() const { return growStep; }

private:
    bool growTo(uint64_t need);

    std::vector<uint8_t> buffer;
    int32_t growStep;
    uint32_t position = 0;
};

// An empty write stream with that growth step (negative steps count as 0).
int vx_createMemoryWriteStream(int32_t growStep, vx_ptr<vx_memoryWriteStream>& out);
