#pragma once

#include "core/vx_image_container_format.h"
#include "decode/vx_tileDecoder_base.h"

#include <cstdint>
#include <vector>

// Level geometry a tile decoder crops by: the image's tile size (0 = unknown), and per stored
// level the size of the right-most column's and bottom row's tiles and the tile grid.
// Immutable after construction; safe to read from any thread.
struct TileGeometry
{
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    std::vector<ImageSize> edgeSizes; // per level: (width of last column, height of last row)
    std::vector<ImageSize> grids;     // per level: (columns, rows)

    bool knowsTileSize() const { return tileWidth > 0 && tileHeight > 0; }

    // The real size of the tile at position on level: the tile size, with the level's edge
    // width in its last column and edge height in its last row. False when the tile size is
    // unknown or the level is not one of the lists (associated pictures use negative levels).
    bool visibleSize(TilePosition position, int32_t level, ImageSize& out) const;
};
