#pragma once

#include "tiff/vx_svs_stream_read.h"

#include <cstdint>
#include <span>

// The writing side of the TIFF stream: plain little-endian numbers and bytes at the current
// position, and the 16-byte file header in either form. Files are always written
// little-endian; the reading operations stay available (a writer may read back what it wrote).
//
// Call order and thread safety are the reader's: one thread at a time (the flat TIFF writer
// serialises its use). Holds one reference to its stream.
class vx_svs_stream : public vx_svs_stream_read
{
public:
    vx_svs_stream() = default;
    explicit vx_svs_stream(vx_ptr<vx_stream> stream) : vx_svs_stream_read(std::move(stream), true)
    {
    }

    // Each writes all of its bytes or reports false.
    bool writeUInt16(uint16_t value);
    bool writeUInt32(uint32_t value);
    bool writeUInt64(uint64_t value);
    bool writeBytes(std::span<const uint8_t> bytes);
    bool writeZeros(uint64_t count);
    // Moves to the end of the stream; its position there, -1 on failure.
    int64_t seekEnd();

    // Writes the header at offset 0: classic "II*\0", the 32-bit first offset and 8 zero bytes,
    // or BigTIFF "II+\0", 8, 0 and the 64-bit first offset; both 16 bytes. The record's raw
    // bytes are updated to what was written.
    bool writeHeader(TiffHeader& header);
};
