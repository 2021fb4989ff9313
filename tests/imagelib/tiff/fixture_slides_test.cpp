// Every fixture slide read by independent readers (libtiff, libjpeg, OpenJPEG, libvips,
// OpenSlide): they must find the structure the builder reports and decode the pixels it says it
// encoded. Reader tests compare against these expectations, so they are checked here first.

#include "fixture_codecs.h"
#include "fixture_reference.h"
#include "fixture_slides.h"
#include "paths.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

using namespace corvane::test;

namespace
{
using Builder = std::function<FixtureSlide(const std::filesystem::path&)>;

struct SlideCase
{
    std::string name;
    Builder build;
};

SvsOptions svs(std::function<void(SvsOptions&)> change)
{
    SvsOptions o;
    change(o);
    return o;
}

PyramidOptions pyramid(PixelKind kind, uint16_t compression, int predictor,
                       std::function<void(PyramidOptions&)> change = {})
{
    PyramidOptions o;
    o.pixels = kind;
    o.compression = compression;
    o.predictor = predictor;
    if (change)
        change(o);
    return o;
}

FlatOptions flat(PixelKind kind, std::function<void(FlatOptions&)> change = {})
{
    FlatOptions o;
    o.width = 300;
    o.height = 210;
    o.pixels = kind;
    o.rowsPerStrip = 16;
    if (change)
        change(o);
    return o;
}

std::vector<SlideCase> allFixtures()
{
    std::vector<SlideCase> c;
    auto addSvs = [&](std::string name, SvsOptions o)
    {
        o.name = name + ".svs";
        c.push_back({name, [o](const auto& dir) { return buildSvs(dir, o); }});
    };
    auto addPyramid = [&](std::string name, PyramidOptions o)
    {
        o.name = name + ".tif";
        c.push_back({name, [o](const auto& dir) { return buildPyramid(dir, o); }});
    };
    auto addFlat = [&](std::string name, FlatOptions o)
    {
        o.name = name + ".tif";
        c.push_back({name, [o](const auto& dir) { return buildFlatTiff(dir, o); }});
    };
    addSvs("svs-classic-le", {});
    addSvs("svs-bigtiff-be-missing-level",
           svs(
               [](auto& o)
               {
                   o.layout = {true, true, DirectoryPlacement::AfterData};
                   o.downsamples = {1, 16};
                   o.thumbnailDescription = true;
               }));
    addSvs("svs-ycbcr-420-123", svs(
                                    [](auto& o)
                                    {
                                        o.jpeg = JpegOptions {};
                                        o.photometric = 6;
                                    }));
    addSvs("svs-rgb-photometric-422-012", svs(
                                              [](auto& o)
                                              {
                                                  o.jpeg.sampling = JpegSampling::S422;
                                                  o.jpeg.colour = JpegColour::YCbCr;
                                                  o.ycbcrSubSampling = std::pair {2, 1};
                                                  o.layout.bigEndian = true;
                                              }));
    addSvs("svs-j2k-33003", svs([](auto& o) { o.compression = kCompressionJ2kYCbCr; }));
    addSvs("svs-j2k-33005", svs(
                                [](auto& o)
                                {
                                    o.compression = kCompressionJ2kRgb;
                                    o.layout.bigTiff = true;
                                }));
    addPyramid("lzw-rgb8-p2", pyramid(PixelKind::Rgb8, kCompressionLzw, 2));
    addPyramid("lzw-gray8-be", pyramid(PixelKind::Gray8, kCompressionLzw, 1,
                                       [](auto& o) { o.layout.bigEndian = true; }));
    addPyramid("lzw-gray16-p2-bigtiff-be",
               pyramid(PixelKind::Gray16, kCompressionLzw, 2,
                       [](auto& o)
                       {
                           o.layout = {true, true, DirectoryPlacement::AfterData};
                           o.offsetsType = kLong8;
                       }));
    addPyramid("lzw-rgb16-p2-short", pyramid(PixelKind::Rgb16, kCompressionLzw, 2,
                                             [](auto& o)
                                             {
                                                 o.geometryType = kShort;
                                                 o.reducedSubfileType = 1;
                                             }));
    addPyramid("none-rgb8", pyramid(PixelKind::Rgb8, kCompressionNone, 1,
                                    [](auto& o)
                                    {
                                        o.tileWidth = 64;
                                        o.tileHeight = 48;
                                    }));
    addPyramid("none-rgb16-be", pyramid(PixelKind::Rgb16, kCompressionNone, 1,
                                        [](auto& o) { o.layout.bigEndian = true; }));
    addPyramid("deflate-gray8-p2", pyramid(PixelKind::Gray8, kCompressionDeflate, 2));
    addPyramid("deflate-rgb16-be", pyramid(PixelKind::Rgb16, kCompressionDeflate, 2,
                                           [](auto& o) { o.layout.bigEndian = true; }));
    addPyramid("jpeg-gray8", pyramid(PixelKind::Gray8, kCompressionJpeg, 1));
    addPyramid("j2k-gray16", pyramid(PixelKind::Gray16, kCompressionJ2kYCbCr, 1));
    c.push_back({"packed-bigtiff", [](const auto& dir) { return buildPackedBigTiff(dir); }});
    addFlat("flat-rgb8", flat(PixelKind::Rgb8));
    addFlat("flat-gray8-be", flat(PixelKind::Gray8, [](auto& o) { o.layout.bigEndian = true; }));
    addFlat("flat-gray16-bigtiff", flat(PixelKind::Gray16,
                                        [](auto& o)
                                        {
                                            o.layout.bigTiff = true;
                                            o.rowsPerStrip = 7;
                                        }));
    addFlat("flat-rgb16-be", flat(PixelKind::Rgb16,
                                  [](auto& o)
                                  {
                                      o.layout.bigEndian = true;
                                      o.geometryType = kShort;
                                  }));
    addFlat("flat-lzw-refused", flat(PixelKind::Rgb8,
                                     [](auto& o)
                                     {
                                         o.compression = kCompressionLzw;
                                         o.predictor = 2;
                                     }));
    addFlat("flat-tiled-refused", flat(PixelKind::Gray8, [](auto& o) { o.tiled = true; }));
    for (auto v :
         {VendorLayout::LeicaScn, VendorLayout::VentanaMake, VendorLayout::PhilipsTiled,
          VendorLayout::PhilipsUntiled, VendorLayout::McuOffsets, VendorLayout::VentanaIScan})
        c.push_back({nameOf(v), [v](const auto& dir) { return buildVendorSlide(dir, v); }});
    return c;
}

struct BuiltFixture
{
    std::string name;
    FixtureSlide slide;
};

// Built once per test program: several checks read the same files.
const std::vector<BuiltFixture>& builtFixtures()
{
    static const std::vector<BuiltFixture> built = []
    {
        const auto dir = scratchDir("fixtures");
        std::vector<BuiltFixture> out;
        for (const auto& c : allFixtures())
            out.push_back({c.name, c.build(dir)});
        return out;
    }();
    return built;
}

std::string withoutUnknownTagWarnings(const std::string& messages)
{
    std::istringstream in(messages);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.find("Unknown field with tag") == std::string::npos)
            kept += line + "\n";
    return kept;
}

bool isLossless(uint16_t compression)
{
    return compression == kCompressionNone || compression == kCompressionLzw ||
           compression == kCompressionDeflate;
}

// Plain JFIF YCbCr to RGB with chroma repeated over each pair: a reference independent of the
// encoder's arithmetic.
Picture ycbcr422ToRgb(const std::vector<J2kComponent>& c, int width, int height)
{
    Picture p(width, height, 3, 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double Y = c[0].samples[size_t(y) * c[0].width + x];
            const double cb = c[1].samples[size_t(y) * c[1].width + x / 2] - 128.0;
            const double cr = c[2].samples[size_t(y) * c[2].width + x / 2] - 128.0;
            const double rgb[3] = {Y + 1.402 * cr, Y - 0.344136 * cb - 0.714136 * cr,
                                   Y + 1.772 * cb};
            for (int k = 0; k < 3; ++k)
                p.setSample(x, y, k, uint32_t(std::clamp(std::lround(rgb[k]), 0L, 255L)));
        }
    return p;
}

Picture j2kToPicture(const std::vector<J2kComponent>& c, int width, int height)
{
    if (c.size() == 3 && c[1].dx == 2)
        return ycbcr422ToRgb(c, width, height);
    Picture p(width, height, int(c.size()), c[0].precision > 8 ? 16 : 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (size_t k = 0; k < c.size(); ++k)
                p.setSample(x, y, int(k), uint32_t(c[k].samples[size_t(y) * c[k].width + x]));
    return p;
}

// Allowed decoding error against the source picture.
struct Tolerance
{
    uint32_t maxAbs;
    double meanAbs;
};

// Chroma subsampling moves colour at sharp edges, most of all in the small reduced levels.
Tolerance toleranceFor(uint16_t compression, const JpegOptions& jpeg, int channels)
{
    const bool subsampled =
        channels == 3 &&
        ((compression == kCompressionJpeg && jpeg.sampling != JpegSampling::S444) ||
         compression == kCompressionJ2kYCbCr);
    if (compression == kCompressionJpeg)
        return subsampled ? Tolerance {96, 8.0} : Tolerance {80, 4.0};
    if (subsampled)
        return {64, 8.0};
    return {0, 0};
}

void expectClose(const Picture& actual, const Picture& expected, Tolerance t)
{
    const auto d = comparePictures(actual, expected);
    ASSERT_TRUE(d.sameShape) << actual.width << "x" << actual.height << "x" << actual.channels
                             << " vs " << expected.width << "x" << expected.height << "x"
                             << expected.channels;
    EXPECT_LE(d.maxAbs, t.maxAbs) << d;
    EXPECT_LE(d.meanAbs, t.meanAbs) << d;
}

void checkLevel(const FixtureSlide& slide, const SlideLevel& level, const LibtiffDirectory& d)
{
    EXPECT_EQ(d.width, uint32_t(level.width()));
    EXPECT_EQ(d.height, uint32_t(level.height()));
    EXPECT_EQ(d.compression, slide.compression);
    EXPECT_EQ(d.samplesPerPixel, channelsOf(slide.pixels));
    EXPECT_EQ(d.bitsPerSample, bitsOf(slide.pixels));
    if (d.tiled)
    {
        EXPECT_EQ(d.tileWidth, uint32_t(level.tileWidth));
        EXPECT_EQ(d.tileHeight, uint32_t(level.tileHeight));
    }
    else
    {
        EXPECT_EQ(uint32_t(level.tileWidth), d.width);
        EXPECT_EQ(uint32_t(level.tileHeight), std::min(d.rowsPerStrip, d.height));
    }
    ASSERT_EQ(d.rawBlocks.size(), size_t(level.columns() * level.rows()));
    for (size_t i = 0; i < d.rawBlocks.size(); ++i)
        ASSERT_EQ(d.rawBlocks[i], slide.storedBlock(level.directory, i)) << "block " << i;
    EXPECT_EQ(d.jpegTables, level.jpegTables);

    if (isLossless(slide.compression))
    {
        ASSERT_TRUE(d.decoded);
        expectClose(*d.decoded, level.picture, {0, 0});
        return;
    }
    for (int row = 0; row < level.rows(); ++row)
        for (int column = 0; column < level.columns(); ++column)
        {
            SCOPED_TRACE("tile " + std::to_string(column) + "," + std::to_string(row));
            const auto& raw = d.rawBlocks[size_t(column + row * level.columns())];
            const Picture expected = level.tile(column, row);
            Picture full;
            if (slide.compression == kCompressionJpeg)
                full = decodeJpeg(raw, d.jpegTables, slide.jpeg.colour);
            else
                full = j2kToPicture(decodeJ2k(raw), level.tileWidth, level.tileHeight);
            ASSERT_EQ(full.width, level.tileWidth);
            ASSERT_EQ(full.height, level.tileHeight);
            expectClose(full.crop(0, 0, expected.width, expected.height), expected,
                        toleranceFor(slide.compression, slide.jpeg, expected.channels));
        }
}

void checkAssociated(const AssociatedImage& image, const LibtiffDirectory& d, uint32_t subfileType,
                     const JpegOptions& jpeg)
{
    EXPECT_FALSE(d.tiled);
    EXPECT_EQ(d.width, uint32_t(image.picture.width));
    EXPECT_EQ(d.height, uint32_t(image.picture.height));
    EXPECT_EQ(d.compression, image.compression);
    EXPECT_EQ(d.subfileType, subfileType);
    EXPECT_EQ(d.description, image.description);
    if (isLossless(image.compression))
    {
        ASSERT_TRUE(d.decoded);
        expectClose(*d.decoded, image.picture, {0, 0});
        return;
    }
    ASSERT_FALSE(d.jpegTables.empty());
    Picture stacked(image.picture.width, image.picture.height, 3, 8);
    size_t at = 0;
    for (const auto& strip : d.rawBlocks)
    {
        const Picture part = decodeJpeg(strip, d.jpegTables, jpeg.colour);
        ASSERT_EQ(part.width, image.picture.width);
        ASSERT_LE(at + part.data.size(), stacked.data.size());
        std::copy(part.data.begin(), part.data.end(), stacked.data.begin() + at);
        at += part.data.size();
    }
    EXPECT_EQ(at, stacked.data.size());
    expectClose(stacked, image.picture, toleranceFor(kCompressionJpeg, jpeg, 3));
}
} // namespace

TEST(FixtureSlides, LibtiffFindsTheReportedStructureAndPixels)
{
    for (const auto& [name, slide] : builtFixtures())
    {
        SCOPED_TRACE(name);
        const auto info = runTool("tiffinfo " + shellQuote(slide.path.string()));
        EXPECT_EQ(info.exitCode, 0);
        EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;

        const auto read = readWithLibtiff(slide.path);
        ASSERT_TRUE(read.opened) << read.messages;
        EXPECT_EQ(withoutUnknownTagWarnings(read.messages), "");
        ASSERT_EQ(read.directories.size(), slide.file.directories.size());
        EXPECT_EQ(read.directories[size_t(slide.levels[0].directory)].description,
                  slide.description);
        for (const auto& level : slide.levels)
        {
            SCOPED_TRACE("level directory " + std::to_string(level.directory));
            checkLevel(slide, level, read.directories[size_t(level.directory)]);
        }
        if (slide.thumbnail.present())
            checkAssociated(slide.thumbnail, read.directories[size_t(slide.thumbnail.directory)], 0,
                            slide.jpeg);
        if (slide.label.present())
            checkAssociated(slide.label, read.directories[size_t(slide.label.directory)],
                            slide.label.compression == kCompressionLzw ? 1 : 0, slide.jpeg);
        if (slide.macro.present())
            checkAssociated(slide.macro, read.directories[size_t(slide.macro.directory)], 9,
                            slide.jpeg);
    }
}

TEST(FixtureSlides, VipsDecodesTheLosslessFixturesExactly)
{
    ASSERT_TRUE(toolAvailable("vips")) << "libvips tools missing: run scripts/install-deps.sh";
    for (const auto& [name, slide] : builtFixtures())
    {
        if (!isLossless(slide.compression))
            continue;
        SCOPED_TRACE(name);
        for (const auto& level : slide.levels)
        {
            std::string log;
            const auto p =
                decodeWithVips(slide.path, level.directory, level.width(), level.height(),
                               level.picture.channels, level.picture.bitsPerSample, &log);
            ASSERT_TRUE(p) << log;
            expectClose(*p, level.picture, {0, 0});
        }
    }
}

namespace
{
std::string property(const std::string& properties, const std::string& key)
{
    const std::regex line("^" + std::regex_replace(key, std::regex(R"([\[\].])"), R"(\$&)") +
                              ": '([^']*)'$",
                          std::regex::multiline);
    std::smatch m;
    return std::regex_search(properties, m, line) ? m[1].str() : std::string("<absent>");
}
} // namespace

TEST(FixtureSlides, OpenSlideReadsTheSvsFixturesLikeTheBuilderSays)
{
    ASSERT_TRUE(toolAvailable("openslide-show-properties"))
        << "openslide-tools missing: run scripts/install-deps.sh";
    for (const auto& [name, slide] : builtFixtures())
    {
        if (name.rfind("svs-", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        // OpenSlide 3.4 recognises no classic big-endian TIFF at all, libtiff's own included.
        if (slide.file.bigEndian && !slide.file.bigTiff)
            continue;
        const auto props = runTool("openslide-show-properties " + shellQuote(slide.path.string()));
        ASSERT_EQ(props.exitCode, 0) << props.output;
        EXPECT_EQ(property(props.output, "openslide.vendor"), "aperio");
        EXPECT_EQ(property(props.output, "aperio.AppMag"), "20");
        EXPECT_EQ(property(props.output, "openslide.mpp-x"), "0.499");
        EXPECT_EQ(property(props.output, "openslide.level-count"),
                  std::to_string(slide.levels.size()));
        for (size_t i = 0; i < slide.levels.size(); ++i)
        {
            const std::string key = "openslide.level[" + std::to_string(i) + "].";
            EXPECT_EQ(property(props.output, key + "width"),
                      std::to_string(slide.levels[i].width()));
            EXPECT_EQ(property(props.output, key + "height"),
                      std::to_string(slide.levels[i].height()));

            std::string log;
            const auto p = decodeWithOpenslide(slide.path, "level:" + std::to_string(i), &log);
            ASSERT_TRUE(p) << log;
            expectClose(*p, slide.levels[i].picture,
                        toleranceFor(slide.compression, slide.jpeg, 3));
        }
        // OpenSlide reads associated pictures through libtiff, which refuses JPEG strips with
        // chroma subsampling under Photometric RGB (real Aperio strips are never subsampled).
        const auto structure = readWithLibtiff(slide.path, false);
        const std::pair<const char*, const AssociatedImage*> associated[] = {
            {"thumbnail", &slide.thumbnail}, {"label", &slide.label}, {"macro", &slide.macro}};
        for (const auto& [name, image] : associated)
        {
            if (image->compression == kCompressionJpeg &&
                slide.jpeg.sampling != JpegSampling::S444 &&
                structure.directories[size_t(image->directory)].photometric == 2)
                continue;
            SCOPED_TRACE(name);
            std::string log;
            const auto p = decodeWithOpenslide(slide.path, name, &log);
            ASSERT_TRUE(p) << log;
            expectClose(*p, image->picture, toleranceFor(image->compression, slide.jpeg, 3));
        }
    }
}

TEST(FixtureSlides, PackedBigTiffDirectoriesFollowEachOtherFromOffset16)
{
    const auto dir = scratchDir("fixtures-packed");
    const auto slide = buildPackedBigTiff(dir);
    const auto dump = runTool("tiffdump " + shellQuote(slide.path.string()));
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    std::istringstream in(dump.output);
    std::string line;
    std::vector<uint64_t> offsets, nexts;
    std::vector<int> entries;
    const std::regex header(R"(^Directory \d+: offset (\d+) \(0x[0-9a-f]+\) next (\d+))");
    const std::set<std::string> forbidden {"(254)", "(273)", "(278)", "(279)", "(282)",
                                           "(283)", "(296)", "(317)", "(347)"};
    while (std::getline(in, line))
    {
        std::smatch m;
        if (std::regex_search(line, m, header))
        {
            offsets.push_back(std::stoull(m[1]));
            nexts.push_back(std::stoull(m[2]));
            entries.push_back(0);
            continue;
        }
        if (entries.empty() || line.empty())
            continue;
        ++entries.back();
        for (const auto& tag : forbidden)
            EXPECT_EQ(line.find(tag), std::string::npos) << line;
    }
    ASSERT_EQ(offsets.size(), slide.levels.size());
    EXPECT_EQ(offsets[0], 16u);
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        const uint64_t end = offsets[i] + 8 + 20 * uint64_t(entries[i]) + 8;
        EXPECT_EQ(nexts[i], i + 1 < offsets.size() ? end : 0) << "directory " << i;
    }
    const auto read = readWithLibtiff(slide.path, false);
    ASSERT_EQ(read.directories.size(), offsets.size());
    EXPECT_TRUE(read.directories[0].jpegTables.empty());
    EXPECT_EQ(read.directories[0].compression, kCompressionJpeg);
}

TEST(FixtureSlides, VendorLayoutsCarryTheirMarks)
{
    const auto dir = scratchDir("fixtures-vendor");
    struct Case
    {
        VendorLayout layout;
        bool firstTiled;
        std::vector<std::string> dumpLines;
    };
    const Case cases[] = {
        {VendorLayout::LeicaScn, true, {kLeicaScnNamespace, "<?xml"}},
        {VendorLayout::VentanaMake, false, {"Make (271) ASCII (2) 8<Ventana\\0>"}},
        {VendorLayout::PhilipsTiled, true, {"Software (305) ASCII (2) 16<Philips DP v1.0\\0>"}},
        {VendorLayout::PhilipsUntiled, false, {"Software (305) ASCII (2) 16<Philips DP v1.0\\0>"}},
        {VendorLayout::McuOffsets,
         false,
         {"Make (271) ASCII", "Software (305) ASCII", "65421 (0xff8d) FLOAT (11) 1<20>",
          "65426 (0xff92) LONG (4)", "StripOffsets (273) LONG (4) 1<",
          "StripByteCounts (279) LONG (4) 1<", "RowsPerStrip (278) LONG (4) 1<700>"}},
        {VendorLayout::VentanaIScan,
         true,
         {"ImageDescription (270) ASCII (2) 12<Label Image\\0>", "700 (0x2bc) BYTE (1)"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(nameOf(c.layout));
        const auto slide = buildVendorSlide(dir, c.layout);
        const auto dump = runTool("tiffdump -m 4000 " + shellQuote(slide.path.string()));
        ASSERT_EQ(dump.exitCode, 0);
        const auto firstDirectory = dump.output.substr(0, dump.output.find("\nDirectory 1:"));
        for (const auto& line : c.dumpLines)
            EXPECT_NE(firstDirectory.find(line), std::string::npos) << "missing: " << line;
        const auto read = readWithLibtiff(slide.path, false);
        ASSERT_FALSE(read.directories.empty());
        EXPECT_EQ(read.directories[0].tiled, c.firstTiled);
    }

    // The MCU start offsets point at the entropy-coded data after each restart marker.
    const auto slide = buildVendorSlide(dir, VendorLayout::McuOffsets);
    const auto strip = slide.storedBlock(0, 0);
    const auto dump = runTool("tiffdump -m 100000 " + shellQuote(slide.path.string()));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dump.output, m,
                                  std::regex(R"(65426 \(0xff92\) LONG \(4\) \d+<([^>]*)>)")));
    std::istringstream starts(m[1].str());
    uint64_t start;
    int count = 0;
    while (starts >> start)
    {
        ASSERT_LT(start, strip.size());
        if (count++ == 0)
            EXPECT_TRUE(strip[start - 2] == 0x3F && strip[start - 1] == 0x00)
                << "the first start follows the SOS header";
        else
            EXPECT_TRUE(strip[start - 2] == 0xFF && (strip[start - 1] & 0xF8) == 0xD0);
    }
    EXPECT_EQ(count, (700 + 15) / 16);
}
