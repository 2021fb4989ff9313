// What the view's tile map asks of the view: where a cell lies in the level, its picture, the
// bordered copy of a full-resolution tile, and repainting a cell.

#include "DisplayImage.h"
#include "ImageViewBase.h"
#include "core/vx_zoom_tile.h"

namespace
{
// Only these four pixel formats get a bordered copy in ensureBorder.
bool takesBorder(int format)
{
    return format == PF_RGB || format == PF_GRAY || format == PF_GRAY16 || format == PF_RGB48;
}
} // namespace

// Numbers cells from 1 in a serpentine. For a 4×3 grid, row 2 gets 1..4 left to right, row 1 gets
// 8..5 (odd rows run right to left), and row 0 gets 9..12.
int ImageViewBase::serpentineOrder(int col, int row) const
{
    const ImageSize counts = tileCounts();
    const int nc = counts.width, nr = counts.height;
    const int v = (nr - row - 1) * nc;
    return (row % 2) != 0 ? v + nc - col : v + col + 1;
}

TilePosition ImageViewBase::levelPositionOf(int col, int row) const
{
    // Level 0 stands in when there is no layer.
    return ViewGeometry::levelTileOf(col, row, rotation, geometry.grid,
                                     layer ? layer->getLevel() : 0);
}

void ImageViewBase::tileStored(TileEntry& entry)
{
    // Every stored entry shares the view's scratchContainer, and buildDisplay runs the filters in
    // that container.
    entry.container = scratchContainer;
}

void ImageViewBase::ensureBorder(TileEntry& entry)
{
    // A full-resolution tile shown above 100 % gets a copy with replicated edges, which its
    // neighbours then fill, so that magnification interpolates across tile edges. It is made
    // when first needed: at 100 % and below nothing reads it, and making it for every tile
    // collected doubled the cost of collecting.
    const vx_ptr<vx_zoom_tile_base>& tile = entry.tile;
    if (!tile || entry.provisional || zoomPercent <= 100 || !isFinestLevel() ||
        !takesBorder(tile->getType()))
        return;
    vx_ptr<imageContainer> bordered;
    // A tile that already has a bordered copy is left alone.
    if (tile->getBorderContainer(bordered) && bordered)
        return;
    vx_ptr<imageContainer> pixels;
    // The copy needs allocated pixels; without them the tile stays without a border until a later
    // call.
    if (!tile->getContainer(pixels, -1) || !pixels || !pixels->isAllocated())
        return;
    vx_ptr<imageContainer> copy = vx_createImageContainer();
    if (!copy || !copy->cloneWithBorder(pixels.get(), vx_zoom_tile::borderWidth))
        return;
    tile->setBorderContainer(copy);
    // Lets the neighbouring entries fill the replicated edges of the new copy.
    tileMap.seamRefresh(entry);
}

bool ImageViewBase::buildDisplay(TileEntry& entry, bool withFilters, bool withLabel)
{
    // Records the settings the picture is built with, so the entry can be compared with them
    // later.
    entry.zoom = zoomPercent;
    // At or below 100 % smoothing is always on; only magnification follows smoothZoom.
    entry.smooth = zoomPercent > 100 ? smoothZoom : true;
    entry.mode = displayMode;
    entry.channelAsGray = channelAsGray;
    entry.usedBorder = false;
    if (!entry.tile)
    {
        entry.dropImage();
        return false;
    }
    // Made before the source is chosen, so the bordered copy can already serve this build.
    ensureBorder(entry);
    vx_ptr<imageContainer> source;
    int border = 0;
    // The bordered copy is used only above 100 % and only when allocated. Otherwise the plain
    // container is used, and without one the entry loses its picture.
    if (zoomPercent > 100 && entry.tile->getBorderContainer(source) && source &&
        source->isAllocated())
        border = vx_zoom_tile::borderWidth;
    else if (!entry.tile->getContainer(source, -1) || !source)
    {
        entry.dropImage();
        return false;
    }
    const vx_ptr<imageContainer> scratch = entry.container ? entry.container : scratchContainer;
    if (withFilters && !filters.empty() && scratch)
    {
        // Filters run on scratch, a clone of the source, and the source is then pointed at
        // scratch. A failed clone drops the picture.
        if (!scratch->clone(source.get(), false))
        {
            entry.dropImage();
            return false;
        }
        const TilePosition at = entry.tile->getPosition();
        // Filters run in list order, each given the tile's level column and row.
        for (const auto& filter : filters)
            filter->apply(scratch.get(), at.column, at.row);
        source = scratch;
    }
    const DisplayParams params {zoomPercent, entry.smooth, rotation, displayMode, channelAsGray};
    if (!buildDisplayImage(source.get(), border, params, entry.image))
    {
        entry.dropImage();
        return false;
    }
    // Marks the picture as built with a border, for later comparison.
    entry.usedBorder = border != 0;
    entry.stale = false;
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
    // With no order (negative) the label shows the tile's luma size instead.
    const juce::String text =
        entry.order < 0 ? juce::String::formatted("%d,%d,%d (%dx%d)", entry.level, entry.col,
                                                  entry.row, tile.width, tile.height)
                        : juce::String::formatted("%d,%d,%d (%d)", entry.level, entry.col,
                                                  entry.row, entry.order);
    juce::Graphics g(entry.image);
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font(16.0f));
    g.drawFittedText(text, 0, h / 2, w, 32, juce::Justification::centred, 1, 0.7f);
    // The outline is drawn at the tile's luma size, not the picture's size.
    g.drawRect(0, 0, tile.width, tile.height, 2);
}

void ImageViewBase::repaintCell(const TileEntry& entry)
{
    // Cells of a level other than the current one are not repainted.
    if (layer && entry.level == layer->getLevel())
        repaint(tileBounds(entry.col, entry.row));
}
