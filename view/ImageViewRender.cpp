// Rendering a region of the view into a picture (magnifier) or a container (clipboard).

#include "DisplayImage.h"
#include "ImageViewBase.h"

#include <cstring>

// Clears the picture to white, then draws the rect's part of the image into it. It returns false
// for an invalid picture or when no layer is set. A rect outside the image yields a white picture
// and true. incomplete reports that some cell was not settled.
bool ImageViewBase::renderRegion(juce::Rectangle<int> rect, juce::Image& image, bool& incomplete)
{
    incomplete = false;
    if (!image.isValid())
        return false;
    juce::Graphics g(image);
    g.fillAll(juce::Colours::white);
    if (!layer)
        return false;
    const ImageSize size = imageSize();
    const juce::Rectangle<int> area = rect.getIntersection({0, 0, size.width, size.height});
    if (area.isEmpty())
        return true;
    // The cells move through the tile map like the visible ones, within one pass's budget.
    TileMap::Pass pass;
    pass.deadlineMs = juce::Time::getMillisecondCounterHiRes() + passBudgetMs;
    // Every cell shares the one pass deadline. A large region can therefore end with cells still
    // unsettled, and these are left white.
    const TileRange range = ViewGeometry::visibleTileRange(geometry, zoomPercent, rotation, area);
    for (int row = range.startRow; row < range.endRow; ++row)
        for (int col = range.startCol; col < range.endCol; ++col)
        {
            // Fetching the cell creates an entry if needed. Marking it visible lets step advance
            // it like an on-screen cell.
            TileEntry& entry = tileMap.cell(col, row, -1);
            entry.visible = true;
            tileMap.step(entry, pass);
            if (!entry.isSettled())
                incomplete = true;
            if (!entry.hasImage())
                continue;
            const auto origin = ViewGeometry::tileOrigin(geometry, zoomPercent, rotation, col, row);
            // Tile origins are in image coordinates, so they are shifted by the rect's top-left
            // corner.
            g.drawImageAt(entry.image, origin.x - rect.getX(), origin.y - rect.getY());
        }
    return true;
}

// Fills a BGR container sized to the part of rect inside the image. Settled cached pictures are
// used as they are. Other cells are loaded synchronously and built into a temporary entry. Any
// failed load or build returns false with the container only partly written.
bool ImageViewBase::renderRegionToContainer(juce::Rectangle<int> rect, imageContainer* container)
{
    if (!layer || !container)
        return false;
    const ImageSize size = imageSize();
    const juce::Rectangle<int> area = rect.getIntersection({0, 0, size.width, size.height});
    if (area.isEmpty() || !container->create(PF_BGR, area.getWidth(), area.getHeight(), false))
        return false;
    const ContainerLock lock(container);
    if (!lock.data())
        return false;
    const TileRange range = ViewGeometry::visibleTileRange(geometry, zoomPercent, rotation, area);
    for (int row = range.startRow; row < range.endRow; ++row)
        for (int col = range.startCol; col < range.endCol; ++col)
        {
            juce::Image picture;
            const TileEntry* found = tileMap.find(col, row);
            if (found != nullptr && found->isSettled() && found->hasImage())
                picture = found->image;
            else
            {
                // The temporary entry never enters the tile map, and it builds into the shared
                // scratch container.
                TileEntry temporary;
                temporary.col = col;
                temporary.row = row;
                temporary.level = layer->getLevel();
                temporary.container = scratchContainer;
                vx_ptr<vx_zoom_tile_base> tile;
                if (!layer->loadTileNow(levelPositionOf(col, row), tile) || !tile)
                    return false;
                temporary.tile = tile;
                if (!buildDisplay(temporary, true, false))
                    return false;
                picture = temporary.image;
            }
            const auto origin = ViewGeometry::tileOrigin(geometry, zoomPercent, rotation, col, row);
            const juce::Rectangle<int> cell(origin.x, origin.y, picture.getWidth(),
                                            picture.getHeight());
            const juce::Rectangle<int> part = cell.getIntersection(area);
            if (part.isEmpty())
                continue;
            const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::readOnly);
            // The container holds 3 bytes per pixel, so a part 256 pixels wide copies 768 bytes
            // per row.
            const size_t bytes = static_cast<size_t>(part.getWidth()) * 3;
            for (int y = part.getY(); y < part.getBottom(); ++y)
            {
                const uint8_t* from =
                    pixels.getPixelPointer(part.getX() - cell.getX(), y - cell.getY());
                // The destination is addressed relative to the area's top-left corner, not the
                // tile's.
                uint8_t* to = lock.data() +
                              static_cast<std::ptrdiff_t>(y - area.getY()) * lock.stride() +
                              static_cast<std::ptrdiff_t>(part.getX() - area.getX()) * 3;
                // A 3-byte pixel stride allows one copy per row. Otherwise only the first 3 bytes
                // of each source pixel are copied; with a stride of 4 the fourth byte is dropped.
                if (pixels.pixelStride == 3)
                    std::memcpy(to, from, bytes);
                else
                    for (int x = 0; x < part.getWidth(); ++x)
                        std::memcpy(to + x * 3, from + x * pixels.pixelStride, 3);
            }
        }
    return true;
}
