/*
 * Bookkeeping for 2 × 2 groups of zoom tiles: each quadrant is one bit in present, and slot maps a
 * single bit to its tile member. The first tile added fixes the group's column and row span, and
 * later tiles must fall inside it. quadExpectedMask gives the bits a group at the grid's right or
 * bottom edge can get.
 */
#include "core/vx_quad.h"

#include <bit>
#include <cstdio>

namespace
{
bool validQuadrant(int32_t quadrant)
{
    return quadrant == vx_tileQuadBase::topLeft || quadrant == vx_tileQuadBase::topRight ||
           quadrant == vx_tileQuadBase::bottomRight || quadrant == vx_tileQuadBase::bottomLeft;
}
} // namespace

// Example: in a grid of 5 × 3 tiles, the group keyed (4, 2) has no column 5 or row 3, so it gets
// only topLeft (1); the group (2, 0) gets all 15. The sums are made in 64 bits.
int32_t quadExpectedMask(QuadKey key, int32_t columns, int32_t rows)
{
    const bool right = int64_t {key.column} + 1 < columns;
    const bool below = int64_t {key.row} + 1 < rows;
    int32_t mask = vx_tileQuadBase::topLeft;
    if (right)
        mask |= vx_tileQuadBase::topRight;
    if (below)
        mask |= vx_tileQuadBase::bottomLeft;
    if (right && below)
        mask |= vx_tileQuadBase::bottomRight;
    return mask;
}

// Only the four single-bit codes name a slot; combinations such as 3 or allQuadrants give null.
vx_ptr<vx_zoom_tile_base>* vx_tileQuadBase::slot(int32_t quadrant)
{
    switch (quadrant)
    {
    case topLeft:
        return &topLeftTile;
    case topRight:
        return &topRightTile;
    case bottomRight:
        return &bottomRightTile;
    case bottomLeft:
        return &bottomLeftTile;
    default:
        return nullptr;
    }
}

// Returns the raw pointer without taking a reference; the const_cast only reuses slot's lookup.
vx_zoom_tile_base* vx_tileQuadBase::tileAt(int32_t quadrant) const
{
    const vx_ptr<vx_zoom_tile_base>* p = const_cast<vx_tileQuadBase*>(this)->slot(quadrant);
    return p ? p->get() : nullptr;
}

// Inclusive bounds of the group's 2 × 2 span; tile must not be null.
bool vx_tileQuadBase::contains(const vx_zoom_tile_base* tile) const
{
    const int32_t c = tile->getColumn();
    const int32_t r = tile->getRow();
    return c >= firstColumn && c <= lastColumn && r >= firstRow && r <= lastRow;
}

bool vx_tileQuadBase::addTile(vx_zoom_tile_base* tile)
{
    if (!tile)
    {
        std::fputs("Empty tile\n", stderr);
        return false;
    }
    // An unplaced tile (quadrant -1) would match any present bit; name the real problem.
    const int32_t quadrant = tile->getQuadrant();
    if (!validQuadrant(quadrant))
    {
        std::fputs("Bad tile location\n", stderr);
        return false;
    }
    if ((present & quadrant) != 0)
    {
        std::fputs("addTile will overwrite\n", stderr);
        return false;
    }
    // Example: the first tile is topRight at column 7, row 4, so the group spans columns 6 to 7
    // and rows 4 to 5.
    if (firstColumn == -1)
    {
        const int32_t c = tile->getColumn();
        const int32_t r = tile->getRow();
        const bool right = quadrant == topRight || quadrant == bottomRight;
        const bool lower = quadrant == bottomRight || quadrant == bottomLeft;
        firstColumn = right ? c - 1 : c;
        lastColumn = firstColumn + 1;
        firstRow = lower ? r - 1 : r;
        lastRow = firstRow + 1;
    }
    else if (!contains(tile))
    {
        // A tile of another group would be merged into the wrong place.
        std::fputs("Bad tile location\n", stderr);
        return false;
    }
    present |= quadrant;
    // reset takes the quad's own reference; the caller keeps its own.
    slot(quadrant)->reset(tile);
    return true;
}

int32_t vx_tileQuadBase::getTileCount() const
{
    return std::popcount(static_cast<uint32_t>(present));
}

bool vx_tileQuadBase::canAdd(const vx_zoom_tile_base* tile) const
{
    if (!tile || !validQuadrant(tile->getQuadrant()) || (present & tile->getQuadrant()) != 0)
        return false;
    return firstColumn == -1 || contains(tile);
}

// The span and expected stay, so only tiles of the same group can be added again.
void vx_tileQuadBase::clear()
{
    topLeftTile = nullptr;
    topRightTile = nullptr;
    bottomLeftTile = nullptr;
    bottomRightTile = nullptr;
    present = 0;
}

// False, with out unchanged, when that quadrant's slot is empty.
bool getQuadTile(const vx_tileQuadBase& quad, TilePosition position, vx_ptr<vx_zoom_tile_base>& out)
{
    vx_zoom_tile_base* tile = quad.tileAt(quadrantOf(position.column, position.row));
    if (!tile)
        return false;
    out.reset(tile);
    return true;
}
