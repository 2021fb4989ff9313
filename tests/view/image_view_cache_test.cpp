// The view's tile map under load: the pixel budget, and tiles that can never be decoded.
#include "ImageView.h"
#include "fixture_slides.h"
#include "paths.h"
#include "view_test_support.h"

#include <gtest/gtest.h>
#include <thread>

using namespace corvane::test;

namespace
{
juce::Rectangle<int> imageArea(const ImageViewBase& view)
{
    const auto origin = view.imageOrigin();
    const ImageSize size = view.imageSize();
    return {origin.x, origin.y, size.width, size.height};
}

// A three-level pyramid of 256-pixel tiles shown at 200 %, decoding.
void openZoomedIn(ImageView& view, const char* name, int width, int height)
{
    PyramidOptions options;
    options.width = width;
    options.height = height;
    options.tileWidth = 256;
    options.tileHeight = 256;
    options.downsamples = {1, 2, 4};
    const FixtureSlide slide = buildPyramid(scratchDir(name), options);
    ASSERT_TRUE(view.openFile(juce::String(slide.path.string()), 0, {100000, 100000}));
    view.stepZoomIn();
    ASSERT_EQ(view.getZoomPercent(), 200);
    view.startDecoding(true);
}
} // namespace

// 8 x 7 tiles of 256 shown at 200 %: each cell holds 512² + 256² pixels, 56 cells hold
// 18,350,080, above the budget of 16,777,215.
TEST(ImageViewCache, BudgetEvictsOnlyCellsAwayFromTheVisibleRangeInKeyOrder)
{
    ImageView view;
    openZoomedIn(view, "cache-budget", 2048, 1792);
    const juce::Rectangle<int> whole = imageArea(view);
    ASSERT_TRUE(settle(view, whole));
    ASSERT_EQ(view.getTiles().size(), 56u);
    const int64_t full = view.cachePixels();
    ASSERT_EQ(full, 56 * (512 * 512 + 256 * 256));

    // Everything visible: nothing may go, even above the budget.
    for (int i = 0; i < 10; ++i)
        view.tick(whole);
    EXPECT_EQ(view.cachePixels(), full);

    // Only the top-left cell visible: cells within two tiles of it stay, the rest go in key
    // order (row 0 first) until the cache fits.
    const juce::Rectangle<int> corner(whole.getX(), whole.getY(), 100, 100);
    for (int i = 0; i < 10; ++i)
        view.tick(corner);
    EXPECT_LE(view.cachePixels(), ImageViewBase::cacheBudgetPixels);
    const int level = view.getLayer()->getLevel();
    const auto& tiles = view.getTiles();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(tiles.count({level, row, col}), 1u) << "kept " << col << ", " << row;
    for (int col = 3; col < 8; ++col)
        EXPECT_EQ(tiles.count({level, 0, col}), 0u) << "evicted first: " << col << ", 0";
    EXPECT_EQ(tiles.count({level, 1, 3}), 1u) << "evicted beyond the need";
}

// A fast pan collects many screens between two tenth ticks: the cache is trimmed as soon as a
// pass leaves it above the budget, not only every tenth tick. 32 x 4 tiles of 256 at 200 %, crossed
// screen by screen with one tick per screen (eight in all), would otherwise hold 128 cells, 2.5
// budgets.
TEST(ImageViewCache, FastPanIsTrimmedBeforeTheTenthTick)
{
    ImageView view;
    openZoomedIn(view, "cache-pan", 8192, 1024);
    const juce::Rectangle<int> whole = imageArea(view);
    for (int screen = 0; screen < 8; ++screen)
    {
        const juce::Rectangle<int> area(whole.getX() + screen * 4 * 512, whole.getY(), 4 * 512,
                                        whole.getHeight());
        view.setVisibleArea(area);
        // The passes of the view's wake-up collect the screen; no tick runs meanwhile.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (view.updateVisible(false) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(view.isViewComplete()) << "screen " << screen;
        view.tick(area);
    }
    EXPECT_LE(view.cachePixels(), ImageViewBase::cacheBudgetPixels);
}

// A tile whose stored bytes are damaged fails for good: it is drawn as missing, the view counts
// as complete, and no further decode attempts are made however often the view paints.
TEST(ImageViewCache, UndecodableTileIsPaintedMissingWithoutRetries)
{
    const auto folder = scratchDir("cache-failed");
    PyramidOptions options;
    options.width = 512;
    options.height = 256;
    options.tileWidth = 128;
    options.tileHeight = 128;
    options.downsamples = {1, 2};
    options.compression = kCompressionJpeg;
    FixtureSlide slide = buildPyramid(folder, options);
    // Tile (1, 1) of level 0 keeps two bytes of its JPEG stream.
    setEntryValue(slide.file, static_cast<size_t>(slide.levels[0].directory), kTileByteCounts, 5,
                  2);
    slide.save();

    ImageView view;
    ASSERT_TRUE(view.openFile(juce::String(slide.path.string()), 0, {100000, 100000}));
    ASSERT_EQ(view.finerLevelCount(), 0);
    view.startDecoding(true);
    const juce::Rectangle<int> whole = imageArea(view);
    ASSERT_TRUE(settle(view, whole));
    const auto& tiles = view.getTiles();
    const auto failed = tiles.find({view.getLayer()->getLevel(), 1, 1});
    ASSERT_NE(failed, tiles.end());
    EXPECT_TRUE(failed->second.failed);

    const juce::Image painted = paintArea(view, whole);
    const juce::Colour inside = painted.getPixelAt(128 + 20, 128 + 40);
    EXPECT_EQ(inside.getRed(), inside.getGreen());
    EXPECT_NE(inside, juce::Colours::white);
    EXPECT_NE(inside, juce::Colours::black);

    const vx_ptr<vx_tile_thread> thread = view.getBaseLayer()->getThread();
    ASSERT_TRUE(thread);
    const int64_t loads = thread->getLoadCount();
    for (int i = 0; i < 50; ++i)
    {
        paintArea(view, whole);
        view.tick(whole);
        pumpMessages(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(thread->getLoadCount(), loads);
    EXPECT_TRUE(view.isViewComplete());
}

// Before any tile is decoded, the first paint shows the slide's stored overview picture instead
// of white, without a single tile picture built for it; the real tiles then replace it.
TEST(ImageViewCache, OverviewPictureStandsInUntilTilesArrive)
{
    SvsOptions options;
    options.width = 1000;
    options.height = 700;
    const FixtureSlide slide = buildSvs(scratchDir("cache-overview"), options);
    ImageView view;
    ASSERT_TRUE(view.openFile(juce::String(slide.path.string()), 0, {100000, 100000}));
    ASSERT_TRUE(view.getPreviewImage());
    const juce::Rectangle<int> whole = imageArea(view);
    view.setVisibleArea(whole);
    const juce::Image first = paintArea(view, whole);
    EXPECT_TRUE(view.getTiles().empty()) << "painting built no cell";
    EXPECT_FALSE(view.isViewComplete());
    ASSERT_TRUE(settle(view, whole));
    const juce::Image settled = paintArea(view, whole);
    // The overview is the slide at a smaller scale: it differs from the tiles by its blur only.
    int64_t white = 0, difference = 0, samples = 0;
    for (int y = 2; y < whole.getHeight() - 2; y += 7)
        for (int x = 2; x < whole.getWidth() - 2; x += 7)
        {
            const juce::Colour a = first.getPixelAt(x, y), b = settled.getPixelAt(x, y);
            white += a == juce::Colours::white ? 1 : 0;
            difference += std::abs(a.getRed() - b.getRed()) +
                          std::abs(a.getGreen() - b.getGreen()) +
                          std::abs(a.getBlue() - b.getBlue());
            ++samples;
        }
    EXPECT_LT(white, samples / 20) << "the first paint was white";
    EXPECT_LT(difference / (3 * samples), 24) << "the first paint is not the slide";
    for (const auto& [key, entry] : view.getTiles())
        EXPECT_FALSE(entry.provisional) << entry.col << ", " << entry.row;
}
