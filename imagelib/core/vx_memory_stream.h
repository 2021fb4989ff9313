#pragma once

#include "core/vx_stream.h"

// Read-only stream over bytes somebody else owns; they must outlive the stream. Seeks never fail:
// they clamp to the content. Writes are refused (0). One thread at a time.
class vx_memoryStream : public vx_stream
{
public:
    vx_memoryStream(const uint8_t* bytes, uint32_t length) : data(bytes), length(length) {}

    int32_t read(std::span<uint8_t> dst) override;
    int32_t write(std::span<const uint8_t>) override { return 0; }
    int seek(int64_t offset, int origin) override;
    int64_t tell() override { return position; }
    bool atEnd() override { return position == length; }
    int flush() override { return VX_OK; }
    // Forgets the bytes: the stream is then empty.
    int close() override;
    int copyTo(vx_stream* target) override;

private:
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t position = 0;
};

// A read-only stream at position 0 over bytes the caller keeps alive; VX_FAILED for a null
// pointer or more than UINT32_MAX bytes.
int vx_createMemoryStream(std::span<const uint8_t> bytes, vx_ptr<vx_stream>& out);
