// Layer chains over fixture and real slides: every chain level read through the layers matches
// the stored level or the quad reduction of the level below, and tiles that never decode leave
// no thread working.

#include "core/vx_tile_layer.h"
#include "fixture_slides.h"
#include "loaders/slide_open.h"
#include "paths.h"
#include "tile_layer_test_support.h"

#include <gtest/gtest.h>
#include <string>

using namespace corvane::test;
using namespace std::chrono_literals;

namespace
{
// Bounds each wait on a decode thread, so a thread that never finishes fails the check instead of
// hanging the test.
constexpr auto patience = 30s;

// Opens a slide file and builds the tile chain from level 0 of its loader. A file refused at
// opening leaves both pointers null, and callers read that as "nothing to decode".
struct OpenedChain
{
    vx_ptr<vx_tileloader_base> loader;
    vx_ptr<vx_tile_layer> finest;

    explicit OpenedChain(const std::filesystem::path& path)
    {
        // Only the loader is taken from the result; the chain is built from it only when it
        // exists, so finest is null whenever loader is.
        SlideOpenResult opened = openSlideFile(path.string());
        loader = opened.loader;
        if (loader)
            finest = vx_createTileChain(loader.get(), 0);
    }
    // The body runs before the members are destroyed, so the loader is still held while the chain
    // shuts down its threads.
    ~OpenedChain()
    {
        if (finest)
            finest->shutdown();
    }
};

// Reads every level of the chain, each through a fresh chain, and checks it against the
// stored level (exactly) or the quad reduction of the level below (within 1). Returns the
// number of synthesised levels seen.
int checkEveryChainLevel(const std::filesystem::path& path, const std::string& name)
{
    // Counts layers without a thread, which are the ones the chain makes by merging.
    int synthesised = 0;
    // Picture of the previous step, used as the source of the quad reduction when the current
    // layer is synthesised.
    Picture finer;
    for (int32_t step = 0;; ++step)
    {
        // A new chain for each step means this layer is read from what the chain makes of it, and
        // not from tiles merged upward while the previous step was being read.
        OpenedChain chain(path);
        EXPECT_TRUE(chain.finest) << name;
        if (!chain.finest)
            return synthesised;
        // Returns null one step past the coarsest layer, which is what ends the loop.
        const vx_ptr<vx_tile_layer> layer = vx_chainLayerAt(chain.finest.get(), step);
        if (!layer)
            break;
        const std::string where = name + ", step " + std::to_string(step);
        const Picture read = readLayer(layer.get());
        EXPECT_FALSE(read.empty()) << where;
        if (read.empty())
            return synthesised;
        // A layer with a thread reads a stored level, so it must equal that level of the loader
        // exactly. The thread tells which level and format that is, since a stored level can be
        // one pixel off the halved size.
        if (const vx_ptr<vx_tile_thread> thread = layer->getThread())
        {
            const Picture expected =
                readStoredLevel(chain.loader.get(), thread->getStoredLevel(), thread->getFormat());
            const PictureDifference d = comparePictures(read, expected);
            EXPECT_TRUE(d.sameShape && d.maxAbs == 0) << where << ": " << d;
        }
        else
        {
            // A layer without a thread is built from the level below, so it is compared with the
            // quad reduction of the previous picture, allowing a difference of 1 for rounding.
            ++synthesised;
            const Picture expected =
                quadReduction(finer, layer->getTileSize(), layer->getLevelSize());
            const PictureDifference d = comparePictures(read, expected);
            EXPECT_TRUE(d.sameShape && d.maxAbs <= 1) << where << ": " << d;
        }
        // Every read level, whether stored or synthesised, becomes the reference for the next
        // step.
        finer = read;
    }
    return synthesised;
}
} // namespace

// The flat TIFF of 1100 x 650 must be matched exactly at level 0, and the chain above it must
// contain at least two synthesised levels.
TEST(TileLayerSlides, FlatTiffLevelsBetweenItsStoredOnesAreSynthesised)
{
    const auto folder = scratchDir("tile-layer-flat");
    FlatOptions options;
    options.width = 1100;
    options.height = 650;
    const FixtureSlide slide = buildFlatTiff(folder, options);
    {
        // Level 0 through the chain is the source picture itself (uncompressed).
        OpenedChain chain(slide.path);
        ASSERT_TRUE(chain.finest);
        const PictureDifference d =
            comparePictures(readLayer(chain.finest.get()), slide.levels[0].picture);
        EXPECT_TRUE(d.sameShape && d.maxAbs == 0) << d;
    }
    EXPECT_GE(checkEveryChainLevel(slide.path, "flat"), 2);
}

// Each pyramid leaves out the levels between its stored downsamples, 1 and 4 or 1 and 8. The chain
// must fill them in by merging, giving at least two synthesised levels per case, and its level 0
// must match the source exactly.
TEST(TileLayerSlides, PyramidWithMissingLevelsIsCompletedByMerging)
{
    const auto folder = scratchDir("tile-layer-pyramid");
    struct Case
    {
        const char* name;
        PyramidOptions options;
    };
    std::vector<Case> cases;
    {
        PyramidOptions rgb;
        rgb.name = "missing-half.tif";
        rgb.width = 1500;
        rgb.height = 900;
        rgb.downsamples = {1, 4};
        cases.push_back({"rgb, levels 1 and 4", rgb});
        // A copy of the RGB case, changed to gray pixels, a wider gap between the stored levels
        // and 64 x 64 tiles.
        PyramidOptions gray = rgb;
        gray.name = "gray-missing.tif";
        gray.pixels = PixelKind::Gray8;
        gray.downsamples = {1, 8};
        gray.tileWidth = gray.tileHeight = 64;
        cases.push_back({"gray, levels 1 and 8", gray});
    }
    for (const Case& c : cases)
    {
        // Both cases are built into the same scratch folder under their own file names.
        const FixtureSlide slide = buildPyramid(folder, c.options);
        OpenedChain chain(slide.path);
        ASSERT_TRUE(chain.finest) << c.name;
        const PictureDifference d =
            comparePictures(readLayer(chain.finest.get()), slide.levels[0].picture);
        EXPECT_TRUE(d.sameShape && d.maxAbs == 0) << c.name << ": " << d;
        EXPECT_GE(checkEveryChainLevel(slide.path, c.name), 2) << c.name;
    }
}

TEST(TileLayerSlides, RealScanLevelsAgreeWithTheirSources)
{
    CORVANE_REQUIRE_SLIDE(path, "CMU-1-Small-Region.svs");
    // A real scan must also agree level by level, with at least one synthesised level.
    EXPECT_GE(checkEveryChainLevel(path, "CMU-1-Small-Region"), 1);
}

TEST(TileLayerSlides, UndecodableSlidesLeaveNoThreadWorking)
{
    // GTEST_SKIP ends the whole test body, so if the first file is missing the second is not
    // checked either.
    for (const char* name : {"unreadable.svs", "unopenable.tiff"})
    {
        const auto path = sharedSlide(name);
        if (path.empty())
            GTEST_SKIP() << "real slide " << name << " not available";
        OpenedChain chain(path);
        if (!chain.loader)
            continue; // refused at opening: nothing to decode, nothing to retry
        ASSERT_TRUE(chain.finest) << name;
        std::vector<vx_ptr<vx_tile_thread>> threads;
        chain.finest->getThreads(threads);
        // A 20 ms idle timeout lets the threads stop soon after their work runs out, which the
        // isRunning checks below depend on.
        for (const auto& thread : threads)
            thread->setIdleTimeout(20ms);
        // Ask for every tile of every level, as a view would, until each arrived or failed.
        for (vx_ptr<vx_tile_layer> layer = chain.finest; layer; layer = layer->getCoarser())
        {
            const ImageSize grid = layer->getGrid();
            for (int32_t row = 0; row < grid.height; ++row)
                for (int32_t column = 0; column < grid.width; ++column)
                {
                    const TilePosition p {column, row, layer->getLevel()};
                    vx_ptr<vx_zoom_tile_base> tile;
                    // Each tile gets at most 100 rounds. A round ends early once the tile is held
                    // or marked failed.
                    for (int32_t round = 0; round < 100; ++round)
                    {
                        if (layer->getTile(p, tile, false) || layer->isTileFailed(p))
                            break;
                        // A return of 0 means nothing new was queued, so the next round checks the
                        // tile again at once.
                        if (layer->requestTile(p) == 0)
                            continue;
                        // A stored layer can wait on its own thread for this position. A
                        // synthesised layer has no thread, so it waits until all threads of the
                        // chain are idle, since its tiles come from finer layers.
                        if (const vx_ptr<vx_tile_thread> thread = layer->getThread())
                            thread->waitForResult(p, TILE_KIND_MAIN, patience);
                        else
                            for (const auto& t : threads)
                                t->waitUntilIdle(patience);
                    }
                    // Every tile must end either delivered or marked failed; none may stay
                    // pending.
                    EXPECT_TRUE(tile || layer->isTileFailed(p)) << name;
                }
        }
        int64_t loads = 0;
        for (const auto& thread : threads)
        {
            // Each thread must reach idle and then report not running before its loads are summed.
            EXPECT_TRUE(thread->waitUntilIdle(patience)) << name;
            EXPECT_FALSE(thread->isRunning()) << name;
            loads += thread->getLoadCount();
        }
        // Idle threads make no more decodes: the counts stay where they are.
        for (const auto& thread : threads)
            EXPECT_FALSE(thread->isRunning());
        // A second sum of the load counts must equal the first, which shows that stopped threads
        // decode nothing more.
        int64_t after = 0;
        for (const auto& thread : threads)
            after += thread->getLoadCount();
        EXPECT_EQ(after, loads) << name;
        const ImageSize grid = chain.finest->getGrid();
        // Loads are capped at the finest grid's tile count times 4 times maxAttempts, so failed
        // tiles are not retried without limit.
        EXPECT_LE(loads, int64_t {grid.width} * grid.height * 4 * vx_tile_thread::maxAttempts)
            << name;
    }
}
