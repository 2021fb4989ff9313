/*
 * Holds one view's cells keyed by level, row and column, and moves each cell through `step`. A
 * step looks up its tile with the layer, stores it (real or placeholder), swaps border pixels with
 * neighbours, and has the host build the picture until the pass's deadline. `store`, `fail` and
 * `build` report every change of what a cell shows to the host. `trim` evicts pictures of
 * off-screen cells to keep within a pixel budget.
 */
#include "TileMap.h"

#include <algorithm>
#include <juce_core/juce_core.h>

namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

int64_t heldPixels(const TileEntry& entry)
{
    // Picture pixels plus the tile's luma pixels: a 256x256 picture over a 256x256 tile counts
    // 131072.
    int64_t sum = 0;
    if (entry.hasImage())
        sum += int64_t {entry.image.getWidth()} * entry.image.getHeight();
    if (entry.tile)
    {
        const ImageSize size = entry.tile->getLumaSize();
        sum += int64_t {size.width} * size.height;
    }
    return sum;
}
} // namespace

bool TileMap::Pass::outOfTime() const
{
    return nowMs() >= deadlineMs;
}

TileMap::TileMap(Host& owner) : host(owner) {}

void TileMap::reset(const vx_ptr<vx_tile_layer>& level, bool finestLevel)
{
    entries.clear();
    layer = level;
    finest = finestLevel;
}

TileEntry& TileMap::cell(int col, int row, int order)
{
    // Without a layer, cells are keyed at level 0.
    const int level = layer ? layer->getLevel() : 0;
    const auto [at, made] = entries.try_emplace(TileKey {level, row, col});
    TileEntry& entry = at->second;
    // Only a new cell takes coordinates and order; an existing one keeps the order it was made
    // with.
    if (made)
    {
        entry.col = col;
        entry.row = row;
        entry.level = level;
        entry.order = order;
    }
    return entry;
}

TileEntry* TileMap::find(int col, int row)
{
    // Cells of other levels are never found, since the key carries the current level.
    if (!layer)
        return nullptr;
    const auto found = entries.find({layer->getLevel(), row, col});
    return found != entries.end() ? &found->second : nullptr;
}

const TileEntry* TileMap::find(int col, int row) const
{
    return const_cast<TileMap*>(this)->find(col, row);
}

bool TileMap::step(TileEntry& entry, Pass& pass)
{
    // A failed cell is never looked up again.
    if (!layer || entry.failed)
        return false;
    if (!entry.hasRealTile())
    {
        // The layer is asked only the first time, or again in a rerequest pass; otherwise the
        // lookup just collects what has arrived.
        const bool ask = entry.requestedAtMs < 0.0 || pass.rerequest;
        vx_ptr<vx_zoom_tile_base> tile;
        switch (layer->lookupTile(host.levelPositionOf(entry.col, entry.row), tile, ask))
        {
        case vx_tile_layer::Lookup::ready:
            store(entry, tile, false);
            // Swapping borders right after storing lets the neighbours' pictures go stale where
            // they read the edge.
            seamRefresh(entry);
            break;
        case vx_tile_layer::Lookup::failed:
            fail(entry);
            return false;
        case vx_tile_layer::Lookup::pending:
            if (ask)
                entry.requestedAtMs = nowMs();
            break;
        }
    }
    if (entry.hasRealTile())
    {
        // A real tile returns false once it is settled or built, but true when the deadline stops
        // its build, so the caller retries it.
        if (entry.isSettled())
            return false;
        if (pass.outOfTime())
            return true;
        build(entry, pass);
        return false;
    }
    // Still on its way: something to show meanwhile, when there is time for it.
    if ((!entry.hasImage() || entry.stale) && pass.placeholders && !pass.outOfTime() &&
        (entry.tile || placeholderFor(entry)))
        build(entry, pass);
    return true;
}

bool TileMap::stepRange(const TileRange& range, Pass& pass,
                        const std::function<int(int col, int row)>& orderOf)
{
    for (int row = range.startRow; row < range.endRow; ++row)
        for (int col = range.startCol; col < range.endCol; ++col)
        {
            TileEntry& entry = cell(col, row, orderOf ? orderOf(col, row) : -1);
            entry.visible = true;
            step(entry, pass);
        }
    // A later cell's tile may have changed an earlier one's border, so the range is looked at
    // again as a whole.
    return !isSettled(range);
}

bool TileMap::stepAll(Pass& pass)
{
    for (auto& [key, entry] : entries)
        step(entry, pass);
    return std::any_of(entries.begin(), entries.end(),
                       [](const auto& item) { return !item.second.isSettled(); });
}

bool TileMap::isSettled(const TileRange& range) const
{
    if (!layer)
        return false;
    for (int row = range.startRow; row < range.endRow; ++row)
        for (int col = range.startCol; col < range.endCol; ++col)
        {
            const TileEntry* entry = find(col, row);
            if (entry == nullptr || !entry->isSettled())
                return false;
        }
    return true;
}

void TileMap::markStale()
{
    for (auto& [key, entry] : entries)
        if (entry.hasImage())
            entry.stale = true;
        else
            entry.blank = false;
}

void TileMap::dropPictures()
{
    for (auto& [key, entry] : entries)
    {
        entry.dropImage();
        // Real tiles stay; only placeholder tiles go with the pictures.
        if (entry.provisional)
        {
            entry.tile = nullptr;
            entry.provisional = false;
        }
    }
}

bool TileMap::seamRefresh(TileEntry& entry)
{
    // Borders are exchanged only at the finest level and only between real tiles, in both
    // directions.
    if (!finest || !entry.hasRealTile())
        return false;
    bool changed = false;
    const int level = entry.level;
    const TileKey neighbours[4] = {{level, entry.row, entry.col - 1},
                                   {level, entry.row, entry.col + 1},
                                   {level, entry.row - 1, entry.col},
                                   {level, entry.row + 1, entry.col}};
    for (const TileKey& key : neighbours)
    {
        const auto found = entries.find(key);
        if (found == entries.end())
            continue;
        TileEntry& other = found->second;
        if (!other.hasRealTile())
            continue;
        if (entry.tile->fillBorderFrom(other.tile.get()))
            changed = true;
        // Only a picture read from the border shows the new edge pixels.
        if (other.tile->fillBorderFrom(entry.tile.get()) && other.usedBorder)
            other.stale = true;
    }
    // The cell's own picture goes stale only when its border changed and the picture read it.
    if (changed && entry.usedBorder)
        entry.stale = true;
    return changed;
}

int64_t TileMap::cachePixels() const
{
    int64_t sum = 0;
    for (const auto& [key, entry] : entries)
        if (entry.hasImage())
            sum += heldPixels(entry);
    return sum;
}

void TileMap::trim(const TileRange& kept, int64_t budget)
{
    int64_t sum = 0;
    for (auto& [key, entry] : entries)
    {
        if (!kept.contains(entry.col, entry.row))
            entry.visible = false;
        if (entry.hasImage())
            sum += heldPixels(entry);
    }
    // Visible or pictureless cells stay; invisible ones go in key order until the sum fits. Budget
    // 100000 with two invisible cells of 65536: the first goes, 65536 remains, and the walk stops.
    for (auto it = entries.begin(); it != entries.end() && sum > budget;)
    {
        TileEntry& entry = it->second;
        if (entry.visible || !entry.hasImage())
        {
            ++it;
            continue;
        }
        sum -= heldPixels(entry);
        // An evicted cell holds nothing any more; a later pass makes it again.
        it = entries.erase(it);
    }
}

void TileMap::store(TileEntry& entry, const vx_ptr<vx_zoom_tile_base>& tile, bool provisional)
{
    entry.tile = tile;
    entry.provisional = provisional;
    entry.failed = false;
    // The picture on screen stays until its replacement is built.
    if (entry.hasImage())
        entry.stale = true;
    entry.blank = false;
    // Only a real tile is reported to the host; placeholders are not.
    if (!provisional)
        host.tileStored(entry);
}

void TileMap::fail(TileEntry& entry)
{
    entry.failed = true;
    entry.provisional = false;
    entry.tile = nullptr;
    // Dropping the picture and repainting makes the cell show the failed mark.
    entry.dropImage();
    host.repaintCell(entry);
}

void TileMap::build(TileEntry& entry, Pass& pass)
{
    const bool hadImage = entry.hasImage();
    entry.stale = false;
    entry.blank = false;
    if (!host.buildPicture(entry))
    {
        entry.dropImage();
        // A real tile that gives no picture has nothing more to show.
        entry.blank = entry.hasRealTile();
    }
    if (entry.hasImage())
        ++pass.built;
    // Repaints when a picture was on screen or now is, so vanishing pictures are cleared too.
    if (hadImage || entry.hasImage())
        host.repaintCell(entry);
}

bool TileMap::placeholderFor(TileEntry& entry)
{
    vx_ptr<vx_zoom_tile_base> stand;
    if (!layer->getPlaceholder(host.levelPositionOf(entry.col, entry.row), stand) || !stand)
        return false;
    store(entry, stand, true);
    return true;
}
