#pragma once

#include "test_files.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A minimal TIFF writer for building test files, independent of the image library so that the
// reader can be checked against it. It writes exactly what it is told: no tag is added unless
// asked for, so hostile and vendor-specific layouts can be expressed as easily as sound ones.

namespace corvane::test
{
// TIFF field type codes. Entries carry the raw code, so unknown codes (14, 15, 99) can be written.
enum TiffType : uint16_t
{
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSByte = 6,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
    kFloat = 11,
    kDouble = 12,
    kIfd = 13,
    kLong8 = 16,
    kSLong8 = 17,
    kIfd8 = 18,
};

// Bytes per value of a field type; 0 for codes the writer does not know.
int tiffTypeSize(uint16_t type);

// One directory entry. Values are kept little-endian, `count` values of the type's size; the
// writer converts them to the file's byte order (rationals as two 32-bit halves). An entry of
// unknown type keeps its bytes as they are, with `count` written as given.
struct TiffEntry
{
    uint16_t tag = 0;
    uint16_t type = 0;
    uint64_t count = 0;
    std::vector<uint8_t> data;

    // Integer values of any integer type (BYTE, SHORT, LONG, LONG8, signed types, IFD, IFD8).
    static TiffEntry integers(uint16_t tag, uint16_t type, const std::vector<uint64_t>& values);
    static TiffEntry shorts(uint16_t tag, const std::vector<uint64_t>& values);
    static TiffEntry longs(uint16_t tag, const std::vector<uint64_t>& values);
    static TiffEntry long8s(uint16_t tag, const std::vector<uint64_t>& values);
    // ASCII with its terminating NUL (counted, as TIFF requires).
    static TiffEntry ascii(uint16_t tag, std::string_view text);
    static TiffEntry bytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& values);
    static TiffEntry undefined(uint16_t tag, const std::vector<uint8_t>& values);
    static TiffEntry rationals(uint16_t tag, uint16_t type,
                               const std::vector<std::pair<uint32_t, uint32_t>>& values);
    static TiffEntry rational(uint16_t tag, uint32_t numerator, uint32_t denominator);
    static TiffEntry floats(uint16_t tag, const std::vector<float>& values);
    static TiffEntry doubles(uint16_t tag, const std::vector<double>& values);
    // Any type code and count with raw value bytes (for unknown types and odd counts).
    static TiffEntry raw(uint16_t tag, uint16_t type, uint64_t count, std::vector<uint8_t> data);
};

// One image file directory plus the data blocks (tiles or strips) it points to.
struct TiffDirectory
{
    std::vector<TiffEntry> entries;
    // Data blocks in tile or strip order. When there are any, the writer adds the offsets and
    // byte-count entries (324/325 when `tiled`, else 273/279), replacing entries of those tags.
    // An empty block is recorded with offset 0 and byte count 0.
    std::vector<std::vector<uint8_t>> blocks;
    bool tiled = true;
    uint16_t offsetsType = kLong;    // kShort, kLong or kLong8
    uint16_t byteCountsType = kLong; // kShort, kLong or kLong8
    // TIFF wants entries in ascending tag order; false writes them as listed (duplicates too).
    bool sortEntries = true;

    TiffDirectory& add(TiffEntry entry);
    // Replaces the entry of the same tag or appends it.
    TiffDirectory& set(TiffEntry entry);
    const TiffEntry* find(uint16_t tag) const;
};

enum class DirectoryPlacement
{
    // Header, then per directory its blocks, its out-of-line values and its entry table.
    AfterData,
    // Header, then every entry table back to back (the first at offset 8 or 16), then values
    // and blocks. With BigTIFF this is the packed layout some converters write.
    Packed,
};

struct TiffLayout
{
    bool bigTiff = false;
    bool bigEndian = false;
    DirectoryPlacement placement = DirectoryPlacement::AfterData;
};

// Where things landed in a written file, so tests can aim mutations at them.
struct WrittenEntry
{
    uint16_t tag = 0;
    uint16_t type = 0;
    uint64_t count = 0;
    uint64_t recordOffset = 0;     // the 12- or 20-byte entry record
    uint64_t valueFieldOffset = 0; // its 4- or 8-byte value/offset field
    uint64_t valueOffset = 0;      // out-of-line values; 0 when inline
};

struct WrittenDirectory
{
    uint64_t offset = 0;
    uint64_t nextFieldOffset = 0;
    uint64_t byteSize = 0; // count field, entries and next-offset field
    std::vector<WrittenEntry> entries;
    std::vector<uint64_t> blockOffsets;
    std::vector<uint64_t> blockSizes;

    const WrittenEntry* find(uint16_t tag) const;
};

struct WrittenTiff
{
    std::vector<uint8_t> bytes;
    bool bigTiff = false;
    bool bigEndian = false;
    std::vector<WrittenDirectory> directories;

    void save(const std::filesystem::path& path) const;
};

// Serialises the directories, chained in order (the last next offset is 0). Throws
// std::invalid_argument when a value cannot be expressed (an offset beyond a SHORT, a classic
// file beyond 4 GiB, LONG8 in a classic file).
WrittenTiff writeTiff(const std::vector<TiffDirectory>& directories, const TiffLayout& layout);

// Hostile edits on a written file, in the file's byte order. Each throws std::out_of_range when
// the directory or tag does not exist.
void setEntryCount(WrittenTiff& file, size_t directory, uint16_t tag, uint64_t count);
void setEntryType(WrittenTiff& file, size_t directory, uint16_t tag, uint16_t type);
// Writes `value` into the entry's value/offset field (the inline value or the values' offset).
void setEntryValueField(WrittenTiff& file, size_t directory, uint16_t tag, uint64_t value);
// Overwrites value `index` of an entry of an integer type, inline or out of line.
void setEntryValue(WrittenTiff& file, size_t directory, uint16_t tag, size_t index, uint64_t value);
void setNextDirectoryOffset(WrittenTiff& file, size_t directory, uint64_t offset);
void setFirstDirectoryOffset(WrittenTiff& file, uint64_t offset);
// Stores an integer of `size` bytes at `offset` in the file's byte order.
void pokeInteger(WrittenTiff& file, uint64_t offset, int size, uint64_t value);

// Whole-file edits on a saved file.
void truncateFile(const std::filesystem::path& path, uint64_t length);
void flipBytes(const std::filesystem::path& path, uint64_t offset, size_t count);
} // namespace corvane::test
