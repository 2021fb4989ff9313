/*
 * Tests the tile chain over a fake loader: chain geometry, merging of finer tiles into coarser
 * ones, cache trimming, placeholders, delivery through decode threads, failure spreading upward,
 * and the scale layer's overview. Most tests build a Chain, which owns the fake loader and the
 * finest layer and shuts the chain down when it goes out of scope. Coarser layers are reached by
 * counting steps up from the finest, whose level number is the highest. Tiles come from the loader
 * through a layer's thread, are placed directly with addTile, or appear in a coarser layer once
 * the finer tiles under them are present.
 */
#include "core/vx_tile_layer.h"
#include "core/vx_tile_scalelayer.h"
#include "core/vx_zoom_tile.h"
#include "tile_layer_test_support.h"
#include "tile_test_loader.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace corvane::test;
using namespace std::chrono_literals;

namespace
{
constexpr auto patience = 30s;

// Owns a fake loader and the chain built from its level 0. The destructor shuts the chain down
// before the members are released.
struct Chain
{
    vx_ptr<FakeTileLoader> loader;
    vx_ptr<vx_tile_layer> finest;

    // Members are initialised in declaration order, so the loader exists before the chain is built
    // from it.
    Chain(std::vector<ImageSize> levels, ImageSize tile, int32_t format = PF_RGB)
        : loader(vx_make<FakeTileLoader>(std::move(levels), tile, format)),
          finest(vx_createTileChain(loader.get(), 0))
    {
    }
    ~Chain()
    {
        if (finest)
            finest->shutdown();
    }
    // Returns the layer the given number of steps coarser than the finest, or null past the
    // coarsest.
    vx_ptr<vx_tile_layer> layer(int32_t steps) const
    {
        return vx_chainLayerAt(finest.get(), steps);
    }
};

// A tile of `size` filled by fill(x, y, channel).
vx_ptr<vx_zoom_tile_base> makeTile(TilePosition position, ImageSize size,
                                   const std::function<uint8_t(int, int, int)>& fill)
{
    // Builds an RGB container filled through the lock. Rows are addressed by the lock's stride
    // rather than width times 3.
    vx_ptr<imageContainer> pixels = vx_createImageContainer();
    pixels->create(PF_RGB, size.width, size.height, false);
    {
        // The lock is released at the end of this block, before the container is given to the
        // tile.
        ContainerLock pin(pixels.get());
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                for (int c = 0; c < 3; ++c)
                    pin.data()[y * pin.stride() + x * 3 + c] = fill(x, y, c);
    }
    vx_ptr<vx_zoom_tile_base> tile(vx_createZoomTile().get());
    setTilePosition(tile.get(), position);
    tile->setContainer(pixels);
    return tile;
}

// True when the layer currently holds the tile at that position.
bool holds(vx_tile_layer* layer, TilePosition position)
{
    vx_ptr<vx_zoom_tile_base> tile;
    return layer->getTile(position, tile, false);
}
} // namespace

TEST(TileLayerChain, LayersHalveUntilOneTileAndStoredLevelsGetThreads)
{
    // Expected geometry of one layer: level size, tile grid, size of the last column and row,
    // level number (0 at the coarsest), whether it has a decode thread, scale relative to the
    // finest, and whether it keeps all its tiles.
    struct Layer
    {
        ImageSize size, grid, edge;
        int32_t level;
        bool thread;
        int32_t scale;
        bool keepAll;
    };
    struct Case
    {
        const char* name;
        std::vector<ImageSize> stored;
        std::vector<Layer> layers; // finest first
    };
    // Example with 1000 x 700 and 256-pixel tiles: the grid is 4 x 3, with edges 1000 - 3*256 =
    // 232 and 700 - 2*256 = 188. Halving gives 500 x 350 with edges 244 x 94, then 250 x 175 fits
    // one tile, which ends the chain, so the finest level is 2.
    const Case cases[] = {
        {"one stored level",
         {{1000, 700}},
         {{{1000, 700}, {4, 3}, {232, 188}, 2, true, 1, true},
          // A small synthesised layer right above a small stored one is trimmable.
          {{500, 350}, {2, 2}, {244, 94}, 1, false, 2, false},
          {{250, 175}, {1, 1}, {250, 175}, 0, false, 4, true}}},
        {"stored level one pixel off takes its own size",
         {{1000, 700}, {501, 350}},
         {{{1000, 700}, {4, 3}, {232, 188}, 2, true, 1, true},
          {{501, 350}, {2, 2}, {245, 94}, 1, true, 2, true},
          {{250, 175}, {1, 1}, {250, 175}, 0, false, 4, true}}},
        {"missing levels are synthesised",
         {{8000, 6000}, {2000, 1500}, {500, 375}},
         {{{8000, 6000}, {32, 24}, {64, 112}, 5, true, 1, false},
          {{4000, 3000}, {16, 12}, {160, 184}, 4, false, 2, false},
          {{2000, 1500}, {8, 6}, {208, 220}, 3, true, 4, true},
          {{1000, 750}, {4, 3}, {232, 238}, 2, false, 8, false},
          {{500, 375}, {2, 2}, {244, 119}, 1, true, 16, true},
          {{250, 187}, {1, 1}, {250, 187}, 0, false, 32, true}}},
        {"thin image keeps one pixel",
         {{2000, 1}},
         {{{2000, 1}, {8, 1}, {208, 1}, 3, true, 1, true},
          {{1000, 1}, {4, 1}, {232, 1}, 2, false, 2, false},
          {{500, 1}, {2, 1}, {244, 1}, 1, false, 4, true},
          {{250, 1}, {1, 1}, {250, 1}, 0, false, 8, true}}},
    };
    for (const Case& c : cases)
    {
        Chain chain(c.stored, {256, 256});
        ASSERT_TRUE(chain.finest) << c.name;
        for (size_t i = 0; i < c.layers.size(); ++i)
        {
            const Layer& want = c.layers[i];
            const vx_ptr<vx_tile_layer> layer = chain.layer(static_cast<int32_t>(i));
            ASSERT_TRUE(layer) << c.name << " layer " << i;
            const std::string where = std::string(c.name) + " layer " + std::to_string(i);
            EXPECT_EQ(layer->getLevelSize(), want.size) << where;
            EXPECT_EQ(layer->getGrid(), want.grid) << where;
            EXPECT_EQ(layer->getEdgeSize(), want.edge) << where;
            EXPECT_EQ(layer->getLevel(), want.level) << where;
            EXPECT_EQ(layer->hasThread(), want.thread) << where;
            EXPECT_EQ(layer->getScale(), want.scale) << where;
            EXPECT_EQ(layer->keepsAll(), want.keepAll) << where;
        }
        // One step past the coarsest layer gives no layer.
        EXPECT_FALSE(chain.layer(static_cast<int32_t>(c.layers.size()))) << c.name;
    }
}

TEST(TileLayerChain, NoUsableGeometryGivesNoChain)
{
    auto loader = vx_make<FakeTileLoader>(std::vector<ImageSize> {{0, 0}}, ImageSize {256, 256});
    // A level of zero size gives no chain, whether starting at level 0 or at level 3, past the
    // loader's only level.
    EXPECT_FALSE(vx_createTileChain(loader.get(), 0));
    EXPECT_FALSE(vx_createTileChain(loader.get(), 3));
}

TEST(TileLayer, EdgeQuadOfAThreeColumnGridCompletesWithTwoTiles)
{
    // Chain 700 x 400, then 350 x 200 (grid 2 x 1), then 175 x 100. Coarser tile (1,0) covers only
    // finest column 2, rows 0 and 1, since column 3 does not exist.
    Chain chain({{700, 400}}, {256, 256}); // grid 3 x 2, edges 188 x 144
    const vx_ptr<vx_tile_layer> coarser = chain.layer(1);
    vx_ptr<vx_zoom_tile_base> tile;
    ASSERT_TRUE(chain.finest->loadTileNow({2, 0, 2}, tile));
    EXPECT_EQ(tile->getSize(-1), (ImageSize {188, 256}));
    // With only one of its two finer tiles present, the coarser tile is not made yet.
    EXPECT_FALSE(holds(coarser.get(), {1, 0, 1}));
    ASSERT_TRUE(chain.finest->loadTileNow({2, 1, 2}, tile));
    EXPECT_EQ(tile->getSize(-1), (ImageSize {188, 144}));
    vx_ptr<vx_zoom_tile_base> merged;
    ASSERT_TRUE(coarser->getTile({1, 0, 1}, merged, false));
    // Half of each finer tile: 188 / 2 = 94 wide, and (256 + 144) / 2 = 200 high.
    EXPECT_EQ(merged->getSize(-1), (ImageSize {94, 200}));
}

TEST(TileLayer, RequestForACachedTileMergesItsQuadAgain)
{
    Chain chain({{1024, 1024}}, {256, 256}); // 4 x 4 stored, 2 x 2 trimmable, 1 x 1
    const vx_ptr<vx_tile_layer> coarser = chain.layer(1);
    ASSERT_FALSE(coarser->keepsAll());
    vx_ptr<vx_zoom_tile_base> tile;
    // The four finest tiles under coarser tile (0,0) are loaded, which completes that quad.
    for (auto [c, r] : {std::pair {0, 0}, {1, 0}, {0, 1}, {1, 1}})
        ASSERT_TRUE(chain.finest->loadTileNow({c, r, 2}, tile));
    EXPECT_TRUE(holds(coarser.get(), {0, 0, 1}));
    coarser->trimCache(true); // the stored layer keeps everything
    EXPECT_FALSE(holds(coarser.get(), {0, 0, 1}));
    // Tile (1,1) is already cached, so nothing is queued (0), yet the request merges its quad
    // again into the trimmed coarser layer.
    EXPECT_EQ(chain.finest->requestTile({1, 1, 2}), 0);
    EXPECT_TRUE(holds(coarser.get(), {0, 0, 1}));
    // Still 4 loader calls: the merge again used the cached tiles without decoding them.
    EXPECT_EQ(chain.loader->totalCalls(), 4);
}

TEST(TileLayer, TrimmingEmptiesCompleteQuadsInRowOrderDownToTheBudget)
{
    // 5120 / 256 = 20, so the layer is a 20 x 20 grid with 10 x 10 complete quads once filled.
    auto layer = vx_make<vx_tile_layer>(ImageSize {5120, 5120}, ImageSize {256, 256});
    ASSERT_TRUE(layer->computeGrid());
    ASSERT_FALSE(layer->keepsAll());
    const auto fill = [](int, int, int) -> uint8_t { return 7; };
    for (int32_t row = 0; row < 20; ++row)
        for (int32_t column = 0; column < 20; ++column)
            ASSERT_TRUE(layer->addTile(makeTile({column, row, 0}, {256, 256}, fill).get(), false));
    ASSERT_EQ(layer->getCachedTiles(), 400);
    layer->trimCache(false);
    // 400 - 85 quads * 4 = 60 tiles remain, namely quads 85 to 99, numbered row by row.
    EXPECT_EQ(layer->getCachedTiles(), 60);
    // Quads 0..84 go: quad rows 0-7 and the first five quads of quad row 8 (tile row 16).
    EXPECT_FALSE(holds(layer.get(), {9, 17, 0}));
    EXPECT_TRUE(holds(layer.get(), {10, 16, 0}));
    EXPECT_TRUE(holds(layer.get(), {19, 19, 0}));
    EXPECT_FALSE(holds(layer.get(), {0, 0, 0}));
    layer->trimCache(true);
    // A full trim empties a layer that does not keep everything.
    EXPECT_EQ(layer->getCachedTiles(), 0);
}

// Groups still waiting for a tile are kept until they alone hold several budgets (a pan that
// never asks for the rest of its groups would otherwise keep them all); then the ones farthest
// from the newest tile go. Small layers keep everything.
TEST(TileLayer, TrimmingKeepsWaitingQuadsUntilTheyHoldSeveralBudgets)
{
    auto layer = vx_make<vx_tile_layer>(ImageSize {5120, 5120}, ImageSize {256, 256});
    ASSERT_TRUE(layer->computeGrid());
    const auto fill = [](int, int, int) -> uint8_t { return 7; };
    const auto addRows = [&](int32_t first, int32_t end)
    {
        // Only odd-column tiles on odd rows are left out, so each quad gets three of its four
        // tiles: rows 0 to 11 give 240 - 6*10 = 180 tiles.
        for (int32_t row = first; row < end; ++row)
            for (int32_t column = 0; column < 20; ++column)
                if (column % 2 == 0 || row % 2 == 0) // three of four tiles of every quad
                    ASSERT_TRUE(
                        layer->addTile(makeTile({column, row, 0}, {256, 256}, fill).get(), false));
    };
    const int64_t tilePixels = 256 * 256;
    addRows(0, 12); // 180 tiles, under the limit
    layer->trimCache(false);
    EXPECT_EQ(layer->getCachedTiles(), 180);

    // Rows 12 to 19 add 160 - 40 = 120 tiles. The last one added is column 18 of row 19, since odd
    // rows take even columns only.
    addRows(12, 20); // 300 tiles, over it; the newest is (18, 19)
    layer->trimCache(false);
    const int64_t kept = layer->getCachedTiles() * tilePixels;
    EXPECT_LT(kept, vx_tile_layer::incompleteKeep * vx_tile_layer::budgetPixels);
    // Incomplete quads go three tiles at a time until they hold less than incompleteKeep budgets,
    // so the amount kept lands within one quad below that limit.
    EXPECT_GE(kept + 3 * tilePixels, vx_tile_layer::incompleteKeep * vx_tile_layer::budgetPixels);
    EXPECT_TRUE(holds(layer.get(), {18, 19, 0}));
    // Quads near the newest tile stay, while the farthest one, at the origin, goes.
    EXPECT_TRUE(holds(layer.get(), {16, 16, 0}));
    EXPECT_FALSE(holds(layer.get(), {0, 0, 0}));

    auto small = vx_make<vx_tile_layer>(ImageSize {512, 512}, ImageSize {256, 256});
    ASSERT_TRUE(small->computeGrid());
    // A 2 x 2 layer keeps everything, so even a full trim leaves its tile.
    ASSERT_TRUE(small->keepsAll());
    ASSERT_TRUE(small->addTile(makeTile({0, 0, 0}, {256, 256}, fill).get(), false));
    small->trimCache(true);
    EXPECT_EQ(small->getCachedTiles(), 1);
}

TEST(TileLayer, PlaceholderStretchesTheCoveringPartOfACoarserTile)
{
    struct Case
    {
        const char* name;
        ImageSize level;    // of the finest layer
        int32_t parentStep; // layers above the finest that hold the parent
        TilePosition wanted;
        int x0, y0, factor; // where the wanted tile lies in the parent
    };
    // Example: finest 512 x 512 is level 1, grid 2 x 2, over a 256 x 256 parent. Tile (1,0) covers
    // parent x from 128, y from 0, at factor 2. For the 1024 case, (3,1) lies at 3*256/4 = 192 and
    // 256/4 = 64 in the parent, at factor 4.
    const Case cases[] = {
        {"parent one layer up", {512, 512}, 1, {1, 0, 1}, 128, 0, 2},
        {"grandparent two layers up", {1024, 1024}, 2, {3, 1, 2}, 192, 64, 4},
    };
    for (const Case& c : cases)
    {
        Chain chain({c.level}, {256, 256});
        const vx_ptr<vx_tile_layer> parentLayer = chain.layer(c.parentStep);
        // A ramp: red follows x, green follows y.
        const auto ramp = [](int x, int y, int ch) -> uint8_t {
            return static_cast<uint8_t>(ch == 0 ? x : ch == 1 ? y : 50);
        };
        ASSERT_TRUE(parentLayer->addTile(
            makeTile({0, 0, parentLayer->getLevel()}, {256, 256}, ramp).get(), false));
        vx_ptr<vx_zoom_tile_base> placeholder;
        ASSERT_TRUE(chain.finest->getPlaceholder(c.wanted, placeholder)) << c.name;
        EXPECT_EQ(placeholder->getPosition().column, c.wanted.column);
        EXPECT_EQ(placeholder->getSize(-1), (ImageSize {256, 256}));
        vx_ptr<imageContainer> pixels;
        ASSERT_TRUE(placeholder->getContainer(pixels, -1));
        const Picture picture = toPicture(*pixels);
        // Samples every 16 pixels, starting 8 in from the tile's edge.
        for (int y = 8; y < 248; y += 16)
            for (int x = 8; x < 248; x += 16)
            {
                // Maps the centre of the placeholder pixel back to parent coordinates. For case 1
                // at x = 8: 128 + 8.5 / 2 - 0.5 = 131.75.
                const double red = c.x0 + (x + 0.5) / c.factor - 0.5;
                const double green = c.y0 + (y + 0.5) / c.factor - 0.5;
                EXPECT_NEAR(picture.sample(x, y, 0), red, 1.0) << c.name << " at " << x << "," << y;
                EXPECT_NEAR(picture.sample(x, y, 1), green, 1.0)
                    << c.name << " at " << x << "," << y;
            }
        // Nothing cached above: no placeholder.
        chain.finest->trimCache(true);
        // Both layers are emptied at the end of each case.
        parentLayer->trimCache(true);
    }
    Chain empty({{512, 512}}, {256, 256});
    vx_ptr<vx_zoom_tile_base> none;
    EXPECT_FALSE(empty.finest->getPlaceholder({0, 0, 1}, none));
}

TEST(TileLayer, RequestedTilesArriveThroughTheThreadAndMergeUpwards)
{
    // Chain levels: 1024 x 768 (level 2), 512 x 384 (level 1), 256 x 192 (level 0).
    Chain chain({{1024, 768}}, {256, 256}); // 4 x 3, then 2 x 2 (512 x 384), then 1 x 1
    const vx_ptr<vx_tile_thread> thread = chain.finest->getThread();
    const TilePosition p {2, 1, 2};
    vx_ptr<vx_zoom_tile_base> tile;
    EXPECT_FALSE(chain.finest->getTile(p, tile, false));
    // A return of 1 means one decode was queued for a tile that was not yet cached.
    EXPECT_EQ(chain.finest->requestTile(p), 1);
    ASSERT_TRUE(thread->waitForResult(p, TILE_KIND_MAIN, patience));
    ASSERT_TRUE(chain.finest->getTile(p, tile, false));
    vx_ptr<imageContainer> pixels;
    ASSERT_TRUE(tile->getContainer(pixels, -1));
    const Picture picture = toPicture(*pixels);
    // Pixel (10,20) of tile (2,1) must be the loader's pixel (522, 276) on level 0.
    EXPECT_EQ(picture.sample(10, 20, 1), fakeSample(0, 2 * 256 + 10, 256 + 20, 1));
    // Once cached, the same request queues nothing.
    EXPECT_EQ(chain.finest->requestTile(p), 0);

    // A synthesised tile asks for its four children and appears once they are collected.
    const vx_ptr<vx_tile_layer> middle = chain.layer(1);
    // The single request queues work through the finest layer's thread, which is then awaited for
    // each of the four level-2 tiles.
    EXPECT_EQ(middle->requestTile({0, 0, 1}), 1);
    for (auto [c, r] : {std::pair {0, 0}, {1, 0}, {0, 1}, {1, 1}})
        ASSERT_TRUE(thread->waitForResult({c, r, 2}, TILE_KIND_MAIN, patience));
    vx_ptr<vx_zoom_tile_base> merged;
    EXPECT_TRUE(middle->getTile({0, 0, 1}, merged, true));
    EXPECT_EQ(merged->getSize(-1), (ImageSize {256, 256}));
    // The middle grid is 2 x 2, so column 5 is rejected with 0.
    EXPECT_EQ(middle->requestTile({5, 0, 1}), 0); // outside the grid
}

// The view collects on its interface thread and lets the decode threads merge: the coarser
// layers must end up with exactly the tiles an in-place merge gives.
TEST(TileLayer, MergesOnTheThreadsGiveTheTilesOfMergesInPlace)
{
    // Requests every finest tile, waits for each and collects it. Then a short idle timeout and a
    // wait for idle ensure any merge work handed to the thread has finished before the layers are
    // compared.
    const auto collectAll = [](Chain& chain, bool onThreads)
    {
        chain.finest->setMergeOnThreads(onThreads);
        const vx_ptr<vx_tile_thread> thread = chain.finest->getThread();
        chain.finest->startSecondaryThreads(true);
        const ImageSize grid = chain.finest->getGrid();
        const int32_t level = chain.finest->getLevel();
        for (int32_t row = 0; row < grid.height; ++row)
            for (int32_t column = 0; column < grid.width; ++column)
                chain.finest->requestTile({column, row, level});
        for (int32_t row = 0; row < grid.height; ++row)
            for (int32_t column = 0; column < grid.width; ++column)
            {
                const TilePosition p {column, row, level};
                vx_ptr<vx_zoom_tile_base> tile;
                ASSERT_TRUE(thread->waitForResult(p, TILE_KIND_MAIN, patience));
                ASSERT_TRUE(chain.finest->getTile(p, tile, false));
            }
        thread->setIdleTimeout(1ms);
        ASSERT_TRUE(thread->waitUntilIdle(patience));
    };
    const std::vector<ImageSize> stored {{1000, 700}};
    // Two identical chains with 128-pixel tiles, an 8 x 6 finest grid, that differ only in where
    // merging runs.
    Chain inPlace(stored, {128, 128});
    Chain onThreads(stored, {128, 128});
    collectAll(inPlace, false);
    collectAll(onThreads, true);
    // Starts at step 1, since the finest tiles come straight from the loader in both chains. Both
    // chains have the same geometry, so b must exist wherever a does.
    for (int32_t step = 1;; ++step)
    {
        const vx_ptr<vx_tile_layer> a = inPlace.layer(step);
        const vx_ptr<vx_tile_layer> b = onThreads.layer(step);
        if (!a)
            break;
        ASSERT_TRUE(b);
        const ImageSize grid = a->getGrid();
        for (int32_t row = 0; row < grid.height; ++row)
            for (int32_t column = 0; column < grid.width; ++column)
            {
                const TilePosition p {column, row, a->getLevel()};
                vx_ptr<vx_zoom_tile_base> expected;
                vx_ptr<vx_zoom_tile_base> merged;
                ASSERT_TRUE(a->getTile(p, expected, false)) << "step " << step;
                ASSERT_TRUE(b->getTile(p, merged, false))
                    << "step " << step << " " << column << "," << row;
                vx_ptr<imageContainer> x;
                vx_ptr<imageContainer> y;
                ASSERT_TRUE(expected->getContainer(x, -1) && merged->getContainer(y, -1));
                const PictureDifference d = comparePictures(toPicture(*y), toPicture(*x));
                EXPECT_TRUE(d.sameShape && d.maxAbs == 0) << "step " << step << ": " << d;
            }
    }
}

TEST(TileLayer, TileThatNeverDecodesIsReportedFailedAtEveryLevelAbove)
{
    Chain chain({{1024, 1024}}, {256, 256});
    // Loader tile (1,1) on level 0 is the finest tile (1,1,2) and never decodes.
    chain.loader->failTile(1, 1, 0);
    const vx_ptr<vx_tile_thread> thread = chain.finest->getThread();
    thread->setIdleTimeout(20ms);
    EXPECT_EQ(chain.finest->requestTile({1, 1, 2}), 1);
    ASSERT_TRUE(thread->waitForResult({1, 1, 2}, TILE_KIND_MAIN, patience));
    EXPECT_TRUE(chain.finest->isTileFailed({1, 1, 2}));
    EXPECT_FALSE(chain.finest->isTileFailed({2, 1, 2}));
    // The failure spreads to every ancestor, (0,0,1) and (0,0,0), but not to the neighbouring
    // quad's parent (1,0,1).
    EXPECT_TRUE(chain.finest->isTileFailed({0, 0, 1}));
    EXPECT_FALSE(chain.finest->isTileFailed({1, 0, 1}));
    EXPECT_TRUE(chain.finest->isTileFailed({0, 0, 0}));
    // A failed tile is not queued again.
    EXPECT_EQ(chain.finest->requestTile({1, 1, 2}), 0);

    vx_ptr<vx_zoom_tile_base> tile;
    // Ancestors of a failed tile cannot be loaded on demand either.
    EXPECT_FALSE(chain.finest->loadTileNow({0, 0, 1}, tile));
    EXPECT_FALSE(chain.finest->loadTileNow({0, 0, 0}, tile));
    // The thread must be idle first, so the retry count below is final: exactly maxAttempts calls,
    // then no more.
    ASSERT_TRUE(thread->waitUntilIdle(patience));
    EXPECT_EQ(chain.loader->callsFor(1, 1, 0), vx_tile_thread::maxAttempts);
}

TEST(TileLayer, SynthesisedLevelsAreTheQuadReductionOfTheLevelBelow)
{
    struct Case
    {
        const char* name;
        std::vector<ImageSize> stored;
        ImageSize tile;
        int32_t format;
    };
    // The gray case stores 194 x 138, which is 777 x 555 halved twice with rounding down, so the
    // chain uses it as a middle level instead of synthesising one.
    const Case cases[] = {
        {"colour, one stored level, edges", {{1000, 700}}, {256, 256}, PF_RGB},
        {"gray, a stored level in the middle", {{777, 555}, {194, 138}}, {128, 128}, PF_GRAY},
        {"tiles not a power of two", {{1000, 530}}, {240, 240}, PF_RGB},
    };
    for (const Case& c : cases)
    {
        Picture finer;
        for (int32_t step = 0;; ++step)
        {
            // A fresh chain per level: each level is read from what the chain makes of it.
            Chain chain(c.stored, c.tile, c.format);
            const vx_ptr<vx_tile_layer> layer = chain.layer(step);
            if (!layer)
                break;
            const std::string where = std::string(c.name) + ", step " + std::to_string(step);
            const Picture read = readLayer(layer.get());
            ASSERT_FALSE(read.empty()) << where;
            if (layer->hasThread())
            {
                // The layer's thread names the stored level it reads, which is then read straight
                // from the loader as the exact reference.
                const auto stored = layer->getThread()->getStoredLevel();
                const Picture expected = readStoredLevel(chain.loader.get(), stored, c.format);
                const PictureDifference d = comparePictures(read, expected);
                EXPECT_TRUE(d.sameShape && d.maxAbs == 0) << where << ": " << d;
            }
            else
            {
                // Synthesised levels are compared with the reduction of the previous step's
                // picture, within 1.
                const Picture expected = quadReduction(finer, c.tile, layer->getLevelSize());
                const PictureDifference d = comparePictures(read, expected);
                EXPECT_TRUE(d.sameShape && d.maxAbs <= 1) << where << ": " << d;
            }
            finer = read;
        }
    }
}

TEST(TileScaleLayer, OverviewComesOnlyAfterEveryTileArrived)
{
    // A 512 x 400 source at level 3 is scaled to 128 x 100, a zoom of 0.25, in a single output
    // tile.
    vx_ptr<vx_tile_scalelayer> scale = vx_createScaleLayer({512, 400}, {256, 256}, 3, {128, 100});
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->getGrid(), (ImageSize {1, 1}));
    EXPECT_EQ(scale->getLevelSize(), (ImageSize {128, 100}));
    EXPECT_DOUBLE_EQ(scale->getZoom(), 0.25);
    const uint8_t colours[4] = {10, 80, 160, 240};
    int32_t i = 0;
    vx_ptr<vx_zoom_tile_base> overview;
    // The source grid is 2 x 2, and the bottom row is 400 - 256 = 144 pixels high. The overview
    // must stay absent until the fourth tile is added.
    for (auto [c, r] : {std::pair {0, 0}, {1, 0}, {0, 1}, {1, 1}})
    {
        EXPECT_FALSE(scale->getTile({0, 0, 3}, overview, false)) << "after " << i << " tiles";
        const uint8_t v = colours[i++];
        ASSERT_TRUE(scale->addTile(
            makeTile({c, r, 3}, {256, r == 0 ? 256 : 144}, [v](int, int, int) { return v; }).get(),
            false));
    }
    ASSERT_TRUE(scale->getTile({0, 0, 3}, overview, false));
    // The overview exists only at (0,0).
    EXPECT_FALSE(scale->getTile({1, 0, 3}, overview, false));
    ASSERT_TRUE(scale->getTile({0, 0, 3}, overview, false));
    vx_ptr<imageContainer> pixels;
    ASSERT_TRUE(overview->getContainer(pixels, -1));
    const Picture picture = toPicture(*pixels);
    ASSERT_EQ(picture.width, 128);
    ASSERT_EQ(picture.height, 100);
    // Each quadrant shows its tile's value. The bottom tiles start at source row 256, which is
    // output row 64, so row 90 is in the bottom pair.
    EXPECT_NEAR(picture.sample(20, 20, 0), 10, 1);
    EXPECT_NEAR(picture.sample(100, 20, 1), 80, 1);
    EXPECT_NEAR(picture.sample(20, 90, 2), 160, 1);
    EXPECT_NEAR(picture.sample(100, 90, 0), 240, 1);
    // After the overview is complete, the scale layer reports itself stopped.
    EXPECT_TRUE(scale->isStopped());
    scale->shutdown();
}

TEST(TileScaleLayer, NavigatorOverviewOfAChainFitsTheBox)
{
    Chain chain({{3000, 2000}, {750, 500}}, {256, 256});
    vx_ptr<vx_tile_layer> navigator;
    vx_ptr<vx_tile_scalelayer> scale;
    ASSERT_TRUE(vx_buildNavigatorOverview(chain.finest.get(), 200, navigator, scale, 0ms));
    // Layers 3000, 1500, 750, 375, 187: the first below 200 in both is 187 x 125, so 375 x 250
    // is reduced to fit the box.
    EXPECT_EQ(scale->getSourceGrid(), (ImageSize {2, 1}));
    // 375 x 250 sits in a 2 x 1 grid of 256-pixel tiles. Fitting 200 gives 250 * 200 / 375 = 133
    // after truncation.
    EXPECT_EQ(scale->getLevelSize(), (ImageSize {200, 133}));
    scale->waitForPreview();
    vx_ptr<vx_zoom_tile_base> overview;
    ASSERT_TRUE(scale->getTile({0, 0, scale->getLevel()}, overview, false));
    EXPECT_EQ(overview->getSize(-1), (ImageSize {200, 133}));
    // Only the stored 750 x 500 level was read, and the main chain's requests are untouched.
    EXPECT_EQ(chain.loader->callsFor(0, 0, 0), 0);
    // Loader level 1 (750 x 500) is a 3 x 2 grid, and its corner tile (2,1) is read exactly once.
    EXPECT_EQ(chain.loader->callsFor(2, 1, 1), 1);
    navigator->shutdown();
}

TEST(TileScaleLayer, OverviewOfASlideWithABrokenTileLeavesItsPartWhite)
{
    // Layers 1024 (stored), 512 (2 x 2, the overview's level for a 300 box), 256.
    Chain chain({{1024, 1024}}, {256, 256});
    // The broken finest tile (1,1) lies under tile (0,0) of the 512 layer, which is the overview's
    // source.
    chain.loader->failTile(1, 1, 0);
    vx_ptr<vx_tile_layer> navigator;
    vx_ptr<vx_tile_scalelayer> scale;
    ASSERT_TRUE(vx_buildNavigatorOverview(chain.finest.get(), 300, navigator, scale, 0ms));
    EXPECT_EQ(scale->getSourceGrid(), (ImageSize {2, 2}));
    scale->waitForPreview();
    vx_ptr<vx_zoom_tile_base> overview;
    ASSERT_TRUE(scale->getTile({0, 0, scale->getLevel()}, overview, false));
    vx_ptr<imageContainer> pixels;
    ASSERT_TRUE(overview->getContainer(pixels, -1));
    const Picture picture = toPicture(*pixels);
    ASSERT_EQ(picture.width, 300);
    // The quarter above the broken tile cannot be merged and stays white; the rest is there.
    EXPECT_EQ(picture.sample(60, 60, 0), 255u);
    EXPECT_EQ(picture.sample(60, 60, 1), 255u);
    EXPECT_NE(picture.sample(220, 220, 1), 255u);
    // The broken tile was tried exactly maxAttempts times.
    EXPECT_EQ(chain.loader->callsFor(1, 1, 0), vx_tile_thread::maxAttempts);
    navigator->shutdown();
}

TEST(TileScaleLayer, NoOverviewWhenNothingDecodes)
{
    Chain chain({{512, 512}}, {256, 256});
    for (auto [c, r] : {std::pair {0, 0}, {1, 0}, {0, 1}, {1, 1}})
        chain.loader->failTile(c, r, 0);
    vx_ptr<vx_tile_layer> navigator;
    vx_ptr<vx_tile_scalelayer> scale;
    ASSERT_TRUE(vx_buildNavigatorOverview(chain.finest.get(), 64, navigator, scale, 0ms));
    scale->waitForPreview();
    vx_ptr<vx_zoom_tile_base> overview;
    EXPECT_FALSE(scale->getTile({0, 0, scale->getLevel()}, overview, false));
    // Each of the four tiles was tried exactly maxAttempts times, and no overview was made from
    // nothing.
    EXPECT_EQ(chain.loader->totalCalls(), 4 * vx_tile_thread::maxAttempts);
    navigator->shutdown();
}
