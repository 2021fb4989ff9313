// JPEG 2000 Aperio slides (33005 RGB and 33003 YCbCr 4:2:2 codestreams) checked against
// OpenSlide as an independent reader: every tile of every level, edge tiles included. Skips
// when OpenSlide is not there or cannot open the fixture.

#include "fixture_reference.h"
#include "fixture_slides.h"
#include "pyramid_test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>

using namespace corvane::test;
using namespace pyramid_test;

TEST(PyramidJ2kOpenSlide, TilesAgreeWithOpenSlide)
{
    struct Case
    {
        const char* name;
        uint16_t compression;
        // Per sample: both readers decode the same lossless RGB codestream.
        std::optional<uint32_t> maxAbs;
        // OpenSlide replicates subsampled chroma where we interpolate, so single samples near
        // colour edges may differ a lot more than the mean.
        double maxMean;
    };
    const Case cases[] = {
        {"33005 RGB", kCompressionJ2kRgb, 1u, 1.0},
        {"33003 YCbCr 4:2:2", kCompressionJ2kYCbCr, std::nullopt, 1.5},
    };
    const auto folder = scratchDir("pyramid-j2k-openslide");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SvsOptions o;
        o.name = c.compression == kCompressionJ2kRgb ? "j2k-rgb.svs" : "j2k-ycbcr.svs";
        o.compression = c.compression;
        // 3 x 2 tiles at level 0 with a narrow last column and a short last row.
        o.width = 600;
        o.height = 500;
        o.tileSize = 256;
        o.downsamples = {1, 4};
        const auto slide = buildSvs(folder, o);
        auto loader = openPyramid(slide.path);
        ASSERT_TRUE(loader);

        uint32_t worstMax = 0;
        double worstMean = 0;
        for (int level = 0; level < int(slide.levels.size()); ++level)
        {
            const auto& l = slide.levels[size_t(level)];
            std::string log;
            const auto reference =
                decodeWithOpenslide(slide.path, "level:" + std::to_string(level), &log);
            if (!reference)
                GTEST_SKIP() << "OpenSlide cannot read " << c.name << " level " << level << ": "
                             << log;
            ASSERT_EQ(reference->width, l.width()) << "level " << level;
            ASSERT_EQ(reference->height, l.height()) << "level " << level;
            for (int row = 0; row < l.rows(); ++row)
                for (int column = 0; column < l.columns(); ++column)
                {
                    const auto tile = loadPicture(*loader, column, row, level, PF_RGB);
                    ASSERT_TRUE(tile) << level << ":" << column << "," << row;
                    const int x = column * l.tileWidth, y = row * l.tileHeight;
                    const auto expected =
                        reference->crop(x, y, std::min(l.tileWidth, l.width() - x),
                                        std::min(l.tileHeight, l.height() - y));
                    const auto d = comparePictures(*tile, expected);
                    ASSERT_TRUE(d.sameShape) << level << ":" << column << "," << row;
                    worstMax = std::max(worstMax, d.maxAbs);
                    worstMean = std::max(worstMean, d.meanAbs);
                    if (c.maxAbs)
                        EXPECT_LE(d.maxAbs, *c.maxAbs)
                            << level << ":" << column << "," << row << " " << d;
                    EXPECT_LE(d.meanAbs, c.maxMean)
                        << level << ":" << column << "," << row << " " << d;
                }
        }
        std::cout << "[ info     ] " << c.name << " against OpenSlide: worst tile max " << worstMax
                  << ", worst tile mean " << worstMean << "\n";
    }
}
