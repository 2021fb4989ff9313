// The pyramid loader on real files written by scanners and converters, checked against
// independent readers: OpenSlide for the Aperio slide, libvips and libtiff for generic TIFFs.
// Every test skips when the shared slides are absent.

#include "core/vx_raw_tile.h"
#include "decode/vx_tileDecoder_base.h"
#include "fixture_reference.h"
#include "pyramid_test_support.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace corvane::test;
using namespace pyramid_test;

TEST(PyramidRealSlides, AperioStructureAndMetadata)
{
    // The test skips unless the shared slide exists, and binds its location to path.
    CORVANE_REQUIRE_SLIDE(path, "CMU-1-Small-Region.svs");
    auto loader = openPyramid(path);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->getImageCount(), 1);
    EXPECT_EQ(loader->getFormatKind(), 2);
    EXPECT_EQ(loader->getLevelSizes(0), (std::vector<ImageSize> {{2220, 2967}}));
    EXPECT_EQ(loader->getTileSize(0), (ImageSize {240, 240}));
    // With 240-pixel tiles over 2220 × 2967 the grid is ceil(9.25) = 10 columns and ceil(12.36) =
    // 13 rows, hence 130 tiles.
    EXPECT_EQ(loader->getTileGrid(0, 0), (ImageSize {10, 13}));
    EXPECT_EQ(loader->getTileCount(0), 130);
    // 7 is the TIFF JPEG compression code; this level's JPEG tables block, checked below, is 289
    // bytes.
    EXPECT_EQ(loader->getCompression(0), 7);
    EXPECT_EQ(loader->getSubsampling(0), 4);
    EXPECT_EQ(loader->getPixelFormat(0, 0), PF_RGB);
    EXPECT_EQ(loader->getMagnification(0), 20.0);
    EXPECT_NEAR(loader->getResolution().x, 25400.0 / 0.499, 1e-6);
    EXPECT_EQ(loader->getResolution().x, loader->getResolution().y);
    EXPECT_EQ(loader->getDescription().rfind("Aperio Image Library", 0), 0u);
    EXPECT_EQ(loader->getFileSize(), static_cast<int64_t>(std::filesystem::file_size(path)));
    EXPECT_TRUE(loader->canDecode(0));

    vx_ptr<vx_raw_tile> tables;
    ASSERT_TRUE(loader->getJPEGTables(0, 0, tables));
    EXPECT_EQ(tables->getSize(), 289);

    // Stored bytes exactly as libtiff reads them.
    const auto libtiff = readWithLibtiff(path, false);
    ASSERT_TRUE(libtiff.opened);
    // Index i maps to column i % 10 and row i / 10 on the 10-column grid. So 0 is the top-left
    // tile, 9 the last tile of the first row, and 129 the bottom-right edge tile at (9, 12).
    for (int index : {0, 9, 129})
    {
        vx_ptr<vx_raw_tile> raw;
        ASSERT_TRUE(loader->readRawTile(index % 10, index / 10, 0, 0, raw)) << index;
        const auto& expected = libtiff.directories[0].rawBlocks[size_t(index)];
        ASSERT_EQ(size_t(raw->getSize()), expected.size()) << index;
        // readRawTile must hand back the stored bytes untouched, identical to libtiff's block at
        // the same index.
        EXPECT_EQ(0, std::memcmp(raw->getData(), expected.data(), expected.size())) << index;
        EXPECT_EQ(raw->getCompression(), 7);
    }

    // The three untiled directories must surface as associated pictures at the special level
    // values, decoded at their stored sizes.
    for (const auto& [level, size] : {std::pair {ASSOCIATED_THUMBNAIL, ImageSize {574, 768}},
                                      std::pair {ASSOCIATED_LABEL, ImageSize {387, 463}},
                                      std::pair {ASSOCIATED_MACRO, ImageSize {1280, 431}}})
    {
        EXPECT_TRUE(loader->hasTile(0, 0, level, 0)) << level;
        const auto picture = loadPicture(*loader, 0, 0, level, PF_RGB);
        ASSERT_TRUE(picture) << level;
        EXPECT_EQ(picture->width, size.width) << level;
        EXPECT_EQ(picture->height, size.height) << level;
    }
    vx_ptr<vx_raw_tile> thumbnail;
    // readThumbnail returns the thumbnail still JPEG-compressed, at its full 574 × 768 size.
    ASSERT_TRUE(loader->readThumbnail(thumbnail));
    EXPECT_EQ(thumbnail->getCompression(), 7);
    EXPECT_EQ(thumbnail->getTileSize(), (ImageSize {574, 768}));
}

TEST(PyramidRealSlides, AperioTilesEqualOpenSlidePixelForPixel)
{
    CORVANE_REQUIRE_SLIDE(shared, "CMU-1-Small-Region.svs");
    const auto path = linkInScratch(shared, "pyramid-openslide-tiles");
    std::string log;
    // OpenSlide decodes all of level 0 once, and each tile is then compared with its own crop.
    const auto reference = decodeWithOpenslide(path, "level:0", &log);
    ASSERT_TRUE(reference) << log;
    auto loader = openPyramid(path);
    ASSERT_TRUE(loader);
    const ImageSize grid = loader->getTileGrid(0, 0);
    for (int row = 0; row < grid.height; ++row)
        for (int column = 0; column < grid.width; ++column)
        {
            const auto tile = loadPicture(*loader, column, row, 0, PF_RGB);
            ASSERT_TRUE(tile) << column << "," << row;
            // Edge tiles are cropped: the last column starts at x = 2160 and is 60 wide, and the
            // last row starts at y = 2880 and is 87 high.
            const int x = column * 240, y = row * 240;
            const auto expected =
                reference->crop(x, y, std::min(240, 2220 - x), std::min(240, 2967 - y));
            const auto d = comparePictures(*tile, expected);
            ASSERT_TRUE(d.sameShape) << column << "," << row;
            // The JPEG tiles must equal OpenSlide's output exactly, not just within a tolerance.
            ASSERT_EQ(d.maxAbs, 0u) << "tile " << column << "," << row << ": " << d;
        }
}

TEST(PyramidRealSlides, AperioAssociatedPicturesMatchOpenSlide)
{
    CORVANE_REQUIRE_SLIDE(shared, "CMU-1-Small-Region.svs");
    const auto path = linkInScratch(shared, "pyramid-openslide-associated");
    auto loader = openPyramid(path);
    ASSERT_TRUE(loader);
    // Each entry pairs OpenSlide's name for an associated image with the loader's level constant
    // for it.
    for (const auto& [name, level] :
         {std::pair {"label", ASSOCIATED_LABEL}, std::pair {"macro", ASSOCIATED_MACRO},
          std::pair {"thumbnail", ASSOCIATED_THUMBNAIL}})
    {
        std::string log;
        const auto reference = decodeWithOpenslide(path, name, &log);
        ASSERT_TRUE(reference) << name << ": " << log;
        const auto picture = loadPicture(*loader, 0, 0, level, PF_RGB);
        ASSERT_TRUE(picture) << name;
        const auto d = comparePictures(*picture, *reference);
        ASSERT_TRUE(d.sameShape) << name;
        // Lossy pictures may differ in single samples, so only the mean is bounded here.
        EXPECT_LT(d.meanAbs, 1.0) << name << ": " << d;
    }
    // The label is lossless (LZW): it must agree exactly.
    const auto label = loadPicture(*loader, 0, 0, ASSOCIATED_LABEL, PF_RGB);
    const auto reference = decodeWithOpenslide(path, "label");
    ASSERT_TRUE(label && reference);
    EXPECT_EQ(comparePictures(*label, *reference).maxAbs, 0u);
}

TEST(PyramidRealSlides, TileLargerThanImageIsCroppedToTheImage)
{
    CORVANE_REQUIRE_SLIDE(shared, "small.svs");
    const auto path = linkInScratch(shared, "pyramid-small");
    auto loader = openPyramid(path);
    ASSERT_TRUE(loader);
    // The single tile must come out at the image size, 16 × 16, for its shape to match
    // OpenSlide's.
    EXPECT_EQ(loader->getLevelSize(0, 0), (ImageSize {16, 16}));
    EXPECT_EQ(loader->getTileGrid(0, 0), (ImageSize {1, 1}));
    const auto tile = loadPicture(*loader, 0, 0, 0, PF_RGB);
    ASSERT_TRUE(tile);
    const auto reference = decodeWithOpenslide(path, "level:0");
    ASSERT_TRUE(reference);
    const auto d = comparePictures(*tile, *reference);
    EXPECT_TRUE(d.sameShape);
    EXPECT_EQ(d.maxAbs, 0u) << d;

    // Its second directory is an Aperio thumbnail ("16x16 -> 16x16 - ...").
    const auto thumbnail = loadPicture(*loader, 0, 0, ASSOCIATED_THUMBNAIL, PF_RGB);
    const auto referenceThumbnail = decodeWithOpenslide(path, "thumbnail");
    ASSERT_TRUE(thumbnail && referenceThumbnail);
    const auto t = comparePictures(*thumbnail, *referenceThumbnail);
    EXPECT_TRUE(t.sameShape);
    EXPECT_LT(t.meanAbs, 1.0) << t;
}

TEST(PyramidRealSlides, DamagedTileFailsCleanlyEveryTime)
{
    CORVANE_REQUIRE_SLIDE(path, "unreadable.svs");
    auto loader = openPyramid(path);
    ASSERT_TRUE(loader);
    auto container = vx_createImageContainer();
    // Capturing stderr across all three attempts lets the check below count how often the failure
    // is reported.
    testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_FALSE(loader->loadTile(0, 0, 0, 0, container.get(), PF_RGB)) << attempt;
    const std::string messages = testing::internal::GetCapturedStderr();
    // A single expected line means a failing tile is reported once, not once per attempt.
    EXPECT_EQ(messages, "Cannot load tile (0, 0) of level 0: JPEG data not decodable\n")
        << "one line, however often a tile thread retries";
    vx_ptr<vx_raw_tile> raw;
    EXPECT_TRUE(loader->readRawTile(0, 0, 0, 0, raw)) << "the stored bytes are still there";
    EXPECT_TRUE(loader->hasTile(0, 0, ASSOCIATED_THUMBNAIL, 0));
    // hasTile reports the thumbnail from its directory alone, while decoding its strip fails.
    EXPECT_FALSE(loadPicture(*loader, 0, 0, ASSOCIATED_THUMBNAIL, PF_RGB))
        << "its strip is damaged too";
}

TEST(PyramidRealSlides, DeflatePyramidEqualsLibvips)
{
    CORVANE_REQUIRE_SLIDE(shared, "boxes.tiff");
    const auto path = linkInScratch(shared, "pyramid-boxes");
    auto loader = openPyramid(path);
    ASSERT_TRUE(loader);
    // Kind 0 and compression 8, the Adobe Deflate code, mark a generic TIFF rather than an Aperio
    // slide.
    EXPECT_EQ(loader->getFormatKind(), 0);
    EXPECT_EQ(loader->getCompression(0), 8);
    EXPECT_EQ(loader->getMagnification(0), 0.0) << "no description: the tags are not consulted";
    const auto sizes = loader->getLevelSizes(0);
    // Each level halves the previous one, rounding down: 75 / 2 = 37 and 62 / 2 = 31.
    ASSERT_EQ(sizes, (std::vector<ImageSize> {{300, 250}, {150, 125}, {75, 62}, {37, 31}}));
    for (int level = 0; level < int(sizes.size()); ++level)
    {
        std::string log;
        const auto reference = decodeWithVips(path, level, sizes[size_t(level)].width,
                                              sizes[size_t(level)].height, 3, 8, &log);
        ASSERT_TRUE(reference) << log;
        const ImageSize grid = loader->getTileGrid(level, 0);
        for (int row = 0; row < grid.height; ++row)
            for (int column = 0; column < grid.width; ++column)
            {
                const auto tile = loadPicture(*loader, column, row, level, PF_RGB);
                ASSERT_TRUE(tile) << level << ":" << column << "," << row;
                // With 64-pixel tiles, level 0's 300 × 250 forms a 5 × 4 grid whose edge tiles are
                // 44 wide and 58 high.
                const int x = column * 64, y = row * 64;
                const auto expected = reference->crop(x, y, std::min(64, reference->width - x),
                                                      std::min(64, reference->height - y));
                const auto d = comparePictures(*tile, expected);
                // Deflate is lossless, so every tile must match libvips exactly.
                ASSERT_TRUE(d.sameShape && d.maxAbs == 0)
                    << level << ":" << column << "," << row << " " << d;
            }
    }
}

TEST(PyramidRealSlides, UnknownCodecOpensAndEveryTileFailsWithOneReason)
{
    CORVANE_REQUIRE_SLIDE(path, "unopenable.tiff");
    auto loader = openPyramid(path);
    ASSERT_TRUE(loader) << "a tiled first directory opens whatever its codec";
    // The unknown compression is reported as stored, and both canDecode and createTileDecoder
    // refuse it.
    EXPECT_EQ(loader->getCompression(0), 52479);
    EXPECT_FALSE(loader->canDecode(0));
    vx_ptr<vx_tileDecoder_base> decoder;
    EXPECT_FALSE(loader->createTileDecoder(decoder, 0));
    auto container = vx_createImageContainer();
    testing::internal::CaptureStderr();
    // Five loadTile calls plus one readTile must together log only the single message below.
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_FALSE(loader->loadTile(0, 0, 0, 0, container.get(), PF_RGB));
    vx_ptr<vx_raw_tile> tile;
    EXPECT_FALSE(loader->readTile(0, 0, 0, 0, tile));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages, "Tiles with compression 52479 cannot be decoded\n");
    EXPECT_TRUE(loader->readRawTile(0, 0, 0, 0, tile)) << "stored bytes stay readable";
}
