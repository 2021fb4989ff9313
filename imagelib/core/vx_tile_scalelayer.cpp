/*
 * Collects one level of a chain into a single RGB picture and reduces it to one overview tile for
 * the navigator. The scale layer sits coarser than the collected layer. Tiles added to it are
 * cached as usual and, when new, copied into fullPicture at their grid position. requestTile turns
 * its one request into requests for the whole level on the finer layer, and getTile builds the
 * overview once the cache is full, or after the preview walk has finished and each missing tile
 * has failed on the finer layer. Building the overview releases the picture, the cache and the
 * quads, and sets stopped.
 */
#include "core/vx_tile_scalelayer.h"

#include "core/vx_zoom_tile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr int32_t overviewInterpolation = 4; // cubic
// The full picture of the collected level; the navigator picks a level near its box, so this
// only guards against a caller asking for an overview of a huge level.
constexpr int64_t maxPicturePixels = int64_t {1} << 26;
} // namespace

// The level comes from the argument because buildWith never numbers this layer; computeGrid is
// left to vx_createScaleLayer.
vx_tile_scalelayer::vx_tile_scalelayer(ImageSize size, ImageSize tile, int32_t layerLevel,
                                       ImageSize targetSize)
    : vx_tile_layer(size, tile), target(targetSize)
{
    level = layerLevel;
}

vx_tile_scalelayer::~vx_tile_scalelayer() = default;

// Runs when the last reference goes: marks the layer stopped and stops the preview thread if one
// was made.
void vx_tile_scalelayer::onFinalRelease()
{
    stopped.store(true);
    if (preview)
        preview->stop();
}

// Checks the base grid first, then rejects a zero target and any level above 2^26 pixels
// (8192x8192 is exactly 2^26 and passes, since the test is strict). The white picture is allocated
// outside the lock and installed under it; keepAll is set because completion is judged by the
// count of cached tiles.
bool vx_tile_scalelayer::computeGrid()
{
    if (!vx_tile_layer::computeGrid() || target.width <= 0 || target.height <= 0)
        return false;
    if (int64_t {levelSize.width} * levelSize.height > maxPicturePixels)
    {
        std::fputs("Overview level too large\n", stderr);
        return false;
    }
    vx_ptr<imageContainer> picture = vx_createImageContainer();
    if (!picture || !picture->create(PF_RGB, levelSize.width, levelSize.height, false))
        return false;
    // Tiles that never arrive (failed for good) stay white, like a missing tile in the view.
    picture->fill(255);
    const std::lock_guard guard(lock);
    fullPicture = std::move(picture);
    keepAll = true;
    return true;
}

// Target width over the collected width, for example 200 / 4000 = 0.05; a zero width gives 1.0 and
// avoids a division by zero.
double vx_tile_scalelayer::getZoom() const
{
    return levelSize.width == 0 ? 1.0 : double(target.width) / levelSize.width;
}

// Takes tiles of this level inside the grid, cropped to the level's edge by fitToLevel. Once the
// overview exists, or there is no picture, tiles are accepted and ignored. A tile that does not
// raise cachedTiles, such as a duplicate, is not copied again. The copy is clipped at the level's
// edge: with width 1000 and tile 256, column 3 starts at 768 and copies min(256, 232) = 232
// columns.
bool vx_tile_scalelayer::addTile(vx_zoom_tile_base* tile, bool removeMerged)
{
    if (!tile || tile->getLevel() != level || !isInGrid(tile->getPosition()))
        return false;
    fitToLevel(tile);
    const std::lock_guard guard(lock);
    if (overviewTile || !fullPicture)
        return true;
    const int32_t before = cachedTiles;
    if (!addTileLocked(tile, removeMerged))
        return false;
    if (cachedTiles == before)
        return true;
    vx_ptr<imageContainer> pixels;
    // YCbCr tiles are refused; any other format is converted to RGB to match the picture.
    if (tile->getType() == PF_YCBCR || !tile->getContainer(pixels, -1) || !pixels->isAllocated())
        return false;
    if (pixels->getType() != PF_RGB)
    {
        vx_ptr<imageContainer> converted = vx_createImageContainer();
        if (!converted || !converted->createConverted(PF_RGB, pixels.get()))
            return false;
        pixels = std::move(converted);
    }
    // Computed in 64 bits so column times tile width cannot overflow before clipping.
    const int64_t x = int64_t {tile->getColumn()} * tileSize.width;
    const int64_t y = int64_t {tile->getRow()} * tileSize.height;
    const auto width =
        static_cast<int32_t>(std::min<int64_t>(pixels->getWidth(), levelSize.width - x));
    const auto height =
        static_cast<int32_t>(std::min<int64_t>(pixels->getHeight(), levelSize.height - y));
    return fullPicture->copyRegionFrom(pixels.get(), 0, 0, static_cast<int32_t>(x),
                                       static_cast<int32_t>(y), width, height);
}

// Caller holds lock; for example a 4x3 grid needs 12 cached tiles.
bool vx_tile_scalelayer::readyLocked() const
{
    return int64_t {cachedTiles} >= int64_t {grid.width} * grid.height;
}

bool vx_tile_scalelayer::isComplete() const
{
    const std::lock_guard guard(lock);
    return overviewTile || readyLocked();
}

// Lets getTile accept a level with gaps, provided the gaps have failed for good.
void vx_tile_scalelayer::previewFinished()
{
    const std::lock_guard guard(lock);
    walkFinished = true;
}

// Answers only position (0, 0, level) and works in three steps. First, under the lock, it returns
// an existing overview, or false while the level is incomplete and the walk still runs; otherwise
// it lists the missing tiles. Second, without the lock, it checks that each of them failed on the
// finer layer. Third, under the lock again, it checks overviewTile once more, because another
// caller may have built it between the locked sections.
bool vx_tile_scalelayer::getTile(TilePosition position, vx_ptr<vx_zoom_tile_base>& out, bool)
{
    if (position.level != level || position.column != 0 || position.row != 0)
        return false;
    std::vector<TilePosition> missing;
    vx_ptr<vx_tile_layer> source;
    {
        const std::lock_guard guard(lock);
        if (overviewTile)
        {
            out = overviewTile;
            return true;
        }
        if (!readyLocked())
        {
            if (!walkFinished)
                return false;
            for (int32_t row = 0; row < grid.height; ++row)
                for (int32_t column = 0; column < grid.width; ++column)
                {
                    vx_ptr<vx_zoom_tile_base> held;
                    if (!findTileLocked({column, row, level}, held))
                        missing.push_back({column, row, level});
                }
            // Copied under the lock so the finer layer can be asked after it is released.
            source = finer;
        }
    }
    // A walk that ended with tiles missing gives an overview only when they failed for good.
    // The finer layer is asked without this lock (finer before coarser).
    // Nothing at all arrived: there is no overview to show.
    if (!missing.empty() && missing.size() >= size_t(grid.width) * size_t(grid.height))
        return false;
    // A null finer layer, or any missing tile not yet failed, means there is no overview yet.
    if (!missing.empty())
        for (const TilePosition& tile : missing)
            if (!source || !source->isTileFailed(tile))
                return false;
    const std::lock_guard guard(lock);
    if (overviewTile)
    {
        out = overviewTile;
        return true;
    }
    // No picture to reduce, so there is no overview.
    if (!fullPicture)
        return false;
    // Reduces the whole level to the target size in one cubic resize.
    vx_ptr<imageContainer> overview = vx_createImageContainer();
    if (!overview ||
        !overview->resizeFrom(fullPicture.get(), 0, 0, levelSize.width, levelSize.height,
                              target.width, target.height, overviewInterpolation))
        return false;
    vx_ptr<vx_zoom_tile> tile = vx_createZoomTile();
    if (!tile)
        return false;
    setTilePosition(tile.get(), {0, 0, level});
    tile->setContainer(overview);
    overviewTile = tile;
    // After this the overview is what later calls return, so the cache count, the quads and the
    // picture are released, and isStopped turns true.
    quads.clear();
    cachedTiles = 0;
    fullPicture = nullptr;
    stopped.store(true);
    out = overviewTile;
    return true;
}

// Gives 0 for any other position or once complete. Otherwise it requests each tile of the level on
// the finer layer, column by column, using this layer's level, which vx_buildNavigatorOverview
// sets to the collected layer's. It returns 1 so the caller polls getTile. With no finer layer
// there is nothing to wait for.
int32_t vx_tile_scalelayer::requestTile(TilePosition position)
{
    if (position.level != level || position.column != 0 || position.row != 0 || isComplete())
        return 0;
    const vx_ptr<vx_tile_layer> source = getFiner();
    if (!source)
        return 0;
    for (int32_t column = 0; column < grid.width; ++column)
        for (int32_t row = 0; row < grid.height; ++row)
            source->requestTile({column, row, level});
    return 1;
}

// The thread object is made once under the lock and reused by later calls. It is started outside
// the lock with a shared reference to this layer.
bool vx_tile_scalelayer::attachPreview(std::chrono::milliseconds delay)
{
    preview_tile_thread* thread = nullptr;
    {
        const std::lock_guard guard(lock);
        if (!preview)
            preview = std::make_unique<preview_tile_thread>();
        thread = preview.get();
    }
    return thread->start(vx_ptr<vx_tile_scalelayer>(this), delay);
}

// Joins outside the lock, for the same reason as in shutdownLayer.
void vx_tile_scalelayer::waitForPreview()
{
    preview_tile_thread* thread = nullptr;
    {
        const std::lock_guard guard(lock);
        thread = preview.get();
    }
    if (thread)
        thread->join();
}

// Called by shutdown for this layer. stopped is set before the preview thread is told to stop.
void vx_tile_scalelayer::shutdownLayer()
{
    stopped.store(true);
    preview_tile_thread* thread = nullptr;
    {
        const std::lock_guard guard(lock);
        thread = preview.get();
    }
    // Joined without the lock: the walk takes it to add its last tile.
    if (thread)
        thread->stop();
}

// Null when computeGrid rejects the sizes or the picture cannot be allocated.
vx_ptr<vx_tile_scalelayer> vx_createScaleLayer(ImageSize levelSize, ImageSize tileSize,
                                               int32_t level, ImageSize target)
{
    vx_ptr<vx_tile_scalelayer> layer =
        vx_make<vx_tile_scalelayer>(levelSize, tileSize, level, target);
    if (!layer->computeGrid())
        return {};
    return layer;
}

// Builds a secondary chain on the main chain's threads, picks a layer, hangs a scale layer below
// it and starts the preview. On any failure the secondary chain is shut down and the outputs stay
// untouched.
bool vx_buildNavigatorOverview(vx_tile_layer* mainFinest, int32_t box, vx_ptr<vx_tile_layer>& chain,
                               vx_ptr<vx_tile_scalelayer>& out, std::chrono::milliseconds delay)
{
    if (!mainFinest || box <= 0)
        return false;
    vx_ptr<vx_tile_layer> finest = vx_createTileChainOnThreads(mainFinest, TILE_KIND_SECONDARY);
    if (!finest)
        return false;
    // Strictly below the box in both dimensions.
    const auto smaller = [box](const vx_ptr<vx_tile_layer>& layer)
    {
        const ImageSize size = layer->getLevelSize();
        return size.width < box && size.height < box;
    };
    // The layer just finer than the first one that fits the box, so the overview is reduced
    // from at least its own size.
    vx_ptr<vx_tile_layer> chosen = finest;
    // With box 256 and levels 4000x3000, 2000x1500, 1000x750, 500x375 and 250x187, the walk stops
    // at 250x187 and chooses 500x375. A finest layer already smaller than the box is chosen
    // itself.
    if (!smaller(finest))
        for (vx_ptr<vx_tile_layer> next = finest->getCoarser(); next; next = next->getCoarser())
        {
            if (smaller(next))
                break;
            chosen = next;
        }
    const ImageSize size = chosen->getLevelSize();
    // The tighter ratio keeps the aspect: for 500x375 in 256, min(0.683, 0.512) = 0.512 gives a
    // 256x192 target.
    const double factor = std::min(double(box) / size.height, double(box) / size.width);
    const ImageSize target {std::max(1, static_cast<int32_t>(size.width * factor)),
                            std::max(1, static_cast<int32_t>(size.height * factor))};
    vx_ptr<vx_tile_scalelayer> scale =
        vx_createScaleLayer(size, chosen->getTileSize(), chosen->getLevel(), target);
    if (!scale)
    {
        finest->shutdown();
        return false;
    }
    // Any layers that were coarser than the chosen one are shut down by setCoarser and replaced by
    // the scale layer.
    chosen->setCoarser(scale);
    if (!scale->attachPreview(delay))
    {
        finest->shutdown();
        return false;
    }
    chain = std::move(finest);
    out = std::move(scale);
    return true;
}
