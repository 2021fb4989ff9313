#pragma once

#include "core/vx_image_container.h"
#include "core/vx_ptr.h"
#include "core/vx_zoom_tile_base.h"

#include <cstdint>

class vx_tile_layer;

// What every tile layer offers, stored, synthesised or scale layer alike, in slot order. Views,
// the navigator and the export reach layers through these. Call order, thread safety and
// ownership are those of the implementation (vx_tile_layer); positions of another level are
// forwarded along the chain.
class vx_tile_layer_base
{
public:
    virtual ~vx_tile_layer_base() = default;

    virtual int32_t getLevel() const = 0;
    virtual ImageSize getLevelSize() const = 0;
    virtual ImageSize getGrid() const = 0;
    virtual ImageSize getEdgeSize() const = 0;
    virtual ImageSize getTileSize() const = 0;
    // getTile (remove merged), then the tile's container in its own format.
    virtual bool getTileContainer(TilePosition position, vx_ptr<imageContainer>& out) = 0;
    // loadTileNow, then the tile's container in its own format.
    virtual bool loadTileContainer(TilePosition position, vx_ptr<imageContainer>& out) = 0;
    // Starts a tile's journey: 1 when the caller should come back for it, 0 when there is
    // nothing to wait for (cached, outside the grid, or failed for good).
    virtual int32_t requestTile(TilePosition position) = 0;
    virtual vx_ptr<vx_tile_layer> getCoarser() const = 0;
    virtual vx_ptr<vx_tile_layer> getFiner() const = 0;
    virtual bool hasThread() const = 0;
    virtual int32_t getScale() const = 0;
    // Stops this layer's thread and the coarser layers' (a secondary chain only withdraws its
    // requests from the threads it shares) and drops the links.
    virtual void shutdown() = 0;
    virtual void setCurrentLevel(int32_t level) = 0;
    // Non-blocking: the cached tile, or a finished decode collected now.
    virtual bool getTile(TilePosition position, vx_ptr<vx_zoom_tile_base>& out,
                         bool removeMerged) = 0;
    // Caches a tile (cropped to the level's edge) and merges complete quads upwards.
    virtual bool addTile(vx_zoom_tile_base* tile, bool removeMerged) = 0;
    virtual bool isScaleLayer() const = 0;
    virtual double getZoom() const = 0;
    virtual bool computeGrid() = 0;

protected:
    vx_tile_layer_base() = default;
    vx_tile_layer_base(const vx_tile_layer_base&) = default;
    vx_tile_layer_base& operator=(const vx_tile_layer_base&) = default;
};
