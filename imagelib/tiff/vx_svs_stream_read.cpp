/*
 * Reads TIFF structures and numbers from an attached stream in the byte order readHeader detects.
 * Multi-byte numbers are decoded from raw bytes by decode16, decode32 and decode64 according to
 * littleEndian. readDirectory reads a whole entry table into memory and parses it through a second
 * reader over a memory stream with the same byte order, then uses this reader again to load
 * BitsPerSample's values from the file. pushPosition and popPosition keep a stack of offsets so a
 * value can be fetched without losing the caller's place; setStream empties that stack.
 */
#include "tiff/vx_svs_stream_read.h"

#include "core/vx_memory_stream.h"
#include "tiff/vx_svs_ifdDir_read.h"
#include "tiff/vx_svs_ifdItem_read.h"
#include "tiff/vx_tiff_tags.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace
{
// Each signature is a byte-order mark followed by the version number written in that same order.
constexpr uint8_t classicLittle[4] = {0x49, 0x49, 0x2A, 0x00};
constexpr uint8_t classicBig[4] = {0x4D, 0x4D, 0x00, 0x2A};
// BigTIFF also fixes the offset size (8) and a reserved zero.
constexpr uint8_t bigLittle[8] = {0x49, 0x49, 0x2B, 0x00, 0x08, 0x00, 0x00, 0x00};
constexpr uint8_t bigBig[8] = {0x4D, 0x4D, 0x00, 0x2B, 0x00, 0x08, 0x00, 0x00};

// Width or length from a geometry tag; 0 when absent, not a number, or above what a 32-bit
// signed size holds (a LONG above 2^31 - 1 would read as negative).
int32_t readSize(const vx_svs_ifdItem_read& entry)
{
    int32_t value = 0;
    // getInt32 refuses types other than SHORT, SSHORT, LONG and SLONG, and values not held inline,
    // so such entries also give 0.
    if (!entry.isValid() || !entry.getInt32(value) || value < 0)
        return 0;
    return value;
}

int32_t tilesFor(int32_t size, int32_t tile)
{
    // Ceiling division done in 64 bits so size + tile - 1 cannot overflow int32; tile must be
    // above 0.
    return static_cast<int32_t>((int64_t {size} + tile - 1) / tile);
}
} // namespace

vx_svs_stream_read::vx_svs_stream_read(vx_ptr<vx_stream> s, bool little)
    : littleEndian(little), stream(std::move(s))
{
}

void vx_svs_stream_read::setStream(vx_ptr<vx_stream> newStream)
{
    stream = std::move(newStream);
    positions.clear();
}

uint16_t vx_svs_stream_read::decode16(const uint8_t* b) const
{
    // littleEndian decides which byte is the low one: bytes {0x01, 0x02} give 0x0201 little-endian
    // and 0x0102 big-endian.
    return littleEndian ? static_cast<uint16_t>(b[0] | b[1] << 8)
                        : static_cast<uint16_t>(b[1] | b[0] << 8);
}

uint32_t vx_svs_stream_read::decode32(const uint8_t* b) const
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t {b[littleEndian ? i : 3 - i]} << (8 * i);
    return v;
}

uint64_t vx_svs_stream_read::decode64(const uint8_t* b) const
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t {b[littleEndian ? i : 7 - i]} << (8 * i);
    return v;
}

bool vx_svs_stream_read::readBytes(std::span<uint8_t> dst)
{
    if (!stream)
        return false;
    // read may return fewer bytes than asked, so the loop continues until dst is full; 0 or a
    // negative result counts as a short read, and bytes already consumed leave the position moved.
    while (!dst.empty())
    {
        const int32_t n = stream->read(dst);
        if (n <= 0)
            return false;
        dst = dst.subspan(static_cast<size_t>(n));
    }
    return true;
}

bool vx_svs_stream_read::readUInt16(uint16_t& out)
{
    uint8_t b[2];
    if (!readBytes(b))
        return false;
    out = decode16(b);
    return true;
}

bool vx_svs_stream_read::readUInt32(uint32_t& out)
{
    uint8_t b[4];
    if (!readBytes(b))
        return false;
    out = decode32(b);
    return true;
}

bool vx_svs_stream_read::readUInt64(uint64_t& out)
{
    uint8_t b[8];
    if (!readBytes(b))
        return false;
    out = decode64(b);
    return true;
}

bool vx_svs_stream_read::seek(uint64_t offset)
{
    // An offset above INT64_MAX would turn negative in the signed seek, so it is refused.
    if (!stream || offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return false;
    return stream->seek(static_cast<int64_t>(offset), VX_SEEK_SET) == 0;
}

int64_t vx_svs_stream_read::tell()
{
    return stream ? stream->tell() : -1;
}

int64_t vx_svs_stream_read::streamSize()
{
    return stream ? stream->size() : -1;
}

bool vx_svs_stream_read::pushPosition()
{
    // When tell fails nothing is pushed, so the stack stays balanced with successful pushes.
    const int64_t here = tell();
    if (here < 0)
        return false;
    positions.push_back(static_cast<uint64_t>(here));
    return true;
}

bool vx_svs_stream_read::popPosition()
{
    if (positions.empty())
        return false;
    const uint64_t saved = positions.back();
    // The saved offset is removed even when the seek back fails.
    positions.pop_back();
    return seek(saved);
}

bool vx_svs_stream_read::readHeader(TiffHeader& header)
{
    TiffHeader found;
    // found.raw is 16 bytes, enough for either header, so a file shorter than 16 bytes fails here
    // even when classic.
    if (!seek(0) || !readBytes(found.raw))
        return false;
    const uint8_t* raw = found.raw.data();
    bool little;
    if (std::memcmp(raw, classicLittle, 4) == 0 || std::memcmp(raw, classicBig, 4) == 0)
        little = raw[0] == 0x49;
    else if (std::memcmp(raw, bigLittle, 8) == 0 || std::memcmp(raw, bigBig, 8) == 0)
    {
        little = raw[0] == 0x49;
        found.bigTiff = true;
    }
    else
        return false;
    // littleEndian changes only after a full signature matched, so an unknown file leaves both the
    // byte order and header untouched.
    littleEndian = little;
    found.firstOffset = found.bigTiff ? decode64(raw + 8) : decode32(raw + 4);
    header = found;
    return true;
}

// One seek and two reads: the entry count, then the entry table with the next offset as one
// block, parsed from memory. Sizes are checked against the stream before the block is allocated.
bool vx_svs_stream_read::readDirectory(vx_svs_ifdDir_read& dir)
{
    // Offset 0 ends a directory chain and is never read as a directory.
    if (!stream || dir.offset == 0)
        return false;
    const bool big = dir.bigTiff;
    const int64_t fileSize = streamSize();
    if (fileSize < 0 || dir.offset >= static_cast<uint64_t>(fileSize) || !seek(dir.offset))
        return false;

    uint64_t count = 0;
    if (big)
    {
        if (!readUInt64(count))
            return false;
    }
    else
    {
        uint16_t count16 = 0;
        if (!readUInt16(count16))
            return false;
        count = count16;
    }
    // An empty directory or one above maxDirectoryEntries counts as corrupt.
    if (count == 0 || count > maxDirectoryEntries)
        return false;

    const uint64_t entrySize = big ? 20 : 12;
    // count is at most 10000 here, so the product cannot overflow: 15 classic entries need 15 * 12
    // + 4 = 184 bytes, starting 2 bytes after the directory offset.
    const uint64_t blockSize = count * entrySize + (big ? 8 : 4);
    const uint64_t blockStart = dir.offset + (big ? 8 : 2);
    // The bound is written as a subtraction so it cannot overflow; the table and next offset must
    // lie inside the stream before memory is committed.
    if (blockStart > static_cast<uint64_t>(fileSize) ||
        blockSize > static_cast<uint64_t>(fileSize) - blockStart)
        return false;

    std::vector<uint8_t> block;
    // resize may throw bad_alloc; it becomes a plain failure.
    try
    {
        block.resize(blockSize);
    }
    catch (const std::exception&)
    {
        return false;
    }
    if (!readBytes(block))
        return false;

    vx_ptr<vx_stream> blockStream;
    if (vx_createMemoryStream(block, blockStream) != VX_OK)
        return false;
    // nothrow new yields null instead of throwing when memory runs out.
    auto* blockReader = new (std::nothrow) vx_svs_stream_read(blockStream, littleEndian);
    if (!blockReader)
        return false;
    const vx_ptr<vx_svs_stream_read> blockRef(blockReader);

    // Entries collect in a fresh directory that replaces dir only at the end, so any failure
    // leaves dir as it was.
    vx_svs_ifdDir_read built(dir.offset, big);
    try
    {
        built.entries.reserve(count);
        for (uint64_t i = 0; i < count; ++i)
        {
            vx_svs_ifdItem_read entry(big);
            // One entry that fails to parse or that addEntry refuses fails the whole directory.
            if (!entry.readEntry(*blockReader) || !built.addEntry(std::move(entry)))
                return false;
        }
    }
    catch (const std::exception&)
    {
        return false;
    }

    if (big)
    {
        // Should the next offset not read, 0 ends the chain instead of failing the directory.
        if (!blockReader->readUInt64(built.nextOffset))
            built.nextOffset = 0;
    }
    else
    {
        uint32_t next = 0;
        built.nextOffset = blockReader->readUInt32(next) ? next : 0;
    }

    // BitsPerSample often has more values than fit inline, so they are fetched from the file
    // through this reader, not the in-memory one; the result is ignored and a failed load leaves
    // the entry pending.
    built.findEntry(VX_TAG_BITS_PER_SAMPLE).loadValues(*this);
    built.readCompression();

    const auto& width = built.findEntry(VX_TAG_IMAGE_WIDTH);
    const auto& length = built.findEntry(VX_TAG_IMAGE_LENGTH);
    // Geometry is only taken when both tags exist; readSize turns unusable values into 0.
    if (width.isValid() && length.isValid())
    {
        built.imageWidth = readSize(width);
        built.imageLength = readSize(length);
    }
    const auto& tileWidth = built.findEntry(VX_TAG_TILE_WIDTH);
    const auto& tileLength = built.findEntry(VX_TAG_TILE_LENGTH);
    if (tileWidth.isValid() && tileLength.isValid())
    {
        built.tileWidth = readSize(tileWidth);
        built.tileLength = readSize(tileLength);
        // A zero size would divide by zero below and describe no grid at all.
        if (built.tileWidth > 0 && built.tileLength > 0 && built.imageWidth > 0 &&
            built.imageLength > 0)
        {
            built.tiled = true;
            // 1000 x 600 pixels in 256 x 256 tiles gives 4 tiles across and 3 down.
            built.tilesAcross = tilesFor(built.imageWidth, built.tileWidth);
            built.tilesDown = tilesFor(built.imageLength, built.tileLength);
        }
    }

    dir = std::move(built);
    return true;
}
