#include "jpeg_test_util.h"
#include "tiff/jpeg_assembly.h"
#include "tiff/jpeg_header.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
std::vector<uint8_t> withoutPrefix(const std::vector<uint8_t>& b, size_t n)
{
    return {b.begin() + long(n), b.end()};
}

std::vector<uint8_t> withoutSuffix(const std::vector<uint8_t>& b, size_t n)
{
    return {b.begin(), b.end() - long(n)};
}

// Assembles tables and tile by plain concatenation, with no identifier fix: what a decoder
// would get without assembleJPEG.
std::vector<uint8_t> naiveJoin(const std::vector<uint8_t>& tables, const std::vector<uint8_t>& tile)
{
    auto out = withoutSuffix(tables, 2);
    const auto body = withoutPrefix(tile, 2);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
} // namespace

TEST(JpegAssembly, StartAndEndMarkersAreOptional)
{
    const auto img = makeColourImage(32, 16);
    const auto enc = encodeAbbreviatedStrips(img, 16, JpegSpec {});
    const auto& tables = enc.tables;
    const auto& tile = enc.strips[0];
    ASSERT_EQ(tables[0], 0xFF);
    ASSERT_EQ(tables[1], 0xD8);
    ASSERT_EQ(tables[tables.size() - 1], 0xD9);

    const auto reference = assembleJPEG(tables, tile);
    // SOI, tables without SOI and EOI, tile without SOI.
    EXPECT_EQ(reference.size(), tables.size() + tile.size() - 4);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> tables, tile;
    };
    const Case cases[] = {
        {"tables_without_soi", withoutPrefix(tables, 2), tile},
        {"tables_without_eoi", withoutSuffix(tables, 2), tile},
        {"bare_tables", withoutSuffix(withoutPrefix(tables, 2), 2), tile},
        {"tile_without_soi", tables, withoutPrefix(tile, 2)},
        {"neither_has_soi", withoutPrefix(tables, 2), withoutPrefix(tile, 2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(assembleJPEG(c.tables, c.tile), reference) << c.name;

    // No tables (a tile that carries its own): the tile comes back as it is.
    EXPECT_EQ(assembleJPEG({}, reference), reference);
    EXPECT_TRUE(assembleJPEG(tables, {}).empty());
    EXPECT_TRUE(decodeJpeg(reference).ok);
}

// Abbreviated tiles made by libjpeg with each identifier convention, assembled, then decoded by
// plain libjpeg: the colour space it picks and the pixels it gives show whether the fix-up did
// its job. The naive join shows that the 0, 1, 2 RGB case really needs it.
TEST(JpegAssembly, DecodesInTheRightColourSpace)
{
    struct Case
    {
        const char* name;
        JpegSpec spec;
        std::vector<uint8_t> expectedIds;
        J_COLOR_SPACE expectedSpace;
        bool naiveJoinIsWrong;
    };
    const Case cases[] = {
        {"012_444_rgb_as_aperio_writes",
         {{0, 1, 2}, false, true, 95},
         {'R', 'G', 'B'},
         JCS_RGB,
         true},
        {"012_420_ycbcr", {{0, 1, 2}, true, false, 95}, {1, 2, 3}, JCS_YCbCr, false},
        {"123_420_ycbcr", {{1, 2, 3}, true, false, 95}, {1, 2, 3}, JCS_YCbCr, false},
        {"123_444_ycbcr", {{1, 2, 3}, false, false, 95}, {1, 2, 3}, JCS_YCbCr, false},
        {"RGB_444_rgb", {{'R', 'G', 'B'}, false, true, 95}, {'R', 'G', 'B'}, JCS_RGB, false},
    };
    const auto img = makeColourImage(48, 32);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto enc = encodeAbbreviatedStrips(img, img.height, c.spec);
        const auto assembled = assembleJPEG(enc.tables, enc.strips[0]);

        vx_jpeg_header h;
        ASSERT_TRUE(scanJPEGHeader(h, std::span<const uint8_t>(assembled)));
        EXPECT_EQ(std::vector<uint8_t>(h.componentIds, h.componentIds + 3), c.expectedIds);

        const auto decoded = decodeJpeg(assembled);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.colourSpace, c.expectedSpace);
        const auto diff = comparePixels(decoded.pixels, img.pixels);
        EXPECT_LT(diff.mean, 2.0);
        EXPECT_LE(diff.maximum, 16);

        const auto naive = decodeJpeg(naiveJoin(enc.tables, enc.strips[0]));
        ASSERT_TRUE(naive.ok);
        if (c.naiveJoinIsWrong)
            EXPECT_GT(comparePixels(naive.pixels, img.pixels).mean, 20.0)
                << "the oracle cannot tell a wrong colour space";
    }
}
