/*
 * Writes numbers, raw bytes, runs of zeros and the TIFF file header into the attached stream,
 * always little-endian. Each numeric writer builds a fixed-size little-endian array and passes it
 * to writeBytes, which fails when no stream is attached or the write does not complete.
 * writeHeader seeks to offset 0 itself and leaves the position just past the 16 header bytes.
 */
#include "tiff/vx_svs_stream.h"

#include "core/vx_stream.h"

#include <algorithm>
#include <array>

namespace
{
// Byte i holds bits 8i to 8i+7 of value, least significant first: 0x1234 with N = 2 gives {0x34,
// 0x12}; bits above N bytes are dropped.
template <size_t N> std::array<uint8_t, N> littleEndianBytes(uint64_t value)
{
    std::array<uint8_t, N> bytes {};
    for (size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}
} // namespace

bool vx_svs_stream::writeUInt16(uint16_t value)
{
    return writeBytes(littleEndianBytes<2>(value));
}

bool vx_svs_stream::writeUInt32(uint32_t value)
{
    return writeBytes(littleEndianBytes<4>(value));
}

bool vx_svs_stream::writeUInt64(uint64_t value)
{
    return writeBytes(littleEndianBytes<8>(value));
}

bool vx_svs_stream::writeBytes(std::span<const uint8_t> bytes)
{
    return stream && vx_writeAll(*stream, bytes);
}

bool vx_svs_stream::writeZeros(uint64_t count)
{
    static constexpr std::array<uint8_t, 256> zeros {};
    // Zeros go out in chunks of at most 256 bytes from one static buffer, so no count needs an
    // allocation: 600 is written as 256, 256 and 88; a count of 0 writes nothing and succeeds.
    while (count > 0)
    {
        const auto n = static_cast<size_t>(std::min<uint64_t>(count, zeros.size()));
        if (!writeBytes(std::span<const uint8_t>(zeros.data(), n)))
            return false;
        count -= n;
    }
    return true;
}

int64_t vx_svs_stream::seekEnd()
{
    if (!stream || stream->seek(0, VX_SEEK_END) != 0)
        return -1;
    return stream->tell();
}

bool vx_svs_stream::writeHeader(TiffHeader& header)
{
    std::array<uint8_t, 16> raw {};
    // Both forms begin with the little-endian mark; bytes left unset stay zero, which gives the 8
    // trailing zero bytes of the classic header.
    raw[0] = raw[1] = 0x49;
    if (header.bigTiff)
    {
        // BigTIFF: version 43, offset size 8, a reserved zero, then the 64-bit first offset at
        // byte 8.
        raw[2] = 0x2B;
        raw[4] = 0x08;
        const auto offset = littleEndianBytes<8>(header.firstOffset);
        std::copy(offset.begin(), offset.end(), raw.begin() + 8);
    }
    else
    {
        // A classic file cannot point past 4 GiB.
        if (header.firstOffset > UINT32_MAX)
            return false;
        raw[2] = 0x2A;
        const auto offset = littleEndianBytes<4>(header.firstOffset);
        std::copy(offset.begin(), offset.end(), raw.begin() + 4);
    }
    if (!seek(0) || !writeBytes(raw))
        return false;
    // raw is only replaced after a successful write, so on any failure the record keeps its
    // previous bytes.
    header.raw = raw;
    return true;
}
