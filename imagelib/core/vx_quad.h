#pragma once

#include "core/vx_zoom_tile_base.h"

#include <cstdint>

// Identifies a quad in a layer's map by its top-left position (even column, even row); maps
// order quads by row, then column.
struct QuadKey
{
    int32_t column = 0;
    int32_t row = 0;

    friend bool operator==(const QuadKey&, const QuadKey&) = default;
    friend bool operator<(const QuadKey& a, const QuadKey& b)
    {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    }
};

// The key of the group holding the tile at (column, row).
constexpr QuadKey quadKeyOf(int32_t column, int32_t row)
{
    return {column - (column & 1), row - (row & 1)};
}

// The quadrants that exist for a group in a grid of columns × rows: the right pair only when
// the group's odd column is inside the grid, the lower pair likewise for its odd row.
int32_t quadExpectedMask(QuadKey key, int32_t columns, int32_t rows);

// Four neighbouring zoom tiles of one layer (a 2 × 2 group) and their merge into one tile of
// the next coarser layer at half resolution. A layer holds quads by value in its map, keyed by
// QuadKey; copies share the tiles (counted references).
//
// Call order: addTile until isComplete (present equals expected; the layer sets expected with
// setExpected, 15 by default), then generateResult; clear releases the tiles but keeps the
// group's place so that the same tiles can be added again. Not thread-safe: the owning layer
// calls everything under its lock. Failures print one line on stderr and return false; the
// quad then keeps its tiles.
class vx_tileQuadBase
{
public:
    enum Quadrant : int32_t
    {
        topLeft = 1,
        topRight = 2,
        bottomRight = 4,
        bottomLeft = 8,
        allQuadrants = 15
    };

    vx_tileQuadBase() = default;
    vx_tileQuadBase(const vx_tileQuadBase&) = default;
    vx_tileQuadBase(vx_tileQuadBase&&) = default;
    vx_tileQuadBase& operator=(const vx_tileQuadBase&) = default;
    vx_tileQuadBase& operator=(vx_tileQuadBase&&) = default;
    virtual ~vx_tileQuadBase() = default;

    // Stores the tile (taking a reference) in the slot of its quadrant. The first tile places
    // the group; later tiles must lie inside it and fill a free quadrant.
    virtual bool addTile(vx_zoom_tile_base* tile);
    virtual int32_t getTileCount() const;
    virtual bool hasTopLeft() const { return topLeftTile != nullptr; }
    virtual bool isComplete() const { return present == expected; }
    // True when addTile would take the tile: inside the group (any tile for a quad not yet
    // placed) and its quadrant free.
    virtual bool canAdd(const vx_zoom_tile_base* tile) const;
    virtual void clear();
    // The group's pixels as one tile of the top-left tile's class, at full resolution: buffer
    // twice a tile in each direction, visible size the group's, the area outside the tiles
    // filled with their edge pixels. Tiles whose container has another format are converted.
    virtual bool generateMergedOutput(vx_ptr<vx_zoom_tile_base>& out, bool clearAfter);
    // The same for YCbCr tiles, plane by plane; every tile must be YCbCr with one subsampling.
    virtual bool generateMergedOutputYCbCr(vx_ptr<vx_zoom_tile_base>& out, bool clearAfter);

    // The tile of one quadrant code, or null.
    vx_zoom_tile_base* tileAt(int32_t quadrant) const;
    int32_t getPresent() const { return present; }
    int32_t getExpected() const { return expected; }
    void setExpected(int32_t mask) { expected = mask & allQuadrants; }
    int32_t getFirstColumn() const { return firstColumn; }
    int32_t getLastColumn() const { return lastColumn; }
    int32_t getFirstRow() const { return firstRow; }
    int32_t getLastRow() const { return lastRow; }

private:
    vx_ptr<vx_zoom_tile_base>* slot(int32_t quadrant);
    bool contains(const vx_zoom_tile_base* tile) const;

    vx_ptr<vx_zoom_tile_base> topLeftTile;
    vx_ptr<vx_zoom_tile_base> topRightTile;
    vx_ptr<vx_zoom_tile_base> bottomLeftTile;
    vx_ptr<vx_zoom_tile_base> bottomRightTile;
    int32_t present = 0;
    int32_t expected = allQuadrants;
    int32_t firstColumn = -1;
    int32_t lastColumn = -1;
    int32_t firstRow = -1;
    int32_t lastRow = -1;
};

// Hands out (with a reference) the tile of the quadrant named by the position's parities.
bool getQuadTile(const vx_tileQuadBase& quad, TilePosition position,
                 vx_ptr<vx_zoom_tile_base>& out);

// Merges a complete quad into one tile of the next coarser layer: position (top-left column / 2,
// top-left row / 2, top-left level - 1, not below 0), visible size half the group's, reduced
// with method 4 (cubic B-spline). A group that halves to nothing gives a tile marked empty, and
// the quad keeps its tiles. clearAfter releases the quad's tiles once a result is made. False,
// with no result and the tiles kept, without a top-left tile, with an expected quadrant
// missing, or when a tile cannot be merged.
bool generateResult(vx_tileQuadBase& quad, vx_ptr<vx_zoom_tile_base>& out, bool clearAfter);

// generateResult's path for YCbCr tiles. Chroma planes get the size chromaPlaneSize gives for
// the result's luma. Unlike the plain path it also releases the tiles (when clearAfter is set)
// after an empty result.
bool generateYCbCrOutput(vx_tileQuadBase& quad, vx_ptr<vx_zoom_tile_base>& out,
                         bool clearAfter = true);
