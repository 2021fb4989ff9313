// The writing side of TIFF entries and directories: value storage, rationals, both forms on disk.
#include "core/vx_memory_write_stream.h"
#include "tiff/vx_svs_ifdDir.h"
#include "tiff/vx_svs_ifdItem.h"
#include "tiff/vx_svs_stream.h"
#include "tiff/vx_tiff_types.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
// Creates an in-memory write stream and wraps it as a TIFF stream. The memory handle comes back
// through the argument so the test can inspect the bytes written.
vx_ptr<vx_svs_stream> memoryStream(vx_ptr<vx_memoryWriteStream>& memory)
{
    EXPECT_EQ(vx_createMemoryWriteStream(4096, memory), VX_OK);
    return vx_make<vx_svs_stream>(vx_ptr<vx_stream>(memory));
}

// Copies everything written so far, so a snapshot is not changed by later writes to the same
// stream.
std::vector<uint8_t> bytesOf(const vx_memoryWriteStream& memory)
{
    const auto content = memory.content();
    return {content.begin(), content.end()};
}

// Reads 4 bytes at a byte position in host byte order; the caller keeps at + 4 within the buffer.
uint32_t u32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Same as u32 for a 16-bit field; the caller keeps at + 2 within the buffer.
uint16_t u16(const std::vector<uint8_t>& bytes, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

// Splits a single stored rational into numerator and denominator. Any value buffer other than
// exactly 8 bytes yields {0, 0}, so a refused or missing value never matches an expected pair.
std::pair<uint32_t, uint32_t> rationalOf(const vx_svs_ifdItem& entry)
{
    const auto values = entry.getValues();
    std::pair<uint32_t, uint32_t> parts {0, 0};
    if (values.size() == 8)
    {
        std::memcpy(&parts.first, values.data(), 4);
        std::memcpy(&parts.second, values.data() + 4, 4);
    }
    return parts;
}
} // namespace

TEST(TiffEntryWriter, ShortValuesMoveOutOfTheEntryOnceTheyPassFourBytes)
{
    vx_svs_ifdItem entry(258, VX_TIFF_SHORT);
    ASSERT_TRUE(entry.appendShort(8));
    ASSERT_TRUE(entry.appendShort(16));
    // Two SHORTs take 4 bytes, which still fit the entry's own value field, so no separate data is
    // needed. The third makes 6 bytes and moves the values out.
    EXPECT_FALSE(entry.needsData());
    EXPECT_EQ(entry.getValues().size(), 4u);
    ASSERT_TRUE(entry.appendShort(24));
    EXPECT_TRUE(entry.needsData());
    int32_t v = 0;
    for (int32_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(entry.getInt32At(v, i));
        EXPECT_EQ(v, 8 * (i + 1));
    }
    // A value of the wrong type is refused and changes nothing.
    EXPECT_FALSE(entry.appendLong(1));
    EXPECT_EQ(entry.getCount(), 3);
}

TEST(TiffEntryWriter, RationalsFollowTheirConversionRule)
{
    struct Case
    {
        double x;
        uint32_t numerator;
        uint32_t denominator;
    };
    // Each case gives the exact pair expected. 0.5 becomes 2^29 over 2^30, and 1000.5 becomes
    // 1000.5 times 2^21 over 2^21. 1000, 50800 and the larger whole values are stored over 1.
    const Case cases[] = {
        {0.5, 1u << 29, 1u << 30},
        {1000.0, 1000, 1},
        {1000.5, static_cast<uint32_t>(1000.5 * (1 << 21)), 1u << 21},
        {96.0, 96u << 24, 1u << 24},
        {50800.0, 50800, 1},            // 0.5 microns per pixel
        {3.0e8, 300000000, 1},          // above 2^28: whole number
        {4294967295.0, 4294967295u, 1}, // the largest numerator
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        vx_svs_ifdItem entry(282, VX_TIFF_RATIONAL);
        ASSERT_TRUE(entry.appendRational(c.x));
        EXPECT_EQ(rationalOf(entry), std::make_pair(c.numerator, c.denominator));
    }
    // Values 32-bit numbers cannot hold are refused instead of wrapping (a microns-per-pixel of
    // 0.000001 is 2.54e10 pixels per inch).
    for (const double bad : {2.54e10, 4294967296.0, -1.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE(bad);
        vx_svs_ifdItem entry(282, VX_TIFF_RATIONAL);
        EXPECT_FALSE(entry.appendRational(bad));
        // A refused value leaves the entry empty, with count 0.
        EXPECT_EQ(entry.getCount(), 0);
    }
    // appendRational is also refused when the entry's type is not RATIONAL.
    vx_svs_ifdItem notRational(282, VX_TIFF_LONG);
    EXPECT_FALSE(notRational.appendRational(1.0));
}

TEST(TiffEntryWriter, CountsStringsAndIndexesAreChecked)
{
    vx_svs_ifdItem text(270, VX_TIFF_ASCII);
    // setString with false replaces the text and with true appends to it. Each piece gets its own
    // terminating null, and the count includes it.
    ASSERT_TRUE(text.setString("abc", false));
    ASSERT_TRUE(text.setString("de", true));
    EXPECT_EQ(text.getCount(), 7); // "abc\0de\0"
    ASSERT_TRUE(text.setString("x", false));
    EXPECT_EQ(text.getCount(), 2);
    EXPECT_FALSE(vx_svs_ifdItem(270, VX_TIFF_SHORT).setString("x", false));

    // An entry built with only a tag has no type, so no count can be reserved for it.
    vx_svs_ifdItem untyped(300);
    EXPECT_FALSE(untyped.reserveCount(2));
    vx_svs_ifdItem offsets(273, VX_TIFF_LONG8);
    ASSERT_TRUE(offsets.reserveCount(3));
    // Reserving the same count again succeeds, but a smaller count is refused.
    EXPECT_TRUE(offsets.reserveCount(3));
    EXPECT_FALSE(offsets.reserveCount(2));
    // Indexes run from 0 to count - 1; 2^40 needs the full 8 bytes of a LONG8 element.
    EXPECT_TRUE(offsets.setLong8At(2, uint64_t {1} << 40));
    EXPECT_FALSE(offsets.setLong8At(3, 1));
    EXPECT_FALSE(offsets.setLongAt(0, 1)); // 8-byte elements
    int64_t v = 0;
    ASSERT_TRUE(offsets.getInt64At(2, v));
    EXPECT_EQ(v, int64_t {1} << 40);

    vx_svs_ifdItem counts(279, VX_TIFF_LONG);
    ASSERT_TRUE(counts.reserveCount(2));
    EXPECT_TRUE(counts.setLongAt(1, 77));
    EXPECT_FALSE(counts.setLongAt(-1, 1));
    EXPECT_FALSE(counts.setLongAt(2, 1));

    EXPECT_FALSE(vx_svs_ifdItem(300, 14).isValid()); // unassigned type code
}

TEST(TiffEntryWriter, DuplicateTagsAreRefusedAndTheFirstKept)
{
    vx_svs_ifdDir dir;
    vx_svs_ifdItem first(256, VX_TIFF_LONG);
    first.appendLong(100);
    vx_svs_ifdItem second(256, VX_TIFF_LONG);
    second.appendLong(200);
    // addEntry returns false for a second entry with an existing tag and for an entry without a
    // type. In both cases the first entry stays. findEntry of an absent tag gives an item whose
    // isValid is false.
    ASSERT_TRUE(dir.addEntry(first));
    EXPECT_FALSE(dir.addEntry(second));
    EXPECT_FALSE(dir.addEntry(vx_svs_ifdItem(300)));
    int32_t v = 0;
    ASSERT_TRUE(dir.findEntry(256).getInt32(v));
    EXPECT_EQ(v, 100);
    EXPECT_FALSE(dir.findEntry(999).isValid());
}

TEST(TiffEntryWriter, HeadersOfBothForms)
{
    for (const bool big : {false, true})
    {
        vx_ptr<vx_memoryWriteStream> memory;
        auto stream = memoryStream(memory);
        TiffHeader header;
        header.bigTiff = big;
        header.firstOffset = 16;
        // Both forms come out 16 bytes long. Classic keeps its 32-bit first offset of 16 at bytes
        // 4 to 7 and leaves 8 to 15 zero. BigTIFF puts the offset size 8 at byte 4 and the 64-bit
        // offset at bytes 8 to 15.
        ASSERT_TRUE(stream->writeHeader(header));
        const std::vector<uint8_t> expected =
            big ? std::vector<uint8_t> {0x49, 0x49, 0x2B, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0}
                : std::vector<uint8_t> {0x49, 0x49, 0x2A, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(bytesOf(*memory), expected);
    }
}

// Fifteen entries take 316 bytes in both forms, so the writer can choose the form at the end and
// rewrite the directory in place; 64-bit strip offsets shrink to 32 bits in classic form but keep
// their space.
TEST(TiffEntryWriter, DirectoriesTakeTheSameSpaceInBothForms)
{
    // Fourteen one-SHORT entries for tags 300 to 313, plus a StripOffsets entry of three LONG8
    // values: fifteen entries in all.
    const auto build = []
    {
        vx_svs_ifdDir dir;
        for (uint16_t tag = 300; tag < 314; ++tag)
        {
            vx_svs_ifdItem entry(tag, VX_TIFF_SHORT);
            entry.appendShort(tag);
            dir.addEntry(entry);
        }
        vx_svs_ifdItem offsets(273, VX_TIFF_LONG8);
        offsets.reserveCount(3);
        offsets.setLong8At(0, 1000);
        offsets.setLong8At(1, 2000);
        offsets.setLong8At(2, 3000);
        dir.addEntry(offsets);
        return dir;
    };
    std::vector<uint8_t> forms[2];
    for (const bool big : {false, true})
    {
        vx_ptr<vx_memoryWriteStream> memory;
        auto stream = memoryStream(memory);
        // Sixteen zero bytes come first, so the directory is written at offset 16.
        ASSERT_TRUE(stream->writeZeros(16));
        vx_svs_ifdDir dir = build();
        // Before writing, reservedSize counts fifteen 20-byte entries. It adds 16 bytes for an
        // 8-byte entry count and 8-byte next offset, and 24 bytes for the three out-of-line LONG8
        // values: 340 in all.
        EXPECT_EQ(dir.reservedSize(), 15u * 20 + 16 + 24);
        dir.setBigTiff(big);
        ASSERT_TRUE(dir.writeDirectory(*stream));
        EXPECT_EQ(dir.getOffset(), 16u);
        // The table takes 340 - 24 = 316 bytes in either form. A classic table needs only 2 + 15 *
        // 12 + 4 = 186, so its values still start at 16 + 316 = 332.
        EXPECT_EQ(memory->content().size(), 16u + 316);
        // After the table is written, only the 24 bytes of out-of-line values remain reserved.
        EXPECT_EQ(dir.reservedSize(), 24u);
        ASSERT_TRUE(dir.writeWithData(*stream));
        EXPECT_EQ(memory->content().size(), 16u + 316 + 24);
        forms[big] = bytesOf(*memory);
    }
    // Classic layout: a 16-bit entry count at 16, then 12-byte entries from 18. Each entry holds
    // tag, type, a 32-bit count and a 32-bit value or offset, so the first entry's count is at 22
    // and its offset at 26.
    const auto& classic = forms[0];
    // Sorted by tag: StripOffsets (273) comes first, as LONG with its values at 332.
    EXPECT_EQ(u16(classic, 16), 15);
    EXPECT_EQ(u16(classic, 18), 273);
    EXPECT_EQ(u16(classic, 20), VX_TIFF_LONG);
    EXPECT_EQ(u32(classic, 22), 3u);
    EXPECT_EQ(u32(classic, 26), 332u);
    EXPECT_EQ(u32(classic, 332), 1000u);
    EXPECT_EQ(u32(classic, 336), 2000u);
    EXPECT_EQ(u32(classic, 340), 3000u);
    // Three LONGs fill 332 to 343; the other 12 of the 24 reserved bytes stay zero.
    EXPECT_EQ(std::vector<uint8_t>(classic.begin() + 344, classic.end()),
              std::vector<uint8_t>(12, 0));
    const auto& big = forms[1];
    // BigTIFF entries start at 24, after the 8-byte count, so the first entry's type is at 26.
    // Each LONG8 value spans 8 bytes from 332.
    EXPECT_EQ(u16(big, 26), VX_TIFF_LONG8);
    EXPECT_EQ(u32(big, 332), 1000u);
    EXPECT_EQ(u32(big, 336), 0u);
}

// A single 64-bit strip offset fits a classic entry as 32 bits; a second rewrite keeps values
// where they were first written.
TEST(TiffEntryWriter, ValuesAreRewrittenInPlace)
{
    vx_ptr<vx_memoryWriteStream> memory;
    auto stream = memoryStream(memory);
    ASSERT_TRUE(stream->writeZeros(17)); // odd end: values start one byte later
    vx_svs_ifdDir dir(0, false);
    vx_svs_ifdItem one(273, VX_TIFF_LONG8);
    one.reserveCount(1);
    one.setLong8At(0, 123456);
    dir.addEntry(one);
    vx_svs_ifdItem text(270, VX_TIFF_ASCII);
    text.setString("description", false);
    dir.addEntry(text);
    ASSERT_TRUE(dir.writeWithData(*stream));
    // The text's 12 bytes (11 letters and a null) are written first, at 18, one byte past the odd
    // end at 17.
    const uint64_t textAt = dir.findEntry(270).getDataOffset();
    EXPECT_EQ(textAt, 18u);
    // A data offset of 0 means the single 32-bit value sits in the entry itself.
    EXPECT_EQ(dir.findEntry(273).getDataOffset(), 0u);
    const auto first = bytesOf(*memory);
    // A second write reuses the positions chosen the first time, so the stream is byte-for-byte
    // unchanged.
    ASSERT_TRUE(dir.writeWithData(*stream));
    EXPECT_EQ(bytesOf(*memory), first);
    // The directory follows the text; StripOffsets holds the value itself.
    const size_t entries = static_cast<size_t>(dir.getOffset()) + 2;
    EXPECT_EQ(u16(first, entries), 270);
    EXPECT_EQ(u32(first, entries + 8), textAt);
    EXPECT_EQ(u16(first, entries + 12), 273);
    EXPECT_EQ(u32(first, entries + 20), 123456u);
}
