/*
 * Serialises in-memory TIFF directories into classic or BigTIFF bytes in either byte order and
 * records where every table, entry, value and block landed, so tests can later patch single
 * fields. The TiffEntry factories build value bytes little-endian, and these are turned into file
 * order only when written. writeTiff first plans each directory, adding placeholder offset and
 * byte-count entries so every table size is known; it then places blocks, out-of-line values and
 * tables, interleaved per directory or with all tables packed after the header, and finally writes
 * the header and tables. The poke functions patch the returned WrittenTiff through those recorded
 * positions, while truncateFile and flipBytes change a file already on disk.
 */
#include "fixture_tiff_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace corvane::test
{
namespace
{
// Tags whose values writeTiff generates from a directory's blocks.
constexpr uint16_t kTileOffsets = 324, kTileByteCounts = 325;
constexpr uint16_t kStripOffsets = 273, kStripByteCounts = 279;

// Little-endian, the order entry data is kept in until fileOrderValues converts it.
void putLe(std::vector<uint8_t>& out, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The types integers() accepts and setEntryValue will patch.
bool isIntegerType(uint16_t type)
{
    switch (type)
    {
    case kByte:
    case kShort:
    case kLong:
    case kSByte:
    case kSShort:
    case kSLong:
    case kIfd:
    case kLong8:
    case kSLong8:
    case kIfd8:
        return true;
    default:
        return false;
    }
}

// Largest unsigned value for the type's byte width, e.g. 0xFFFF for a SHORT.
uint64_t maxFor(uint16_t type)
{
    switch (tiffTypeSize(type))
    {
    case 1:
        return 0xFF;
    case 2:
        return 0xFFFF;
    case 4:
        return 0xFFFFFFFF;
    default:
        return ~uint64_t {0};
    }
}

// Value bytes of an entry in the file's byte order.
std::vector<uint8_t> fileOrderValues(const TiffEntry& e, bool bigEndian)
{
    std::vector<uint8_t> out = e.data;
    const int size = tiffTypeSize(e.type);
    if (!bigEndian || size <= 1)
        return out;
    // A rational is two 4-byte numbers, so each half is reversed on its own; doubles and LONG8
    // values reverse as one 8-byte unit, and ASCII, BYTE, UNDEFINED and unknown (size 0) types are
    // returned as they are.
    const int unit = (e.type == kRational || e.type == kSRational) ? 4 : size;
    for (size_t i = 0; i + unit <= out.size(); i += unit)
        std::reverse(out.begin() + i, out.begin() + i + unit);
    return out;
}

// A growing byte image of the file; numbers go in in the file's byte order.
class Serializer
{
public:
    explicit Serializer(const TiffLayout& layout) : layout_(layout) {}

    // The most significant byte goes first in big-endian files: 42 as 2 bytes is 00 2A there and
    // 2A 00 otherwise.
    void put(uint64_t offset, uint64_t value, int size)
    {
        ensure(offset + size);
        for (int i = 0; i < size; ++i)
        {
            const int shift = layout_.bigEndian ? 8 * (size - 1 - i) : 8 * i;
            bytes_[offset + i] = static_cast<uint8_t>(value >> shift);
        }
    }

    void putBytes(uint64_t offset, const std::vector<uint8_t>& data)
    {
        ensure(offset + data.size());
        if (!data.empty())
            std::memcpy(bytes_.data() + offset, data.data(), data.size());
    }

    // Growing zero-fills, so alignment gaps and the unused part of inline value fields read as
    // zero; classic TIFF offsets are 32-bit, so larger images throw.
    void ensure(uint64_t size)
    {
        if (!layout_.bigTiff && size > 0xFFFFFFFFull)
            throw std::invalid_argument("classic TIFF beyond 4 GiB");
        if (bytes_.size() < size)
            bytes_.resize(size, 0);
    }

    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    TiffLayout layout_;
    std::vector<uint8_t> bytes_;
};

// A directory's entries with their final byte images and placement, filled in by writeTiff before
// anything is written.
struct PlannedDirectory
{
    std::vector<TiffEntry> entries;
    std::vector<std::vector<uint8_t>> valueBytes; // per entry, file order
    std::vector<uint64_t> valueOffsets;           // per entry, 0 when inline
    uint64_t offset = 0;
    uint64_t tableSize = 0;
    std::vector<uint64_t> blockOffsets;
};

// Rounds up to an even offset, e.g. 9 to 10, while 10 stays 10.
uint64_t alignEven(uint64_t v)
{
    return (v + 1) & ~uint64_t {1};
}
} // namespace

// Unknown types get 0, which fileOrderValues treats like single bytes.
int tiffTypeSize(uint16_t type)
{
    switch (type)
    {
    case kByte:
    case kAscii:
    case kSByte:
    case kUndefined:
        return 1;
    case kShort:
    case kSShort:
        return 2;
    case kLong:
    case kSLong:
    case kFloat:
    case kIfd:
        return 4;
    case kRational:
    case kSRational:
    case kDouble:
    case kLong8:
    case kSLong8:
    case kIfd8:
        return 8;
    default:
        return 0;
    }
}

// Unsigned values over the type's maximum throw, e.g. 70000 as a SHORT; signed types are not
// range-checked and keep only the low bytes of the value.
TiffEntry TiffEntry::integers(uint16_t tag, uint16_t type, const std::vector<uint64_t>& values)
{
    if (!isIntegerType(type))
        throw std::invalid_argument("not an integer TIFF type");
    TiffEntry e {tag, type, values.size(), {}};
    const int size = tiffTypeSize(type);
    for (uint64_t v : values)
    {
        const bool isSigned = type == kSByte || type == kSShort || type == kSLong;
        if (!isSigned && v > maxFor(type))
            throw std::invalid_argument("value " + std::to_string(v) + " does not fit tag " +
                                        std::to_string(tag) + "'s type");
        putLe(e.data, v, size);
    }
    return e;
}

TiffEntry TiffEntry::shorts(uint16_t tag, const std::vector<uint64_t>& values)
{
    return integers(tag, kShort, values);
}

TiffEntry TiffEntry::longs(uint16_t tag, const std::vector<uint64_t>& values)
{
    return integers(tag, kLong, values);
}

TiffEntry TiffEntry::long8s(uint16_t tag, const std::vector<uint64_t>& values)
{
    return integers(tag, kLong8, values);
}

// The count includes the terminating NUL: "abc" gives count 4.
TiffEntry TiffEntry::ascii(uint16_t tag, std::string_view text)
{
    TiffEntry e {tag, kAscii, text.size() + 1, std::vector<uint8_t>(text.begin(), text.end())};
    e.data.push_back(0);
    return e;
}

// The count is the number of bytes whatever the type.
TiffEntry TiffEntry::bytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& values)
{
    return TiffEntry {tag, type, values.size(), values};
}

TiffEntry TiffEntry::undefined(uint16_t tag, const std::vector<uint8_t>& values)
{
    return bytes(tag, kUndefined, values);
}

// Each pair is numerator then denominator, 4 bytes each, so one rational takes 8 bytes.
TiffEntry TiffEntry::rationals(uint16_t tag, uint16_t type,
                               const std::vector<std::pair<uint32_t, uint32_t>>& values)
{
    TiffEntry e {tag, type, values.size(), {}};
    for (const auto& [num, den] : values)
    {
        putLe(e.data, num, 4);
        putLe(e.data, den, 4);
    }
    return e;
}

TiffEntry TiffEntry::rational(uint16_t tag, uint32_t numerator, uint32_t denominator)
{
    return rationals(tag, kRational, {{numerator, denominator}});
}

// The IEEE bit pattern is stored as a 4-byte integer, so byte order is handled like a LONG.
TiffEntry TiffEntry::floats(uint16_t tag, const std::vector<float>& values)
{
    TiffEntry e {tag, kFloat, values.size(), {}};
    for (float f : values)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        putLe(e.data, bits, 4);
    }
    return e;
}

TiffEntry TiffEntry::doubles(uint16_t tag, const std::vector<double>& values)
{
    TiffEntry e {tag, kDouble, values.size(), {}};
    for (double d : values)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        putLe(e.data, bits, 8);
    }
    return e;
}

// The count is taken as given and not checked against the data size.
TiffEntry TiffEntry::raw(uint16_t tag, uint16_t type, uint64_t count, std::vector<uint8_t> data)
{
    return TiffEntry {tag, type, count, std::move(data)};
}

// Appends even when the tag is already present, so a directory can hold duplicates.
TiffDirectory& TiffDirectory::add(TiffEntry entry)
{
    entries.push_back(std::move(entry));
    return *this;
}

// Replaces the first entry with the same tag in place, keeping its position; only a new tag is
// appended.
TiffDirectory& TiffDirectory::set(TiffEntry entry)
{
    for (auto& e : entries)
        if (e.tag == entry.tag)
        {
            e = std::move(entry);
            return *this;
        }
    return add(std::move(entry));
}

// With duplicates, the first entry wins.
const TiffEntry* TiffDirectory::find(uint16_t tag) const
{
    for (const auto& e : entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

const WrittenEntry* WrittenDirectory::find(uint16_t tag) const
{
    for (const auto& e : entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

// Saves the bytes as they are now, including any pokes.
void WrittenTiff::save(const std::filesystem::path& path) const
{
    writeFileBytes(path, bytes);
}

WrittenTiff writeTiff(const std::vector<TiffDirectory>& directories, const TiffLayout& layout)
{
    const bool big = layout.bigTiff;
    // Values up to 4 bytes (8 in BigTIFF) sit in the entry's own value field; longer ones go out
    // of line.
    const int inlineLimit = big ? 8 : 4;
    const int offsetSize = big ? 8 : 4;
    const uint64_t headerSize = big ? 16 : 8;

    std::vector<PlannedDirectory> plan(directories.size());
    for (size_t d = 0; d < directories.size(); ++d)
    {
        const auto& dir = directories[d];
        auto& p = plan[d];
        p.entries = dir.entries;
        if (!dir.blocks.empty())
        {
            // Any caller-supplied offset or byte-count entries for this layout are replaced; the
            // offsets start as zeros of the final count and type, so their size, and with it the
            // table size, is known before blocks are placed.
            const uint16_t offTag = dir.tiled ? kTileOffsets : kStripOffsets;
            const uint16_t cntTag = dir.tiled ? kTileByteCounts : kStripByteCounts;
            std::vector<uint64_t> zeros(dir.blocks.size(), 0);
            std::erase_if(p.entries,
                          [&](const TiffEntry& e) { return e.tag == offTag || e.tag == cntTag; });
            std::vector<uint64_t> counts;
            for (const auto& b : dir.blocks)
                counts.push_back(b.size());
            p.entries.push_back(TiffEntry::integers(offTag, dir.offsetsType, zeros));
            p.entries.push_back(TiffEntry::integers(cntTag, dir.byteCountsType, counts));
        }
        // Checked on the final entry list, so generated offset entries of type LONG8 are rejected
        // in classic files too.
        for (const auto& e : p.entries)
            if (!big && (e.type == kLong8 || e.type == kSLong8 || e.type == kIfd8))
                throw std::invalid_argument("64-bit TIFF types need BigTIFF");
        if (dir.sortEntries)
            std::stable_sort(p.entries.begin(), p.entries.end(),
                             [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
        // Entry count field, records and next-directory offset: 10 entries take 2 + 120 + 4 = 126
        // bytes in classic TIFF, 8 + 200 + 8 = 216 in BigTIFF.
        p.tableSize = (big ? 8 : 2) + p.entries.size() * (big ? 20 : 12) + offsetSize;
        if (!big && p.entries.size() > 0xFFFF)
            throw std::invalid_argument("classic TIFF directory with more than 65535 entries");
    }

    Serializer out(layout);
    uint64_t pos = headerSize;

    auto placeBlocks = [&](size_t d)
    {
        for (const auto& block : directories[d].blocks)
        {
            // An empty block takes no space and gets offset 0.
            if (block.empty())
            {
                plan[d].blockOffsets.push_back(0);
                continue;
            }
            pos = alignEven(pos);
            plan[d].blockOffsets.push_back(pos);
            out.putBytes(pos, block);
            pos += block.size();
        }
        // Now that blocks have offsets, fill the offsets entry.
        if (directories[d].blocks.empty())
            return;
        const uint16_t offTag = directories[d].tiled ? kTileOffsets : kStripOffsets;
        for (auto& e : plan[d].entries)
            if (e.tag == offTag)
                e = TiffEntry::integers(offTag, directories[d].offsetsType, plan[d].blockOffsets);
    };
    // Runs after placeBlocks, so the offsets entry already holds the real offsets when its bytes
    // are taken; value offset 0 marks an inline value, which the header at offset 0 makes
    // unambiguous.
    auto placeValues = [&](size_t d)
    {
        auto& p = plan[d];
        p.valueBytes.clear();
        p.valueOffsets.clear();
        for (const auto& e : p.entries)
        {
            auto bytes = fileOrderValues(e, layout.bigEndian);
            uint64_t at = 0;
            if (bytes.size() > static_cast<size_t>(inlineLimit))
            {
                pos = alignEven(pos);
                at = pos;
                out.putBytes(pos, bytes);
                pos += bytes.size();
            }
            p.valueBytes.push_back(std::move(bytes));
            p.valueOffsets.push_back(at);
        }
    };

    // Tables sit back to back from the end of the header; the header size and every table size are
    // even, so each table starts on an even offset.
    if (layout.placement == DirectoryPlacement::Packed)
    {
        for (auto& p : plan)
        {
            p.offset = pos;
            pos += p.tableSize;
        }
        // Reserves the table region so blocks and values are placed after it.
        out.ensure(pos);
        for (size_t d = 0; d < plan.size(); ++d)
        {
            placeBlocks(d);
            placeValues(d);
        }
    }
    else
    {
        // Each directory's blocks, then its values, then its table, before the next directory
        // starts.
        for (size_t d = 0; d < plan.size(); ++d)
        {
            placeBlocks(d);
            placeValues(d);
            pos = alignEven(pos);
            plan[d].offset = pos;
            pos += plan[d].tableSize;
            out.ensure(pos);
        }
    }

    WrittenTiff result;
    result.bigTiff = big;
    result.bigEndian = layout.bigEndian;

    // Header.
    out.ensure(headerSize);
    // "II" or "MM"; the value reads the same in either byte order.
    out.put(0, layout.bigEndian ? 0x4D4D : 0x4949, 2);
    out.put(2, big ? 43 : 42, 2);
    // With no directories the first-directory offset is 0.
    const uint64_t first = plan.empty() ? 0 : plan[0].offset;
    if (big)
    {
        // BigTIFF's header holds the offset size 8 and a zero reserved field before the 8-byte
        // first offset.
        out.put(4, 8, 2);
        out.put(6, 0, 2);
        out.put(8, first, 8);
    }
    else
    {
        out.put(4, first, 4);
    }

    for (size_t d = 0; d < plan.size(); ++d)
    {
        const auto& p = plan[d];
        WrittenDirectory wd;
        wd.offset = p.offset;
        wd.byteSize = p.tableSize;
        wd.blockOffsets = p.blockOffsets;
        for (const auto& b : directories[d].blocks)
            wd.blockSizes.push_back(b.size());
        uint64_t at = p.offset;
        out.put(at, p.entries.size(), big ? 8 : 2);
        at += big ? 8 : 2;
        for (size_t i = 0; i < p.entries.size(); ++i)
        {
            const auto& e = p.entries[i];
            // Records the entry's position; its value field starts 8 bytes (12 in BigTIFF) after
            // the record.
            WrittenEntry we {e.tag, e.type, e.count, at, at + (big ? 12 : 8), p.valueOffsets[i]};
            out.put(at, e.tag, 2);
            out.put(at + 2, e.type, 2);
            if (!big && e.count > 0xFFFFFFFFull)
                throw std::invalid_argument("count beyond 32 bits in classic TIFF");
            out.put(at + 4, e.count, big ? 8 : 4);
            // Out-of-line entries get their value's offset; inline values are copied into the
            // field, and the rest of it stays zero.
            if (p.valueOffsets[i] != 0)
            {
                if (!big && p.valueOffsets[i] > 0xFFFFFFFFull)
                    throw std::invalid_argument("value offset beyond 32 bits");
                out.put(we.valueFieldOffset, p.valueOffsets[i], offsetSize);
            }
            else
            {
                out.putBytes(we.valueFieldOffset, p.valueBytes[i]);
            }
            wd.entries.push_back(we);
            at += big ? 20 : 12;
        }
        wd.nextFieldOffset = at;
        // Chains to the next planned directory; the last one ends the chain with 0.
        out.put(at, d + 1 < plan.size() ? plan[d + 1].offset : 0, offsetSize);
        result.directories.push_back(std::move(wd));
    }
    result.bytes = std::move(out.bytes());
    return result;
}

namespace
{
// Looks the entry up in the record made by writeTiff, not in the bytes, so the type and count used
// later are the ones written, even after setEntryType or setEntryCount.
const WrittenEntry& entryOf(const WrittenTiff& file, size_t directory, uint16_t tag)
{
    if (directory >= file.directories.size())
        throw std::out_of_range("no directory " + std::to_string(directory));
    const auto* e = file.directories[directory].find(tag);
    if (!e)
        throw std::out_of_range("no tag " + std::to_string(tag) + " in directory " +
                                std::to_string(directory));
    return *e;
}
} // namespace

// Writes in the file's byte order and refuses writes past the end of the byte image.
void pokeInteger(WrittenTiff& file, uint64_t offset, int size, uint64_t value)
{
    if (offset + size > file.bytes.size())
        throw std::out_of_range("poke beyond the file");
    for (int i = 0; i < size; ++i)
    {
        const int shift = file.bigEndian ? 8 * (size - 1 - i) : 8 * i;
        file.bytes[offset + i] = static_cast<uint8_t>(value >> shift);
    }
}

void setEntryCount(WrittenTiff& file, size_t directory, uint16_t tag, uint64_t count)
{
    const auto& e = entryOf(file, directory, tag);
    // The count field follows tag and type, 4 bytes after the record start; it is 8 bytes wide in
    // BigTIFF.
    pokeInteger(file, e.recordOffset + 4, file.bigTiff ? 8 : 4, count);
}

void setEntryType(WrittenTiff& file, size_t directory, uint16_t tag, uint16_t type)
{
    const auto& e = entryOf(file, directory, tag);
    pokeInteger(file, e.recordOffset + 2, 2, type);
}

void setEntryValueField(WrittenTiff& file, size_t directory, uint16_t tag, uint64_t value)
{
    const auto& e = entryOf(file, directory, tag);
    // Overwrites the raw value or offset field, for example to point an out-of-line entry
    // somewhere else.
    pokeInteger(file, e.valueFieldOffset, file.bigTiff ? 8 : 4, value);
}

void setEntryValue(WrittenTiff& file, size_t directory, uint16_t tag, size_t index, uint64_t value)
{
    const auto& e = entryOf(file, directory, tag);
    const int size = tiffTypeSize(e.type);
    // Only integer entries within their written count can be patched.
    if (!isIntegerType(e.type) || index >= e.count)
        throw std::out_of_range("no integer value " + std::to_string(index) + " in tag " +
                                std::to_string(tag));
    // Out-of-line values are patched at their offset, inline ones in the field: a classic LONG
    // entry with 3 values is out of line and index 2 lands at valueOffset + 8.
    const uint64_t base = e.valueOffset != 0 ? e.valueOffset : e.valueFieldOffset;
    pokeInteger(file, base + index * size, size, value);
}

void setNextDirectoryOffset(WrittenTiff& file, size_t directory, uint64_t offset)
{
    if (directory >= file.directories.size())
        throw std::out_of_range("no directory " + std::to_string(directory));
    // Rewrites the link from this directory to the next one, e.g. to loop or break the chain.
    pokeInteger(file, file.directories[directory].nextFieldOffset, file.bigTiff ? 8 : 4, offset);
}

void setFirstDirectoryOffset(WrittenTiff& file, uint64_t offset)
{
    // The first-directory offset sits at byte 4 (4 bytes) in classic TIFF and at byte 8 (8 bytes)
    // in BigTIFF.
    pokeInteger(file, file.bigTiff ? 8 : 4, file.bigTiff ? 8 : 4, offset);
}

void truncateFile(const std::filesystem::path& path, uint64_t length)
{
    // Acts on the saved file, so it must follow save(); a later save() writes the full bytes
    // again.
    std::filesystem::resize_file(path, length);
}

void flipBytes(const std::filesystem::path& path, uint64_t offset, size_t count)
{
    // Reads the whole saved file, inverts each byte in the range with XOR 0xFF, and writes it all
    // back.
    auto bytes = readFileBytes(path);
    if (offset + count > bytes.size())
        throw std::out_of_range("flip beyond the file");
    for (size_t i = 0; i < count; ++i)
        bytes[offset + i] ^= 0xFF;
    writeFileBytes(path, bytes);
}
} // namespace corvane::test
