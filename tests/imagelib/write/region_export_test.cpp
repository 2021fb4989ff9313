// The export engine against the layer chain's own reading of the same region, read back with
// libtiff and libjpeg: levels, crops, turns, display modes, 16-bit samples, filters, threads,
// and what a cancel or a failure leaves behind.
#include "core/vx_tile_layer.h"
#include "core/vx_tile_region.h"
#include "decode/vx_jpeg_error.h"
#include "fixture_slides.h"
#include "loaders/slide_open.h"
#include "paths.h"
#include "test_files.h"
#include "tiff_tools.h"
#include "write/export_geometry.h"
#include "write/region_export.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <tiffio.h>

using namespace corvane::test;

namespace
{
// Opens the slide and records a test failure carrying the open error when no loader comes back. It
// still returns the empty pointer, so each caller asserts on the result before using it.
vx_ptr<vx_tileloader_base> openSlide(const std::filesystem::path& path)
{
    SlideOpenResult opened = openSlideFile(path.string());
    EXPECT_TRUE(opened.loader) << opened.reason;
    return opened.loader;
}

// Copies the container into a tightly packed Picture one row at a time, because the container's
// stride can be wider than the row. The ContainerLock keeps the pixels pinned while the rows are
// read.
Picture pictureOf(imageContainer& container)
{
    Picture picture(container.getWidth(), container.getHeight(), container.getChannels(),
                    container.getBitsPerChannel());
    const ContainerLock pin(&container);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(picture.data.data() + y * picture.rowBytes(), pin.data() + y * pin.stride(),
                    picture.rowBytes());
    return picture;
}

// The region as the layer chain reads it (what `corvane-slide region` prints).
Picture chainRegion(vx_tileloader_base& loader, int level, ExportRect r)
{
    // The reference read. It builds a tile chain from the finest level, steps to the requested
    // level and reads the rectangle through the layer. Any failure is recorded and yields an empty
    // Picture, which then fails the shape check in comparePictures.
    const auto finest = vx_createTileChain(&loader, 0);
    const auto layer = vx_chainLayerAt(finest.get(), level);
    vx_ptr<imageContainer> region;
    EXPECT_TRUE(layer && vx_readLayerRegion(layer.get(), r.x, r.y, r.width, r.height, region));
    Picture picture = region ? pictureOf(*region) : Picture();
    // The pixels were already copied into the Picture by pictureOf, so the chain can be shut down
    // before returning.
    finest->shutdown();
    return picture;
}

// Builds a chain the same way as chainRegion. A level the chain lacks gives a default ImageSize.
ImageSize levelSize(vx_tileloader_base& loader, int level)
{
    const auto finest = vx_createTileChain(&loader, 0);
    const auto layer = vx_chainLayerAt(finest.get(), level);
    const ImageSize size = layer ? layer->getLevelSize() : ImageSize {};
    finest->shutdown();
    return size;
}

// Clockwise quarter turns.
Picture turned(const Picture& in, int turns)
{
    // Builds one clockwise turn at a time. New pixel (x, y) takes old pixel (y, height-1-x), and
    // width and height swap. Example: for a 3×2 picture the new (0,0) is old (0,1), so the
    // bottom-left corner moves to the top-left.
    Picture out = in;
    // Masking with 3 makes four turns a no-op and five turns equal to one.
    for (int t = 0; t < (turns & 3); ++t)
    {
        Picture next(out.height, out.width, out.channels, out.bitsPerSample);
        for (int y = 0; y < next.height; ++y)
            for (int x = 0; x < next.width; ++x)
                for (int c = 0; c < out.channels; ++c)
                    next.setSample(x, y, c, out.sample(y, out.height - 1 - x, c));
        out = std::move(next);
    }
    return out;
}

Picture readTiff(const std::filesystem::path& path)
{
    // Reads only the first directory, scanline by scanline, into a Picture sized from its width,
    // length, bits and samples tags. A failed open or any failed scanline returns an empty
    // Picture.
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return {};
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    Picture picture(int(width), int(height), samples, bits);
    for (uint32_t y = 0; y < height; ++y)
        if (TIFFReadScanline(tiff, picture.data.data() + y * picture.rowBytes(), y, 0) != 1)
        {
            TIFFClose(tiff);
            return {};
        }
    TIFFClose(tiff);
    return picture;
}

Picture readJpeg(const std::filesystem::path& path)
{
    // Decodes the whole file from memory into an 8-bit Picture with as many channels as libjpeg
    // outputs. libjpeg needs cinfo.err set before jpeg_create_decompress, so the error manager is
    // attached first.
    const auto bytes = readFileBytes(path);
    jpeg_decompress_struct cinfo {};
    JpegErrorManager errors;
    cinfo.err = &errors.pub;
    initJpegErrorManager(errors);
    Picture picture;
    const bool ok =
        jpegGuarded(errors,
                    [&]
                    {
                        jpeg_create_decompress(&cinfo);
                        jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
                        jpeg_read_header(&cinfo, TRUE);
                        jpeg_start_decompress(&cinfo);
                        picture = Picture(int(cinfo.output_width), int(cinfo.output_height),
                                          cinfo.output_components, 8);
                        while (cinfo.output_scanline < cinfo.output_height)
                        {
                            // The row pointer follows output_scanline, so each call fills the next
                            // row of the packed picture.
                            JSAMPROW row =
                                picture.data.data() + cinfo.output_scanline * picture.rowBytes();
                            jpeg_read_scanlines(&cinfo, &row, 1);
                        }
                        jpeg_finish_decompress(&cinfo);
                    });
    // Runs whether or not the guarded decode succeeded.
    jpeg_destroy_decompress(&cinfo);
    EXPECT_TRUE(ok);
    return picture;
}

// Uses a fresh control with no callbacks that is never cancelled, for tests that only need the
// outcome.
RegionExportResult exportWith(vx_tileloader_base& loader, const RegionExportRequest& request)
{
    RegionExportControl control;
    return vx_exportRegion(loader, 0, request, control);
}

// 700×450 with 128×64 tiles gives 6 columns and 8 rows at full size, the last column and row only
// partly filled. The downsamples give three stored levels.
FixtureSlide tiledFixture(const std::filesystem::path& folder)
{
    // Tiles that are not square: a quarter turn makes bands as high as a tile is wide.
    PyramidOptions options;
    options.width = 700;
    options.height = 450;
    options.tileWidth = 128;
    options.tileHeight = 64;
    options.downsamples = {1, 2, 4};
    options.compression = kCompressionLzw;
    return buildPyramid(folder, options);
}
} // namespace

// Each case writes a TIFF, reads it back with libtiff and requires an exact match with the chain's
// own read of the same area after the same turns.
TEST(RegionExport, TiffEqualsTheChainsRegionAtEveryLevelCropAndTurn)
{
    const auto folder = scratchDir("export-tiff");
    const auto slide = tiledFixture(folder);
    const auto loader = openSlide(slide.path);
    ASSERT_TRUE(loader);
    struct Case
    {
        int format, level;
        ExportRect crop; // width 0: the whole level
        int turns;
    };
    // The crop at 129,65 starts one pixel past a tile corner of the 128×64 grid. The 333×250 crop
    // at 37,21 cuts through tiles on every side.
    const Case cases[] = {
        {EXPORT_TIFF, 0, {}, 0},
        {EXPORT_TIFF_LZW, 0, {}, 1},
        {EXPORT_TIFF, 0, {37, 21, 333, 250}, 1},
        {EXPORT_TIFF_LZW, 0, {129, 65, 300, 1}, 2}, // a single row
        {EXPORT_TIFF_LZW, 0, {5, 7, 1, 200}, 3},    // a single column
        {EXPORT_TIFF_LZW, 1, {10, 10, 200, 150}, 3},
        {EXPORT_TIFF, 2, {}, 2},
        {EXPORT_TIFF_LZW, 3, {}, 1}, // synthesised by merging
    };
    for (const auto& c : cases)
    {
        // The name identifies each case both in the trace and as its output file, so no two cases
        // overwrite one another.
        const std::string name = "f" + std::to_string(c.format) + "l" + std::to_string(c.level) +
                                 "x" + std::to_string(c.crop.x) + "w" +
                                 std::to_string(c.crop.width) + "t" + std::to_string(c.turns);
        SCOPED_TRACE(name);
        RegionExportRequest request;
        request.outputPath = (folder / (name + ".tif")).string();
        request.format = c.format;
        request.chainLevel = c.level;
        request.x = c.crop.x;
        request.y = c.crop.y;
        request.width = c.crop.width;
        request.height = c.crop.height;
        request.quarterTurns = c.turns;
        const auto result = exportWith(*loader, request);
        ASSERT_EQ(result.outcome, RegionExportResult::written) << result.error;
        ExportRect area = c.crop;
        // A zero crop width means the whole level. The expected area is then taken from the
        // chain's size for that level.
        if (area.width == 0)
        {
            const ImageSize size = levelSize(*loader, c.level);
            area = {0, 0, size.width, size.height};
        }
        const Picture expected = turned(chainRegion(*loader, c.level, area), c.turns);
        const Picture written = readTiff(request.outputPath);
        EXPECT_EQ(result.width, expected.width);
        EXPECT_EQ(result.height, expected.height);
        const auto diff = comparePictures(written, expected);
        // Both TIFF formats are lossless, so not a single sample may differ.
        EXPECT_TRUE(diff.sameShape && diff.maxAbs == 0) << diff;
    }
}

// Writes the same turned crop with 1, 2 and 5 threads. Only the first file is compared with the
// chain, with a loose mean error because JPEG is lossy. Every later file must match the first byte
// for byte, so the output cannot depend on how the work is split.
TEST(RegionExport, JpegIsCloseAndEveryThreadCountWritesTheSameFile)
{
    const auto folder = scratchDir("export-jpeg");
    const auto slide = tiledFixture(folder);
    const auto loader = openSlide(slide.path);
    ASSERT_TRUE(loader);
    std::vector<uint8_t> first;
    for (const int threads : {1, 2, 5})
    {
        SCOPED_TRACE(threads);
        RegionExportRequest request;
        request.outputPath = (folder / ("t" + std::to_string(threads) + ".jpg")).string();
        request.quality = 95;
        request.x = 30;
        request.y = 40;
        request.width = 600;
        request.height = 333;
        request.quarterTurns = 3;
        request.threads = threads;
        ASSERT_EQ(exportWith(*loader, request).outcome, RegionExportResult::written);
        const auto bytes = readFileBytes(request.outputPath);
        // The first iteration, with one thread, supplies the reference bytes.
        if (first.empty())
        {
            first = bytes;
            const Picture expected = turned(chainRegion(*loader, 0, {30, 40, 600, 333}), 3);
            const auto diff = comparePictures(readJpeg(request.outputPath), expected);
            EXPECT_TRUE(diff.sameShape && diff.meanAbs < 1.5) << diff;
        }
        else
            EXPECT_EQ(bytes, first);
    }
}

// Exports 16-bit gray, 16-bit RGB and the 8-bit tiled fixture under several display modes. Each
// written sample is checked against the chain's read of the same 250×150 crop.
TEST(RegionExport, DisplayModesAndSixteenBitSamples)
{
    const auto folder = scratchDir("export-modes");
    FlatOptions gray16;
    gray16.name = "gray16.tif";
    gray16.pixels = PixelKind::Gray16;
    gray16.width = 300;
    gray16.height = 200;
    FlatOptions rgb16 = gray16;
    rgb16.name = "rgb16.tif";
    rgb16.pixels = PixelKind::Rgb16;
    const auto grayLoader = openSlide(buildFlatTiff(folder, gray16).path);
    const auto rgbLoader = openSlide(buildFlatTiff(folder, rgb16).path);
    const auto colourLoader = openSlide(tiledFixture(folder).path);
    ASSERT_TRUE(grayLoader && rgbLoader && colourLoader);
    // Rounds a 16-bit sample to 8 bits. Examples: 65535 gives 255, 32768 gives
    // (8355840+32767)/65535 = 128, and 257 gives 1.
    const auto to8 = [](uint32_t v) { return (v * 255 + 32767) / 65535; };

    struct Case
    {
        const char* name;
        vx_tileloader_base* loader;
        int format;
        int mode;
        bool asGray;
        bool downsample;
        int channels, bits;
        int channel; // kept channel, -1 for all
    };
    const Case cases[] = {
        {"gray16 kept", grayLoader.get(), EXPORT_TIFF_LZW, 5, false, false, 1, 16, -1},
        {"gray16 downsampled", grayLoader.get(), EXPORT_TIFF, 5, false, true, 1, 8, -1},
        {"rgb16 kept", rgbLoader.get(), EXPORT_TIFF_LZW, 6, false, false, 3, 16, -1},
        {"rgb16 green as gray", rgbLoader.get(), EXPORT_TIFF, 8, true, false, 1, 16, 1},
        {"rgb16 blue alone, 8 bits", rgbLoader.get(), EXPORT_TIFF, 9, false, true, 3, 8, 2},
        {"rgb8 red alone", colourLoader.get(), EXPORT_TIFF, 0, false, false, 3, 8, 0},
        {"rgb8 green as gray", colourLoader.get(), EXPORT_TIFF_LZW, 1, true, false, 1, 8, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RegionExportRequest request;
        request.outputPath = (folder / (std::string(c.name) + ".tif")).string();
        request.format = c.format;
        request.displayMode = c.mode;
        request.channelAsGray = c.asGray;
        request.downsample = c.downsample;
        request.width = 250;
        request.height = 150;
        request.x = 20;
        request.y = 30;
        ASSERT_EQ(exportWith(*c.loader, request).outcome, RegionExportResult::written);
        const Picture source = chainRegion(*c.loader, 0, {20, 30, 250, 150});
        const Picture written = readTiff(request.outputPath);
        ASSERT_EQ(written.channels, c.channels);
        ASSERT_EQ(written.bitsPerSample, c.bits);
        ASSERT_EQ(written.width, 250);
        for (int y = 0; y < written.height; ++y)
            for (int x = 0; x < written.width; ++x)
                for (int k = 0; k < c.channels; ++k)
                {
                    // A one-channel output takes its sample from the kept channel, or from channel
                    // 0 when every channel is kept (the gray source).
                    const int from = c.channels == 1 ? std::max(c.channel, 0) : k;
                    // When one channel is kept in a three-channel output, the other two channels
                    // must be zero.
                    uint32_t want = c.channel >= 0 && c.channels == 3 && k != c.channel
                                        ? 0
                                        : source.sample(x, y, from);
                    // When 16-bit samples are written as 8 bits, the expected value goes through
                    // to8.
                    if (source.bitsPerSample == 16 && c.bits == 8)
                        want = to8(want);
                    ASSERT_EQ(written.sample(x, y, k), want) << x << "," << y << " " << k;
                }
    }
    // JPEG holds 8 bits whatever is asked.
    RegionExportRequest jpeg;
    // A 16-bit gray source exported as JPEG must come out as one 8-bit gray channel.
    jpeg.outputPath = (folder / "gray16.jpg").string();
    jpeg.quality = 95;
    const auto result = exportWith(*grayLoader, jpeg);
    ASSERT_EQ(result.outcome, RegionExportResult::written);
    EXPECT_EQ(result.pixelFormat, PF_GRAY);
    EXPECT_EQ(readJpeg(jpeg.outputPath).channels, 1);
}

// The filter sees every tile of the range once, with its grid position, before the cut.
TEST(RegionExport, FiltersRunOnEveryTileOfTheRange)
{
    // The filter records which tile it was called for and inverts the tile's bytes. The written
    // file must then equal the chain's region with every byte inverted, which shows the filter ran
    // on the tiles before the crop was cut from them.
    const auto folder = scratchDir("export-filter");
    const auto loader = openSlide(tiledFixture(folder).path);
    ASSERT_TRUE(loader);
    std::mutex seenLock;
    std::multiset<std::pair<int, int>> seen;
    RegionExportRequest request;
    request.outputPath = (folder / "inverted.tif").string();
    request.format = EXPORT_TIFF;
    request.x = 100;
    request.y = 50;
    request.width = 200;
    request.height = 100;
    request.filter = [&](imageContainer& tile, int32_t column, int32_t row)
    {
        {
            // The lock keeps the multiset consistent if the engine calls the filter concurrently.
            const std::lock_guard guard(seenLock);
            seen.insert({column, row});
        }
        const ContainerLock pin(&tile);
        // Inverts width×3 bytes per row, which matches the fixture's three 8-bit channels.
        for (int y = 0; y < tile.getHeight(); ++y)
            for (int x = 0; x < tile.getWidth() * 3; ++x)
                pin.data()[y * pin.stride() + x] ^= 0xFF;
        return true;
    };
    ASSERT_EQ(exportWith(*loader, request).outcome, RegionExportResult::written);
    // Columns 0..2 (x 100..299 in tiles of 128) and rows 0..2 (y 50..149 in tiles of 64).
    std::multiset<std::pair<int, int>> expected;
    // x 100..299 falls in columns 0 to 2 (0..383 in 128-pixel tiles), and y 50..149 in rows 0 to 2
    // (0..191 in 64-pixel tiles). That makes nine tiles. The multiset also catches a tile that was
    // seen twice.
    for (int row = 0; row <= 2; ++row)
        for (int column = 0; column <= 2; ++column)
            expected.insert({column, row});
    EXPECT_EQ(seen, expected);
    Picture inverted = chainRegion(*loader, 0, {100, 50, 200, 100});
    for (auto& b : inverted.data)
        b ^= 0xFF;
    const auto diff = comparePictures(readTiff(request.outputPath), inverted);
    EXPECT_TRUE(diff.sameShape && diff.maxAbs == 0) << diff;

    // A filter that refuses its tile must fail the export, with an error that mentions colour
    // adjustment.
    request.filter = [](imageContainer&, int32_t, int32_t) { return false; };
    const auto failed = exportWith(*loader, request);
    EXPECT_EQ(failed.outcome, RegionExportResult::failed);
    EXPECT_NE(failed.error.find("colour adjustment"), std::string::npos) << failed.error;
}

// A cancelled or failed export leaves the previous file byte for byte and nothing beside it.
TEST(RegionExport, CancelAndFailureLeaveThePreviousFile)
{
    // The target lives in its own subfolder, so the listing at the end sees only what the export
    // left next to it.
    const auto folder = scratchDir("export-cancel");
    const auto loader = openSlide(tiledFixture(folder).path);
    ASSERT_TRUE(loader);
    const auto target = folder / "out" / "previous.tif";
    std::filesystem::create_directories(target.parent_path());
    const std::vector<uint8_t> previous {'o', 'l', 'd'};
    ASSERT_TRUE(writeFileBytes(target, previous));

    RegionExportRequest request;
    request.outputPath = target.string();
    request.format = EXPORT_TIFF_LZW;
    request.threads = 2;
    // The per-tile delay lets progress be reported several times before the whole-level export
    // could finish, so the cancel lands midway.
    request.tileDelayMs = 5;
    RegionExportControl control;
    double lastShare = 0;
    // Cancelling from inside the progress callback once past 20%. A last reported share under 0.9
    // shows the export stopped well before the end.
    control.onProgress = [&](double share)
    {
        lastShare = share;
        if (share > 0.2)
            control.cancel();
    };
    const auto cancelled = vx_exportRegion(*loader, 0, request, control);
    EXPECT_EQ(cancelled.outcome, RegionExportResult::cancelled);
    EXPECT_LT(lastShare, 0.9);
    // After the cancel, the old three bytes must still be there and no other file may sit beside
    // them.
    EXPECT_EQ(readFileBytes(target), previous);
    EXPECT_EQ(folderListing(target.parent_path()), std::vector<std::string> {"previous.tif"});

    // Past the end of the level, into a missing folder, in an unknown format, as a JPEG too wide.
    struct Failing
    {
        const char* name;
        std::function<void(RegionExportRequest&)> change;
        const char* reason;
    };
    // x 5000 lies past the fixture's 700-pixel width, the folder "none" is never created, and
    // level 40 lies beyond the chain. Each case starts from a fresh request aimed at the target
    // and must fail with its reason in the error.
    const Failing failing[] = {
        {"outside", [](auto& r) { r.x = 5000, r.width = 10, r.height = 10; }, "outside"},
        {"no folder", [&](auto& r) { r.outputPath = (folder / "none" / "x.tif").string(); },
         "none"},
        {"format", [](auto& r) { r.format = 3; }, "format"},
        {"level", [](auto& r) { r.chainLevel = 40; }, "level"},
    };
    for (const auto& f : failing)
    {
        SCOPED_TRACE(f.name);
        RegionExportRequest bad;
        bad.outputPath = target.string();
        bad.format = EXPORT_TIFF;
        f.change(bad);
        const auto result = exportWith(*loader, bad);
        EXPECT_EQ(result.outcome, RegionExportResult::failed);
        EXPECT_NE(result.error.find(f.reason), std::string::npos) << result.error;
        // The target is checked after every failure, not only at the end.
        EXPECT_EQ(readFileBytes(target), previous);
    }
    EXPECT_EQ(folderListing(target.parent_path()), std::vector<std::string> {"previous.tif"});
}

// The slide's resolution and magnification, halved per level; BigTIFF past the threshold.
TEST(RegionExport, ResolutionMagnificationAndBigTiff)
{
    // Exports level 1 of the SVS fixture. The BigTIFF threshold is set low so that this small
    // output is written as BigTIFF.
    const auto folder = scratchDir("export-metadata");
    const auto loader = openSlide(buildSvs(folder).path);
    ASSERT_TRUE(loader);
    RegionExportRequest request;
    request.outputPath = (folder / "level1.tif").string();
    request.format = EXPORT_TIFF_LZW;
    request.chainLevel = 1;
    request.bigTiffThreshold = 1000;
    ASSERT_EQ(exportWith(*loader, request).outcome, RegionExportResult::written);
    const TiffDump dump = dumpTiff(request.outputPath);
    ASSERT_TRUE(dump.ok);
    EXPECT_TRUE(dump.bigTiff);
    std::string description;
    // Tag 270 is the TIFF ImageDescription. Its AppMag must be the halved value for level 1.
    for (const auto& tag : dump.directories[0].tags)
        if (tag.tag == 270)
            description = tag.values;
    EXPECT_EQ(description, "Created by Velaxis Services|AppMag = 10\\0");
    TIFF* tiff = TIFFOpen(request.outputPath.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    float x = 0;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x));
    // 25400 micrometres to the inch divided by 0.499 micrometres per pixel is about 50901.8 pixels
    // per inch at level 0. Halved for level 1 that is about 25450.9.
    EXPECT_NEAR(x, 25400.0 / 0.499 / 2, 0.5);
    TIFFClose(tiff);
    const auto diff = comparePictures(
        readTiff(request.outputPath),
        chainRegion(*loader, 1, {0, 0, levelSize(*loader, 1).width, levelSize(*loader, 1).height}));
    EXPECT_TRUE(diff.sameShape && diff.maxAbs == 0) << diff;
}
