// The flat TIFF loader against fixture files: level-0 pixels in every sample layout, reduced
// levels against a cubic reduction computed here, refused and hostile files, metadata and
// concurrent reads.

#include "core/vx_file_stream.h"
#include "core/vx_image_container.h"
#include "core/vx_raw_tile.h"
#include "fixture_reference.h"
#include "fixture_slides.h"
#include "loaders/flat_tiff_loader.h"
#include "paths.h"
#include "tiff_tools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace corvane::test;

namespace
{
vx_ptr<TIFFVirtualTileLoader> openFlat(const std::filesystem::path& path,
                                       std::string* reason = nullptr)
{
    vx_ptr<vx_stream> stream;
    if (vx_openFileStream(path.c_str(), stream) != VX_OK)
        return nullptr;
    return vx_openFlatTiffLoader(stream, reason);
}

// The visible pixels of a container as a picture (16-bit samples in host order).
Picture toPicture(imageContainer& container)
{
    const int bits = container.getBitsPerChannel();
    Picture picture(container.getWidth(), container.getHeight(), container.getChannels(), bits);
    const ContainerLock pin(&container);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(picture.data.data() + y * picture.rowBytes(), pin.data() + y * pin.stride(),
                    picture.rowBytes());
    return picture;
}

std::optional<Picture> loadTilePicture(vx_tileloader_base& loader, int column, int row, int level)
{
    const auto container = vx_createImageContainer();
    if (!loader.loadTile(column, row, level, 0, container.get(), loader.getPixelFormat(level, 0)))
        return std::nullopt;
    return toPicture(*container);
}

int32_t formatOf(PixelKind kind)
{
    switch (kind)
    {
    case PixelKind::Rgb8:
        return PF_RGB;
    case PixelKind::Gray8:
        return PF_GRAY;
    case PixelKind::Gray16:
        return PF_GRAY16;
    case PixelKind::Rgb16:
        return PF_RGB48;
    }
    return PF_NONE;
}

double catmullRom(double x)
{
    x = std::abs(x);
    if (x < 1)
        return 1.5 * x * x * x - 2.5 * x * x + 1;
    if (x < 2)
        return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    return 0;
}

// What a reduced tile must hold: the 256·s block at the tile's place (white past the image)
// resampled to 256 × 256 with Catmull-Rom, pixel centres aligned, edges of the block repeated;
// cut to the tile's visible size.
Picture referenceReducedTile(const Picture& source, int scale, int column, int row, int width,
                             int height)
{
    const int block = 256 * scale;
    const int x0 = column * block;
    const int y0 = row * block;
    const uint32_t white = source.bitsPerSample == 16 ? 65535 : 255;
    const auto at = [&](int bx, int by, int c) -> double
    {
        bx = std::clamp(bx, 0, block - 1);
        by = std::clamp(by, 0, block - 1);
        const int x = x0 + bx;
        const int y = y0 + by;
        return x < source.width && y < source.height ? source.sample(x, y, c) : white;
    };
    Picture out(width, height, source.channels, source.bitsPerSample);
    for (int j = 0; j < height; ++j)
    {
        const double cy = (j + 0.5) * scale - 0.5;
        const int fy = static_cast<int>(std::floor(cy));
        for (int i = 0; i < width; ++i)
        {
            const double cx = (i + 0.5) * scale - 0.5;
            const int fx = static_cast<int>(std::floor(cx));
            for (int c = 0; c < source.channels; ++c)
            {
                double sum = 0;
                for (int ty = fy - 1; ty <= fy + 2; ++ty)
                    for (int tx = fx - 1; tx <= fx + 2; ++tx)
                        sum += catmullRom(cx - tx) * catmullRom(cy - ty) * at(tx, ty, c);
                out.setSample(i, j, c,
                              static_cast<uint32_t>(std::clamp(std::lround(sum), 0L, long(white))));
            }
        }
    }
    return out;
}

struct PixelCase
{
    const char* name;
    PixelKind kind;
    int width, height, rowsPerStrip;
    TiffLayout layout;
    uint16_t compression = kCompressionNone;
    int predictor = 1;
};

const PixelCase pixelCases[] = {
    {"rgb8_1000x700", PixelKind::Rgb8, 1000, 700, 16, {}},
    {"gray8_one_row_strips", PixelKind::Gray8, 1000, 700, 1, {}},
    {"gray16_big_endian", PixelKind::Gray16, 600, 500, 7, {false, true}},
    {"rgb16_single_strip", PixelKind::Rgb16, 700, 300, 300, {}},
    {"rgb16_bigtiff_big_endian", PixelKind::Rgb16, 520, 270, 5, {true, true}},
    {"gray8_rows_per_strip_beyond_height", PixelKind::Gray8, 300, 260, 65535, {}},
    {"gray8_narrow_whole_rows", PixelKind::Gray8, 200, 900, 10, {}},
    // LZW strips, as the export writes them and as other tools do.
    {"rgb8_lzw_predictor", PixelKind::Rgb8, 1000, 700, 30, {}, kCompressionLzw, 2},
    {"gray8_lzw", PixelKind::Gray8, 700, 530, 64, {}, kCompressionLzw, 1},
    {"gray16_lzw_predictor_big_endian",
     PixelKind::Gray16,
     600,
     500,
     7,
     {false, true},
     kCompressionLzw,
     2},
    {"rgb16_lzw_predictor_single_strip", PixelKind::Rgb16, 300, 290, 65535, {}, kCompressionLzw, 2},
};

class FlatPixels : public ::testing::TestWithParam<PixelCase>
{
};

TEST_P(FlatPixels, LevelZeroTilesAreTheStoredPixelsWithWhiteBeyondTheEdge)
{
    const PixelCase& c = GetParam();
    FlatOptions options;
    options.name = std::string(c.name) + ".tif";
    options.layout = c.layout;
    options.width = c.width;
    options.height = c.height;
    options.pixels = c.kind;
    // The builder writes strips of rowsPerStrip rows; a value past the height is one strip.
    options.rowsPerStrip = c.rowsPerStrip;
    options.compression = c.compression;
    options.predictor = c.predictor;
    const auto slide = buildFlatTiff(scratchDir(c.name), options);
    std::string reason;
    const auto loader = openFlat(slide.path, &reason);
    ASSERT_TRUE(loader) << reason;
    EXPECT_EQ(loader->getPixelFormat(0, 0), formatOf(c.kind));
    const Picture& source = slide.levels[0].picture;
    const ImageSize grid = loader->getTileGrid(0, 0);
    ASSERT_EQ(grid, (ImageSize {(c.width + 255) / 256, (c.height + 255) / 256}));
    const uint8_t white = 0xFF;
    for (int row = 0; row < grid.height; ++row)
        for (int column = 0; column < grid.width; ++column)
        {
            const auto container = vx_createImageContainer();
            ASSERT_TRUE(loader->loadTile(column, row, 0, 0, container.get(), formatOf(c.kind)));
            const int w = std::min(256, c.width - column * 256);
            const int h = std::min(256, c.height - row * 256);
            const Picture tile = toPicture(*container);
            const auto diff = comparePictures(tile, source.crop(column * 256, row * 256, w, h));
            ASSERT_TRUE(diff.sameShape && diff.maxAbs == 0)
                << "tile " << column << "," << row << ": " << diff;
            // The buffer keeps the full tile, white past the image.
            ASSERT_EQ(container->getFullSize(), (ImageSize {256, 256}));
            container->uncrop();
            const Picture full = toPicture(*container);
            const size_t pixelBytes = full.rowBytes() / 256;
            for (int y = 0; y < 256; ++y)
                for (int x = (y < h ? w : 0); x < 256; ++x)
                    for (size_t b = 0; b < pixelBytes; ++b)
                        ASSERT_EQ(full.data[y * full.rowBytes() + x * pixelBytes + b], white)
                            << "padding at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FlatPixels, ::testing::ValuesIn(pixelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlatTiffLoader, RightMostTileOfA1000PixelImageHas232ImageColumns)
{
    const auto slide = buildFlatTiff(scratchDir("edge1000"), {});
    const auto loader = openFlat(slide.path);
    ASSERT_TRUE(loader);
    const auto container = vx_createImageContainer();
    ASSERT_TRUE(loader->loadTile(3, 2, 0, 0, container.get(), PF_RGB));
    EXPECT_EQ(container->getWidth(), 232);
    EXPECT_EQ(container->getHeight(), 700 - 512);
}

struct ReducedCase
{
    const char* name;
    PixelKind kind;
    int width, height;
    int level;
    bool bigEndian;
    uint32_t tolerance;
    uint16_t compression = kCompressionNone;
};

// Reduced levels exist only past 4 × 256 pixels a side (scale 4) and 4 × 1024 (scale 16).
const ReducedCase reducedCases[] = {
    {"rgb8_scale4", PixelKind::Rgb8, 1500, 1300, 1, false, 1},
    {"gray16_scale4_big_endian", PixelKind::Gray16, 1300, 1100, 1, true, 2},
    {"rgb16_scale4", PixelKind::Rgb16, 1100, 1100, 1, false, 2},
    {"gray8_scale16", PixelKind::Gray8, 4200, 4150, 2, false, 1},
    {"rgb8_scale4_lzw", PixelKind::Rgb8, 1500, 1300, 1, false, 1, kCompressionLzw},
    {"gray8_scale16_lzw", PixelKind::Gray8, 4200, 4150, 2, false, 1, kCompressionLzw},
};

class FlatReduced : public ::testing::TestWithParam<ReducedCase>
{
};

TEST_P(FlatReduced, TilesMatchACubicReductionOfTheWholeBlock)
{
    const ReducedCase& c = GetParam();
    FlatOptions options;
    options.name = std::string(c.name) + ".tif";
    options.width = c.width;
    options.height = c.height;
    options.pixels = c.kind;
    options.layout.bigEndian = c.bigEndian;
    options.compression = c.compression;
    options.predictor = c.compression == kCompressionLzw ? 2 : 1;
    const auto slide = buildFlatTiff(scratchDir(c.name), options);
    const auto loader = openFlat(slide.path);
    ASSERT_TRUE(loader);
    const int scale = c.level == 1 ? 4 : 16;
    const ImageSize size = loader->getLevelSize(c.level, 0);
    ASSERT_EQ(size, (ImageSize {c.width / scale, c.height / scale}));
    const ImageSize grid = loader->getTileGrid(c.level, 0);
    for (int row = 0; row < grid.height; ++row)
        for (int column = 0; column < grid.width; ++column)
        {
            const auto tile = loadTilePicture(*loader, column, row, c.level);
            ASSERT_TRUE(tile) << column << "," << row;
            const int w = std::min(256, size.width - column * 256);
            const int h = std::min(256, size.height - row * 256);
            const Picture expected =
                referenceReducedTile(slide.levels[0].picture, scale, column, row, w, h);
            const auto diff = comparePictures(*tile, expected);
            EXPECT_TRUE(diff.sameShape && diff.maxAbs <= c.tolerance)
                << "tile " << column << "," << row << ": " << diff;
        }
}

INSTANTIATE_TEST_SUITE_P(Levels, FlatReduced, ::testing::ValuesIn(reducedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reduction must equal what resampling the whole 1024 × 1024 block at once gives.
TEST(FlatTiffLoader, ReducedTileEqualsTheWholeBlockResample)
{
    FlatOptions options;
    options.width = 1400;
    options.height = 1200;
    const auto slide = buildFlatTiff(scratchDir("whole_block"), options);
    const auto loader = openFlat(slide.path);
    ASSERT_TRUE(loader);
    const Picture& source = slide.levels[0].picture;
    for (const auto [column, row] : {std::pair {0, 0}, std::pair {1, 1}})
    {
        const auto block = vx_createImageContainer();
        ASSERT_TRUE(block->create(PF_RGB, 1024, 1024, false));
        block->fill(255);
        {
            const ContainerLock pin(block.get());
            for (int y = 0; y < 1024 && row * 1024 + y < source.height; ++y)
            {
                const int w = std::min(1024, source.width - column * 1024);
                std::memcpy(pin.data() + y * pin.stride(),
                            source.data.data() + (row * 1024 + y) * source.rowBytes() +
                                column * 1024 * 3,
                            size_t(w) * 3);
            }
        }
        const auto whole = vx_createImageContainer();
        ASSERT_TRUE(whole->resizeFrom(block.get(), 0, 0, 1024, 1024, 256, 256, 4));
        const Picture expected = toPicture(*whole);
        const auto tile = loadTilePicture(*loader, column, row, 1);
        ASSERT_TRUE(tile);
        const Picture cut = expected.crop(0, 0, tile->width, tile->height);
        const auto diff = comparePictures(*tile, cut);
        EXPECT_TRUE(diff.sameShape && diff.maxAbs <= 1) << diff;
    }
}

TEST(FlatTiffLoader, ReportsMetadataAndTheInterfaceDefaults)
{
    FlatOptions options;
    options.description = "flat scan | of a slide";
    options.resolution = ResolutionTags {40000, 1, 3};
    const auto slide = buildFlatTiff(scratchDir("metadata"), options);
    const auto loader = openFlat(slide.path);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->getDescription(), "flat scan | of a slide");
    EXPECT_EQ(loader->getMagnification(0), 40);
    EXPECT_DOUBLE_EQ(loader->getResolution().x, 101600.0);
    EXPECT_DOUBLE_EQ(loader->getResolution().y, 101600.0);
    EXPECT_EQ(loader->getFileSize(), int64_t(std::filesystem::file_size(slide.path)));
    EXPECT_EQ(loader->getImageCount(), 1);
    EXPECT_EQ(loader->getCompression(0), 1);
    EXPECT_EQ(loader->getSubsampling(0), 1);
    EXPECT_EQ(loader->getFormatKind(), 0);
    EXPECT_EQ(loader->getTileSize(0), (ImageSize {256, 256}));
    EXPECT_EQ(loader->getLevelSizes(0), (std::vector<ImageSize> {{1000, 700}}));
    EXPECT_EQ(loader->getTileCount(0), 12);
    EXPECT_EQ(loader->getTileGrid(1, 0), (ImageSize {}));
    EXPECT_EQ(loader->getLevelSize(1, 0), (ImageSize {}));
    EXPECT_FALSE(loader->hasTile(-1, 0, 0, 0));
    EXPECT_FALSE(loader->hasTile(4, 0, 0, 0));
    EXPECT_FALSE(loader->hasTile(0, 0, 0, 1));
    EXPECT_TRUE(loader->hasTile(3, 2, 0, 0));
    vx_ptr<vx_raw_tile> raw;
    EXPECT_FALSE(loader->readTile(0, 0, 0, 0, raw));
    EXPECT_FALSE(loader->canDecode(0));
    const auto container = vx_createImageContainer();
    EXPECT_FALSE(loader->loadTile(4, 0, 0, 0, container.get(), PF_RGB));
    EXPECT_FALSE(loader->loadTile(0, 0, -1, 0, container.get(), PF_RGB));
    // Conversions the container cannot make fail the call.
    EXPECT_FALSE(loader->loadTile(0, 0, 0, 0, container.get(), PF_MULTI8));
    EXPECT_TRUE(loader->loadTile(0, 0, 0, 0, container.get(), PF_BGR));
    EXPECT_EQ(container->getType(), PF_BGR);
}

struct RefusedCase
{
    const char* name;
    std::function<FixtureSlide(const std::filesystem::path&)> build;
    const char* reason; // part of the one-line reason
};

FixtureSlide mutated(const std::filesystem::path& folder, FlatOptions options,
                     const std::function<void(FixtureSlide&)>& mutate)
{
    auto slide = buildFlatTiff(folder, options);
    mutate(slide);
    slide.save();
    return slide;
}

FlatOptions deflate()
{
    FlatOptions o;
    o.compression = kCompressionDeflate;
    return o;
}

FlatOptions tiledUncompressed()
{
    FlatOptions o;
    o.tiled = true;
    return o;
}

FlatOptions withoutRowsPerStrip()
{
    FlatOptions o;
    o.rowsPerStripTag = false;
    return o;
}

const RefusedCase refusedCases[] = {
    {"deflate", [](const auto& f) { return buildFlatTiff(f, deflate()); }, "compress"},
    // One LZW strip that would decode to 100 MB: refused before anything is read.
    {"lzw_strip_too_large",
     [](const auto& f)
     {
         FixtureSlide slide;
         slide.path = f / "huge_strip.tif";
         const auto built = buildTiff(false, true,
                                      {{{{256, kLong, {100000}},
                                         {257, kLong, {1000}},
                                         {258, kShort, {8}},
                                         {259, kShort, {kCompressionLzw}},
                                         {262, kShort, {1}},
                                         {273, kLong, {8}},
                                         {277, kShort, {1}},
                                         {278, kLong, {1000}},
                                         {279, kLong, {4}}}}});
         writeFileBytes(slide.path, built.bytes);
         return slide;
     },
     "too large"},
    {"lzw_floating_point_predictor",
     [](const auto& f)
     {
         FlatOptions o;
         o.compression = kCompressionLzw;
         o.predictor = 2;
         return mutated(f, o, [](auto& s) { setEntryValue(s.file, 0, kPredictor, 0, 3); });
     },
     "predictor"},
    {"tiled", [](const auto& f) { return buildFlatTiff(f, tiledUncompressed()); }, "tiled"},
    {"no_rows_per_strip", [](const auto& f) { return buildFlatTiff(f, withoutRowsPerStrip()); },
     "RowsPerStrip"},
    {"rows_per_strip_zero",
     [](const auto& f)
     { return mutated(f, {}, [](auto& s) { setEntryValue(s.file, 0, kRowsPerStrip, 0, 0); }); },
     "RowsPerStrip"},
    {"strip_beyond_file",
     [](const auto& f)
     {
         return mutated(f, {},
                        [](auto& s)
                        { setEntryValue(s.file, 0, kStripOffsets, 20, s.file.bytes.size() - 10); });
     },
     "strip"},
    {"strip_too_short",
     [](const auto& f) {
         return mutated(f, {}, [](auto& s) { setEntryValue(s.file, 0, kStripByteCounts, 3, 100); });
     },
     "strip"},
    {"strip_offset_zero",
     [](const auto& f)
     { return mutated(f, {}, [](auto& s) { setEntryValue(s.file, 0, kStripOffsets, 7, 0); }); },
     "strip"},
    {"too_few_strips",
     [](const auto& f)
     {
         return mutated(f, {},
                        [](auto& s)
                        {
                            setEntryCount(s.file, 0, kStripOffsets, 10);
                            setEntryCount(s.file, 0, kStripByteCounts, 10);
                        });
     },
     "cover"},
    {"rows_per_strip_larger_than_strips",
     [](const auto& f)
     { return mutated(f, {}, [](auto& s) { setEntryValue(s.file, 0, kRowsPerStrip, 0, 64); }); },
     "strip"},
    {"separate_planes",
     [](const auto& f)
     { return mutated(f, {}, [](auto& s) { setEntryValue(s.file, 0, kPlanarConfig, 0, 2); }); },
     "planes"},
    {"one_bit_samples",
     [](const auto& f)
     {
         FlatOptions o;
         o.pixels = PixelKind::Gray8;
         return mutated(f, o, [](auto& s) { setEntryValue(s.file, 0, kBitsPerSample, 0, 1); });
     },
     "samples"},
    {"ventana_strip_first_directory",
     [](const auto& f) { return buildVendorSlide(f, VendorLayout::VentanaMake); },
     "unsupported layout: Ventana"},
    {"philips_strip_first_directory",
     [](const auto& f) { return buildVendorSlide(f, VendorLayout::PhilipsUntiled); },
     "unsupported layout: Philips"},
    {"truncated",
     [](const auto& f)
     {
         auto slide = buildFlatTiff(f, {});
         truncateFile(slide.path, slide.file.bytes.size() / 2);
         return slide;
     },
     ""},
    {"not_a_tiff",
     [](const auto& f)
     {
         FixtureSlide slide;
         slide.path = f / "garbage.tif";
         const std::vector<uint8_t> junk(4096, 0x5A);
         writeFileBytes(slide.path, junk);
         return slide;
     },
     "not a TIFF"},
    {"empty",
     [](const auto& f)
     {
         FixtureSlide slide;
         slide.path = f / "empty.tif";
         writeFileBytes(slide.path, {});
         return slide;
     },
     "empty"},
};

class FlatRefused : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(FlatRefused, OpenFailsWithAReason)
{
    const RefusedCase& c = GetParam();
    const auto slide = c.build(scratchDir(c.name));
    std::string reason;
    EXPECT_FALSE(openFlat(slide.path, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find('\n'), std::string::npos);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(Files, FlatRefused, ::testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlatTiffLoader, AFileCutShortAfterOpeningFailsTheTilesPastTheCut)
{
    const auto slide = buildFlatTiff(scratchDir("cut_after_open"), {});
    const auto loader = openFlat(slide.path);
    ASSERT_TRUE(loader);
    // Strips come first in the file: keep the first two tile rows' worth.
    truncateFile(slide.path, slide.file.directories[0].blockOffsets[16]);
    const auto container = vx_createImageContainer();
    EXPECT_TRUE(loader->loadTile(0, 0, 0, 0, container.get(), PF_RGB));
    EXPECT_FALSE(loader->loadTile(0, 2, 0, 0, container.get(), PF_RGB));
}

// Files written by other tools: libtiff's tiffcp and libvips.
TEST(FlatTiffLoader, ReadsStripFilesWrittenByLibtiffAndVips)
{
    if (!toolAvailable("tiffcp") || !toolAvailable("vips"))
        GTEST_SKIP() << "tiffcp or vips not installed";
    const auto folder = scratchDir("tools");
    const auto pnm = folder / "source.ppm";
    ASSERT_TRUE(writePnm(pnm, 1100, 1030, 3, 8));
    const auto viaVips = folder / "vips.tif";
    const auto viaTiffcp = folder / "tiffcp.tif";
    ASSERT_TRUE(vipsConvert(pnm, viaVips, "compression=none"));
    ASSERT_TRUE(tiffcp("-c none -r 13", {viaVips}, viaTiffcp));
    for (const auto& path : {viaVips, viaTiffcp})
    {
        std::string reason;
        const auto loader = openFlat(path, &reason);
        ASSERT_TRUE(loader) << path << ": " << reason;
        ASSERT_EQ(loader->getLevelSizes(0), (std::vector<ImageSize> {{1100, 1030}, {275, 257}}));
        const auto tile = loadTilePicture(*loader, 4, 4, 0);
        ASSERT_TRUE(tile);
        ASSERT_EQ(tile->width, 76);
        ASSERT_EQ(tile->height, 6);
        for (int y = 0; y < tile->height; ++y)
            for (int x = 0; x < tile->width; ++x)
                for (int b = 0; b < 3; ++b)
                    ASSERT_EQ(tile->sample(x, y, b), pnmSample(1024 + x, 1024 + y, b, 8))
                        << path << " at " << x << "," << y;
    }
}

// Several threads reading the same tiles give what one thread reads.
TEST(FlatTiffLoader, ConcurrentLoadsMatchSequentialOnes)
{
    FlatOptions options;
    options.width = 1300;
    options.height = 1100;
    options.pixels = PixelKind::Rgb16;
    options.rowsPerStrip = 3;
    const auto slide = buildFlatTiff(scratchDir("concurrent"), options);
    const auto loader = openFlat(slide.path);
    ASSERT_TRUE(loader);
    struct Position
    {
        int column, row, level;
    };
    std::vector<Position> positions;
    for (int level = 0; level < 2; ++level)
    {
        const ImageSize grid = loader->getTileGrid(level, 0);
        for (int row = 0; row < grid.height; ++row)
            for (int column = 0; column < grid.width; ++column)
                positions.push_back({column, row, level});
    }
    std::vector<Picture> expected;
    for (const auto& p : positions)
        expected.push_back(*loadTilePicture(*loader, p.column, p.row, p.level));

    constexpr int threadCount = 6;
    std::vector<int> mismatches(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int pass = 0; pass < 3; ++pass)
                    for (size_t i = 0; i < positions.size(); ++i)
                    {
                        const size_t k = (i * 7 + t * 5 + pass) % positions.size();
                        const auto tile = loadTilePicture(*loader, positions[k].column,
                                                          positions[k].row, positions[k].level);
                        if (!tile || tile->data != expected[k].data)
                            ++mismatches[t];
                    }
            });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
} // namespace
