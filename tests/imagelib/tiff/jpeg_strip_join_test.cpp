#include "jpeg_test_util.h"
#include "paths.h"
#include "stored_strips_test_util.h"
#include "tiff/jpeg_assembly.h"
#include "tiff/jpeg_header.h"
#include "tiff/jpeg_strip_join.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
std::vector<std::span<const uint8_t>> spansOf(const std::vector<std::vector<uint8_t>>& strips)
{
    return {strips.begin(), strips.end()};
}

// The reference: every strip assembled and decoded on its own, rows stacked. Replicating
// (non-fancy) chroma upsampling keeps each MCU's pixels independent of its neighbours, so the
// joined picture must match this exactly.
std::vector<uint8_t> decodeStripsSeparately(const std::vector<std::vector<uint8_t>>& strips,
                                            const std::vector<uint8_t>& tables)
{
    std::vector<uint8_t> rows;
    for (const auto& strip : strips)
    {
        const auto decoded = decodeJpeg(assembleJPEG(tables, strip), false);
        EXPECT_TRUE(decoded.ok);
        rows.insert(rows.end(), decoded.pixels.begin(), decoded.pixels.end());
    }
    return rows;
}

// Index of the start-of-scan marker code (the byte after FF).
size_t findSos(const std::vector<uint8_t>& s)
{
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == 0xFF && s[i + 1] == 0xDA)
            return i + 1;
    return 0;
}

bool isBaseline(const std::vector<uint8_t>& jpeg)
{
    vx_jpeg_header h;
    if (!scanJPEGHeader(h, std::span<const uint8_t>(jpeg)))
        return false;
    for (const auto& seg : h.segments)
        if (seg.marker == 0xC0)
            return true;
    return false;
}
} // namespace

TEST(JpegStripJoin, JoinedPictureEqualsTheStripsDecodedOneByOne)
{
    struct Case
    {
        const char* name;
        int width, height, rowsPerStrip;
        JpegSpec spec;
        int pictureHeight; // 0: the strips' summed height
    };
    const Case cases[] = {
        {"ycbcr_420_whole_strips", 70, 64, 16, {{0, 1, 2}, true, false, 90}, 0},
        {"ycbcr_420_short_last_strip", 70, 59, 16, {{0, 1, 2}, true, false, 90}, 0},
        {"rgb_444_as_aperio_writes", 45, 40, 8, {{0, 1, 2}, false, true, 90}, 0},
        {"ycbcr_444_odd_width", 33, 24, 16, {{1, 2, 3}, false, false, 80}, 0},
        {"single_strip", 20, 12, 16, {{1, 2, 3}, true, false, 90}, 0},
        {"picture_ends_in_last_strip", 70, 64, 16, {{1, 2, 3}, true, false, 90}, 53},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto img = makeColourImage(c.width, c.height);
        const auto enc = encodeAbbreviatedStrips(img, c.rowsPerStrip, c.spec);
        const auto joined = joinJPEGStrips(spansOf(enc.strips), enc.tables, c.pictureHeight);
        ASSERT_FALSE(joined.empty());
        EXPECT_TRUE(isBaseline(joined));

        const int height = c.pictureHeight ? c.pictureHeight : c.height;
        const auto decoded = decodeJpeg(joined, false);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, height);
        auto expected = decodeStripsSeparately(enc.strips, enc.tables);
        expected.resize(size_t(c.width) * size_t(height) * 3);
        EXPECT_TRUE(decoded.pixels == expected) << "pixels differ from the strips decoded alone";
        EXPECT_LT(comparePixels(decoded.pixels,
                                {img.pixels.begin(), img.pixels.begin() + long(expected.size())})
                      .mean,
                  3.0)
            << "colours are off: wrong colour space in the joined stream";
    }
}

// A strip cut short decodes with its missing blocks flat (libjpeg warns; libtiff accepts it):
// the join keeps the picture rather than losing it, and still matches the strips decoded alone.
TEST(JpegStripJoin, StripCutShortIsKept)
{
    const auto img = makeColourImage(64, 48);
    auto enc = encodeAbbreviatedStrips(img, 16, {{0, 1, 2}, true, false, 90});
    enc.strips[1].resize(enc.strips[1].size() / 2);
    const auto joined = joinJPEGStrips(spansOf(enc.strips), enc.tables);
    ASSERT_FALSE(joined.empty());
    const auto decoded = decodeJpeg(joined, false);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.height, 48);
    EXPECT_TRUE(decoded.pixels == decodeStripsSeparately(enc.strips, enc.tables));
}

TEST(JpegStripJoin, MismatchedOrDamagedStripsFailCleanly)
{
    const auto img = makeColourImage(64, 48);
    const auto narrow = makeColourImage(48, 48);
    auto complete = [](const RgbImage& image, int rows, JpegSpec spec)
    {
        const auto enc = encodeAbbreviatedStrips(image, rows, spec);
        std::vector<std::vector<uint8_t>> strips;
        for (const auto& s : enc.strips)
            strips.push_back(assembleJPEG(enc.tables, s));
        return strips;
    };
    const JpegSpec ycc420 {{1, 2, 3}, true, false, 90};
    const JpegSpec ycc444 {{1, 2, 3}, false, false, 90};
    const JpegSpec rgb444 {{'R', 'G', 'B'}, false, true, 90};
    const auto base = complete(img, 16, ycc420);
    auto sos = base[1];
    sos[findSos(sos)] = 0xDB; // the damage of unreadable.svs: FF DA became FF DB
    // A frame that claims 60000 x 60000 pixels over a few hundred bytes: the coefficient arrays
    // it asks for are refused instead of allocated.
    auto huge = base[0];
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0)
        {
            huge[i + 5] = huge[i + 7] = 0xEA;
            huge[i + 6] = huge[i + 8] = 0x60;
            break;
        }

    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8_t>> strips;
        int pictureHeight;
    };
    std::vector<Case> cases = {
        {"middle_strip_not_whole_mcu_rows_420", complete(img, 12, ycc420), 0},
        {"middle_strip_not_whole_mcu_rows_444", complete(img, 12, ycc444), 0},
        {"widths_differ", {base[0], complete(narrow, 16, ycc420)[1]}, 0},
        {"sampling_differs", {base[0], complete(img, 16, ycc444)[1]}, 0},
        {"quantisation_differs", {base[0], complete(img, 16, {{1, 2, 3}, true, false, 40})[1]}, 0},
        {"colour_space_differs", {complete(img, 16, ycc444)[0], complete(img, 16, rgb444)[1]}, 0},
        {"garbage_strip", {base[0], {0x12, 0x34, 0x56, 0x78}}, 0},
        {"empty_strip", {base[0], {}}, 0},
        {"scan_marker_damaged", {base[0], sos, base[2]}, 0},
        {"no_strips", {}, 0},
        {"picture_taller_than_strips", base, 49},
        {"picture_ends_before_last_strip", base, 32},
        {"negative_picture_height", base, -1},
        {"frame_claims_huge_picture", {huge}, 0},
    };
    // 65536 rows: one row more than a JPEG frame can hold.
    std::vector<std::vector<uint8_t>> tall(4096, complete(makeColourImage(8, 16), 16, ycc420)[0]);
    cases.push_back({"taller_than_jpeg_allows", tall, 0});

    testing::internal::CaptureStderr();
    for (const auto& c : cases)
        EXPECT_TRUE(joinJPEGStrips(spansOf(c.strips), {}, c.pictureHeight).empty()) << c.name;
    const auto messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("Cannot join JPEG strips: "), std::string::npos);

    // The same strips, well formed, do join: the failures above are the mutations' doing.
    EXPECT_FALSE(joinJPEGStrips(spansOf(base), {}).empty());
}

// The slide's thumbnail (directory 1) and macro (directory 3) are stored as 16-row JPEG strips
// with JPEGTables. libtiff decodes each strip on its own; the joined picture must agree.
TEST(JpegStripJoin, RealSlidePicturesMatchLibtiff)
{
    CORVANE_REQUIRE_SLIDE(slide, "CMU-1-Small-Region.svs");
    for (int directory : {1, 3})
    {
        SCOPED_TRACE(testing::Message() << "directory " << directory);
        const auto stored = readStoredStrips(slide, directory);
        ASSERT_TRUE(stored.has_value());
        ASSERT_FALSE(stored->jpegTables.empty());
        const auto joined =
            joinJPEGStrips(spansOf(stored->strips), stored->jpegTables, int(stored->height));
        ASSERT_FALSE(joined.empty());

        const auto dir = scratchDir("join-" + std::to_string(directory));
        ASSERT_TRUE(
            (runCommand("tiffcp -c none '" + slide.string() + "," + std::to_string(directory) +
                        "' '" + (dir / "ref.tif").string() + "'") == 0));
        const auto reference = readStoredStrips(dir / "ref.tif", 0);
        ASSERT_TRUE(reference.has_value());
        std::vector<uint8_t> expected;
        for (const auto& strip : reference->strips)
            expected.insert(expected.end(), strip.begin(), strip.end());

        const auto decoded = decodeJpeg(joined);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, int(stored->width));
        EXPECT_EQ(decoded.height, int(stored->height));
        const auto diff = comparePixels(decoded.pixels, expected);
        EXPECT_LE(diff.maximum, 1) << "mean " << diff.mean;

        auto separately = decodeStripsSeparately(stored->strips, stored->jpegTables);
        separately.resize(expected.size());
        EXPECT_TRUE(decodeJpeg(joined, false).pixels == separately);
    }
}
