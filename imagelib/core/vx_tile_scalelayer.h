#pragma once

#include "core/preview_tile_thread.h"
#include "core/vx_tile_layer.h"

#include <chrono>
#include <memory>

// A layer that assembles a whole level into one picture and reduces it to a small overview
// (the navigator thumbnail). It is linked as the coarser layer of the layer it collects, takes
// that layer's tiles as they arrive there, and to its users looks like a single tile of the
// target size. The overview is made once every tile has arrived (or, after its preview
// thread has finished, every missing tile has failed for good; those areas stay white).
//
// Call order: vx_createScaleLayer, link with setCoarser on the collected layer, attachPreview;
// poll getTile(0, 0, level); shutdown. Thread safety as vx_tile_layer: the full picture, the
// overview and the completion state are guarded by the layer lock.
class vx_tile_scalelayer : public vx_tile_layer
{
public:
    vx_tile_scalelayer(ImageSize levelSize, ImageSize tileSize, int32_t level, ImageSize target);
    ~vx_tile_scalelayer() override;
    void onFinalRelease() override;

    ImageSize getLevelSize() const override { return target; }
    ImageSize getGrid() const override { return {1, 1}; }
    ImageSize getEdgeSize() const override { return target; }
    ImageSize getTileSize() const override { return target; }
    bool computeGrid() override;
    bool addTile(vx_zoom_tile_base* tile, bool removeMerged) override;
    bool getTile(TilePosition position, vx_ptr<vx_zoom_tile_base>& out, bool removeMerged) override;
    int32_t requestTile(TilePosition position) override;
    bool isScaleLayer() const override { return true; }
    double getZoom() const override;

    // Starts the preview thread; delay < 0 paces it as the viewer does, 0 loads at full speed.
    bool attachPreview(std::chrono::milliseconds delay = std::chrono::milliseconds {-1});
    // Waits until the preview thread has ended.
    void waitForPreview();
    // Called by the preview thread when its walk is over.
    void previewFinished();
    // Every tile has arrived (or the overview is made).
    bool isComplete() const;
    bool isStopped() const { return stopped.load(); }
    // The collected level's real geometry (the overrides above show the target).
    ImageSize getSourceGrid() const { return grid; }

protected:
    void shutdownLayer() override;

private:
    bool readyLocked() const;

    const ImageSize target;
    std::atomic<bool> stopped {false};
    std::unique_ptr<preview_tile_thread> preview;

    // Guarded by lock.
    vx_ptr<imageContainer> fullPicture;
    vx_ptr<vx_zoom_tile_base> overviewTile;
    bool walkFinished = false;
};

// A scale layer for a level of the given size and tile size, producing a target-size overview;
// null when a size is 0 or the picture cannot be allocated.
vx_ptr<vx_tile_scalelayer> vx_createScaleLayer(ImageSize levelSize, ImageSize tileSize,
                                               int32_t level, ImageSize target);

// The navigator's overview for a box of `box` pixels: a secondary chain on the main chain's
// threads, the layer whose size suits the box, and a scale layer collecting it with its preview
// thread started. `chain` receives the secondary chain's finest layer (shut it down when done).
bool vx_buildNavigatorOverview(vx_tile_layer* mainFinest, int32_t box, vx_ptr<vx_tile_layer>& chain,
                               vx_ptr<vx_tile_scalelayer>& out,
                               std::chrono::milliseconds delay = std::chrono::milliseconds {-1});
