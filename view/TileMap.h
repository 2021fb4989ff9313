#pragma once

#include "TileEntry.h"
#include "ViewGeometry.h"
#include "core/vx_tile_layer.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>

// The cells a view has shown at its current level, and the one step that carries a cell from
// missing to the picture of its real tile, or to failed for good. Every caller (the periodic
// tick, the wake-up that collects arriving tiles, thumbnail polling, the magnifier's render)
// moves cells through `step`, so one rule decides when a cell collects, requests, stands in a
// placeholder, rebuilds its picture or gives up.
//
// A step asks the layer one question (`lookupTile`). Whatever changes what a cell shows is
// reported to the host's `repaintCell` at once, so no picture changes without its area being
// painted again; painting itself only draws.
//
// Message thread only. Holds its cells' tiles (counted) and pictures; the host outlives it.
class TileMap
{
public:
    using Cells = std::map<TileKey, TileEntry>;

    // What a cell needs from its view.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The level tile that shows in view cell (col, row).
        virtual TilePosition levelPositionOf(int col, int row) const = 0;
        // Builds the cell's picture from its tile for the current parameters; false (and no
        // picture) when the tile gives none.
        virtual bool buildPicture(TileEntry& entry) = 0;
        // A decoded tile was stored in the cell.
        virtual void tileStored(TileEntry& entry) = 0;
        virtual void repaintCell(const TileEntry& entry) = 0;
    };

    // What one pass over cells may do. Pictures are built until the deadline; the cells left
    // over keep waiting for the next pass, so no pass holds the message thread for long.
    struct Pass
    {
        double deadlineMs = std::numeric_limits<double>::infinity();
        // Ask again for tiles asked before (the periodic tick): a decode thread keeps only the
        // newest requests.
        bool rerequest = false;
        // Stand-ins cut from coarser cached tiles for cells still waiting.
        bool placeholders = true;
        int built = 0; // pictures built in this pass
        bool outOfTime() const;
    };

    explicit TileMap(Host& host);

    // A new level (or none): every cell goes.
    void reset(const vx_ptr<vx_tile_layer>& level, bool finestLevel);
    void clear() { entries.clear(); }
    const vx_ptr<vx_tile_layer>& getLayer() const { return layer; }

    // The cell, made when absent.
    TileEntry& cell(int col, int row, int order);
    TileEntry* find(int col, int row);
    const TileEntry* find(int col, int row) const;
    const Cells& cells() const { return entries; }

    // Carries the cell one step; true while it still waits.
    bool step(TileEntry& entry, Pass& pass);
    // Steps every cell of the range, rows outer, marking them visible; true while any waits.
    bool stepRange(const TileRange& range, Pass& pass,
                   const std::function<int(int col, int row)>& orderOf);
    // Steps every cell in the map (thumbnail views, whose cells all show); true while any waits.
    bool stepAll(Pass& pass);
    // Every cell of the range exists and is settled.
    bool isSettled(const TileRange& range) const;

    // The pictures no longer match the parameters: they stay on screen until rebuilt.
    void markStale();
    // The pictures no longer fit (a new zoom): dropped, with the placeholders.
    void dropPictures();
    // Exchanges border pixels with the four neighbours at the finest level; true when the
    // cell's own border changed. Pictures read from a changed border become stale.
    bool seamRefresh(TileEntry& entry);

    // Pixels held: every picture plus its tile.
    int64_t cachePixels() const;
    // Cells outside `kept` stop being visible; while the map holds more than `budget` pixels,
    // invisible cells go in key order.
    void trim(const TileRange& kept, int64_t budget);

private:
    void store(TileEntry& entry, const vx_ptr<vx_zoom_tile_base>& tile, bool provisional);
    void fail(TileEntry& entry);
    void build(TileEntry& entry, Pass& pass);
    bool placeholderFor(TileEntry& entry);

    Host& host;
    vx_ptr<vx_tile_layer> layer;
    bool finest = false;
    Cells entries;
};
