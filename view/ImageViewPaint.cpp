// Painting the tile map, the periodic tick, the wake-up that collects arriving tiles, and the
// cache budget.

#include "ImageViewBase.h"
#include "ViewTrace.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour missingTileColour(0xffd8d8d8);
const juce::Colour missingTileCross(0xffa0a0a0);
// Every so many wake-ups the waiting tiles are requested again, in case the decode thread
// dropped them (its urgent queue keeps only the newest requests).
constexpr int wakeUpsPerRequest = 7;
} // namespace

void ImageViewBase::paint(juce::Graphics& g)
{
    const ViewTrace::ScopedTiming timing("paint");
    const int areaW = std::max(0, getWidth() - 2 * marginX);
    const int areaH = std::max(0, getHeight() - 2 * marginY);
    if (!layer)
    {
        g.fillAll(juce::Colours::white);
        g.setColour(juce::Colours::black);
        g.drawRect(0, 0, areaW, areaH, 1);
        return;
    }
    const juce::Rectangle<int> clip = g.getClipBounds();
    // Outside the image (the margins) the view is white.
    g.setColour(juce::Colours::white);
    {
        juce::RectangleList<int> outside(clip);
        const ImageSize image = imageSize();
        const auto origin = imageOrigin();
        outside.subtract({origin.x, origin.y, image.width, image.height});
        g.fillRectList(outside);
    }
    const TileRange range = visibleTileRange(clip, true);
    bool waiting = false;
    for (int row = range.startRow; row < range.endRow; ++row)
    {
        for (int col = range.startCol; col < range.endCol; ++col)
        {
            const bool isNew = tiles.find({layer->getLevel(), row, col}) == tiles.end();
            TileEntry& entry = ensureEntry(col, row, serpentineOrder(col, row));
            entry.visible = true;
            if (!entry.hasImage() && !entry.failed)
            {
                if (entry.tile && !entry.provisional)
                    buildDisplay(entry, true, true);
                else if (collectTile(entry))
                    buildDisplay(entry, true, true);
                else
                {
                    // A placeholder made once is kept until the real tile comes; the slide's
                    // overview picture stands in when no coarser tile is cached yet.
                    if (entry.tile || placeholderFor(entry) || previewTileFor(entry))
                        buildDisplay(entry, true, true);
                    if (!markIfFailed(entry) && (isNew || !entry.hasImage()))
                        requestTileFor(entry);
                }
            }
            // A stale picture is rebuilt by the wake-up too (it may have been hidden until now).
            if (entry.isWaiting() || entry.stale)
                waiting = true;
            const juce::Rectangle<int> cell = tileBounds(col, row);
            if (entry.hasImage())
                g.drawImageAt(entry.image, cell.getX(), cell.getY());
            else if (entry.failed)
            {
                g.setColour(missingTileColour);
                g.fillRect(cell);
                g.setColour(missingTileCross);
                g.drawLine(cell.toFloat().getX(), cell.toFloat().getY(), cell.toFloat().getRight(),
                           cell.toFloat().getBottom());
                g.drawLine(cell.toFloat().getRight(), cell.toFloat().getY(), cell.toFloat().getX(),
                           cell.toFloat().getBottom());
            }
            else
            {
                // Nothing to show yet: white until the wake-up brings the tile.
                g.setColour(juce::Colours::white);
                g.fillRect(cell);
            }
        }
    }
    // The frame goes just outside the image so that no slide pixel is covered. Its edges are
    // clipped by hand: the toolkit builds an edge table as tall as the rectangle, which for a
    // zoomed slide is tens of thousands of lines per paint.
    g.setColour(juce::Colours::black);
    {
        const ImageSize image = imageSize();
        const auto frame =
            juce::Rectangle<int>(imageOrigin().x, imageOrigin().y, image.width, image.height)
                .expanded(1);
        const juce::Rectangle<int> edges[4] = {
            frame.withHeight(1), frame.withTop(frame.getBottom() - 1), frame.withWidth(1),
            frame.withLeft(frame.getRight() - 1)};
        for (const auto& edge : edges)
            if (const auto part = edge.getIntersection(clip); !part.isEmpty())
                g.fillRect(part);
    }
    if (caption.isNotEmpty())
        g.drawFittedText(caption, 1, areaH - captionHeight, areaW - 2, captionHeight,
                         juce::Justification::centred, 1);
    if (waiting)
        wakeUpIfWaiting();
    traceCompleteness();
}

// ---- visible area and completeness ----

void ImageViewBase::setVisibleArea(juce::Rectangle<int> visibleRect)
{
    visibleArea = visibleRect;
    if (!layer)
        return;
    const TileRange range = visibleTileRange(getVisibleArea(), true);
    for (auto& [key, entry] : tiles)
        if (range.contains(entry.col, entry.row))
            entry.visible = true;
    wakeUpIfWaiting();
}

juce::Rectangle<int> ImageViewBase::getVisibleArea() const
{
    if (!visibleArea.isEmpty())
        return visibleArea.getIntersection(getLocalBounds());
    return getLocalBounds();
}

bool ImageViewBase::isViewComplete() const
{
    if (!layer)
        return false;
    const TileRange range = visibleTileRange(getVisibleArea(), true);
    for (int row = range.startRow; row < range.endRow; ++row)
        for (int col = range.startCol; col < range.endCol; ++col)
        {
            const auto found = tiles.find({layer->getLevel(), row, col});
            if (found == tiles.end())
                return false;
            const TileEntry& entry = found->second;
            if (!entry.failed && (entry.provisional || !entry.hasImage()))
                return false;
        }
    return true;
}

void ImageViewBase::beginZoomTrace()
{
    if (!ViewTrace::enabled())
        return;
    ViewTrace::event("zoom-start");
    awaitingZoomComplete = true;
}

void ImageViewBase::traceCompleteness()
{
    if (!ViewTrace::enabled() || (!awaitingFirstComplete && !awaitingZoomComplete))
        return;
    if (!isViewComplete())
        return;
    if (awaitingFirstComplete)
        ViewTrace::event("first-complete-view");
    if (awaitingZoomComplete)
        ViewTrace::event("zoom-complete");
    awaitingFirstComplete = false;
    awaitingZoomComplete = false;
}

// ---- collecting arrived tiles ----

bool ImageViewBase::collectVisible(bool request)
{
    if (!layer)
        return false;
    const TileRange range = visibleTileRange(getVisibleArea(), true);
    bool waiting = false;
    for (int row = range.startRow; row < range.endRow; ++row)
        for (int col = range.startCol; col < range.endCol; ++col)
        {
            const auto found = tiles.find({layer->getLevel(), row, col});
            if (found == tiles.end())
            {
                // Not painted yet; paint makes the entry and asks for the tile.
                waiting = true;
                continue;
            }
            TileEntry& entry = found->second;
            entry.visible = true;
            if (entry.failed)
                continue;
            if (!entry.isWaiting())
            {
                // A real tile whose picture was dropped: paint rebuilds it.
                if (!entry.hasImage())
                    repaintTile(entry);
                continue;
            }
            if (collectTile(entry))
            {
                buildDisplay(entry, true, true);
                repaintTile(entry);
                continue;
            }
            if (markIfFailed(entry))
            {
                repaintTile(entry);
                continue;
            }
            if (!entry.tile && (placeholderFor(entry) || previewTileFor(entry)))
            {
                buildDisplay(entry, true, true);
                repaintTile(entry);
            }
            if (request)
                requestTileFor(entry);
            waiting = true;
        }
    return waiting;
}

void ImageViewBase::wakeUpIfWaiting()
{
    if (layer && !isTimerRunning())
        startTimer(wakeUpIntervalMs);
}

void ImageViewBase::timerCallback()
{
    const bool request = (++wakeUps % wakeUpsPerRequest) == 0;
    const bool stale = layer && refreshStalePictures(staleRefreshBudgetMs);
    if (!layer || !isShowing() || (!collectVisible(request) && !stale))
        stopTimer();
    if (layer && collectedSinceTrim >= trimAfterTiles)
        trimToBudget(visibleTileRange(visibleArea, true));
}

// ---- the periodic tick ----

void ImageViewBase::tick(juce::Rectangle<int> visibleRect)
{
    if (!baseLayer || !layer)
        return;
    const ViewTrace::ScopedTiming timing("tick");
    visibleArea = visibleRect;
    ++tickCount;
    const TileRange range = visibleTileRange(visibleRect, true);
    const bool seamPass = tickCount % 4 == 3;
    bool waiting = false;
    for (int row = range.startRow; row < range.endRow; ++row)
    {
        for (int col = range.startCol; col < range.endCol; ++col)
        {
            TileEntry& entry = ensureEntry(col, row, serpentineOrder(col, row));
            entry.visible = true;
            bool needsRepaint = false;
            if (!entry.failed && (!entry.hasImage() || entry.provisional))
            {
                if (collectTile(entry))
                    needsRepaint = buildDisplay(entry, true, true) || !entry.hasImage();
                else if (markIfFailed(entry))
                    needsRepaint = true;
                else
                {
                    requestTileFor(entry);
                    // A cell with nothing to show gets its placeholder from paint.
                    needsRepaint = !entry.hasImage();
                    waiting = true;
                }
            }
            if (seamPass && seamRefresh(entry))
                needsRepaint = true;
            if (needsRepaint)
                repaintTile(entry);
        }
    }
    if (waiting)
        wakeUpIfWaiting();
    if (tickCount < 10 && collectedSinceTrim < trimAfterTiles)
        return;
    tickCount = 0;
    trimToBudget(range);
}

void ImageViewBase::trimToBudget(const TileRange& visible)
{
    collectedSinceTrim = 0;
    TileRange kept = visible;
    kept.startCol = std::max(0, kept.startCol - prefetchRing);
    kept.startRow = std::max(0, kept.startRow - prefetchRing);
    kept.endCol += prefetchRing;
    kept.endRow += prefetchRing;
    // Trimming from the coarsest layer covers every level: merged tiles collect in the coarser
    // layers while the view stays on a finer one.
    vx_ptr<vx_tile_layer> coarsest = layer;
    for (vx_ptr<vx_tile_layer> l = layer; l && !l->isScaleLayer(); l = l->getCoarser())
    {
        l->trimResults(false);
        coarsest = l;
    }
    coarsest->trimCache(false);
    int64_t sum = 0;
    for (auto& [key, entry] : tiles)
    {
        if (!kept.contains(entry.col, entry.row))
            entry.visible = false;
        if (!entry.hasImage())
            continue;
        sum += int64_t {entry.image.getWidth()} * entry.image.getHeight();
        if (entry.tile)
        {
            const ImageSize size = entry.tile->getLumaSize();
            sum += int64_t {size.width} * size.height;
        }
    }
    for (auto it = tiles.begin(); it != tiles.end() && sum > cacheBudgetPixels;)
    {
        TileEntry& entry = it->second;
        if (entry.visible || !entry.hasImage())
        {
            ++it;
            continue;
        }
        sum -= int64_t {entry.image.getWidth()} * entry.image.getHeight();
        if (entry.tile)
        {
            const ImageSize size = entry.tile->getLumaSize();
            sum -= int64_t {size.width} * size.height;
        }
        // An evicted cell holds nothing any more; paint makes it again when it comes back.
        it = tiles.erase(it);
    }
}

// ---- thumbnail polling and the preview picture ----

bool ImageViewBase::pollTiles()
{
    if (!layer)
        return false;
    bool built = false;
    for (auto& [key, entry] : tiles)
    {
        if (entry.hasImage() || entry.failed)
            continue;
        if (entry.tile || collectTile(entry))
        {
            if (buildDisplay(entry, true, true))
            {
                built = true;
                repaint();
            }
        }
    }
    return built;
}

void ImageViewBase::fillFromPreviewImage()
{
    if (!layer || !previewImage || !previewImage->isAllocated())
        return;
    bool filled = false;
    for (auto& [key, entry] : tiles)
        if (entry.visible && !entry.hasImage() && !entry.tile && !entry.failed &&
            previewTileFor(entry))
        {
            buildDisplay(entry, true, true);
            filled = true;
        }
    if (filled)
        repaint();
}

bool ImageViewBase::previewTileFor(TileEntry& entry)
{
    if (!layer || !previewImage || !previewImage->isAllocated())
        return false;
    const ImageSize level = layer->getLevelSize();
    const int pw = previewImage->getWidth(), ph = previewImage->getHeight();
    if (level.width <= 0 || level.height <= 0 || pw <= 0 || ph <= 0)
        return false;
    const TilePosition at = levelPositionOf(entry.col, entry.row);
    if (at.column < 0 || at.row < 0)
        return false;
    vx_ptr<vx_zoom_tile_base> stand;
    if (pw < level.width && layer->getPlaceholder(at, stand) && stand)
    {
        storeTile(entry, stand, true);
        entry.container = scratchContainer;
        return true;
    }
    const float sx = static_cast<float>(level.width) / static_cast<float>(pw);
    const float sy = static_cast<float>(level.height) / static_cast<float>(ph);
    const ImageSize tile = geometry.tile;
    const int cw = at.column == geometry.grid.width - 1 ? geometry.lastWidth() : tile.width;
    const int ch = at.row == geometry.grid.height - 1 ? geometry.lastHeight() : tile.height;
    int x = static_cast<int>(std::floor(static_cast<float>(at.column) * tile.width / sx + 0.5f));
    int y = static_cast<int>(std::floor(static_cast<float>(at.row) * tile.height / sy + 0.5f));
    int w = static_cast<int>(std::floor(cw / sx));
    int h = static_cast<int>(std::floor(ch / sy));
    // Clipped to the preview; a tile narrower than one preview pixel still takes one.
    x = std::clamp(x, 0, pw - 1);
    y = std::clamp(y, 0, ph - 1);
    w = std::clamp(w, 1, pw - x);
    h = std::clamp(h, 1, ph - y);
    vx_ptr<imageContainer> pixels = vx_createImageContainer();
    if (!pixels || !pixels->resizeFrom(previewImage.get(), x, y, w, h, cw, ch, 4))
        return false;
    if (pixels->getType() != PF_RGB && !pixels->convertTo(PF_RGB))
        return false;
    vx_ptr<vx_zoom_tile_base> made = vx_createZoomTileForFormat(PF_RGB);
    if (!made)
        return false;
    setTilePosition(made.get(), at);
    made->setContainer(pixels);
    storeTile(entry, made, true);
    entry.container = scratchContainer;
    return true;
}
