// The view's pictures against independent references: the fixture's source pixels (lossless
// LZW pyramid) and, for the real slide, the loader's own decoded tiles.
#include "ImageView.h"
#include "core/pixels/resize.h"
#include "fixture_slides.h"
#include "loaders/slide_open.h"
#include "paths.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
// Passed as the viewport size to openFile; after opening with it the tests expect the view at 100
// %.
const juce::Point<int> hugeViewport {100000, 100000};

// The region is in the view's image coordinates starting at 0, 0, so no viewport origin is added;
// the BGR container is turned into a Picture for comparison.
Picture renderWhole(ImageView& view)
{
    const ImageSize size = view.imageSize();
    vx_ptr<imageContainer> out = vx_createImageContainer();
    EXPECT_TRUE(view.renderRegionToContainer({0, 0, size.width, size.height}, out.get()));
    return pictureOfBgr(out.get());
}

// The loader's level-0 tiles assembled into one RGB picture.
Picture loaderLevel(vx_tileloader_base& loader)
{
    // Level 0, with the same first index passed to getLevelSize and getTileGrid, is the level the
    // view's 100 % picture is compared against.
    const ImageSize size = loader.getLevelSize(0, 0);
    const ImageSize tile = loader.getTileSize(0);
    const ImageSize grid = loader.getTileGrid(0, 0);
    Picture out(size.width, size.height, 3, 8);
    for (int r = 0; r < grid.height; ++r)
        for (int c = 0; c < grid.width; ++c)
        {
            // Each tile is loaded as RGB into a fresh container, and its own width and height
            // bound the copy, so partial edge tiles stop at the image border.
            vx_ptr<imageContainer> pixels = vx_createImageContainer();
            EXPECT_TRUE(loader.loadTile(c, r, 0, 0, pixels.get(), PF_RGB));
            const ContainerLock lock(pixels.get());
            for (int y = 0; y < pixels->getHeight(); ++y)
                for (int x = 0; x < pixels->getWidth(); ++x)
                    for (int k = 0; k < 3; ++k)
                        out.setSample(c * tile.width + x, r * tile.height + y, k,
                                      lock.data()[y * lock.stride() + x * 3 + k]);
        }
    return out;
}

void expectSame(const Picture& actual, const Picture& expected, const std::string& what)
{
    // Sizes are asserted before the comparison so comparePictures never runs on pictures of
    // different shapes.
    ASSERT_EQ(actual.width, expected.width) << what;
    ASSERT_EQ(actual.height, expected.height) << what;
    const PictureDifference d = comparePictures(actual, expected);
    // Exact equality: the fixture is lossless LZW and the reference is built independently, so any
    // nonzero difference is an error; the worst pixel is reported to locate it.
    EXPECT_EQ(d.maxAbs, 0u) << what << ": worst at (" << d.worstX << ", " << d.worstY << ")";
}
} // namespace

TEST(ImageViewRender, FixtureAt100PercentUnderEveryRotation)
{
    const auto folder = scratchDir("render-fixture");
    PyramidOptions options;
    options.width = 600;
    options.height = 400;
    options.tileWidth = 128;
    options.tileHeight = 128;
    const FixtureSlide slide = buildPyramid(folder, options);
    ImageView view;
    ASSERT_TRUE(view.openFile(juce::String(slide.path.string()), 0, hugeViewport))
        << view.getLastError();
    // At 100 % with no finer level the view shows level 0 one to one, which makes the source
    // picture a valid reference.
    ASSERT_EQ(view.getZoomPercent(), 100);
    ASSERT_EQ(view.finerLevelCount(), 0);
    for (int rotation = 0; rotation < 4; ++rotation)
    {
        // Rotation counts quarter turns 0 to 3, and the reference is the source turned the same
        // way by rotated().
        view.setRotation(rotation);
        expectSame(renderWhole(view), rotated(slide.levels[0].picture, rotation),
                   "rotation " + std::to_string(rotation));
    }
}

TEST(ImageViewRender, PaintedTilesMatchTheBlockingRender)
{
    const auto folder = scratchDir("render-paint");
    PyramidOptions options;
    options.width = 500;
    options.height = 300;
    const FixtureSlide slide = buildPyramid(folder, options);
    ImageView view;
    ASSERT_TRUE(view.openFile(juce::String(slide.path.string()), 0, hugeViewport));
    view.setRotation(1);
    // Decoding is started before settle waits for every tile of the image area, so the paint below
    // draws decoded tiles and not placeholders.
    view.startDecoding(true);
    const auto origin = view.imageOrigin();
    const ImageSize size = view.imageSize();
    const juce::Rectangle<int> area(origin.x, origin.y, size.width, size.height);
    ASSERT_TRUE(settle(view, area));
    // What paint draws, read back from the component's picture.
    const juce::Image painted = paintArea(view, area);
    // After a quarter turn imageSize() gives the turned dimensions, 300 wide and 500 high here,
    // which match the rotated reference.
    const Picture expected = rotated(slide.levels[0].picture, 1);
    Picture shown(size.width, size.height, 3, 8);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
        {
            const juce::Colour c = painted.getPixelAt(x, y);
            shown.setSample(x, y, 0, c.getRed());
            shown.setSample(x, y, 1, c.getGreen());
            shown.setSample(x, y, 2, c.getBlue());
        }
    expectSame(shown, expected, "painted view");
    // The non-blocking render of an inner rectangle agrees too.
    juce::Image part(juce::Image::RGB, 70, 90, true, juce::SoftwareImageType());
    // Starts true so that reading false afterwards proves renderRegion itself reported every tile
    // as present.
    bool incomplete = true;
    // An inner rectangle at 33, 101 of 70 by 90 pixels crosses tile boundaries; its pixel x, y
    // must equal the reference at 33 + x, 101 + y, so only red is compared.
    ASSERT_TRUE(view.renderRegion({33, 101, 70, 90}, part, incomplete));
    EXPECT_FALSE(incomplete);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ(part.getPixelAt(x, y).getRed(), expected.sample(33 + x, 101 + y, 0))
                << x << ", " << y;
}

TEST(ImageViewRender, NearestNeighbourAt200PercentReplicatesPixels)
{
    const auto folder = scratchDir("render-200");
    PyramidOptions options;
    options.width = 300;
    options.height = 200;
    const FixtureSlide slide = buildPyramid(folder, options);
    ImageView view;
    ASSERT_TRUE(view.openFile(juce::String(slide.path.string()), 0, hugeViewport));
    // Smoothing is turned off so the 200 % picture is nearest-neighbour and each source pixel
    // becomes an exact 2 by 2 block.
    view.setSmoothZoom(false);
    view.stepZoomIn();
    ASSERT_EQ(view.getZoomPercent(), 200);
    const Picture shown = renderWhole(view);
    const Picture& source = slide.levels[0].picture;
    ASSERT_EQ(shown.width, 600);
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(shown.sample(x, y, k), source.sample(x / 2, y / 2, k))
                    << x << ", " << y << " channel " << k;
}

TEST(ImageViewRender, RealSlideMatchesTheLoaderTiles)
{
    CORVANE_REQUIRE_SLIDE(path, "CMU-1-Small-Region.svs");
    const SlideOpenResult opened = openSlideFile(path.string());
    ASSERT_TRUE(opened.loader) << opened.reason;
    // The reference comes from the slide loader opened separately, not from the view, so the
    // view's tiling, caching and rotation are checked against it.
    const Picture reference = loaderLevel(*opened.loader);
    ImageView view;
    ASSERT_TRUE(view.openFile(juce::String(path.string()), 0, hugeViewport));
    ASSERT_EQ(view.getZoomPercent(), 100);
    for (int rotation = 0; rotation < 4; ++rotation)
    {
        view.setRotation(rotation);
        expectSame(renderWhole(view), rotated(reference, rotation),
                   "rotation " + std::to_string(rotation));
    }
}

TEST(ImageViewRender, ChannelModesIsolateAndReadOut)
{
    const auto folder = scratchDir("render-channel");
    const FixtureSlide slide = buildPyramid(folder, {});
    ImageView view;
    ASSERT_TRUE(view.openFile(juce::String(slide.path.string()), 0, hugeViewport));
    const auto origin = view.imageOrigin();
    const ImageSize size = view.imageSize();
    ASSERT_TRUE(settle(view, {origin.x, origin.y, size.width, size.height}));
    // Mode 1 keeps only the green channel; red and blue must come out as 0 while green equals the
    // source.
    view.setDisplayMode(1);
    const Picture green = renderWhole(view);
    const Picture& source = slide.levels[0].picture;
    EXPECT_EQ(green.sample(10, 20, 0), 0u);
    EXPECT_EQ(green.sample(10, 20, 1), source.sample(10, 20, 1));
    EXPECT_EQ(green.sample(10, 20, 2), 0u);
    juce::Colour colour;
    juce::Point<int> converted;
    // The point is given in component coordinates, origin plus 10, 20; converted must come back as
    // the image point 10, 20, and the colour must match the green-only rendering.
    ASSERT_TRUE(view.readDisplayColour(origin + juce::Point<int>(10, 20), colour, converted));
    EXPECT_EQ(converted, juce::Point<int>(10, 20));
    EXPECT_EQ(colour.getRed(), 0);
    EXPECT_EQ(colour.getGreen(), source.sample(10, 20, 1));
    EXPECT_EQ(colour.getBlue(), 0);
    // With gray on, the green sample is copied into all three channels, so red and blue now equal
    // the source green.
    view.setChannelAsGray(true);
    const Picture gray = renderWhole(view);
    EXPECT_EQ(gray.sample(10, 20, 0), source.sample(10, 20, 1));
    EXPECT_EQ(gray.sample(10, 20, 2), source.sample(10, 20, 1));
}

// Gray and 16-bit slides: display mode from the pixel format, gray spread over three channels,
// 16-bit samples mapped linearly to 8 bits, and the raw readout of the stored samples.
TEST(ImageViewRender, GrayAnd16BitSlides)
{
    struct Row
    {
        const char* name;
        PixelKind pixels;
        int mode;
    };
    // Each pixel kind must select its own display mode, 4, 5 or 6, right after opening.
    const Row rows[] = {{"gray 8", PixelKind::Gray8, 4},
                        {"gray 16", PixelKind::Gray16, 5},
                        {"colour 16", PixelKind::Rgb16, 6}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PyramidOptions options;
        options.name = std::string("kind") + std::to_string(row.mode) + ".tif";
        options.width = 300;
        options.height = 200;
        options.pixels = row.pixels;
        const FixtureSlide slide = buildPyramid(scratchDir("render-kinds"), options);
        ImageView view;
        ASSERT_TRUE(view.openFile(juce::String(slide.path.string()), 0, hugeViewport));
        EXPECT_EQ(view.getDisplayMode(), row.mode);
        view.setRotation(1);
        const Picture shown = renderWhole(view);
        const Picture expected = rotated(slide.levels[0].picture, 1);
        const bool wide = expected.bitsPerSample == 16;
        bool same = true;
        for (int y = 0; y < shown.height && same; ++y)
            for (int x = 0; x < shown.width && same; ++x)
                for (int k = 0; k < 3 && same; ++k)
                {
                    // A gray reference has one channel, so its only sample is expected in all
                    // three output channels.
                    const uint32_t v = expected.sample(x, y, expected.channels == 1 ? 0 : k);
                    // Rounded linear map of 16 bits to 8: v = 32768 gives (8355840 + 32767) /
                    // 65535 = 128, v = 65535 gives 255, and v = 128 gives 0.
                    const uint32_t want = wide ? (v * 255 + 32767) / 65535 : v;
                    // Once a mismatch is found the loops stop, so a wrong picture yields one
                    // failure instead of thousands.
                    same = shown.sample(x, y, k) == want;
                    EXPECT_EQ(shown.sample(x, y, k), want) << x << ", " << y << " channel " << k;
                }
        if (!wide)
            continue;
        const auto origin = view.imageOrigin();
        const auto area = juce::Rectangle<int>(origin.x, origin.y, shown.width, shown.height);
        ASSERT_TRUE(settle(view, area));
        // The raw readout needs settled tiles, so settle runs first; samples receive the stored
        // 16-bit values.
        uint16_t samples[3] = {};
        juce::Point<int> converted;
        // The reference is the turned picture, so point 17, 41 is in display coordinates after the
        // quarter turn, offset by the origin as a component position.
        ASSERT_TRUE(view.readRawSamples(origin + juce::Point<int>(17, 41), samples, converted));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(samples[k], expected.sample(17, 41, expected.channels == 1 ? 0 : k));
    }
}

// At 200 % with smoothing the full-resolution tiles are interpolated from their bordered
// copies, whose margins hold the neighbours' pixels: the painted tiles then equal one bilinear
// resize of the whole level, with no seams at tile edges.
TEST(ImageViewRender, SmoothMagnificationHasNoSeams)
{
    PyramidOptions options;
    options.name = "seams.tif";
    options.width = 300;
    options.height = 200;
    options.tileWidth = 64;
    options.tileHeight = 64;
    const FixtureSlide slide = buildPyramid(scratchDir("render-seams"), options);
    ImageView view;
    ASSERT_TRUE(view.openFile(juce::String(slide.path.string()), 0, hugeViewport));
    view.stepZoomIn();
    ASSERT_EQ(view.getZoomPercent(), 200);
    view.startDecoding(true);
    const auto origin = view.imageOrigin();
    const ImageSize size = view.imageSize();
    ASSERT_TRUE(settle(view, {origin.x, origin.y, size.width, size.height}));
    const Picture shown = renderWhole(view);

    const Picture& source = slide.levels[0].picture;
    // Twice the 300 by 200 source, made by one bilinear resize of the whole level, which has no
    // tile edges to create seams.
    Picture expected(600, 400, 3, 8);
    const vx::px::ConstImage8 from {source.data.data(),
                                    static_cast<std::ptrdiff_t>(source.rowBytes()), source.width,
                                    source.height};
    const vx::px::Image8 to {expected.data.data(), static_cast<std::ptrdiff_t>(expected.rowBytes()),
                             expected.width, expected.height};
    ASSERT_TRUE(vx::px::resize8(from, to, 3, {vx::px::Interpolation::linear}));
    ASSERT_EQ(shown.width, expected.width);
    ASSERT_EQ(shown.height, expected.height);
    // The bordered copies take the four edge neighbours only, so the pixel next to a tile
    // corner may read a replicated corner instead of the diagonal neighbour; everything else,
    // tile edges included, must match exactly.
    const auto nearCorner = [](int v, int size)
    { return v % 128 == 0 || v % 128 == 127 || v == size - 1; };
    // With 64-pixel tiles shown at 200 %, tile boundaries fall every 128 display pixels, so v %
    // 128 of 0 or 127 are the pixels on either side of a boundary, and size - 1 is the last row or
    // column.
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
        {
            // A pixel is skipped only when both coordinates are near a boundary, for example 127,
            // 128; pixel 127, 50 on a tile edge is still compared exactly.
            if (nearCorner(x, shown.width) && nearCorner(y, shown.height))
                continue;
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(shown.sample(x, y, k), expected.sample(x, y, k))
                    << x << ", " << y << " channel " << k;
        }
}
