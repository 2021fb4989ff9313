/*
 * Checks the order visitTiles walks a tile grid in. The grid is split into 8 × 8 blocks, each
 * walked as four 4 × 4 quadrants clockwise, and each quadrant again as 2 × 2 quadrants clockwise.
 * Blocks come in square rings growing from the top-left, and cells past the grid's edge are
 * skipped. The expected orders are built by hand from quarter and blockCells and compared with the
 * cells the visitor saw.
 */
#include "core/vx_tile_visit_order.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace
{
using Cells = std::vector<std::pair<int32_t, int32_t>>;

Cells walk(int32_t columns, int32_t rows)
{
    // The visitor always returns true, so the walk runs to the end and every cell is collected in
    // order.
    Cells cells;
    visitTiles(columns, rows,
               [&](int32_t column, int32_t row)
               {
                   cells.emplace_back(column, row);
                   return true;
               });
    return cells;
}

// The 16 cells of a 4 × 4 corner in clockwise quadrant order.
const Cells quarter {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {3, 0}, {3, 1}, {2, 1},
                     {2, 2}, {3, 2}, {3, 3}, {2, 3}, {0, 2}, {1, 2}, {1, 3}, {0, 3}};

Cells blockCells(int32_t blockColumn, int32_t blockRow)
{
    Cells cells;
    // Quadrant offsets in the same clockwise order as inside quarter; block (1, 0), for example,
    // starts at cell (8, 0).
    for (auto [ox, oy] : Cells {{0, 0}, {4, 0}, {4, 4}, {0, 4}})
        for (auto [x, y] : quarter)
            cells.emplace_back(blockColumn * 8 + ox + x, blockRow * 8 + oy + y);
    return cells;
}

// Keeps the order of the cells inside a columns × rows grid, as the walk skips cells past the
// edge.
Cells clipped(const Cells& cells, int32_t columns, int32_t rows)
{
    Cells out;
    for (auto cell : cells)
        if (cell.first < columns && cell.second < rows)
            out.push_back(cell);
    return out;
}
} // namespace

TEST(TileVisitOrder, BlockIsVisitedInRecursiveClockwiseQuadrants)
{
    EXPECT_EQ(walk(8, 8), blockCells(0, 0));
}

TEST(TileVisitOrder, NarrowGridSkipsMissingRowsThenTakesNextBlockColumn)
{
    // 10 × 3 tiles: block 0 gives its cells in rows 0 to 2, then block column 1 adds columns 8 and
    // 9.
    Cells expected = clipped(blockCells(0, 0), 10, 3);
    const Cells second = clipped(blockCells(1, 0), 10, 3);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(walk(10, 3), expected);
}

TEST(TileVisitOrder, BlocksGrowAsASquareFromTheTopLeft)
{
    // 3 × 3 blocks: (0,0); (1,0) (1,1) (0,1); (2,0) (2,1) (2,2) (1,2) (0,2).
    Cells expected;
    for (auto [bx, by] :
         Cells {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}})
    {
        const Cells block = blockCells(bx, by);
        expected.insert(expected.end(), block.begin(), block.end());
    }
    // 24 × 24 tiles are exactly 3 × 3 full blocks.
    EXPECT_EQ(walk(24, 24), expected);
}

TEST(TileVisitOrder, TallGridWalksRemainingBlockRowsRightToLeft)
{
    // 2 block columns, 3 block rows: ring 2 has no block column 2, so row 2 runs (1,2), (0,2).
    Cells expected;
    for (auto [bx, by] : Cells {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 2}, {0, 2}})
    {
        const Cells block = clipped(blockCells(bx, by), 12, 20);
        expected.insert(expected.end(), block.begin(), block.end());
    }
    // 12 × 20 tiles make 2 block columns, the second cut at column 12, and 3 block rows, the third
    // cut at row 20.
    EXPECT_EQ(walk(12, 20), expected);
}

TEST(TileVisitOrder, EveryPositionExactlyOnce)
{
    // Single rows and columns, sizes just under and over the 8-tile block and uneven shapes are
    // each checked for count, uniqueness and range.
    const std::vector<std::pair<int32_t, int32_t>> grids {{1, 1},  {1, 9},  {9, 1},  {7, 7},
                                                          {17, 9}, {9, 33}, {40, 3}, {65, 66}};
    for (auto [columns, rows] : grids)
    {
        const Cells cells = walk(columns, rows);
        const std::set<std::pair<int32_t, int32_t>> unique(cells.begin(), cells.end());
        EXPECT_EQ(cells.size(), size_t(columns) * rows) << columns << " x " << rows;
        EXPECT_EQ(unique.size(), cells.size()) << columns << " x " << rows;
        for (auto [c, r] : cells)
            EXPECT_TRUE(c >= 0 && c < columns && r >= 0 && r < rows) << columns << " x " << rows;
    }
}

TEST(TileVisitOrder, StopsWhenTheVisitorDeclines)
{
    int32_t seen = 0;
    // The visitor declines on its fifth call, so the walk stops there and returns false.
    EXPECT_FALSE(visitTiles(20, 20, [&](int32_t, int32_t) { return ++seen < 5; }));
    EXPECT_EQ(seen, 5);
    // An empty grid has no cell to decline, so the walk returns true without calling the visitor.
    EXPECT_TRUE(visitTiles(0, 5, [](int32_t, int32_t) { return false; }));
}
