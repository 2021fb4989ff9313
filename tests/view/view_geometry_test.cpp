#include "ViewGeometry.h"

#include <gtest/gtest.h>
#include <set>
#include <tuple>

namespace
{
// 5 columns x 3 rows of 100 x 80 tiles; the last column is 30 wide, the last row 50 high.
const LevelGeometry level {{100, 80}, {30, 50}, {5, 3}};
} // namespace

TEST(ViewGeometry, ImageSizeIsScaledPerTile)
{
    struct Row
    {
        int zoom, rotation, w, h;
    };
    // 66 %: 30 -> 19, 100 -> 66 (per tile, then summed).
    const Row rows[] = {{100, 0, 430, 210},
                        {100, 1, 210, 430},
                        {66, 0, 19 + 66 * 4, 33 + 52 * 2},
                        {200, 3, 420, 860},
                        {84, 2, 25 + 84 * 4, 42 + 67 * 2}};
    for (const Row& r : rows)
    {
        const ImageSize s = ViewGeometry::imageSize(level, r.zoom, r.rotation);
        EXPECT_EQ(std::tie(s.width, s.height), std::tie(r.w, r.h))
            << r.zoom << "% rotation " << r.rotation;
    }
}

TEST(ViewGeometry, FirstTileFollowsTheRotation)
{
    struct Row
    {
        int rotation, w, h;
    };
    // Rotation 1: the first column is as wide as the last tile is high.
    const Row rows[] = {{0, 100, 80}, {1, 50, 100}, {2, 30, 50}, {3, 80, 30}};
    for (const Row& r : rows)
    {
        const ImageSize s = ViewGeometry::firstTileSize(level, r.rotation);
        EXPECT_EQ(std::tie(s.width, s.height), std::tie(r.w, r.h)) << "rotation " << r.rotation;
    }
}

// Under every rotation and zoom the view cells tile the image exactly: each cell's picture
// size matches the grid step, the cells cover the image without gaps, and each view cell maps
// to a distinct level tile whose turned, scaled size is the cell's.
TEST(ViewGeometry, CellsTileTheImageUnderEveryRotation)
{
    for (int rotation = 0; rotation < 4; ++rotation)
        for (int zoom : {66, 84, 100, 200, 300})
        {
            const ImageSize counts = ViewGeometry::tileCounts(level, rotation);
            const ImageSize image = ViewGeometry::imageSize(level, zoom, rotation);
            std::set<std::pair<int, int>> levelTiles;
            int x = 0;
            for (int col = 0; col < counts.width; ++col)
            {
                int y = 0;
                int width = 0;
                for (int row = 0; row < counts.height; ++row)
                {
                    const auto origin = ViewGeometry::tileOrigin(level, zoom, rotation, col, row);
                    const ImageSize cell =
                        ViewGeometry::displayTileSize(level, zoom, rotation, col, row);
                    EXPECT_EQ(origin.x, x) << rotation << " " << zoom << " col " << col;
                    EXPECT_EQ(origin.y, y) << rotation << " " << zoom << " row " << row;
                    y += cell.height;
                    width = cell.width;
                    const TilePosition t =
                        ViewGeometry::levelTileOf(col, row, rotation, level.grid, 7);
                    EXPECT_EQ(t.level, 7);
                    ASSERT_TRUE(t.column >= 0 && t.column < 5 && t.row >= 0 && t.row < 3);
                    levelTiles.insert({t.column, t.row});
                }
                EXPECT_EQ(y, image.height) << rotation << " " << zoom;
                x += width;
            }
            EXPECT_EQ(x, image.width) << rotation << " " << zoom;
            EXPECT_EQ(levelTiles.size(), 15u);
        }
}

TEST(ViewGeometry, RotatedTileAndPixelCoordinates)
{
    struct Row
    {
        int rotation;
        int col, row;
        int c, r;
    };
    // 5 x 3 grid; rotated counts are 3 x 5 for odd turns.
    const Row rows[] = {{0, 1, 2, 1, 2}, {1, 0, 0, 0, 2}, {1, 2, 4, 4, 0},
                        {2, 0, 0, 4, 2}, {3, 0, 0, 4, 0}, {3, 2, 4, 0, 2}};
    for (const Row& r : rows)
    {
        const TilePosition t = ViewGeometry::levelTileOf(r.col, r.row, r.rotation, {5, 3}, 0);
        EXPECT_EQ(std::tie(t.column, t.row), std::tie(r.c, r.r))
            << "rotation " << r.rotation << " view (" << r.col << ", " << r.row << ")";
    }
    // Pixels: a 4 x 3 level tile. Rotation 1 puts the tile's bottom-left corner first.
    EXPECT_EQ(ViewGeometry::levelPixelOf(0, 0, 1, 4, 3), juce::Point<int>(0, 2));
    EXPECT_EQ(ViewGeometry::levelPixelOf(2, 3, 1, 4, 3), juce::Point<int>(3, 0));
    EXPECT_EQ(ViewGeometry::levelPixelOf(0, 0, 2, 4, 3), juce::Point<int>(3, 2));
    EXPECT_EQ(ViewGeometry::levelPixelOf(0, 0, 3, 4, 3), juce::Point<int>(3, 0));
    EXPECT_EQ(ViewGeometry::levelPixelOf(1, 2, 0, 4, 3), juce::Point<int>(1, 2));
}

TEST(ViewGeometry, VisibleTileRange)
{
    struct Row
    {
        const char* name;
        int zoom, rotation;
        juce::Rectangle<int> area;
        TileRange expected;
    };
    const Row rows[] = {
        {"whole image", 100, 0, {0, 0, 430, 210}, {0, 0, 5, 3}},
        {"larger than the image", 100, 0, {-50, -50, 5000, 5000}, {0, 0, 5, 3}},
        {"inside the first tile", 100, 0, {10, 10, 20, 20}, {0, 0, 1, 1}},
        {"straddles columns 1 and 2", 100, 0, {150, 0, 100, 10}, {1, 0, 3, 1}},
        {"last column only", 100, 0, {401, 161, 29, 49}, {4, 2, 5, 3}},
        {"beyond the image", 100, 0, {500, 0, 10, 10}, {0, 0, 0, 0}},
        {"rotation 1 first column is 50 wide", 100, 1, {49, 0, 2, 1}, {0, 0, 2, 1}},
        {"200 percent", 200, 0, {199, 0, 2, 1}, {0, 0, 2, 1}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ViewGeometry::visibleTileRange(level, r.zoom, r.rotation, r.area), r.expected)
            << r.name;
}

TEST(ViewGeometry, DegenerateLevelsGiveNothing)
{
    const LevelGeometry none {};
    EXPECT_EQ(ViewGeometry::imageSize(none, 100, 0), ImageSize {});
    EXPECT_TRUE(ViewGeometry::visibleTileRange(none, 100, 0, {0, 0, 10, 10}).isEmpty());
    // One-pixel tiles vanish at 66 % (an empty image, no division by a zero step); three-pixel
    // tiles become one pixel each and are all visible.
    const LevelGeometry thin {{1, 1}, {0, 0}, {4, 4}};
    EXPECT_TRUE(ViewGeometry::visibleTileRange(thin, 66, 0, {0, 0, 100, 100}).isEmpty());
    const LevelGeometry small {{3, 3}, {0, 0}, {4, 4}};
    EXPECT_EQ(ViewGeometry::visibleTileRange(small, 66, 0, {0, 0, 100, 100}),
              (TileRange {0, 0, 4, 4}));
}
