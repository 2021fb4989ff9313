// Attaching an image to the view, releasing it, and starting or pausing its decoding.

#include "ImageViewBase.h"
#include "ViewTrace.h"

namespace
{
// Maps a pixel format to a display mode: the three colour formats give 3, gray gives 4, 16-bit
// gray gives 5 and 48-bit RGB gives 6. Any other format keeps the current mode. Modes 5 to 9 are
// the ones readRawSamples serves, so 16-bit images start in a raw-sample mode.
int displayModeFor(int pixelFormat, int current)
{
    switch (pixelFormat)
    {
    case PF_BGR:
    case PF_YCBCR:
    case PF_RGB:
        return 3;
    case PF_GRAY:
        return 4;
    case PF_GRAY16:
        return 5;
    case PF_RGB48:
        return 6;
    default:
        return current;
    }
}
} // namespace

// Needs a non-null loader, since it is dereferenced at once. It also rebuilds levelList from the
// loader's stored level sizes, numbering the levels from 0.
void ImageViewBase::adoptLoader(const vx_ptr<vx_tileloader_base>& newLoader, int index)
{
    loader = newLoader;
    imageIndex = index;
    const int format = loader->getPixelFormat(0, imageIndex);
    displayMode = displayModeFor(format, displayMode);
    // Filters work on a copy of each tile in this container.
    if (!scratchContainer)
        scratchContainer = vx_createImageContainer();
    const ImageSize tile = loader->getTileSize(imageIndex);
    // The scratch container is sized to one tile and is skipped when the tile size is zero. BGR
    // and YCbCr images get an RGB container; other formats keep their own format.
    if (scratchContainer && tile.width > 0 && tile.height > 0)
        scratchContainer->create(format == PF_BGR || format == PF_YCBCR ? PF_RGB : format,
                                 tile.width, tile.height, false);
    levelList.clear();
    const std::vector<ImageSize> stored = loader->getLevelSizes(imageIndex);
    for (size_t i = 0; i < stored.size(); ++i)
        levelList.push_back({static_cast<int>(i), stored[i].width, stored[i].height});
}

bool ImageViewBase::openImage(const vx_ptr<vx_tileloader_base>& newLoader, int index,
                              juce::Point<int> viewportSize)
{
    ViewTrace::event("open");
    // Rejects a null loader or an image index outside the loader's image count, before any
    // existing state is touched.
    if (!newLoader || index < 0 || index >= newLoader->getImageCount())
        return false;
    adoptLoader(newLoader, index);
    if (levelList.size() == 1)
        synthesizedLevels = true;
    // The order matters: the wake-up timer stops and the tile references are dropped before the
    // old chain shuts down. Only a chain this view built itself is shut down.
    stopTimer();
    forgetTiles();
    if (baseLayer && ownsChain)
        baseLayer->shutdown();
    baseLayer = nullptr;
    vx_ptr<vx_tile_layer> chain = vx_createTileChain(loader.get(), imageIndex, TILE_KIND_MAIN);
    if (!chain)
        return false;
    // Merges run on the decode threads, so painting never waits for one.
    chain->setMergeOnThreads(true);
    baseLayer = chain;
    ownsChain = true;

    // The fit picks a zoom and a level count. The walk toward coarser layers stops early if the
    // chain has fewer layers than the requested level.
    const ZoomSteps::State start = ZoomSteps::fit(chainLevelSizes(), viewportSize.x, viewportSize.y,
                                                  synthesizedLevels, levelList.size() >= 2);
    zoomPercent = start.zoomPercent;
    vx_ptr<vx_tile_layer> chosen = baseLayer;
    for (int k = 0; k < start.level && chosen->getCoarser(); ++k)
        chosen = chosen->getCoarser();
    setLayer(chosen);
    // The decoding thread is searched for from the chosen layer toward finer ones.
    if (const vx_ptr<vx_tile_layer> decoding = decodingLayerFor(layer))
        if (const vx_ptr<vx_tile_thread> thread = decoding->getThread())
            thread->start();
    resizeToImage();
    updateFirstTileSize();
    repaint();
    awaitingFirstComplete = ViewTrace::enabled();
    firstSettleChecked = false;
    failedViewPending = false;
    notifyZoom(nominalZoom(), exactZoom());
    return true;
}

// Adopts a chain built elsewhere. Setting ownsChain to false keeps releaseImage and openImage from
// shutting it down. The previous owned chain is shut down unless it is the very layer being
// attached. Unlike openImage, this method starts no thread and does not resize the view.
bool ImageViewBase::attachChain(const vx_ptr<vx_tileloader_base>& newLoader, int index,
                                const vx_ptr<vx_tile_layer>& finest,
                                const vx_ptr<vx_tile_layer>& current)
{
    if (!newLoader || !finest)
        return false;
    stopTimer();
    forgetTiles();
    if (baseLayer && ownsChain && baseLayer != finest)
        baseLayer->shutdown();
    adoptLoader(newLoader, index);
    baseLayer = finest;
    ownsChain = false;
    setLayer(current ? current : finest);
    notifyZoom(nominalZoom(), exactZoom());
    return true;
}

void ImageViewBase::releaseImage()
{
    stopTimer();
    forgetTiles();
    if (baseLayer && ownsChain)
        baseLayer->shutdown();
    baseLayer = nullptr;
    ownsChain = false;
    repaint();
}

void ImageViewBase::forgetTiles()
{
    layer = nullptr;
    geometry = {};
    tileMap.reset(nullptr, false);
    backdrop.clear();
}

// Returns the first layer, walking from `from` toward finer levels, that has a decoding thread. It
// returns an empty pointer when `from` is null or no such layer exists.
vx_ptr<vx_tile_layer> ImageViewBase::decodingLayerFor(const vx_ptr<vx_tile_layer>& from) const
{
    for (vx_ptr<vx_tile_layer> l = from; l; l = l->getFiner())
        if (l->hasThread())
            return l;
    return {};
}

void ImageViewBase::stopRequestsOf(const vx_ptr<vx_tile_layer>& level)
{
    // Requests of the level left behind are dropped rather than the thread stopped: stopping
    // waits for a decode in progress, which would stall the interface.
    if (const vx_ptr<vx_tile_layer> decoding = decodingLayerFor(level))
        decoding->cancelRequests();
}

// helpers records the decoding state: 2 or 1 while decoding, and pauseDecoding sets it to 0.
void ImageViewBase::startDecoding(bool twoHelpers)
{
    helpers = twoHelpers ? 2 : 1;
    if (const vx_ptr<vx_tile_layer> decoding = decodingLayerFor(layer))
    {
        if (const vx_ptr<vx_tile_thread> thread = decoding->getThread())
            thread->start();
        decoding->startSecondaryThreads(twoHelpers);
    }
}

void ImageViewBase::pauseDecoding()
{
    helpers = 0;
    if (const vx_ptr<vx_tile_layer> decoding = decodingLayerFor(layer))
        decoding->stopSecondaryThreads();
}
