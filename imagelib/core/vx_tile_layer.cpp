// Tile layers: collecting, requesting and caching tiles, merging complete quads upwards,
// placeholders and trimming.

#include "core/vx_tile_layer.h"

#include "core/vx_zoom_tile.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
constexpr int32_t placeholderInterpolation = 2; // linear

// Rounds up for positive operands; for example, ceilDiv(1000, 256) = (1000 + 255) / 256 = 4.
// Callers pass only positive divisors, because computeGrid and getPlaceholder check or clamp sizes
// first.
int64_t ceilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}
} // namespace

// Picks the zoom tile class from the decode format. Gray, 16-bit gray and 48-bit RGB each get
// their own class, and every other format gets the default class.
vx_ptr<vx_zoom_tile_base> vx_createZoomTileForFormat(int32_t format)
{
    switch (format)
    {
    case PF_GRAY:
        return vx_createZoomTileGray();
    case PF_GRAY16:
        return vx_createZoomTileGray16();
    case PF_RGB48:
        return vx_createZoomTile48();
    default:
        return vx_createZoomTile();
    }
}

// Stores only the two sizes. The grid, the edge size and keepAll stay empty until computeGrid
// runs, so isInGrid rejects every position before then.
vx_tile_layer::vx_tile_layer(ImageSize size, ImageSize tile) : levelSize(size), tileSize(tile) {}

vx_tile_layer::~vx_tile_layer() = default;

// The derived geometry is reset first, so a call with a non-positive size leaves an empty grid
// behind. Example: a 1000 × 600 level with 256 × 256 tiles gives a 4 × 3 grid with edges of 1000 %
// 256 = 232 and 600 % 256 = 88.
bool vx_tile_layer::computeGrid()
{
    grid = {};
    edgeSize = {};
    keepAll = false;
    if (levelSize.width <= 0 || levelSize.height <= 0 || tileSize.width <= 0 ||
        tileSize.height <= 0)
        return false;
    grid = {static_cast<int32_t>(ceilDiv(levelSize.width, tileSize.width)),
            static_cast<int32_t>(ceilDiv(levelSize.height, tileSize.height))};
    // A zero edge means the last column or row is a full tile. fitToLevel and getPlaceholder test
    // for zero before cropping.
    edgeSize = {levelSize.width % tileSize.width, levelSize.height % tileSize.height};
    // A single-tile layer, or one of at most budgetPixels pixels (for example 2048 × 2048), keeps
    // every tile, and trimLayer skips it.
    keepAll = (grid.width == 1 && grid.height == 1) ||
              int64_t {levelSize.width} * levelSize.height <= budgetPixels;
    return grid.width > 0 && grid.height > 0;
}

// The level of the position is not checked here. Callers forward positions of other levels before
// they ask.
bool vx_tile_layer::isInGrid(TilePosition position) const
{
    return position.column >= 0 && position.row >= 0 && position.column < grid.width &&
           position.row < grid.height;
}

vx_ptr<vx_tile_layer> vx_tile_layer::getCoarser() const
{
    // The link is copied under the lock, so a concurrent setCoarser or shutdown cannot replace it
    // while it is being read.
    const std::lock_guard guard(lock);
    return coarser;
}

vx_ptr<vx_tile_layer> vx_tile_layer::getFiner() const
{
    const std::lock_guard guard(lock);
    return finer;
}

vx_ptr<vx_tile_thread> vx_tile_layer::getThread() const
{
    const std::lock_guard guard(lock);
    return thread;
}

bool vx_tile_layer::hasThread() const
{
    const std::lock_guard guard(lock);
    return thread != nullptr;
}

int32_t vx_tile_layer::getCachedTiles() const
{
    const std::lock_guard guard(lock);
    return cachedTiles;
}

// A lower level number lies towards the coarser end. From level 3, asking for level 1 steps
// through getCoarser twice. A walk that runs off either end of the chain returns null.
vx_ptr<vx_tile_layer> vx_tile_layer::layerAt(int32_t wanted) const
{
    vx_ptr<vx_tile_layer> layer(const_cast<vx_tile_layer*>(this));
    // Levels are unique along a chain except for a scale layer, which shares its finer layer's
    // number and is reached only from that layer's side (never routed to).
    while (layer && layer->level != wanted)
        layer = wanted < layer->level ? layer->getCoarser() : layer->getFiner();
    // On an ordinary layer, a walk that lands on a scale layer yields null. Called on the scale
    // layer itself with its own level, the loop stops at once and the layer is returned.
    if (layer && layer->isScaleLayer() && !isScaleLayer())
        return {};
    return layer;
}

// The caller must hold this layer's lock. Out is left untouched whenever the result is false, that
// is when there is no quad for the position or the quad holds no tile there.
bool vx_tile_layer::findTileLocked(TilePosition position, vx_ptr<vx_zoom_tile_base>& out) const
{
    const auto quad = quads.find(quadKeyOf(position.column, position.row));
    if (quad == quads.end())
        return false;
    vx_ptr<vx_zoom_tile_base> tile;
    if (!getQuadTile(quad->second, position, tile) || !tile)
        return false;
    out = std::move(tile);
    return true;
}

// Returns 1 when some tile of the request was queued and will arrive later, and 0 when there is
// nothing to wait for: the position is out of the grid, the layer is closed, the tile is cached,
// or no source exists.
int32_t vx_tile_layer::requestTile(TilePosition position)
{
    if (position.level != level)
    {
        const vx_ptr<vx_tile_layer> layer = layerAt(position.level);
        return layer ? layer->requestTile(position) : 0;
    }
    if (!isInGrid(position) || closed.load())
        return 0;
    vx_ptr<vx_tile_thread> decoder;
    vx_ptr<vx_tile_layer> source;
    {
        const std::lock_guard guard(lock);
        const auto quad = quads.find(quadKeyOf(position.column, position.row));
        vx_ptr<vx_zoom_tile_base> cached;
        if (quad != quads.end() && getQuadTile(quad->second, position, cached) && cached)
        {
            // A quad kept after trimming the coarser layer merges again.
            if (quad->second.isComplete())
                mergeLocked(quad, false);
            return 0;
        }
        // The thread and the finer link are copied and the lock is released before either is
        // called. A finer layer's addTile merges into this layer and takes this lock, so holding
        // it while recursing would reverse the finer-before-coarser order.
        decoder = thread;
        source = finer;
    }
    if (decoder)
        return decoder->queueTile(position, requestKind) ? 1 : 0;
    if (!source)
        return 0;
    // Tile (3, 2) maps to children (6, 4), (7, 4), (7, 5) and (6, 5) one level finer. Where the
    // finer grid is odd, say 7 wide, child column 7 is outside it and is skipped.
    const int32_t c = position.column * 2;
    const int32_t r = position.row * 2;
    const int32_t childLevel = position.level + 1;
    // Nothing to wait for when every child is cached (the merge has run) or failed for good.
    int32_t waiting = 0;
    for (const auto& [dc, dr] : {std::pair {0, 0}, {1, 0}, {1, 1}, {0, 1}})
    {
        const TilePosition child {c + dc, r + dr, childLevel};
        if (source->isInGrid(child))
            waiting |= source->requestTile(child);
    }
    return waiting;
}

// The result comes from three paths: the cache; for a synthesised layer, the children pulled up
// and then a second look; or, for a stored layer, a finished decode collected from the thread and
// filed here.
bool vx_tile_layer::getTile(TilePosition position, vx_ptr<vx_zoom_tile_base>& out,
                            bool removeMerged)
{
    if (position.level != level)
    {
        const vx_ptr<vx_tile_layer> layer = layerAt(position.level);
        return layer && layer->getTile(position, out, removeMerged);
    }
    if (!isInGrid(position))
        return false;
    vx_ptr<vx_tile_thread> decoder;
    vx_ptr<vx_tile_layer> source;
    {
        const std::lock_guard guard(lock);
        if (findTileLocked(position, out))
            return true;
        decoder = thread;
        source = finer;
    }
    if (!decoder)
    {
        if (!source)
            return false;
        // Pulling the children's finished decodes up may complete the quad beneath this tile.
        const int32_t childLevel = position.level + 1;
        for (const auto& [dc, dr] : {std::pair {0, 0}, {1, 0}, {1, 1}, {0, 1}})
        {
            const TilePosition child {position.column * 2 + dc, position.row * 2 + dr, childLevel};
            vx_ptr<vx_zoom_tile_base> ignored;
            if (source->isInGrid(child))
                source->getTile(child, ignored, removeMerged);
        }
        const std::lock_guard guard(lock);
        return findTileLocked(position, out);
    }
    TileRequest result;
    // False when no result is parked for this position and kind yet, so the tile stays pending.
    if (!decoder->fetchResult(position, requestKind, result))
        return false;
    vx_ptr<vx_zoom_tile_base> tile = vx_createZoomTileForFormat(decoder->getFormat());
    if (!tile)
        return false;
    setTilePosition(tile.get(), position);
    // A result without a container still becomes a tile, holding a new empty container.
    tile->setContainer(result.container ? result.container : vx_createImageContainer());
    fitToLevel(tile.get());
    // Out holds the tile even when filing it fails. The return value reports only the filing.
    out = tile;
    return addTile(tile.get(), removeMerged);
}

bool vx_tile_layer::getTileContainer(TilePosition position, vx_ptr<imageContainer>& out)
{
    vx_ptr<vx_zoom_tile_base> tile;
    // RemoveMerged is true here, so a quad is released as soon as its merge has run.
    if (!getTile(position, tile, true) || !tile)
        return false;
    return tile->getContainer(out, -1);
}

bool vx_tile_layer::loadTileContainer(TilePosition position, vx_ptr<imageContainer>& out)
{
    vx_ptr<vx_zoom_tile_base> tile;
    if (!loadTileNow(position, tile) || !tile)
        return false;
    return tile->getContainer(out, -1);
}

// Only tiles in the last column or row of a level with a non-zero edge are touched. Example: with
// an edge width of 232, a 256-wide tile is wide and is cut to 232. YCbCr tiles, and tiles without
// allocated pixels, are cropped through the tile's own crop instead.
void vx_tile_layer::fitToLevel(vx_zoom_tile_base* tile) const
{
    const bool lastColumn = edgeSize.width != 0 && tile->getColumn() == grid.width - 1;
    const bool lastRow = edgeSize.height != 0 && tile->getRow() == grid.height - 1;
    if (!lastColumn && !lastRow)
        return;
    const ImageSize visible = tile->getSize(-1);
    const bool wide = lastColumn && visible.width > edgeSize.width;
    const bool tall = lastRow && visible.height > edgeSize.height;
    if (!wide && !tall)
        return;
    vx_ptr<imageContainer> pixels;
    if (tile->getType() == PF_YCBCR || !tile->getContainer(pixels, -1) || !pixels->isAllocated())
    {
        tile->crop(lastColumn, lastRow, edgeSize);
        return;
    }
    vx_ptr<imageContainer> copy = vx_createImageContainer();
    // If the clone fails, the tile keeps its oversized container.
    if (!copy || !copy->clone(pixels.get(), false))
        return;
    copy->crop(wide ? edgeSize.width : visible.width, tall ? edgeSize.height : visible.height);
    tile->setContainer(copy);
}

bool vx_tile_layer::addTile(vx_zoom_tile_base* tile, bool removeMerged)
{
    if (!tile || tile->getLevel() != level || !isInGrid(tile->getPosition()))
        return false;
    // Fitting runs before the lock is taken, since it reads only fixed geometry and the tile
    // itself.
    fitToLevel(tile);
    const std::lock_guard guard(lock);
    return addTileLocked(tile, removeMerged);
}

bool vx_tile_layer::addTileLocked(vx_zoom_tile_base* tile, bool removeMerged)
{
    const QuadKey key = quadKeyOf(tile->getColumn(), tile->getRow());
    auto quad = quads.find(key);
    if (quad == quads.end())
    {
        vx_tileQuadBase fresh;
        // The expected mask comes from the grid, so an edge quad with fewer than four tiles in the
        // grid can still become complete.
        fresh.setExpected(quadExpectedMask(key, grid.width, grid.height));
        if (!fresh.addTile(tile))
            return false;
        quad = quads.emplace(key, std::move(fresh)).first;
    }
    else
    {
        // A tile already held (a second decode of the same position) is not an error.
        if (!quad->second.canAdd(tile))
            return true;
        if (!quad->second.addTile(tile))
            return false;
    }
    // cachedTiles counts the tiles held in every quad and is what trimLayer measures. newestTile
    // is the centre that trimLayer measures distances from.
    ++cachedTiles;
    newestTile = key;
    // A scale layer collects tiles, it does not merge them: each goes up as it arrives, so a
    // sibling that never decodes does not hold back the other three.
    if (coarser && coarser->isScaleLayer())
        coarser->addTile(tile, removeMerged);
    if (quad->second.isComplete())
        mergeLocked(quad, removeMerged);
    return true;
}

// There are three outcomes. A scale layer receives every tile. A parent already cached in the
// coarser layer needs no work. Otherwise the merge is queued on mergeThread or generated here.
// Only a merge that succeeds, with removeMerged set, uncounts and erases the quad. A failed
// generation keeps the quad so a later request can try again.
void vx_tile_layer::mergeLocked(QuadMap::iterator quad, bool removeMerged)
{
    if (!coarser)
        return;
    vx_tileQuadBase& group = quad->second;
    bool merged = false;
    if (coarser->isScaleLayer())
    {
        for (int32_t quadrant : {vx_tileQuadBase::topLeft, vx_tileQuadBase::topRight,
                                 vx_tileQuadBase::bottomRight, vx_tileQuadBase::bottomLeft})
            if (vx_zoom_tile_base* tile = group.tileAt(quadrant))
                coarser->addTile(tile, removeMerged);
        merged = true;
    }
    else
    {
        // Quad key (6, 4) at level 5 has its parent at (3, 2) at level 4.
        const TilePosition parent {quad->first.column / 2, quad->first.row / 2, level - 1};
        vx_ptr<vx_zoom_tile_base> existing;
        {
            // The coarser lock nests inside this layer's lock, in the finer-before-coarser order.
            const std::lock_guard coarserGuard(coarser->lock);
            merged = coarser->findTileLocked(parent, existing);
        }
        // A queued merge counts as done, so with removeMerged the quad is erased now. The queued
        // work holds its own copy of the tiles.
        if (!merged && mergeThread && queueMergeLocked(group, removeMerged))
            merged = true;
        if (!merged)
        {
            vx_ptr<vx_zoom_tile_base> result;
            // An empty result (a group that halves to nothing) is dropped.
            if (!generateResult(group, result, false) || !result || result->isEmpty())
                return;
            coarser->addTile(result.get(), removeMerged);
            merged = true;
        }
    }
    if (merged && removeMerged)
    {
        cachedTiles -= group.getTileCount();
        quads.erase(quad);
    }
}

// The group is copied into shared ownership so the work outlives the quad. Capturing the coarser
// layer as a vx_ptr keeps it alive until the work runs. The closed flag is read when the work
// runs, so work queued before shutdown does nothing. Returns whatever queueWork reports.
bool vx_tile_layer::queueMergeLocked(const vx_tileQuadBase& group, bool removeMerged)
{
    // The work keeps its own references to the tiles (published tiles are never modified, so
    // they are read without this layer's lock) and to the coarser layer.
    auto tiles = std::make_shared<vx_tileQuadBase>(group);
    return mergeThread->queueWork(
        [target = coarser, tiles, removeMerged]
        {
            if (target->closed.load())
                return;
            vx_ptr<vx_zoom_tile_base> result;
            if (generateResult(*tiles, result, false) && result && !result->isEmpty())
                target->addTile(result.get(), removeMerged);
        });
}

// Decodes on the calling thread, blocking. Unlike getTile, a result without a container counts as
// failure. The decoded tile is returned even when addTile does not file it.
bool vx_tile_layer::loadTileNow(TilePosition position, vx_ptr<vx_zoom_tile_base>& out,
                                bool removeMerged)
{
    if (position.level != level)
    {
        const vx_ptr<vx_tile_layer> layer = layerAt(position.level);
        return layer && layer->loadTileNow(position, out, removeMerged);
    }
    if (!isInGrid(position))
        return false;
    vx_ptr<vx_tile_thread> decoder;
    {
        const std::lock_guard guard(lock);
        if (findTileLocked(position, out))
            return true;
        decoder = thread;
    }
    if (!decoder)
        return loadChildren(position, out, removeMerged);
    TileRequest result;
    if (!decoder->decodeNow(position, result) || !result.container)
        return false;
    vx_ptr<vx_zoom_tile_base> tile = vx_createZoomTileForFormat(decoder->getFormat());
    if (!tile)
        return false;
    setTilePosition(tile.get(), position);
    tile->setContainer(result.container);
    fitToLevel(tile.get());
    addTile(tile.get(), removeMerged);
    out = std::move(tile);
    return true;
}

// The children are loaded without this layer's lock: their merge takes it (finer before
// coarser). A concurrent trim may drop the merged tile before it is looked up again, so the
// children are kept and merged here if needed.
bool vx_tile_layer::loadChildren(TilePosition position, vx_ptr<vx_zoom_tile_base>& out,
                                 bool removeMerged)
{
    const vx_ptr<vx_tile_layer> source = getFiner();
    if (!source)
        return false;
    // The first child of the quad has twice the parent's coordinates. The expected mask uses the
    // finer grid, so children outside it are skipped without blocking completeness.
    const QuadKey key {position.column * 2, position.row * 2};
    const ImageSize childGrid = source->getGrid();
    vx_tileQuadBase children;
    children.setExpected(quadExpectedMask(key, childGrid.width, childGrid.height));
    bool complete = true;
    for (const auto& [dc, dr] : {std::pair {0, 0}, {1, 0}, {1, 1}, {0, 1}})
    {
        const TilePosition child {key.column + dc, key.row + dr, position.level + 1};
        if (!source->isInGrid(child))
            continue;
        vx_ptr<vx_zoom_tile_base> tile;
        // Loading stops at the first child that fails, because no merge can then be made.
        if (!source->loadTileNow(child, tile, removeMerged) || !tile ||
            !children.addTile(tile.get()))
        {
            complete = false;
            break;
        }
    }
    bool found = false;
    if (complete)
    {
        {
            const std::lock_guard guard(lock);
            // The children's own merges may already have placed the tile in this layer, so it is
            // looked up again before a new one is generated.
            found = findTileLocked(position, out);
        }
        vx_ptr<vx_zoom_tile_base> merged;
        bool generated = false;
        if (!found && children.isComplete())
        {
            // The children are published in the finer layer: read them under its lock, as its
            // own merges do.
            const std::lock_guard guard(source->lock);
            generated = generateResult(children, merged, false) && merged && !merged->isEmpty();
        }
        if (generated)
        {
            addTile(merged.get(), removeMerged);
            out = std::move(merged);
            found = true;
        }
    }
    // Runs whether or not a tile was found, to release what the blocking child loads cached in the
    // finer layers.
    source->trimCache(false);
    return found;
}

// Walks coarser layers, doubling factor at each step, and uses the first cached ancestor. The walk
// stops at a scale layer. An ancestor that is found but unusable ends the search with false,
// without trying coarser layers.
bool vx_tile_layer::getPlaceholder(TilePosition position, vx_ptr<vx_zoom_tile_base>& out)
{
    if (position.level != level)
    {
        const vx_ptr<vx_tile_layer> layer = layerAt(position.level);
        return layer && layer->getPlaceholder(position, out);
    }
    if (!isInGrid(position))
        return false;
    int64_t factor = 2;
    TilePosition parent {position.column / 2, position.row / 2, position.level - 1};
    for (vx_ptr<vx_tile_layer> layer = getCoarser(); layer && !layer->isScaleLayer();
         layer = layer->getCoarser(), factor *= 2,
                               parent = {parent.column / 2, parent.row / 2, parent.level - 1})
    {
        // The parent's pixels are read under its layer's lock, so no merge reads them at once.
        const std::lock_guard guard(layer->lock);
        vx_ptr<vx_zoom_tile_base> found;
        if (!layer->findTileLocked(parent, found))
            continue;
        vx_ptr<imageContainer> pixels;
        if (found->getType() == PF_YCBCR || !found->getContainer(pixels, -1) ||
            !pixels->isAllocated())
            return false;
        // A smaller edge tile is copied to the origin of a tile-sized container, so offsets
        // computed for full tiles stay inside it.
        const ImageSize full = pixels->getFullSize();
        if (full.width < tileSize.width || full.height < tileSize.height)
        {
            vx_ptr<imageContainer> padded = vx_createImageContainer();
            if (!padded ||
                !padded->create(pixels->getType(), tileSize.width, tileSize.height, false))
                return false;
            vx_ptr<imageContainer> visible;
            if (!pixels->createCroppedContainer(0, 0, pixels->getWidth(), pixels->getHeight(),
                                                visible) ||
                !padded->copyRegionFrom(visible.get(), 0, 0, 0, 0, visible->getWidth(),
                                        visible->getHeight()))
                return false;
            pixels = std::move(padded);
        }
        // Example: tile (5, 3) with 256 × 256 tiles and factor 2 gives width 128, x = (256 · 5 /
        // 2) % 256 = 128, and y = 384 % 256 = 128: the bottom-right quarter of its parent is
        // stretched to 256 × 256. At factor 4, x = 320 % 256 = 64. Width is at least 1 and x is
        // clamped so the window stays within the tile.
        const int32_t width =
            static_cast<int32_t>(std::max<int64_t>(1, ceilDiv(tileSize.width, factor)));
        const int32_t height =
            static_cast<int32_t>(std::max<int64_t>(1, ceilDiv(tileSize.height, factor)));
        const int32_t x = static_cast<int32_t>(std::min<int64_t>(
            (int64_t {tileSize.width} * position.column / factor) % tileSize.width,
            tileSize.width - width));
        const int32_t y = static_cast<int32_t>(
            std::min<int64_t>((int64_t {tileSize.height} * position.row / factor) % tileSize.height,
                              tileSize.height - height));
        vx_ptr<imageContainer> stretched = vx_createImageContainer();
        if (!stretched || !stretched->resizeFrom(pixels.get(), x, y, width, height, tileSize.width,
                                                 tileSize.height, placeholderInterpolation))
            return false;
        vx_ptr<vx_zoom_tile_base> tile;
        // createEmpty on the ancestor gives the new tile the same tile class as that ancestor.
        if (!found->createEmpty(tile) || !tile)
            return false;
        setTilePosition(tile.get(), position);
        tile->setContainer(stretched);
        tile->crop(edgeSize.width != 0 && position.column == grid.width - 1,
                   edgeSize.height != 0 && position.row == grid.height - 1, edgeSize);
        out = std::move(tile);
        return true;
    }
    return false;
}

// Trims this layer and each finer one, so calling it on the coarsest layer covers the whole chain.
void vx_tile_layer::trimCache(bool clearAll)
{
    for (vx_ptr<vx_tile_layer> layer(this); layer; layer = layer->getFiner())
        layer->trimLayer(clearAll);
}

void vx_tile_layer::trimLayer(bool clearAll)
{
    // keepAll is read without the lock because it is fixed once the chain is built.
    if (keepAll)
        return;
    const std::lock_guard guard(lock);
    if (clearAll)
    {
        quads.clear();
        cachedTiles = 0;
        return;
    }
    // With 256 × 256 tiles, each tile is 65536 pixels, so the 4194304-pixel budget is 64 tiles.
    // Complete quads are dropped in map order until fewer than 64 tiles remain.
    const int64_t tilePixels = int64_t {tileSize.width} * tileSize.height;
    const auto held = [&] { return int64_t {cachedTiles} * tilePixels; };
    const auto drop = [&](QuadMap::iterator quad)
    {
        cachedTiles -= quad->second.getTileCount();
        return quads.erase(quad);
    };
    for (auto quad = quads.begin(); quad != quads.end() && held() >= budgetPixels;)
        // Incomplete quads still wait for tiles that will complete a merge.
        quad = quad->second.isComplete() ? drop(quad) : std::next(quad);
    // A group may wait for ever: a view need not ask for every tile of each 2 × 2 group it
    // shows. Once waiting groups alone hold several budgets, the ones farthest from the newest
    // tile go, or panning across a slide would keep every half group it passed.
    if (held() < incompleteLimit * budgetPixels)
        return;
    // This is reached only when the first pass ran to the end of the map, so every complete quad
    // is already gone. With 256 × 256 tiles, it drops the farthest groups once 256 tiles are held,
    // until fewer than 128 remain.
    std::vector<std::pair<int64_t, QuadKey>> waiting;
    for (const auto& [key, quad] : quads)
    {
        const int64_t dx = key.column - newestTile.column;
        const int64_t dy = key.row - newestTile.row;
        waiting.emplace_back(dx * dx + dy * dy, key);
    }
    std::sort(waiting.begin(), waiting.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [distance, key] : waiting)
    {
        if (held() < incompleteKeep * budgetPixels)
            break;
        drop(quads.find(key));
    }
}

// Walks finer layers to the first one with a decode thread and asks that thread about the block of
// stored tiles beneath this tile. Example: tile (3, 1) with two synthesised layers above the
// stored one gives span 4, covering columns 12 to 16 and rows 4 to 8.
bool vx_tile_layer::isTileFailed(TilePosition position)
{
    if (position.level != level)
    {
        const vx_ptr<vx_tile_layer> layer = layerAt(position.level);
        return layer && layer->isTileFailed(position);
    }
    if (!isInGrid(position))
        return false;
    // The stored tiles beneath a synthesised tile span 2^depth of them in each direction.
    int64_t span = 1;
    vx_ptr<vx_tile_layer> layer(this);
    // The walk ends, reporting no failure, once span reaches 2^40.
    while (layer && span < (int64_t {1} << 40))
    {
        if (const vx_ptr<vx_tile_thread> decoder = layer->getThread())
            return decoder->hasFailedWithin(layer->level, position.column * span,
                                            position.row * span, (position.column + 1) * span,
                                            (position.row + 1) * span);
        // A scale layer shares its finer layer's grid.
        if (!layer->isScaleLayer())
            span *= 2;
        layer = layer->getFiner();
    }
    return false;
}

vx_tile_layer::Lookup vx_tile_layer::lookupTile(TilePosition position,
                                                vx_ptr<vx_zoom_tile_base>& out, bool request)
{
    // The order matters: a cached tile wins over a failure report, and only a tile that has not
    // failed is requested. RemoveMerged is false, so quads are released only by trimming.
    if (getTile(position, out, false) && out)
        return Lookup::ready;
    if (isTileFailed(position))
        return Lookup::failed;
    if (request)
        requestTile(position);
    return Lookup::pending;
}

// A synthesised layer passes the call down to its finer layer. layerAt on that finer layer returns
// the layer itself, so the call descends until a layer with a thread is reached.
void vx_tile_layer::setCurrentLevel(int32_t wanted)
{
    const vx_ptr<vx_tile_layer> layer = layerAt(wanted);
    if (!layer)
        return;
    if (const vx_ptr<vx_tile_thread> decoder = layer->getThread())
    {
        decoder->setCurrentLevel(layer->grid.width, layer->grid.height, layer->level);
        return;
    }
    if (const vx_ptr<vx_tile_layer> source = layer->getFiner())
        source->setCurrentLevel(source->level);
}

void vx_tile_layer::trimResults(bool force)
{
    // Only this layer's request kind is affected, so another view sharing the thread keeps its own
    // results.
    if (const vx_ptr<vx_tile_thread> decoder = getThread())
        decoder->trimResults(requestKind, force);
}

void vx_tile_layer::cancelRequests()
{
    if (const vx_ptr<vx_tile_thread> decoder = getThread())
        decoder->cancelRequests(requestKind);
}
