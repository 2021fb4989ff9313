/*
 * Computes a tile's visible size from per-level tables. Example: on a 4 x 3 grid with edge size
 * (100, 60), tile (3, 2) is 100 x 60, while tile (3, 0) is 100 wide and a full tile high.
 */
#include "decode/vx_tile_geometry.h"

bool TileGeometry::visibleSize(TilePosition position, int32_t level, ImageSize& out) const
{
    if (!knowsTileSize() || level < 0)
        return false;
    const auto index = static_cast<size_t>(level);
    if (index >= edgeSizes.size() || index >= grids.size())
        return false;
    const ImageSize edge = edgeSizes[index];
    const ImageSize grid = grids[index];
    out.width = position.column == grid.width - 1 ? edge.width : tileWidth;
    out.height = position.row == grid.height - 1 ? edge.height : tileHeight;
    return true;
}
