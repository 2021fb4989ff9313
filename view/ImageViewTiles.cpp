// The view's tile map: finding, collecting, storing and picturing tiles.

#include "DisplayImage.h"
#include "ImageViewBase.h"
#include "core/vx_zoom_tile.h"

namespace
{
bool takesBorder(int format)
{
    return format == PF_RGB || format == PF_GRAY || format == PF_GRAY16 || format == PF_RGB48;
}
} // namespace

int ImageViewBase::serpentineOrder(int col, int row) const
{
    const ImageSize counts = tileCounts();
    const int nc = counts.width, nr = counts.height;
    const int v = (nr - row - 1) * nc;
    return (row % 2) != 0 ? v + nc - col : v + col + 1;
}

TileEntry& ImageViewBase::ensureEntry(int col, int row, int order)
{
    const int level = layer ? layer->getLevel() : 0;
    const TileKey key {level, row, col};
    auto found = tiles.find(key);
    if (found != tiles.end())
        return found->second;
    TileEntry entry;
    entry.col = col;
    entry.row = row;
    entry.level = level;
    entry.order = order;
    entry.container = scratchContainer;
    entry.mode = displayMode;
    entry.channelAsGray = channelAsGray;
    return tiles.emplace(key, std::move(entry)).first->second;
}

TilePosition ImageViewBase::levelPositionOf(int col, int row) const
{
    return ViewGeometry::levelTileOf(col, row, rotation, geometry.grid,
                                     layer ? layer->getLevel() : 0);
}

bool ImageViewBase::collectTile(TileEntry& entry)
{
    if (!layer)
        return false;
    vx_ptr<vx_zoom_tile_base> tile;
    if (!layer->getTile(levelPositionOf(entry.col, entry.row), tile, false) || !tile)
        return false;
    storeTile(entry, tile, false);
    ++collectedSinceTrim;
    entry.failed = false;
    entry.container = scratchContainer;
    seamRefresh(entry);
    return true;
}

bool ImageViewBase::placeholderFor(TileEntry& entry)
{
    if (!layer)
        return false;
    vx_ptr<vx_zoom_tile_base> tile;
    if (!layer->getPlaceholder(levelPositionOf(entry.col, entry.row), tile) || !tile)
        return false;
    storeTile(entry, tile, true);
    entry.container = scratchContainer;
    return true;
}

void ImageViewBase::requestTileFor(const TileEntry& entry)
{
    if (layer && !entry.failed)
        layer->requestTile(levelPositionOf(entry.col, entry.row));
}

bool ImageViewBase::markIfFailed(TileEntry& entry)
{
    if (!layer || entry.failed)
        return entry.failed;
    if (!layer->isTileFailed(levelPositionOf(entry.col, entry.row)))
        return false;
    entry.failed = true;
    entry.provisional = false;
    entry.tile = nullptr;
    entry.dropImage();
    return true;
}

void ImageViewBase::storeTile(TileEntry& entry, const vx_ptr<vx_zoom_tile_base>& tile,
                              bool provisional)
{
    entry.tile = tile;
    entry.provisional = provisional;
    entry.dropImage();
    if (provisional || !tile || !isFinestLevel() || !takesBorder(tile->getType()))
        return;
    vx_ptr<imageContainer> bordered;
    if (tile->getBorderContainer(bordered) && bordered)
        return;
    vx_ptr<imageContainer> pixels;
    if (!tile->getContainer(pixels, -1) || !pixels || !pixels->isAllocated())
        return;
    vx_ptr<imageContainer> copy = vx_createImageContainer();
    if (copy && copy->cloneWithBorder(pixels.get(), vx_zoom_tile::borderWidth))
        tile->setBorderContainer(copy);
}

bool ImageViewBase::seamRefresh(TileEntry& entry)
{
    if (!isFinestLevel() || entry.provisional || !entry.tile)
        return false;
    bool changed = false;
    const int level = entry.level;
    const TileKey neighbours[4] = {{level, entry.row, entry.col - 1},
                                   {level, entry.row, entry.col + 1},
                                   {level, entry.row - 1, entry.col},
                                   {level, entry.row + 1, entry.col}};
    for (const TileKey& key : neighbours)
    {
        const auto found = tiles.find(key);
        if (found == tiles.end())
            continue;
        TileEntry& other = found->second;
        if (!other.tile || other.provisional)
            continue;
        if (entry.tile->fillBorderFrom(other.tile.get()))
            changed = true;
        // Only a picture read from the border shows the new edge pixels.
        if (other.tile->fillBorderFrom(entry.tile.get()) && other.usedBorder)
        {
            other.dropImage();
            repaintTile(other);
        }
    }
    if (changed && entry.usedBorder)
        entry.dropImage();
    return changed;
}

bool ImageViewBase::buildDisplay(TileEntry& entry, bool withFilters, bool withLabel)
{
    entry.zoom = zoomPercent;
    entry.smooth = zoomPercent > 100 ? smoothZoom : true;
    entry.mode = displayMode;
    entry.channelAsGray = channelAsGray;
    entry.usedBorder = false;
    if (!entry.tile)
    {
        entry.dropImage();
        return false;
    }
    vx_ptr<imageContainer> source;
    int border = 0;
    if (zoomPercent > 100 && entry.tile->getBorderContainer(source) && source &&
        source->isAllocated())
        border = vx_zoom_tile::borderWidth;
    else if (!entry.tile->getContainer(source, -1) || !source)
    {
        entry.dropImage();
        return false;
    }
    if (withFilters && !filters.empty() && entry.container)
    {
        if (!entry.container->clone(source.get(), false))
        {
            entry.dropImage();
            return false;
        }
        const TilePosition at = entry.tile->getPosition();
        for (const auto& filter : filters)
            filter->apply(entry.container.get(), at.column, at.row);
        source = entry.container;
    }
    const DisplayParams params {zoomPercent, entry.smooth, rotation, displayMode, channelAsGray};
    if (!buildDisplayImage(source.get(), border, params, entry.image))
        return false;
    entry.usedBorder = border != 0;
    if (withLabel && labelTiles)
        drawTileLabel(entry);
    return true;
}

void ImageViewBase::drawTileLabel(TileEntry& entry) const
{
    if (!entry.hasImage() || !entry.tile)
        return;
    const int w = entry.image.getWidth(), h = entry.image.getHeight();
    const ImageSize tile = entry.tile->getLumaSize();
    const juce::String text =
        entry.order < 0 ? juce::String::formatted("%d,%d,%d (%dx%d)", entry.level, entry.col,
                                                  entry.row, tile.width, tile.height)
                        : juce::String::formatted("%d,%d,%d (%d)", entry.level, entry.col,
                                                  entry.row, entry.order);
    juce::Graphics g(entry.image);
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font(16.0f));
    g.drawFittedText(text, 0, h / 2, w, 32, juce::Justification::centred, 1, 0.7f);
    g.drawRect(0, 0, tile.width, tile.height, 2);
}

void ImageViewBase::repaintTile(const TileEntry& entry)
{
    if (layer && entry.level == layer->getLevel())
        repaint(tileBounds(entry.col, entry.row));
}
