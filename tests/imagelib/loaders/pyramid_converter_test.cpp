// Pyramids written by a common converter (libvips), read by the loader and compared with
// libvips' own decode of every level through libtiff: the layouts generic converters produce
// (Deflate or LZW with the horizontal predictor, JPEG with YCbCr tables, BigTIFF, 16-bit gray).

#include "fixture_reference.h"
#include "pyramid_test_support.h"
#include "tiff_tools.h"

#include <gtest/gtest.h>

using namespace corvane::test;
using namespace pyramid_test;

TEST(PyramidConverter, LibvipsPyramidsEqualLibvipsDecode)
{
    // The test is skipped when the vips tool cannot be run.
    if (!toolAvailable("vips"))
        GTEST_SKIP() << "vips not installed";
    struct Case
    {
        const char* name;
        int bands, bits;
        const char* options;
    };
    // One band is written as PGM and three bands as PPM. Only the gray case uses 16 bits.
    const Case cases[] = {
        {"deflate predictor", 3, 8, "--compression deflate --predictor horizontal"},
        {"lzw predictor", 3, 8, "--compression lzw --predictor horizontal"},
        {"uncompressed BigTIFF", 3, 8, "--compression none --bigtiff"},
        {"jpeg", 3, 8, "--compression jpeg --Q 85"},
        {"gray 16-bit deflate", 1, 16, "--compression deflate --predictor horizontal"},
        {"gray 8-bit lzw", 1, 8, "--compression lzw"},
    };
    const auto folder = scratchDir("pyramid-converter");
    int index = 0;
    for (const auto& c : cases)
    {
        const auto source =
            folder / ("source" + std::to_string(index) + (c.bands == 1 ? ".pgm" : ".ppm"));
        // `index` is incremented only here, after the source name has used it, so each source and
        // its converted file share a number.
        const auto path = folder / ("converted" + std::to_string(index++) + ".tif");
        ASSERT_TRUE(writePnm(source, 700, 500, c.bands, c.bits)) << c.name;
        // vips writes a tiled pyramid of 128 × 128 tiles, and each case appends its compression
        // options.
        const auto written = runTool(
            "vips tiffsave " + shellQuote(source.string()) + " " + shellQuote(path.string()) +
            " --tile --pyramid --tile-width 128 --tile-height 128 " + c.options);
        ASSERT_EQ(written.exitCode, 0) << c.name << ": " << written.output;

        auto loader = openPyramid(path);
        ASSERT_TRUE(loader) << c.name;
        const auto sizes = loader->getLevelSizes(0);
        // A 700 × 500 image in 128-pixel tiles must have at least three levels.
        ASSERT_GE(sizes.size(), 3u) << c.name;
        // A YCbCr file is requested as RGB so its tiles can be compared with the RGB reference
        // decode.
        const int format =
            loader->getPixelFormat(0, 0) == PF_YCBCR ? PF_RGB : loader->getPixelFormat(0, 0);
        for (int level = 0; level < int(sizes.size()); ++level)
        {
            const ImageSize size = sizes[size_t(level)];
            std::string log;
            // The reference is vips' own decode of this level, at the size the loader reports for
            // it.
            const auto reference =
                decodeWithVips(path, level, size.width, size.height, c.bands, c.bits, &log);
            ASSERT_TRUE(reference) << c.name << " level " << level << ": " << log;
            const ImageSize grid = loader->getTileGrid(level, 0);
            for (int row = 0; row < grid.height; ++row)
                for (int column = 0; column < grid.width; ++column)
                {
                    const auto tile = loadPicture(*loader, column, row, level, format);
                    ASSERT_TRUE(tile) << c.name << " " << level << ":" << column << "," << row;
                    // The tile origin is column × 128 and row × 128. Edge tiles compare against a
                    // shorter crop; for example, column 5 of a 700-wide level starts at 640 and is
                    // 60 wide.
                    const int x = column * 128, y = row * 128;
                    const auto d =
                        comparePictures(*tile, reference->crop(x, y, std::min(128, size.width - x),
                                                               std::min(128, size.height - y)));
                    // The shapes must match and every sample must be equal, with no tolerance even
                    // for JPEG.
                    ASSERT_TRUE(d.sameShape && d.maxAbs == 0)
                        << c.name << " " << level << ":" << column << "," << row << " " << d;
                }
        }
    }
}
