// The pyramid loader on generated slides: every JPEG sampling and component-id variant of an
// Aperio SVS, lossless pyramids in every sample format, compression, predictor and byte order,
// JPEG 2000 pyramids, packed BigTIFF, and other makers' layouts that must be refused. Pixels are
// compared with what the fixture encoded (lossless) or with plain libjpeg's decode of the same
// stored tile (JPEG).

#include "core/vx_raw_tile.h"
#include "fixture_slides.h"
#include "pyramid_test_support.h"

#include <functional>
#include <gtest/gtest.h>

using namespace corvane::test;
using namespace pyramid_test;

namespace
{
// Starts from default SvsOptions and applies only the caller's edits, so each case below states
// just how its slide differs from the default one.
SvsOptions svs(const std::function<void(SvsOptions&)>& change)
{
    SvsOptions o;
    change(o);
    return o;
}

// Quality is fixed at 80 for every variant, so only sampling, component ids and colour vary; any
// JpegOptions field not set here keeps its default.
JpegOptions jpegOf(JpegSampling sampling, JpegComponentIds ids, JpegColour colour)
{
    JpegOptions o;
    o.quality = 80;
    o.sampling = sampling;
    o.ids = ids;
    o.colour = colour;
    return o;
}

// Every tile of every level decoded in its native format, compared with `expected`.
void expectEveryTile(vx_tileloader_base& loader, const FixtureSlide& slide,
                     const std::function<Picture(int, int, int)>& expected, uint32_t maxAbs,
                     const std::string& name)
{
    // Level count, level sizes and tile grids are asserted before any pixels are read, so a wrong
    // geometry stops the check at once instead of producing a flood of per-tile mismatches.
    const auto sizes = loader.getLevelSizes(0);
    ASSERT_EQ(sizes.size(), slide.levels.size()) << name;
    for (int level = 0; level < int(sizes.size()); ++level)
    {
        const auto& l = slide.levels[size_t(level)];
        ASSERT_EQ(sizes[size_t(level)], (ImageSize {l.width(), l.height()})) << name;
        ASSERT_EQ(loader.getTileGrid(level, 0), (ImageSize {l.columns(), l.rows()})) << name;
        // A level whose native format is PF_YCBCR is requested as PF_RGB; any other native format
        // is requested unchanged, so lossless samples are compared without any conversion.
        const int format =
            loader.getPixelFormat(level, 0) == PF_YCBCR ? PF_RGB : loader.getPixelFormat(level, 0);
        for (int row = 0; row < l.rows(); ++row)
            for (int column = 0; column < l.columns(); ++column)
            {
                const auto tile = loadPicture(loader, column, row, level, format);
                ASSERT_TRUE(tile) << name << " level " << level << " tile " << column << "," << row;
                const auto d = comparePictures(*tile, expected(level, column, row));
                // ASSERT ends the helper at the first tile outside maxAbs; the message carries the
                // level and the tile position so the failing tile can be found.
                ASSERT_TRUE(d.sameShape && d.maxAbs <= maxAbs)
                    << name << " level " << level << " tile " << column << "," << row << ": " << d;
            }
    }
}
} // namespace

TEST(PyramidFixtures, AperioJpegVariantsDecodeAsLibjpegDoes)
{
    // subsampling is the value getSubsampling(0) must report for that variant: 4 for most cases, 2
    // when YCbCrSubSampling is 2,1 and 5 when that tag is absent.
    struct Case
    {
        const char* name;
        SvsOptions options;
        int subsampling;
    };
    using S = JpegSampling;
    using I = JpegComponentIds;
    using C = JpegColour;
    // Every case below is later compared with maxAbs 0 against libjpeg's own decode of the same
    // stored tile, so any difference in upsampling, component-id handling or colour conversion
    // shows up.
    const Case cases[] = {
        {"aperio 4:4:4 ids 0,1,2 stored as RGB", svs([](SvsOptions&) {}), 4},
        {"4:2:0 ids 0,1,2",
         svs([](SvsOptions& o) { o.jpeg = jpegOf(S::S420, I::Ids012, C::YCbCr); }), 4},
        {"4:2:2 ids 0,1,2",
         svs([](SvsOptions& o) { o.jpeg = jpegOf(S::S422, I::Ids012, C::YCbCr); }), 4},
        {"4:2:0 ids 1,2,3",
         svs([](SvsOptions& o) { o.jpeg = jpegOf(S::S420, I::Ids123, C::YCbCr); }), 4},
        {"4:4:4 ids 1,2,3",
         svs([](SvsOptions& o) { o.jpeg = jpegOf(S::S444, I::Ids123, C::YCbCr); }), 4},
        {"4:4:4 ids R,G,B", svs([](SvsOptions& o) { o.jpeg = jpegOf(S::S444, I::IdsRGB, C::Rgb); }),
         4},
        {"4:4:4 ids 0,1,2 with JFIF marker",
         svs(
             [](SvsOptions& o)
             {
                 o.jpeg = jpegOf(S::S444, I::Ids012, C::YCbCr);
                 o.jpeg.jfifMarker = true;
             }),
         4},
        {"4:4:4 RGB with Adobe marker", svs([](SvsOptions& o) { o.jpeg.adobeMarker = true; }), 4},
        {"restart intervals",
         svs(
             [](SvsOptions& o)
             {
                 o.jpeg = jpegOf(S::S420, I::Ids012, C::YCbCr);
                 o.jpeg.restartInterval = 3;
             }),
         4},
        {"photometric YCbCr 4:2:0 ids 1,2,3",
         svs(
             [](SvsOptions& o)
             {
                 o.jpeg = jpegOf(S::S420, I::Ids123, C::YCbCr);
                 o.photometric = 6;
             }),
         4},
        {"YCbCrSubSampling 2,1",
         svs(
             [](SvsOptions& o) {
                 o.ycbcrSubSampling = std::pair {2, 1};
             }),
         2},
        {"no YCbCrSubSampling", svs([](SvsOptions& o) { o.ycbcrSubSampling.reset(); }), 5},
        {"big-endian", svs([](SvsOptions& o) { o.layout.bigEndian = true; }), 4},
        {"BigTIFF little-endian", svs([](SvsOptions& o) { o.layout.bigTiff = true; }), 4},
        {"BigTIFF big-endian",
         svs(
             [](SvsOptions& o)
             {
                 o.layout.bigTiff = true;
                 o.layout.bigEndian = true;
             }),
         4},
        {"a level left out",
         svs(
             [](SvsOptions& o) {
                 // Only downsamples 1 and 16 are written, so the pyramid has two levels with a gap
                 // between them.
                 o.downsamples = {1, 16};
             }),
         4},
        {"tile larger than the image",
         svs(
             [](SvsOptions& o)
             {
                 // A single 100 x 60 level fits inside one default 256-pixel tile, so the grid is
                 // 1 x 1 and the stored tile is larger than the picture it holds.
                 o.width = 100;
                 o.height = 60;
                 o.downsamples = {1};
             }),
         4},
    };
    const auto folder = scratchDir("pyramid-svs-variants");
    for (const auto& c : cases)
    {
        // Each case writes its own file named after it, so the slides in the shared folder do not
        // overwrite each other.
        SvsOptions options = c.options;
        options.name = std::string(c.name) + ".svs";
        const auto slide = buildSvs(folder, options);
        auto loader = openPyramid(slide.path);
        ASSERT_TRUE(loader) << c.name;
        // Every SVS variant must be recognised as format kind 2, whatever its byte order, TIFF
        // flavour or JPEG layout.
        EXPECT_EQ(loader->getFormatKind(), 2) << c.name;
        EXPECT_EQ(loader->getSubsampling(0), c.subsampling) << c.name;
        expectEveryTile(
            *loader, slide,
            [&](int level, int column, int row)
            { return slide.referenceJpegTile(level, column, row); },
            0, c.name);

        // The label must match exactly, while the macro and thumbnail below are only held to the
        // same shape and a mean difference below 3.
        const auto label = loadPicture(*loader, 0, 0, ASSOCIATED_LABEL, PF_RGB);
        ASSERT_TRUE(label) << c.name;
        EXPECT_EQ(comparePictures(*label, slide.label.picture).maxAbs, 0u) << c.name;
        for (const auto& [level, expected] : {std::pair {ASSOCIATED_MACRO, &slide.macro},
                                              std::pair {ASSOCIATED_THUMBNAIL, &slide.thumbnail}})
        {
            const auto picture = loadPicture(*loader, 0, 0, level, PF_RGB);
            ASSERT_TRUE(picture) << c.name << " " << level;
            const auto d = comparePictures(*picture, expected->picture);
            EXPECT_TRUE(d.sameShape && d.meanAbs < 3.0) << c.name << " " << level << ": " << d;
        }
    }
}

TEST(PyramidFixtures, LosslessPyramidsDecodeToTheirSource)
{
    struct Case
    {
        PixelKind pixels;
        uint16_t compression;
        int predictor;
        TiffLayout layout;
    };
    std::vector<Case> cases;
    // The two TiffLayout flags are bigTiff then bigEndian, as the names show; classicLE is the
    // default with both false.
    const TiffLayout classicLE {}, classicBE {false, true}, bigLE {true, false}, bigBE {true, true};
    // Each pixel kind gets ten cases: five compression/predictor pairs in classic little-endian,
    // deflate with predictor 2 in the three other layouts, and uncompressed plus LZW with
    // predictor 2 in classic big-endian, 40 cases in all.
    for (PixelKind pixels :
         {PixelKind::Rgb8, PixelKind::Gray8, PixelKind::Gray16, PixelKind::Rgb16})
    {
        for (const auto& [compression, predictor] :
             {std::pair {kCompressionNone, 1}, std::pair {kCompressionLzw, 1},
              std::pair {kCompressionLzw, 2}, std::pair {kCompressionDeflate, 1},
              std::pair {kCompressionDeflate, 2}})
            cases.push_back({pixels, uint16_t(compression), predictor, classicLE});
        // Byte order matters for 16-bit samples and the predictor's sums.
        for (const auto& layout : {classicBE, bigLE, bigBE})
            cases.push_back({pixels, kCompressionDeflate, 2, layout});
        cases.push_back({pixels, kCompressionNone, 1, classicBE});
        cases.push_back({pixels, kCompressionLzw, 2, classicBE});
    }
    const auto folder = scratchDir("pyramid-lossless");
    int index = 0;
    for (const auto& c : cases)
    {
        PyramidOptions o;
        o.pixels = c.pixels;
        o.compression = c.compression;
        o.predictor = c.predictor;
        o.layout = c.layout;
        // 300 x 200 with 64 x 48 tiles gives a 5 x 5 grid at level 0 whose last column is 300 -
        // 4*64 = 44 pixels wide and last row 200 - 4*48 = 8 high, so edge tiles are partial.
        o.width = 300;
        o.height = 200;
        o.tileWidth = 64;
        o.tileHeight = 48;
        // The running index keeps file names unique, because several cases share a pixel kind and
        // a compression.
        o.name = "lossless" + std::to_string(index++) + ".tif";
        const std::string name =
            nameOf(c.pixels) + " compression " + std::to_string(c.compression) + " predictor " +
            std::to_string(c.predictor) + (c.layout.bigTiff ? " BigTIFF" : "") +
            (c.layout.bigEndian ? " big-endian" : "");
        const auto slide = buildPyramid(folder, o);
        auto loader = openPyramid(slide.path);
        ASSERT_TRUE(loader) << name;
        EXPECT_EQ(loader->getPixelFormat(0, 0), formatOf(c.pixels)) << name;
        EXPECT_EQ(loader->getCompression(0), c.compression) << name;
        // Even so, every tile must still come back through loadPicture below and match the encoded
        // source exactly.
        EXPECT_FALSE(loader->canDecode(0)) << name << ": no tile decoder for these";
        expectEveryTile(
            *loader, slide,
            [&](int level, int column, int row)
            { return slide.levels[size_t(level)].tile(column, row); },
            0, name);
    }
}

TEST(PyramidFixtures, JpegPyramidsWithAndWithoutSharedTables)
{
    struct Case
    {
        const char* name;
        PixelKind pixels;
        JpegOptions jpeg;
        bool tables;
    };
    // Each JPEG layout is tried twice: once with shared JPEGTables and once with tiles that carry
    // their own tables.
    const Case cases[] = {
        {"YCbCr 4:2:0 with tables", PixelKind::Rgb8, JpegOptions {}, true},
        {"YCbCr 4:2:0 complete tiles", PixelKind::Rgb8, JpegOptions {}, false},
        {"RGB ids R,G,B complete tiles", PixelKind::Rgb8,
         jpegOf(JpegSampling::S444, JpegComponentIds::IdsRGB, JpegColour::Rgb), false},
        {"gray with tables", PixelKind::Gray8, JpegOptions {}, true},
        {"gray complete tiles", PixelKind::Gray8, JpegOptions {}, false},
    };
    const auto folder = scratchDir("pyramid-jpeg");
    for (const auto& c : cases)
    {
        PyramidOptions o;
        o.name = std::string(c.name) + ".tif";
        o.pixels = c.pixels;
        o.compression = kCompressionJpeg;
        o.jpeg = c.jpeg;
        o.jpegTables = c.tables;
        const auto slide = buildPyramid(folder, o);
        auto loader = openPyramid(slide.path);
        ASSERT_TRUE(loader) << c.name;
        EXPECT_EQ(loader->getFormatKind(), 0) << c.name;
        vx_ptr<vx_raw_tile> tables;
        // getJPEGTables must return true exactly when the file was written with shared tables.
        EXPECT_EQ(loader->getJPEGTables(0, 0, tables), c.tables) << c.name;
        expectEveryTile(
            *loader, slide,
            [&](int level, int column, int row)
            { return slide.referenceJpegTile(level, column, row); },
            0, c.name);
    }
}

TEST(PyramidFixtures, Jpeg2000Pyramids)
{
    struct Case
    {
        const char* name;
        // build writes the slide into the given folder, which lets SVS builds and plain pyramid
        // builds share one loop.
        std::function<FixtureSlide(const std::filesystem::path&)> build;
        uint32_t maxAbs;
        double maxMean;
    };
    // The RGB and 16-bit gray cases must round-trip exactly; the YCbCr 4:2:2 case may differ by up
    // to 64 per sample and by 4.0 on average.
    const Case cases[] = {
        {"SVS 33005 RGB",
         [](const auto& f)
         {
             return buildSvs(f, svs(
                                    [](SvsOptions& o)
                                    {
                                        o.name = "j2k-rgb.svs";
                                        o.compression = kCompressionJ2kRgb;
                                    }));
         },
         0, 0},
        {"SVS 33003 YCbCr 4:2:2",
         [](const auto& f)
         {
             return buildSvs(f, svs(
                                    [](SvsOptions& o)
                                    {
                                        o.name = "j2k-ycbcr.svs";
                                        o.compression = kCompressionJ2kYCbCr;
                                    }));
         },
         64, 4.0},
        {"33005 gray 16-bit",
         [](const auto& f)
         {
             PyramidOptions o;
             o.name = "j2k-gray16.tif";
             o.pixels = PixelKind::Gray16;
             o.compression = kCompressionJ2kRgb;
             return buildPyramid(f, o);
         },
         0, 0},
    };
    const auto folder = scratchDir("pyramid-j2k");
    for (const auto& c : cases)
    {
        const auto slide = c.build(folder);
        auto loader = openPyramid(slide.path);
        ASSERT_TRUE(loader) << c.name;
        EXPECT_EQ(loader->getCompression(0), 33003) << c.name << ": 33005 is read as 33003";
        EXPECT_TRUE(loader->canDecode(0)) << c.name;
        // Only slides whose description contains AppMag, here the two SVS builds, are also checked
        // for format kind 2.
        if (slide.description.find("AppMag") != std::string::npos)
            EXPECT_EQ(loader->getFormatKind(), 2) << c.name;
        const auto sizes = loader->getLevelSizes(0);
        ASSERT_EQ(sizes.size(), slide.levels.size());
        for (int level = 0; level < int(sizes.size()); ++level)
        {
            const auto& l = slide.levels[size_t(level)];
            // Tiles are requested in the fixture's own pixel format, so the 16-bit gray case is
            // compared at its full depth.
            const int format = formatOf(slide.pixels);
            for (int row = 0; row < l.rows(); ++row)
                for (int column = 0; column < l.columns(); ++column)
                {
                    const auto tile = loadPicture(*loader, column, row, level, format);
                    ASSERT_TRUE(tile) << c.name << " " << level << ":" << column << "," << row;
                    const auto d = comparePictures(*tile, l.tile(column, row));
                    // The 1e-9 slack lets an exact case with maxMean 0 pass despite floating-point
                    // rounding in meanAbs.
                    ASSERT_TRUE(d.sameShape && d.maxAbs <= c.maxAbs &&
                                d.meanAbs <= c.maxMean + 1e-9)
                        << c.name << " " << level << ":" << column << "," << row << " " << d;
                }
        }
    }
}

TEST(PyramidFixtures, PackedBigTiffIsRecognised)
{
    const auto folder = scratchDir("pyramid-packed");
    struct Case
    {
        const char* name;
        std::vector<TiffEntry> extra;
        bool bigEndian;
        int kind;
    };
    // kind is the expected format kind: a packed file is kind 4 in either byte order, while adding
    // a resolution tag or NewSubfileType makes it generic kind 0.
    const Case cases[] = {
        {"packed", {}, false, 4},
        {"packed big-endian", {}, true, 4},
        {"packed with a resolution tag", {TiffEntry::rational(kXResolution, 1, 1)}, false, 0},
        {"packed with NewSubfileType", {TiffEntry::longs(kNewSubfileType, {1})}, false, 0},
    };
    for (const auto& c : cases)
    {
        PyramidOptions o;
        o.name = std::string(c.name) + ".tif";
        o.extraEntries = c.extra;
        o.layout.bigEndian = c.bigEndian;
        const auto slide = buildPackedBigTiff(folder, o);
        auto loader = openPyramid(slide.path);
        ASSERT_TRUE(loader) << c.name;
        EXPECT_EQ(loader->getFormatKind(), c.kind) << c.name;
        expectEveryTile(
            *loader, slide,
            [&](int level, int column, int row)
            { return slide.referenceJpegTile(level, column, row); },
            0, c.name);
    }
    // The same pyramid laid out the usual way is generic.
    PyramidOptions o;
    // The same JPEG BigTIFF, built by buildPyramid instead of buildPackedBigTiff and without
    // shared tables.
    o.compression = kCompressionJpeg;
    o.jpegTables = false;
    o.layout.bigTiff = true;
    o.name = "unpacked.tif";
    auto loader = openPyramid(buildPyramid(folder, o).path);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->getFormatKind(), 0);
}

TEST(PyramidFixtures, OtherMakersLayoutsAreRefusedWithTheirKind)
{
    const auto folder = scratchDir("pyramid-vendors");
    struct Case
    {
        VendorLayout vendor;
        int kind;
    };
    // kind is the format kind the loader must report when refusing each layout; both Philips
    // layouts share 7.
    const Case cases[] = {
        {VendorLayout::LeicaScn, 1},     {VendorLayout::VentanaIScan, 3},
        {VendorLayout::McuOffsets, 5},   {VendorLayout::VentanaMake, 6},
        {VendorLayout::PhilipsTiled, 7}, {VendorLayout::PhilipsUntiled, 7},
    };
    // Every layout is tried as classic little-endian TIFF and again as big-endian BigTIFF.
    for (const auto& layout : {TiffLayout {}, TiffLayout {true, true}})
        for (const auto& c : cases)
        {
            const std::string name = nameOf(c.vendor) + (layout.bigTiff ? " BigTIFF" : "");
            const auto slide = buildVendorSlide(folder, c.vendor, layout);
            // Starts true, so the check below proves that probePyramid cleared it.
            bool opened = true;
            // probePyramid still returns a loader for a refused file, so its kind and failure text
            // can be read, while openPyramid below must return nothing.
            auto loader = probePyramid(slide.path, opened);
            ASSERT_TRUE(loader) << name;
            EXPECT_FALSE(opened) << name;
            EXPECT_EQ(loader->getFormatKind(), c.kind) << name;
            EXPECT_FALSE(loader->openFailure().empty()) << name;
            EXPECT_FALSE(openPyramid(slide.path)) << name;
        }

    // "Label Image" with an XMP packet of another root opens as a generic pyramid.
    PyramidOptions o;
    o.name = "label-image.tif";
    o.description = "Label Image";
    // An XMP packet whose root is x:xmpmeta, stored as BYTE values, must not trigger any vendor
    // refusal.
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    o.extraEntries = {TiffEntry::bytes(kXmp, kByte, std::vector<uint8_t>(xmp.begin(), xmp.end()))};
    auto loader = openPyramid(buildPyramid(folder, o).path);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->getFormatKind(), 0);
}

TEST(PyramidFixtures, GeometryAtTheEdgesAndOutOfRange)
{
    const auto folder = scratchDir("pyramid-geometry");
    // With the defaults, level 0 is 3*256 + 232 = 1000 pixels wide and 2*256 + 188 = 700 high,
    // giving the 4 x 3 grid; levels 1 and 2 are 250 x 175 and 62 x 43, one tile each, so 12 + 1 +
    // 1 tiles.
    const auto slide = buildSvs(folder, svs([](SvsOptions&) {}));
    auto loader = openPyramid(slide.path);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->getTileGrid(0, 0), (ImageSize {4, 3}));
    EXPECT_EQ(loader->getTileGrid(1, 0), (ImageSize {1, 1}));
    EXPECT_EQ(loader->getTileCount(0), 12 + 1 + 1);

    struct Case
    {
        int column, row, level;
        std::optional<ImageSize> size; // nothing: the tile does not exist
    };
    // The valid cases cover a corner tile and the partial edge tiles; the rest lie one past the
    // grid, at negative indices, beyond the last level, at column 1 of level 1's 1 x 1 grid, or at
    // level -4.
    const Case cases[] = {
        {0, 0, 0, ImageSize {256, 256}}, {3, 0, 0, ImageSize {232, 256}},
        {0, 2, 0, ImageSize {256, 188}}, {3, 2, 0, ImageSize {232, 188}},
        {0, 0, 1, ImageSize {250, 175}}, {0, 0, 2, ImageSize {62, 43}},
        {4, 0, 0, std::nullopt},         {0, 3, 0, std::nullopt},
        {-1, 0, 0, std::nullopt},        {0, -1, 0, std::nullopt},
        {0, 0, 3, std::nullopt},         {1, 0, 1, std::nullopt},
        {0, 0, -4, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const std::string at = std::to_string(c.column) + "," + std::to_string(c.row) + " level " +
                               std::to_string(c.level);
        // hasTile, loadPicture and readTile must all agree on whether the tile exists.
        EXPECT_EQ(loader->hasTile(c.column, c.row, c.level, 0), c.size.has_value()) << at;
        const auto tile = loadPicture(*loader, c.column, c.row, c.level, PF_RGB);
        ASSERT_EQ(tile.has_value(), c.size.has_value()) << at;
        if (tile)
            EXPECT_EQ((ImageSize {tile->width, tile->height}), *c.size) << at;
        vx_ptr<vx_raw_tile> raw;
        EXPECT_EQ(loader->readTile(c.column, c.row, c.level, 0, raw), c.size.has_value()) << at;
    }
    // For level 3, or with a second argument of 1, every query returns an empty size, pixel format
    // -1, compression 0 or no tile.
    EXPECT_EQ(loader->getLevelSize(3, 0), (ImageSize {}));
    EXPECT_EQ(loader->getTileGrid(3, 0), (ImageSize {}));
    EXPECT_EQ(loader->getLevelSize(0, 1), (ImageSize {}));
    EXPECT_EQ(loader->getTileSize(1), (ImageSize {}));
    EXPECT_EQ(loader->getPixelFormat(3, 0), -1);
    EXPECT_TRUE(loader->getLevelSizes(1).empty());
    EXPECT_EQ(loader->getCompression(1), 0);
    EXPECT_FALSE(loader->hasTile(0, 0, 0, 1));

    // The container keeps the full tile as its buffer and shows the edge tile's real size.
    auto container = vx_createImageContainer();
    // Tile 3,2 is the bottom-right corner, whose real picture is 232 x 188 inside a 256 x 256
    // tile.
    ASSERT_TRUE(loader->loadTile(3, 2, 0, 0, container.get(), PF_RGB));
    EXPECT_EQ(container->getFullSize(), (ImageSize {256, 256}));
    EXPECT_EQ(container->getWidth(), 232);
}

TEST(PyramidFixtures, RequestedFormatIsTheResultOfConversion)
{
    const auto folder = scratchDir("pyramid-formats");
    PyramidOptions o;
    o.compression = kCompressionLzw;
    o.name = "rgb.tif";
    const auto rgb = buildPyramid(folder, o);
    // Reusing o keeps the LZW compression and the geometry, so the two pyramids differ only in
    // pixel kind and name.
    o.pixels = PixelKind::Gray16;
    o.name = "gray16.tif";
    const auto gray16 = buildPyramid(folder, o);

    auto loader = openPyramid(rgb.path);
    ASSERT_TRUE(loader);
    const auto tile = loadPicture(*loader, 1, 1, 0, PF_BGR);
    ASSERT_TRUE(tile);
    const Picture expected = rgb.levels[0].tile(1, 1);
    // The width is checked first so that sample(5, 7, ...) is known to lie inside both pictures.
    ASSERT_EQ(tile->width, expected.width);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(tile->sample(5, 7, c), expected.sample(5, 7, 2 - c)) << "channel " << c;
    EXPECT_FALSE(loadPicture(*loader, 0, 0, 0, PF_GRAY)) << "red-green-blue cannot become gray";

    auto grayLoader = openPyramid(gray16.path);
    ASSERT_TRUE(grayLoader);
    // Asking a 16-bit gray pyramid for PF_GRAY yields 8-bit samples, so the requested format fixes
    // the sample depth as well.
    const auto gray8 = loadPicture(*grayLoader, 0, 0, 0, PF_GRAY);
    ASSERT_TRUE(gray8);
    EXPECT_EQ(gray8->bitsPerSample, 8);
}

TEST(PyramidFixtures, AssociatedPicturesAreSortedByTheirDirectories)
{
    const auto folder = scratchDir("pyramid-associated");
    struct Case
    {
        const char* name;
        SvsOptions options;
        bool thumbnail, label, macro;
    };
    // thumbnail, label and macro say which associated pictures the file holds; every case still
    // expects 3 pyramid levels.
    const Case cases[] = {
        {"thumbnail without description", svs([](SvsOptions&) {}), true, true, true},
        {"Aperio thumbnail description", svs([](SvsOptions& o) { o.thumbnailDescription = true; }),
         true, true, true},
        {"no thumbnail", svs([](SvsOptions& o) { o.thumbnail = false; }), false, true, true},
        {"levels only",
         svs(
             [](SvsOptions& o)
             {
                 o.thumbnail = false;
                 o.label = false;
                 o.macro = false;
             }),
         false, false, false},
    };
    for (const auto& c : cases)
    {
        SvsOptions options = c.options;
        options.name = std::string(c.name) + ".svs";
        const auto slide = buildSvs(folder, options);
        auto loader = openPyramid(slide.path);
        ASSERT_TRUE(loader) << c.name;
        EXPECT_EQ(loader->getLevelSizes(0).size(), 3u) << c.name;
        EXPECT_EQ(loader->hasTile(0, 0, ASSOCIATED_THUMBNAIL, 0), c.thumbnail) << c.name;
        EXPECT_EQ(loader->hasTile(0, 0, ASSOCIATED_LABEL, 0), c.label) << c.name;
        EXPECT_EQ(loader->hasTile(0, 0, ASSOCIATED_MACRO, 0), c.macro) << c.name;
        vx_ptr<vx_raw_tile> raw;
        // readThumbnail, loadPicture on the label and readTile on the macro must each agree with
        // the hasTile answers above.
        EXPECT_EQ(loader->readThumbnail(raw), c.thumbnail) << c.name;
        EXPECT_EQ(loadPicture(*loader, 0, 0, ASSOCIATED_LABEL, PF_RGB).has_value(), c.label)
            << c.name;
        EXPECT_EQ(loader->readTile(0, 0, ASSOCIATED_MACRO, 0, raw), c.macro) << c.name;
        // A macro that is present must come back as a raw tile with compression 7, the TIFF code
        // for JPEG.
        if (c.macro)
            EXPECT_EQ(raw->getCompression(), 7) << c.name;
    }
}
