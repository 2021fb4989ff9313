#pragma once

#include "core/vx_image_container.h"
#include "core/vx_ptr.h"
#include "core/vx_zoom_tile_base.h"

#include <cstdint>
#include <tuple>

// Which consumers want a tile, as a bit mask: the document's main view, a secondary view (the
// navigator) and the magnifier, all built on the same decode threads. The main view and the
// magnifier show what is under the user's eyes, so their requests are urgent; the navigator's
// wait in the background.
enum TileRequestKind : int32_t
{
    TILE_KIND_MAIN = 1,
    TILE_KIND_SECONDARY = 2,
    TILE_KIND_BOTH = 3,
    TILE_KIND_MAGNIFIER = 4,
    TILE_KIND_URGENT = TILE_KIND_MAIN | TILE_KIND_MAGNIFIER,
    TILE_KIND_ALL = TILE_KIND_MAIN | TILE_KIND_SECONDARY | TILE_KIND_MAGNIFIER
};

// Orders positions by level, then row, then column: the order of the thread's pending requests
// and parked results.
struct TilePositionLess
{
    bool operator()(const TilePosition& a, const TilePosition& b) const
    {
        return std::tie(a.level, a.row, a.column) < std::tie(b.level, b.row, b.column);
    }
};

inline bool samePosition(const TilePosition& a, const TilePosition& b)
{
    return a.column == b.column && a.row == b.row && a.level == b.level;
}

// One request or decoded result of a tile thread. The container is set on results only and is
// never written again once the entry is filed: consumers share it read-only.
struct TileRequest
{
    int32_t kinds = 0;
    TilePosition position;
    vx_ptr<imageContainer> container;
};
