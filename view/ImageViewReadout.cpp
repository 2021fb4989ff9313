// Status-bar readouts: the shown colour and the raw samples under a point.

#include "DisplayImage.h"
#include "ImageViewBase.h"

namespace
{
// Locates a view point within the tile grid of the current level.
struct Cell
{
    int col = 0, row = 0;
    juce::Point<int> offset; // inside the view tile, in display pixels
    juce::Point<int> imagePoint;
};

// Turns a view point into an image point and finds the tile cell that holds it. It returns false
// when the point lies outside the image or past the last tile column or row.
bool cellAt(const ImageViewBase& view, const LevelGeometry& geometry, int zoomPercent, int rotation,
            juce::Point<int> point, Cell& cell)
{
    cell.imagePoint = point - view.imageOrigin();
    const ImageSize size = view.imageSize();
    if (cell.imagePoint.x < 0 || cell.imagePoint.y < 0 || cell.imagePoint.x >= size.width ||
        cell.imagePoint.y >= size.height)
        return false;
    const TileRange range = ViewGeometry::visibleTileRange(
        geometry, zoomPercent, rotation, {cell.imagePoint.x, cell.imagePoint.y, 1, 1});
    const ImageSize counts = ViewGeometry::tileCounts(geometry, rotation);
    // Tile counts come from the rotated geometry, so the range is checked against the counts after
    // rotation.
    if (range.isEmpty() || range.startCol >= counts.width || range.startRow >= counts.height)
        return false;
    cell.col = range.startCol;
    cell.row = range.startRow;
    // The range starts a tile early for a point on a tile's first column or row (it is made
    // for areas): the point belongs to the next tile.
    const auto origin = [&](int col, int row)
    { return ViewGeometry::tileOrigin(geometry, zoomPercent, rotation, col, row); };
    // The next tile is taken only if it exists and its origin is at or before the point. This
    // handles a point exactly on a tile's first column.
    if (cell.col + 1 < counts.width && origin(cell.col + 1, cell.row).x <= cell.imagePoint.x)
        ++cell.col;
    if (cell.row + 1 < counts.height && origin(cell.col, cell.row + 1).y <= cell.imagePoint.y)
        ++cell.row;
    cell.offset = cell.imagePoint - origin(cell.col, cell.row);
    return true;
}
} // namespace

bool ImageViewBase::readDisplayColour(juce::Point<int> point, juce::Colour& colour,
                                      juce::Point<int>& converted)
{
    // Modes 5 to 9 are read by readRawSamples instead. The two readouts never both answer for the
    // same mode.
    if (!layer || (displayMode >= 5 && displayMode <= 9))
        return false;
    Cell cell;
    if (!cellAt(*this, geometry, zoomPercent, rotation, point, cell))
        return false;
    const TileEntry* found = tileMap.find(cell.col, cell.row);
    if (found == nullptr)
        return false;
    const TileEntry& entry = *found;
    juce::Image picture;
    // Without filters the cell's own picture shows the unfiltered colours (a channel mode
    // keeps its channel intact), so it is read as it is.
    if (filters.empty() && !labelTiles && entry.hasImage() && !entry.stale && entry.hasRealTile())
        picture = entry.image;
    // A placeholder's stretched pixels are not the slide's: only a real tile is read.
    vx_ptr<vx_zoom_tile_base> tile = entry.provisional ? nullptr : entry.tile;
    // When the entry holds no real tile, the layer is asked for the tile at this position. A
    // failed lookup or a null tile ends the readout.
    if (!tile && (!layer->getTile(levelPositionOf(cell.col, cell.row), tile, false) || !tile))
        return false;
    if (!picture.isValid())
    {
        vx_ptr<imageContainer> source;
        if (!tile->getContainer(source, -1) || !source)
            return false;
        // Rebuilds the cell's picture from the tile's container at the current zoom and rotation,
        // without the filters. Smoothing follows smoothZoom only when zoomed in past 100%.
        const DisplayParams params {zoomPercent, zoomPercent > 100 ? smoothZoom : true, rotation, 3,
                                    false};
        if (!buildDisplayImage(source.get(), 0, params, picture))
            return false;
    }
    if (!picture.getBounds().contains(cell.offset))
        return false;
    const juce::Colour shown = picture.getPixelAt(cell.offset.x, cell.offset.y);
    // Modes 0, 1 and 2 report only the red, green or blue component. Every other mode reports the
    // colour as shown.
    switch (displayMode)
    {
    case 0:
        colour = juce::Colour(shown.getRed(), 0, 0);
        break;
    case 1:
        colour = juce::Colour(0, shown.getGreen(), 0);
        break;
    case 2:
        colour = juce::Colour(0, 0, shown.getBlue());
        break;
    default:
        colour = shown;
    }
    // At 100% or more the point is divided by the whole zoom factor. At 400%, the image point
    // (812, 100) becomes (203, 25). Below 100% it is reported unchanged.
    converted = cell.imagePoint;
    if (zoomPercent >= 100)
        converted = cell.imagePoint / (zoomPercent / 100);
    return true;
}

bool ImageViewBase::readRawSamples(juce::Point<int> point, uint16_t samples[3],
                                   juce::Point<int>& converted)
{
    if (!layer || displayMode < 5 || displayMode > 9)
        return false;
    Cell cell;
    if (!cellAt(*this, geometry, zoomPercent, rotation, point, cell))
        return false;
    const TileEntry* found = tileMap.find(cell.col, cell.row);
    if (found == nullptr)
        return false;
    vx_ptr<vx_zoom_tile_base> tile = found->provisional ? nullptr : found->tile;
    if (!tile && (!layer->getTile(levelPositionOf(cell.col, cell.row), tile, false) || !tile))
        return false;
    vx_ptr<imageContainer> pixels;
    if (!tile->getContainer(pixels, -1) || !pixels || !pixels->isAllocated())
        return false;
    // Maps display pixels inside the tile back to stored pixels. At 25%, the offset (10, 7)
    // becomes (40, 28). At 200%, it becomes (5, 3).
    juce::Point<int> inTile = cell.offset;
    if (zoomPercent < 100)
        inTile = inTile * 100 / zoomPercent;
    else
        inTile = inTile / (zoomPercent / 100);
    const int tw = pixels->getWidth(), th = pixels->getHeight();
    // Undoes the rotation inside a tile of tw by th stored pixels. Points that land outside the
    // tile are rejected.
    const juce::Point<int> at = ViewGeometry::levelPixelOf(inTile.x, inTile.y, rotation, tw, th);
    if (at.x < 0 || at.y < 0 || at.x >= tw || at.y >= th)
        return false;
    const ContainerLock lock(pixels.get());
    if (!lock.data())
        return false;
    const auto* rowStart = reinterpret_cast<const uint16_t*>(
        lock.data() + static_cast<std::ptrdiff_t>(at.y) * lock.stride());
    // A 16-bit gray sample is copied into all three slots. RGB48 reads three consecutive 16-bit
    // values. Other formats give no readout.
    switch (pixels->getType())
    {
    case PF_GRAY16:
        samples[0] = samples[1] = samples[2] = rowStart[at.x];
        break;
    case PF_RGB48:
        samples[0] = rowStart[at.x * 3];
        samples[1] = rowStart[at.x * 3 + 1];
        samples[2] = rowStart[at.x * 3 + 2];
        break;
    default:
        return false;
    }
    // In modes 7 and up, when one channel is isolated and not shown as gray, the other two samples
    // are zeroed so the readout matches the display.
    const int keep = isolatedChannelOf(displayMode);
    if (displayMode >= 7 && keep >= 0 && !channelAsGray)
        for (int k = 0; k < 3; ++k)
            if (k != keep)
                samples[k] = 0;
    converted = cell.imagePoint;
    if (zoomPercent > 100)
        converted = cell.imagePoint / (zoomPercent / 100);
    return true;
}
