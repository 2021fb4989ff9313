#pragma once

#include <cstdint>
#include <functional>

// The order in which a whole level is prefetched: 8 × 8 blocks taken in a square growing from
// the top-left block (down the new block column, then left along the new block row), and
// inside a block the cells in recursive clockwise quadrant order (top-left, top-right,
// bottom-right, bottom-left at every scale), so that the first tiles cover the top-left corner
// densely. Cells outside the grid are skipped; every position comes exactly once.
//
// visit is called for each (column, row); returning false ends the walk early. Returns false
// when the walk was ended that way. Thread-safe (no shared state).
bool visitTiles(int32_t columns, int32_t rows,
                const std::function<bool(int32_t column, int32_t row)>& visit);
