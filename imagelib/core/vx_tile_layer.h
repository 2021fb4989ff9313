#pragma once

#include "core/vx_image_container.h"
#include "core/vx_ptr.h"
#include "core/vx_quad.h"
#include "core/vx_refcount.h"
#include "core/vx_tile_layer_base.h"
#include "core/vx_tile_request.h"
#include "core/vx_tile_thread.h"
#include "core/vx_tileloader_base.h"
#include "core/vx_zoom_tile_base.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// One resolution of the displayed pyramid and the cache of its decoded tiles. The layers of a
// document form a chain from full resolution down by factors of two until the slide fits in one
// tile; a layer matching a stored level decodes through its tile thread, every other layer is
// synthesised by merging 2 × 2 tiles of the next finer layer. Levels count from the coarsest
// layer (0). Operations given a position of another level forward it along the chain.
//
// Call order: create the finest layer, buildChain (or buildChainOnThreads), then any operation
// from any thread; shutdown on the finest layer stops the threads and breaks the links (the
// layers hold each other, so a chain is only freed after shutdown).
//
// Thread safety: the geometry is fixed while the chain is built and read-only afterwards.
// `lock` guards the quad map, the cached-tile count, the links and the thread reference, and
// merges into the coarser layer run under it. Locks are taken finer layer before coarser, layer
// before thread; the tile threads call layers only from queued merges, which run with no lock
// held. Tiles handed out are shared and must not be modified.
class vx_tile_layer : public vx_tile_layer_base, public vx_refcount
{
public:
    // Layers at or below this many pixels keep every tile; trimming stops below it.
    static constexpr int64_t budgetPixels = 4194304;
    // Trimming drops waiting (incomplete) groups too once the layer holds this many budgets,
    // down to incompleteKeep budgets.
    static constexpr int64_t incompleteLimit = 4;
    static constexpr int64_t incompleteKeep = 2;

    vx_tile_layer(ImageSize levelSize, ImageSize tileSize);
    ~vx_tile_layer() override;

    int32_t getLevel() const override { return level; }
    ImageSize getLevelSize() const override { return levelSize; }
    ImageSize getGrid() const override { return grid; }
    ImageSize getEdgeSize() const override { return edgeSize; }
    ImageSize getTileSize() const override { return tileSize; }
    bool getTileContainer(TilePosition position, vx_ptr<imageContainer>& out) override;
    bool loadTileContainer(TilePosition position, vx_ptr<imageContainer>& out) override;
    int32_t requestTile(TilePosition position) override;
    vx_ptr<vx_tile_layer> getCoarser() const override;
    vx_ptr<vx_tile_layer> getFiner() const override;
    bool hasThread() const override;
    int32_t getScale() const override { return scale; }
    void shutdown() override;
    void setCurrentLevel(int32_t level) override;
    bool getTile(TilePosition position, vx_ptr<vx_zoom_tile_base>& out, bool removeMerged) override;
    bool addTile(vx_zoom_tile_base* tile, bool removeMerged) override;
    bool isScaleLayer() const override { return false; }
    double getZoom() const override { return 1.0; }
    bool computeGrid() override;

    // Builds the chain below this (finest) layer, sized to level 0, for the main view: every
    // layer matching a stored level (within one pixel) gets a tile thread.
    bool buildChain(vx_tileloader_base* loader, int32_t image, int32_t kind = TILE_KIND_MAIN);
    // The same for a secondary view, sharing the main chain's threads instead of making new ones.
    bool buildChainOnThreads(const std::vector<vx_ptr<vx_tile_thread>>& threads,
                             int32_t kind = TILE_KIND_SECONDARY);
    // Blocking: the tile from the cache, a parked result or a decode on the calling thread; a
    // synthesised layer loads its four children first.
    bool loadTileNow(TilePosition position, vx_ptr<vx_zoom_tile_base>& out,
                     bool removeMerged = false);
    // A stand-in for a tile still on its way, cut from the nearest coarser cached tile.
    bool getPlaceholder(TilePosition position, vx_ptr<vx_zoom_tile_base>& out);
    // Releases complete quads of this and every finer layer down to the budget (everything
    // with clearAll), and waiting quads farthest from the newest tile once they hold more than
    // incompleteLimit budgets; layers that keep all are skipped.
    void trimCache(bool clearAll);
    // This layer's thread: drop parked results / waiting requests of this layer's kind.
    void trimResults(bool force);
    void cancelRequests();
    // Ensures every thread of the chain (from this layer towards coarser ones) runs.
    bool startThreads();
    // On the first layer with a thread at or finer than this one.
    void startSecondaryThreads(bool two);
    void stopSecondaryThreads();
    // True when the tile can never arrive: its decode failed for good, or (for a synthesised
    // tile) one of the stored tiles beneath it did. A view paints such a tile as missing.
    bool isTileFailed(TilePosition position);

    // A view's one question about a cell: the tile when it is here (collected into the cache),
    // else whether it can never arrive; a tile on its way is requested when `request` is set.
    enum class Lookup
    {
        ready,
        pending,
        failed
    };
    Lookup lookupTile(TilePosition position, vx_ptr<vx_zoom_tile_base>& out, bool request);

    // The threads of the chain from this layer towards the coarsest, finest first.
    void getThreads(std::vector<vx_ptr<vx_tile_thread>>& out) const;
    vx_ptr<vx_tile_thread> getThread() const;
    // The layer of `level` in this layer's chain, or null.
    vx_ptr<vx_tile_layer> layerAt(int32_t level) const;
    int32_t getRequestKind() const { return requestKind; }
    int32_t getImage() const { return image; }
    int32_t getCachedTiles() const;
    bool keepsAll() const { return keepAll; }
    bool isInGrid(TilePosition position) const;
    // With `on`, merges of complete quads from this layer towards the coarsest run on the tile
    // threads (the nearest finer or own layer's thread) instead of on the thread that adds the
    // tile: the collecting thread (a view's interface thread) only files tiles, and merges run
    // in parallel. The merged tile then reaches the coarser layer a moment later. Layers with
    // no thread at or below them keep merging at once. Off by default.
    void setMergeOnThreads(bool on);

    // Links a coarser layer (and its finer link back) after the chain was built; the old
    // coarser chain is shut down.
    void setCoarser(const vx_ptr<vx_tile_layer>& layer);

protected:
    using QuadMap = std::map<QuadKey, vx_tileQuadBase>;

    // Steps of addTile under `lock`.
    bool addTileLocked(vx_zoom_tile_base* tile, bool removeMerged);
    // Merges a complete quad into the coarser layer; erases it when removeMerged is set.
    void mergeLocked(QuadMap::iterator quad, bool removeMerged);
    bool findTileLocked(TilePosition position, vx_ptr<vx_zoom_tile_base>& out) const;
    // A tile whose container is larger than the level's edge allows gets a cropped copy (the
    // container may be shared with another chain, so it is never cropped in place).
    void fitToLevel(vx_zoom_tile_base* tile) const;
    // The per-layer part of shutdown; the scale layer stops its preview here.
    virtual void shutdownLayer() {}
    void trimLayer(bool clearAll);

    int32_t requestKind = TILE_KIND_MAIN;
    int32_t level = 0;
    int32_t image = 0;
    int32_t scale = 1;
    ImageSize levelSize;
    ImageSize tileSize;
    ImageSize grid;
    ImageSize edgeSize;
    bool keepAll = false;

    mutable std::mutex lock;
    // Guarded by lock.
    QuadMap quads;
    int32_t cachedTiles = 0;
    QuadKey newestTile; // the group of the tile added last
    vx_ptr<vx_tile_layer> coarser;
    vx_ptr<vx_tile_layer> finer;
    vx_ptr<vx_tile_thread> thread;
    vx_ptr<vx_tile_thread> mergeThread; // runs this layer's merges when set

    std::atomic<bool> closed {false};

private:
    using ThreadMatcher = std::function<vx_ptr<vx_tile_thread>(vx_tile_layer& layer)>;
    bool buildWith(int32_t image, int32_t kind, const ThreadMatcher& matchThread);
    bool loadChildren(TilePosition position, vx_ptr<vx_zoom_tile_base>& out, bool removeMerged);
    // Queues the merge of a copy of the group on mergeThread; false when it cannot be queued.
    bool queueMergeLocked(const vx_tileQuadBase& group, bool removeMerged);
};

// The finest layer of a new main-view chain for one image of a loader; null (after a message)
// when the loader reports no usable geometry.
vx_ptr<vx_tile_layer> vx_createTileChain(vx_tileloader_base* loader, int32_t image,
                                         int32_t kind = TILE_KIND_MAIN);
// A secondary-view chain sharing the decode threads of a main chain (given by its finest layer).
vx_ptr<vx_tile_layer> vx_createTileChainOnThreads(vx_tile_layer* mainFinest,
                                                  int32_t kind = TILE_KIND_SECONDARY);
// The zoom tile class that holds containers of a thread's decode format.
vx_ptr<vx_zoom_tile_base> vx_createZoomTileForFormat(int32_t format);
