// Where an export's pixels come from and land: bands, turns and strip heights.
#include "write/export_geometry.h"

#include <gtest/gtest.h>

TEST(ExportGeometry, StripHeightsFollowTheTileHeight)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {512, 32}, {256, 32}, {240, 30}, {200, 25}, {64, 32}, {3, 1}, {2, 1}, {1, 1}, {0, 1}};
    for (const auto& [tile, rows] : cases)
        EXPECT_EQ(exportRowsPerStrip(tile), rows) << tile;
}

// Turned a quarter, a band is one column of tiles and as high as a tile is wide; every output
// row belongs to exactly one band, and the bands come top to bottom.
TEST(ExportGeometry, BandsCoverTheOutputOnceWhateverTheTurn)
{
    for (int turns = 0; turns < 4; ++turns)
    {
        SCOPED_TRACE(turns);
        ExportGeometry g;
        std::string reason;
        ASSERT_TRUE(
            planExportGeometry({700, 450}, {128, 64}, {37, 21, 333, 250}, turns, g, reason));
        const bool odd = turns % 2 != 0;
        EXPECT_EQ(g.outputWidth, odd ? 250 : 333);
        EXPECT_EQ(g.outputHeight, odd ? 333 : 250);
        int32_t next = 0;
        int64_t tiles = 0;
        for (const auto& band : g.bands)
        {
            EXPECT_EQ(band.outputRow, next);
            EXPECT_GT(band.rows, 0);
            EXPECT_LE(band.rows, odd ? 128 : 64);
            next += band.rows;
            tiles += band.tileCount();
            if (odd)
                EXPECT_EQ(band.firstColumn, band.lastColumn);
            else
                EXPECT_EQ(band.firstRow, band.lastRow);
        }
        EXPECT_EQ(next, g.outputHeight);
        // Columns 0..2 (x 37..369) by rows 0..4 (y 21..270).
        EXPECT_EQ(tiles, 15);
        EXPECT_EQ(g.tileCount, 15);
    }
}

TEST(ExportGeometry, TurnsMapCornersWhereTheyBelong)
{
    ExportGeometry g;
    std::string reason;
    ASSERT_TRUE(planExportGeometry({100, 60}, {32, 32}, {}, 0, g, reason));
    const ExportRect corner {0, 0, 10, 5}; // the crop's top-left corner
    const ExportRect expected[] = {{0, 0, 10, 5}, {55, 0, 5, 10}, {90, 55, 10, 5}, {0, 90, 5, 10}};
    for (int turns = 0; turns < 4; ++turns)
    {
        g.quarterTurns = turns;
        const ExportRect r = outputRectOf(g, corner);
        EXPECT_EQ(r.x, expected[turns].x) << turns;
        EXPECT_EQ(r.y, expected[turns].y) << turns;
        EXPECT_EQ(r.width, expected[turns].width) << turns;
        EXPECT_EQ(r.height, expected[turns].height) << turns;
    }
}

TEST(ExportGeometry, RegionsAreClippedOrRefused)
{
    ExportGeometry g;
    std::string reason;
    ASSERT_TRUE(planExportGeometry({100, 60}, {32, 32}, {90, 50, 50, 50}, 0, g, reason));
    EXPECT_EQ(g.crop.width, 10);
    EXPECT_EQ(g.crop.height, 10);
    ASSERT_TRUE(planExportGeometry({100, 60}, {32, 32}, {}, 0, g, reason));
    EXPECT_EQ(g.crop.width, 100); // no region: the whole level
    EXPECT_FALSE(planExportGeometry({100, 60}, {32, 32}, {100, 0, 5, 5}, 0, g, reason));
    EXPECT_NE(reason.find("outside"), std::string::npos);
    EXPECT_FALSE(planExportGeometry({100, 60}, {32, 32}, {0, 0, -5, 5}, 0, g, reason));
    EXPECT_FALSE(planExportGeometry({100, 60}, {0, 32}, {}, 0, g, reason));
}
