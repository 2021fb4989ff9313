/*
 * Tests reading TIFF entries and the values the directory derives from them. A parameterized suite
 * builds one directory holding every entry type in the four layouts, classic or BigTIFF in either
 * byte order. It checks the typed getters, their refusals, and values stored inline against values
 * loaded later through loadValues. Table-driven tests then cover the pixel format code, the
 * compression code, the tile grid, and the reader's saved-position stack.
 */
#include "tiff/vx_tiff_tags.h"
#include "tiff/vx_tiff_types.h"
#include "tiff_test_helpers.h"
#include "tiff_tools.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using corvane::test::buildTiff;
using corvane::test::BuiltTiff;
using corvane::test::TiffDirSpec;
using corvane::test::TiffEntrySpec;

namespace
{
struct Layout
{
    const char* name;
    bool bigTiff;
    bool littleEndian;
};

// The bit pattern of a floating value, so it can go into an entry spec whose values are integers.
uint64_t bits(double v)
{
    return std::bit_cast<uint64_t>(v);
}

uint64_t bits(float v)
{
    return std::bit_cast<uint32_t>(v);
}

// Reads the index-th T from the loaded values, or returns zero if they are too short. The same
// expected number in both byte orders shows that getValues holds host-order values.
template <class T> T valueAt(const vx_svs_ifdItem_read& e, size_t index)
{
    T v {};
    const auto values = e.getValues();
    if ((index + 1) * sizeof(T) <= values.size())
        std::memcpy(&v, values.data() + index * sizeof(T), sizeof(T));
    return v;
}

// Signed values appear as unsigned patterns: 0xFFFFFFFB is -5 and 0xFFFE is -2. The entries at
// 310, 311 and 312 hold two rationals, no values at all, and a zero denominator.
TiffDirSpec everyType()
{
    return {{
        {256, VX_TIFF_SHORT, {300}},
        {257, VX_TIFF_LONG, {70000}},
        {258, VX_TIFF_SHORT, {8, 16}},
        {273, VX_TIFF_LONG, {1000, 4000000000u}},
        {282, VX_TIFF_RATIONAL, {254, 10}},
        {283, VX_TIFF_SRATIONAL, {0xFFFFFFFBu, 2}},
        {300, VX_TIFF_SSHORT, {0xFFFE}},
        {301, VX_TIFF_SLONG, {0xFFFFFFFFu}},
        {302, VX_TIFF_LONG8, {uint64_t {1} << 40, 5}},
        {303, VX_TIFF_SLONG8, {static_cast<uint64_t>(-3)}},
        {304, VX_TIFF_ASCII, {'h', 'e', 'l', 'l', 'o', 0}},
        {305, VX_TIFF_BYTE, {1, 2, 3}},
        {306, VX_TIFF_DOUBLE, {bits(2.5)}},
        {307, VX_TIFF_FLOAT, {bits(1.5f)}},
        {308, VX_TIFF_IFD8, {1234}},
        {309, VX_TIFF_IFD, {10, 20}},
        {310, VX_TIFF_RATIONAL, {1, 2, 3, 4}},
        {311, VX_TIFF_SHORT, {}},
        {312, VX_TIFF_RATIONAL, {5, 0}},
    }};
}

// Lets gtest print the parameter by its name.
void PrintTo(const Layout& l, std::ostream* os)
{
    *os << l.name;
}

class EntryValues : public testing::TestWithParam<Layout>
{
};
} // namespace

TEST_P(EntryValues, EveryTypeReadsInBothLayoutsAndByteOrders)
{
    const Layout layout = GetParam();
    const BuiltTiff built = buildTiff(layout.bigTiff, layout.littleEndian, {everyType()});
    auto reader = readerOver(built.bytes);
    ASSERT_TRUE(reader);
    TiffHeader header;
    ASSERT_TRUE(reader->readHeader(header));
    EXPECT_EQ(header.bigTiff, layout.bigTiff);
    EXPECT_EQ(reader->isLittleEndian(), layout.littleEndian);
    EXPECT_EQ(header.firstOffset, built.directoryOffsets[0]);

    vx_svs_ifdDir_read dir(header.firstOffset, header.bigTiff);
    ASSERT_TRUE(reader->readDirectory(dir));
    ASSERT_EQ(dir.getEntries().size(), everyType().entries.size());
    EXPECT_EQ(dir.getNextOffset(), 0u);

    // The stored bytes of the first entry, as they stand in the file.
    const size_t entrySize = layout.bigTiff ? 20 : 12;
    // Entries start after the count field, which takes 2 bytes in classic TIFF and 8 in BigTIFF.
    const size_t firstEntry = built.directoryOffsets[0] + (layout.bigTiff ? 8 : 2);
    // getRawEntry returns the entry's bytes unconverted, so they match the file in either byte
    // order.
    const auto raw = dir.getEntries()[0].getRawEntry();
    ASSERT_EQ(raw.size(), entrySize);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), built.bytes.begin() + firstEntry));

    int32_t v32 = 0;
    int64_t v64 = 0;
    // getInt32 reads SHORT and LONG alike, which is why both width encodings give plain numbers.
    EXPECT_TRUE(dir.findEntry(256).getInt32(v32));
    EXPECT_EQ(v32, 300);
    EXPECT_TRUE(dir.findEntry(257).getInt32(v32));
    EXPECT_EQ(v32, 70000);
    EXPECT_TRUE(dir.findEntry(257).isLongType());
    EXPECT_FALSE(dir.findEntry(256).isLongType());

    // Two SHORTs: getInt32 gives the first, getInt32At the others, nothing past the count.
    auto& pair = dir.findEntry(258);
    EXPECT_TRUE(pair.getInt32(v32));
    EXPECT_EQ(v32, 8);
    EXPECT_TRUE(pair.getInt32At(v32, 1));
    EXPECT_EQ(v32, 16);
    // Index 2 is past the count of 2, and a negative index is refused as well.
    EXPECT_FALSE(pair.getInt32At(v32, 2));
    EXPECT_FALSE(pair.getInt32At(v32, -1));

    // Two LONGs (8 bytes) sit in a BigTIFF entry but out of line in classic TIFF, where only
    // loadValues reads them.
    auto& longs = dir.findEntry(273);
    if (layout.bigTiff)
    {
        EXPECT_TRUE(longs.isLoaded());
        // Values held inside the entry report a value offset of 0.
        EXPECT_EQ(longs.getValueOffset(), 0u);
    }
    else
    {
        EXPECT_EQ(longs.getPendingCount(), 2);
        // Index 3 of valueOffsets is this entry's place in everyType.
        EXPECT_EQ(longs.getValueOffset(), built.valueOffsets[0][3]);
        EXPECT_FALSE(longs.getInt64At(0, v64)) << "values not loaded yet";
        EXPECT_TRUE(longs.getValues().empty());
    }
    // loadValues returns the 8 value bytes whether they were just read or were already loaded.
    EXPECT_EQ(longs.loadValues(*reader).size(), 8u);
    EXPECT_TRUE(longs.isLoaded());
    EXPECT_TRUE(longs.getInt64At(1, v64));
    EXPECT_EQ(v64, 4000000000);
    // 4000000000 does not fit in int32; getInt32At gives its bit pattern, which casting back
    // recovers.
    EXPECT_TRUE(longs.getInt32At(v32, 1));
    EXPECT_EQ(static_cast<uint32_t>(v32), 4000000000u);
    EXPECT_FALSE(longs.getInt32(v32)) << "more than 4 bytes";

    int64_t num = 0, den = 0;
    auto& rational = dir.findEntry(282);
    rational.loadValues(*reader);
    // getRational succeeds only for a single value with a nonzero denominator, as the two later
    // refusals show.
    EXPECT_TRUE(rational.getRational(num, den));
    EXPECT_EQ(num, 254);
    EXPECT_EQ(den, 10);
    auto& srational = dir.findEntry(283);
    srational.loadValues(*reader);
    EXPECT_TRUE(srational.getRational(num, den));
    // The SRATIONAL numerator is sign-extended, so 0xFFFFFFFB becomes -5.
    EXPECT_EQ(num, -5);
    EXPECT_EQ(den, 2);
    auto& twoRationals = dir.findEntry(310);
    twoRationals.loadValues(*reader);
    EXPECT_TRUE(twoRationals.isLoaded());
    EXPECT_FALSE(twoRationals.getRational(num, den)) << "two values";
    auto& zero = dir.findEntry(312);
    zero.loadValues(*reader);
    EXPECT_FALSE(zero.getRational(num, den)) << "zero denominator";

    // SSHORT and SLONG fit inline and are sign-extended without loadValues: 0xFFFE gives -2 and
    // 0xFFFFFFFF gives -1.
    EXPECT_TRUE(dir.findEntry(300).getInt64At(0, v64));
    EXPECT_EQ(v64, -2);
    EXPECT_TRUE(dir.findEntry(301).getInt64At(0, v64));
    EXPECT_EQ(v64, -1);

    auto& long8 = dir.findEntry(302);
    long8.loadValues(*reader);
    EXPECT_TRUE(long8.getInt64At(0, v64));
    EXPECT_EQ(v64, int64_t {1} << 40);
    EXPECT_TRUE(long8.getInt64At(1, v64));
    EXPECT_EQ(v64, 5);
    // getInt32At refuses LONG8 even when the value would fit in 32 bits.
    EXPECT_FALSE(long8.getInt32At(v32, 0)) << "LONG8 is not a 32-bit type";
    auto& slong8 = dir.findEntry(303);
    slong8.loadValues(*reader);
    EXPECT_TRUE(slong8.getInt64At(0, v64));
    EXPECT_EQ(v64, -3);

    auto& text = dir.findEntry(304);
    text.loadValues(*reader);
    const auto chars = text.getValues();
    // ASCII keeps its terminating NUL: 6 bytes for "hello".
    EXPECT_EQ(std::string(chars.begin(), chars.end()), std::string("hello", 6));
    auto& bytes = dir.findEntry(305);
    // Three BYTEs fit inline in every layout, so they are readable without loadValues.
    EXPECT_EQ(std::vector<uint8_t>(bytes.getValues().begin(), bytes.getValues().end()),
              (std::vector<uint8_t> {1, 2, 3}));
    EXPECT_FALSE(bytes.getInt32(v32)) << "BYTE is not a number type for getInt32";

    auto& dbl = dir.findEntry(306);
    dbl.loadValues(*reader);
    EXPECT_EQ(valueAt<double>(dbl, 0), 2.5);
    // A FLOAT takes 4 bytes and is inline in every layout, so no load is needed.
    EXPECT_EQ(valueAt<float>(dir.findEntry(307), 0), 1.5f);
    auto& ifd8 = dir.findEntry(308);
    ifd8.loadValues(*reader);
    EXPECT_EQ(valueAt<uint64_t>(ifd8, 0), 1234u);
    auto& ifd = dir.findEntry(309);
    ifd.loadValues(*reader);
    EXPECT_TRUE(ifd.isLoaded());
    // Two 4-byte IFD values make 8 bytes, out of line in classic TIFF, and both are read.
    EXPECT_EQ(valueAt<uint32_t>(ifd, 1), 20u) << "IFD values with a count above 1";

    // An entry with a count of 0 is valid, but every getter refuses it.
    auto& none = dir.findEntry(311);
    EXPECT_TRUE(none.isValid());
    EXPECT_EQ(none.getCount(), 0);
    EXPECT_FALSE(none.getInt32(v32));
    EXPECT_FALSE(none.getInt64At(0, v64));

    // A tag that is absent gives a reference to the shared emptyEntry, which has tag 0. Getters
    // and loadValues can be called on it without a null check, and they yield nothing.
    auto& missing = dir.findEntry(999);
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.getTag(), 0);
    EXPECT_EQ(&missing, &vx_svs_ifdDir_read::emptyEntry());
    EXPECT_TRUE(missing.loadValues(*reader).empty());
}

// The four layouts; each name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(Layouts, EntryValues,
                         testing::Values(Layout {"ClassicLittle", false, true},
                                         Layout {"ClassicBig", false, false},
                                         Layout {"BigTiffLittle", true, true},
                                         Layout {"BigTiffBig", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Directory, PixelFormatFromPhotometricSamplesAndBits)
{
    struct Case
    {
        const char* name;
        int photometric; // -1: absent
        int samples;     // -1: absent
        std::vector<uint64_t> bits;
        int32_t expected;
    };
    // -1 marks combinations derivePixelFormat rejects: four samples, 1-bit, mixed depths,
    // photometric 0, grayscale with three samples, and missing bits. A single bits value counts
    // for every sample.
    const Case cases[] = {
        {"gray 8", 1, 1, {8}, 6},
        {"gray 16", 1, 1, {16}, 11},
        {"rgb 8", 2, 3, {8, 8, 8}, 4},
        {"rgb 16", 2, 3, {16, 16, 16}, 12},
        {"rgb with one bits value", 2, 3, {8}, 4},
        {"ycbcr", 6, 3, {8, 8, 8}, 3},
        {"photometric absent means rgb", -1, 3, {8, 8, 8}, 4},
        {"samples absent means one", 1, -1, {8}, 6},
        {"rgba", 2, 4, {8, 8, 8, 8}, -1},
        {"bilevel", 1, 1, {1}, -1},
        {"mixed depths", 2, 3, {8, 8, 16}, -1},
        {"white is zero", 0, 1, {8}, -1},
        {"gray with three samples", 1, 3, {8, 8, 8}, -1},
        {"bits absent", 2, 3, {}, -1},
    };
    for (const bool bigTiff : {false, true})
        for (const auto& c : cases)
        {
            TiffDirSpec spec;
            spec.entries.push_back({256, VX_TIFF_SHORT, {4}});
            if (!c.bits.empty())
                spec.entries.push_back({258, VX_TIFF_SHORT, c.bits});
            if (c.photometric >= 0)
                spec.entries.push_back({262, VX_TIFF_SHORT, {uint64_t(c.photometric)}});
            if (c.samples >= 0)
                spec.entries.push_back({277, VX_TIFF_SHORT, {uint64_t(c.samples)}});
            // Classic files are built little-endian and BigTIFF big-endian, so both byte orders
            // are covered too.
            const auto built = buildTiff(bigTiff, !bigTiff, {spec});
            auto reader = readerOver(built.bytes);
            TiffHeader header;
            ASSERT_TRUE(reader->readHeader(header));
            vx_svs_ifdDir_read dir(header.firstOffset, header.bigTiff);
            ASSERT_TRUE(reader->readDirectory(dir)) << c.name;
            EXPECT_EQ(dir.derivePixelFormat(*reader), c.expected)
                << c.name << (bigTiff ? " (BigTIFF)" : " (classic)");
        }

    // A default directory has no entries, so nothing identifies a format and the result is -1.
    vx_svs_ifdDir_read empty;
    auto reader = vx_make<vx_svs_stream_read>();
    EXPECT_EQ(empty.derivePixelFormat(*reader), -1);
}

TEST(Directory, CompressionCodes)
{
    struct Case
    {
        const char* name;
        std::vector<TiffEntrySpec> entries;
        int32_t expected;
    };
    // Absent compression reads as 1 and 33005 reads as 33003. LONG is accepted as well as SHORT,
    // while an ASCII value gives 0.
    const Case cases[] = {
        {"absent", {}, 1},
        {"jpeg", {{259, VX_TIFF_SHORT, {7}}}, 7},
        {"aperio j2k", {{259, VX_TIFF_SHORT, {33003}}}, 33003},
        {"aperio j2k rgb reads as 33003", {{259, VX_TIFF_SHORT, {33005}}}, 33003},
        {"as LONG", {{259, VX_TIFF_LONG, {5}}}, 5},
        {"not a number", {{259, VX_TIFF_ASCII, {'7', 0}}}, 0},
    };
    for (const auto& c : cases)
    {
        TiffDirSpec spec;
        spec.entries.push_back({256, VX_TIFF_SHORT, {4}});
        spec.entries.insert(spec.entries.end(), c.entries.begin(), c.entries.end());
        const auto built = buildTiff(false, true, {spec});
        auto reader = readerOver(built.bytes);
        TiffHeader header;
        ASSERT_TRUE(reader->readHeader(header));
        vx_svs_ifdDir_read dir(header.firstOffset, header.bigTiff);
        ASSERT_TRUE(reader->readDirectory(dir)) << c.name;
        // The code is taken by readCompression, separately from readDirectory, and then reported
        // by getCompression.
        dir.readCompression();
        EXPECT_EQ(dir.getCompression(), c.expected) << c.name;
    }
}

TEST(Directory, GeometryAndTileGrid)
{
    struct Case
    {
        const char* name;
        std::vector<TiffEntrySpec> entries;
        int32_t width, length, tileWidth, tileLength;
        bool tiled;
        int32_t across, down;
    };
    // Tile counts round up: 2220/240=9.25 gives 10 and 2967/240≈12.4 gives 13. 0x7FFFFFFF/16 gives
    // 134217728 with no overflow. A zero tile or image width, a width above 2^31-1 (read as 0), or
    // missing image sizes leave the directory untiled with no grid.
    const Case cases[] = {
        {"strips, SHORT sizes", {{256, 3, {300}}, {257, 3, {200}}}, 300, 200, 0, 0, false, 0, 0},
        {"tiles, edge tiles",
         {{256, 3, {2220}}, {257, 3, {2967}}, {322, 3, {240}}, {323, 3, {240}}},
         2220,
         2967,
         240,
         240,
         true,
         10,
         13},
        {"tiles, LONG sizes, exact multiple",
         {{256, 4, {70000}}, {257, 4, {512}}, {322, 4, {1024}}, {323, 4, {256}}},
         70000,
         512,
         1024,
         256,
         true,
         69,
         2},
        {"largest width",
         {{256, 4, {0x7FFFFFFF}}, {257, 4, {1}}, {322, 3, {16}}, {323, 3, {16}}},
         0x7FFFFFFF,
         1,
         16,
         16,
         true,
         134217728,
         1},
        {"tile width zero",
         {{256, 3, {64}}, {257, 3, {64}}, {322, 3, {0}}, {323, 3, {16}}},
         64,
         64,
         0,
         16,
         false,
         0,
         0},
        {"image width zero",
         {{256, 3, {0}}, {257, 3, {64}}, {322, 3, {16}}, {323, 3, {16}}},
         0,
         64,
         16,
         16,
         false,
         0,
         0},
        {"width above 2^31 - 1",
         {{256, 4, {0x80000000u}}, {257, 3, {64}}, {322, 3, {16}}, {323, 3, {16}}},
         0,
         64,
         16,
         16,
         false,
         0,
         0},
        {"tile sizes without image sizes",
         {{322, 3, {16}}, {323, 3, {16}}},
         0,
         0,
         16,
         16,
         false,
         0,
         0},
    };
    for (const auto& c : cases)
    {
        // Every case is built as classic, big-endian TIFF.
        const auto built = buildTiff(false, false, {TiffDirSpec {c.entries}});
        auto reader = readerOver(built.bytes);
        TiffHeader header;
        ASSERT_TRUE(reader->readHeader(header));
        vx_svs_ifdDir_read dir(header.firstOffset, header.bigTiff);
        ASSERT_TRUE(reader->readDirectory(dir)) << c.name;
        EXPECT_EQ(dir.getImageWidth(), c.width) << c.name;
        EXPECT_EQ(dir.getImageLength(), c.length) << c.name;
        EXPECT_EQ(dir.getTileWidth(), c.tileWidth) << c.name;
        EXPECT_EQ(dir.getTileLength(), c.tileLength) << c.name;
        EXPECT_EQ(dir.isTiled(), c.tiled) << c.name;
        EXPECT_EQ(dir.getTilesAcross(), c.across) << c.name;
        EXPECT_EQ(dir.getTilesDown(), c.down) << c.name;
    }
}

TEST(Reader, PositionStackNestsReads)
{
    const uint8_t bytes[] = {1, 0, 2, 0, 3, 0, 4, 0};
    auto reader = readerOver(bytes);
    uint16_t v = 0;
    // The reader starts little-endian and advances 2 bytes, so position 2 is saved next.
    ASSERT_TRUE(reader->readUInt16(v));
    ASSERT_TRUE(reader->pushPosition());
    ASSERT_TRUE(reader->seek(6));
    ASSERT_TRUE(reader->pushPosition());
    ASSERT_TRUE(reader->seek(0));
    // Positions pop in reverse order: this restores 6, where bytes 4,0 read as 4, and the next pop
    // restores 2.
    ASSERT_TRUE(reader->popPosition());
    ASSERT_TRUE(reader->readUInt16(v));
    EXPECT_EQ(v, 4);
    ASSERT_TRUE(reader->popPosition());
    ASSERT_TRUE(reader->readUInt16(v));
    EXPECT_EQ(v, 2);
    // Both saved positions are used up, so popping again fails.
    EXPECT_FALSE(reader->popPosition()) << "nothing saved";
    uint64_t v64 = 0;
    // Position 4 leaves 4 bytes, too few for 8.
    EXPECT_FALSE(reader->readUInt64(v64)) << "only 4 bytes left";
    reader->setLittleEndian(false);
    ASSERT_TRUE(reader->seek(0));
    uint32_t v32 = 0;
    ASSERT_TRUE(reader->readUInt32(v32));
    // Read big-endian from 0, the bytes 01 00 02 00 give 0x01000200.
    EXPECT_EQ(v32, 0x01000200u);
}
