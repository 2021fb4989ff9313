#include "core/vx_tile_visit_order.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace
{
constexpr int32_t blockSize = 8;

using Cell = std::pair<int8_t, int8_t>;

// The 64 cells of a block: at every scale the quadrants top-left, top-right, bottom-right,
// bottom-left, recursively.
constexpr std::array<Cell, 64> makeBlockOrder()
{
    std::array<Cell, 64> cells {};
    constexpr int8_t qx[4] = {0, 1, 1, 0};
    constexpr int8_t qy[4] = {0, 0, 1, 1};
    for (int i = 0; i < 64; ++i)
    {
        // Base-4 digits of i, most significant first, pick the quadrant at scales 4, 2, 1.
        int x = 0, y = 0;
        for (int scale = 4, shift = 4; scale >= 1; scale /= 2, shift -= 2)
        {
            const int digit = (i >> shift) & 3;
            x += qx[digit] * scale;
            y += qy[digit] * scale;
        }
        cells[static_cast<size_t>(i)] = {static_cast<int8_t>(x), static_cast<int8_t>(y)};
    }
    return cells;
}

constexpr std::array<Cell, 64> blockOrder = makeBlockOrder();

bool visitBlock(int32_t blockColumn, int32_t blockRow, int32_t columns, int32_t rows,
                const std::function<bool(int32_t, int32_t)>& visit)
{
    for (const Cell& cell : blockOrder)
    {
        const int64_t column = int64_t {blockColumn} * blockSize + cell.first;
        const int64_t row = int64_t {blockRow} * blockSize + cell.second;
        if (column < 0)
        {
            std::fputs("x < 0\n", stderr);
            continue;
        }
        if (column >= columns || row >= rows)
            continue;
        if (!visit(static_cast<int32_t>(column), static_cast<int32_t>(row)))
            return false;
    }
    return true;
}
} // namespace

bool visitTiles(int32_t columns, int32_t rows,
                const std::function<bool(int32_t column, int32_t row)>& visit)
{
    if (columns <= 0 || rows <= 0)
        return true;
    const int32_t blockColumns =
        static_cast<int32_t>((int64_t {columns} + blockSize - 1) / blockSize);
    const int32_t blockRows = static_cast<int32_t>((int64_t {rows} + blockSize - 1) / blockSize);
    if (!visitBlock(0, 0, columns, rows, visit))
        return false;
    const int32_t rings = std::max(blockColumns, blockRows);
    for (int32_t k = 1; k < rings; ++k)
    {
        // Down the new block column (as far as the grid has block rows).
        if (k < blockColumns)
            for (int32_t j = 0; j <= std::min(k, blockRows - 1); ++j)
                if (!visitBlock(k, j, columns, rows, visit))
                    return false;
        // Then left along the new block row, from its right-most block not yet visited.
        if (k < blockRows)
            for (int32_t i = std::min(k - 1, blockColumns - 1); i >= 0; --i)
                if (!visitBlock(i, k, columns, rows, visit))
                    return false;
    }
    return true;
}
