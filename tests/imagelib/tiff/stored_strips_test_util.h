/*
 * Reads and writes classic TIFF files with a small parser of its own. readStoredStrips follows
 * next-directory offsets to the requested directory. It then keeps the size, the rows per strip,
 * the stored bytes of every strip and any JPEGTables, and rejects lists of offsets and counts that
 * disagree or that run past the file. writeUncompressedTiff lays out a little-endian header, then
 * one 10-entry directory, then a BitsPerSample array, then the pixels as a single strip.
 */
#pragma once

// Test-only access to the stored strips of a classic TIFF, independent of the library's own TIFF
// reader: enough to pull strips and JPEGTables out of files that libtiff tools wrote, and to write
// the uncompressed files those tools start from.

#include "test_files.h"
#include "tiff_tools.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test
{
// Strips hold the stored bytes exactly as found, still compressed. jpegTables stays empty when the
// directory has no tag 347.
struct StoredStrips
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowsPerStrip = 0;
    bool bigEndian = false;
    std::vector<std::vector<uint8_t>> strips;
    std::vector<uint8_t> jpegTables;
};

// Strips of directory `index` (0-based) of a classic TIFF in either byte order.
inline std::optional<StoredStrips> readStoredStrips(const std::filesystem::path& path, int index)
{
    const auto file = readFileBytes(path);
    if (file.size() < 8 || (file[0] != 'I' && file[0] != 'M'))
        return std::nullopt;
    const bool be = file[0] == 'M';
    // Any read that would pass the end of the file yields 0, so truncated tables read as zeros
    // instead of indexing out of range; u32 is built from two such reads.
    auto u16 = [&](size_t at) -> uint32_t
    {
        if (at + 2 > file.size())
            return 0;
        return be ? (file[at] << 8 | file[at + 1]) : (file[at + 1] << 8 | file[at]);
    };
    auto u32 = [&](size_t at) -> uint32_t
    { return be ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at)); };

    // A classic directory is a 2-byte count, 12 bytes per entry, then the next offset. With 10
    // entries at offset 8, the next offset is read at 8+2+120=130.
    size_t ifd = u32(4);
    for (int i = 0; i < index && ifd != 0; ++i)
        ifd = u32(ifd + 2 + 12 * size_t(u16(ifd)));
    if (ifd == 0 || ifd + 2 > file.size())
        return std::nullopt;

    StoredStrips result;
    result.bigEndian = be;
    std::vector<uint32_t> offsets, counts;
    const uint32_t entries = u16(ifd);
    for (uint32_t e = 0; e < entries; ++e)
    {
        const size_t at = ifd + 2 + 12 * size_t(e);
        const uint32_t tag = u16(at), type = u16(at + 2), count = u32(at + 4);
        // SHORT values take 2 bytes and LONG values 4; every other type is counted as 1 byte per
        // value.
        const size_t unit = type == 3 ? 2 : type == 4 ? 4 : 1;
        // Values that fit in 4 bytes sit in the entry itself at at+8. Larger ones, such as two
        // LONGs (8 bytes), are read from the offset stored there.
        const size_t values = count * unit <= 4 ? at + 8 : u32(at + 8);
        auto value = [&](uint32_t k) -> uint32_t {
            // Only SHORT and LONG give numbers; any other type reads as 0, so a width stored as
            // BYTE comes out 0.
            return unit == 2 ? u16(values + 2 * k) : unit == 4 ? u32(values + 4 * k) : 0;
        };
        if (tag == 256)
            result.width = value(0);
        else if (tag == 257)
            result.height = value(0);
        else if (tag == 278)
            result.rowsPerStrip = value(0);
        else if (tag == 273 || tag == 279)
        {
            auto& list = tag == 273 ? offsets : counts;
            for (uint32_t k = 0; k < count; ++k)
                list.push_back(value(k));
        }
        else if (tag == 347 && values + count <= file.size())
            result.jpegTables.assign(file.begin() + long(values),
                                     file.begin() + long(values + count));
    }
    if (offsets.size() != counts.size() || offsets.empty())
        return std::nullopt;
    for (size_t s = 0; s < offsets.size(); ++s)
    {
        // The sum is taken in size_t, so a large offset plus count cannot wrap past the bounds
        // check.
        if (size_t(offsets[s]) + counts[s] > file.size())
            return std::nullopt;
        result.strips.emplace_back(file.begin() + offsets[s],
                                   file.begin() + offsets[s] + counts[s]);
    }
    // A missing or zero RowsPerStrip, or one taller than the image, becomes the height, so the
    // image is treated as a single strip.
    if (result.rowsPerStrip == 0 || result.rowsPerStrip > result.height)
        result.rowsPerStrip = result.height;
    return result;
}

// Writes pixels (host-order samples) as a little-endian, uncompressed, single-strip TIFF.
inline bool writeUncompressedTiff(const std::filesystem::path& path, uint32_t width,
                                  uint32_t height, int samples, int bits,
                                  const std::vector<uint8_t>& pixels)
{
    // Little-endian marker, 42, and a first directory at byte 8, straight after the header.
    std::vector<uint8_t> out {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint32_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v)
    {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const int entryCount = 10;
    // The BitsPerSample array follows the 4-byte next offset: 8+2+120+4=134. With 3 samples the
    // pixels then start at 134+6=140.
    const uint32_t bitsAt = 8 + 2 + 12 * entryCount + 4;
    const uint32_t pixelsAt = bitsAt + 2 * uint32_t(samples);
    put16(entryCount);
    auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t v)
    {
        put16(tag);
        put16(type);
        put32(count);
        // A single SHORT is left-justified in the 4-byte value field and padded with a zero SHORT.
        if (type == 3 && count == 1)
        {
            put16(v);
            put16(0);
        }
        else
            put32(v);
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    // With one or two samples, a single bits value is stored inline with count 1. With more, the
    // entry points at the array at bitsAt.
    if (samples <= 2)
        entry(258, 3, 1, uint32_t(bits));
    else
        entry(258, 3, uint32_t(samples), bitsAt);
    entry(259, 3, 1, 1);
    // Three or more samples are written as RGB (2), fewer as grayscale (1). Compression 1 and
    // planar configuration 1 mean uncompressed and interleaved.
    entry(262, 3, 1, samples >= 3 ? 2 : 1);
    entry(273, 4, 1, pixelsAt);
    entry(277, 3, 1, uint32_t(samples));
    entry(278, 4, 1, height);
    entry(279, 4, 1, uint32_t(pixels.size()));
    entry(284, 3, 1, 1);
    // A next offset of 0 ends the chain after this one directory.
    put32(0);
    // The bits array is written in every case, so the pixels land at pixelsAt, the offset the
    // strip entry already holds.
    for (int s = 0; s < samples; ++s)
        put16(uint32_t(bits));
    if (samples <= 2)
        out.resize(pixelsAt);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return writeFileBytes(path, out);
}
} // namespace corvane::test
