// Painting the tile map, the periodic tick, the wake-up that collects arriving tiles, and the
// cache budget.

#include "ImageViewBase.h"
#include "ViewTrace.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
const juce::Colour missingTileColour(0xffd8d8d8);
const juce::Colour missingTileCross(0xffa0a0a0);

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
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
    const ImageSize image = imageSize();
    const auto origin = imageOrigin();
    // Outside the image (the margins) the view is white.
    g.setColour(juce::Colours::white);
    {
        juce::RectangleList<int> outside(clip);
        outside.subtract({origin.x, origin.y, image.width, image.height});
        g.fillRectList(outside);
    }
    // Paint only draws: what a cell shows changes in the tile map's passes, which repaint the
    // cells they change. Cells without a picture show the backdrop.
    const TileRange range = visibleTileRange(clip, true);
    juce::RectangleList<int> holes;
    bool unsettled = false;
    for (int row = range.startRow; row < range.endRow; ++row)
        for (int col = range.startCol; col < range.endCol; ++col)
        {
            const juce::Rectangle<int> cell = tileBounds(col, row);
            const TileEntry* entry = tileMap.find(col, row);
            if (entry == nullptr || !entry->isSettled())
                unsettled = true;
            if (entry != nullptr && entry->hasImage())
                g.drawImageAt(entry->image, cell.getX(), cell.getY());
            else if (entry != nullptr && entry->failed)
                paintFailedCell(g, cell);
            else if (!entry || !entry->blank)
                holes.addWithoutMerging(cell);
        }
    if (!holes.isEmpty())
    {
        // The stand-in is composed for the visible part of the image; a view whose visible
        // area is unknown composes the part being painted.
        juce::Rectangle<int> visible = getVisibleArea();
        if (int64_t {visible.getWidth()} * visible.getHeight() > maxBackdropPixels)
            visible = clip;
        const juce::Rectangle<int> covered =
            backdrop.draw(g, holes, origin, image, rotation, visible - origin);
        holes.subtract(covered);
        g.setColour(juce::Colours::white);
        g.fillRectList(holes);
    }
    // The frame goes just outside the image so that no slide pixel is covered. Its edges are
    // clipped by hand: the toolkit builds an edge table as tall as the rectangle, which for a
    // zoomed slide is tens of thousands of lines per paint.
    g.setColour(juce::Colours::black);
    {
        const auto frame =
            juce::Rectangle<int>(origin.x, origin.y, image.width, image.height).expanded(1);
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
    if (unsettled)
        scheduleUpdate();
    traceCompleteness();
}

void ImageViewBase::paintFailedCell(juce::Graphics& g, juce::Rectangle<int> cell) const
{
    g.setColour(missingTileColour);
    g.fillRect(cell);
    g.setColour(missingTileCross);
    const auto c = cell.toFloat();
    g.drawLine(c.getX(), c.getY(), c.getRight(), c.getBottom());
    g.drawLine(c.getRight(), c.getY(), c.getX(), c.getBottom());
}

// ---- visible area and completeness ----

void ImageViewBase::setVisibleArea(juce::Rectangle<int> visibleRect)
{
    visibleArea = visibleRect;
    if (layer)
        scheduleUpdate();
}

juce::Rectangle<int> ImageViewBase::getVisibleArea() const
{
    if (!visibleArea.isEmpty())
        return visibleArea.getIntersection(getLocalBounds());
    return getLocalBounds();
}

bool ImageViewBase::isViewComplete() const
{
    return layer && tileMap.isSettled(visibleTileRange(getVisibleArea(), true));
}

void ImageViewBase::beginZoomTrace()
{
    if (!ViewTrace::enabled())
        return;
    ViewTrace::event("zoom-start");
    awaitingZoomComplete = true;
}

// Called at the end of paint. Every cell that changed was repainted when it changed and paint
// changes nothing, so the first paint that finds the visible cells settled has put all of them
// on screen.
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

bool ImageViewBase::updateVisible(bool rerequest)
{
    if (!layer)
        return false;
    TileMap::Pass pass;
    pass.deadlineMs = nowMs() + passBudgetMs;
    pass.rerequest = rerequest;
    const TileRange range = visibleTileRange(getVisibleArea(), true);
    const bool waiting = tileMap.stepRange(
        range, pass, [this](int col, int row) { return serpentineOrder(col, row); });
    // A fast pan collects many screens between two tenth ticks: a pass that leaves the cache
    // above its budget trims it at once.
    if (pass.built > 0 && tileMap.cachePixels() > cacheBudgetPixels)
        trimToBudget(range);
    if (!waiting)
    {
        backdrop.clear();
        if (!firstSettleChecked && !range.isEmpty())
        {
            firstSettleChecked = true;
            bool allFailed = true;
            for (int row = range.startRow; row < range.endRow && allFailed; ++row)
                for (int col = range.startCol; col < range.endCol && allFailed; ++col)
                    allFailed = tileMap.find(col, row)->failed;
            failedViewPending = allFailed;
        }
    }
    return waiting;
}

bool ImageViewBase::takeFailedViewReport()
{
    return std::exchange(failedViewPending, false);
}

void ImageViewBase::scheduleUpdate()
{
    // The first pass runs as soon as the message loop is free, later ones on the wake-up.
    if (layer && !isTimerRunning())
        startTimer(1);
}

void ImageViewBase::timerCallback()
{
    const ViewTrace::ScopedTiming timing("wake");
    if (!layer || !isShowing())
    {
        stopTimer();
        return;
    }
    const bool waiting = updateVisible(false);
    if (!waiting)
        stopTimer();
    else if (getTimerInterval() != wakeUpIntervalMs)
        startTimer(wakeUpIntervalMs);
}

// ---- the periodic tick ----

void ImageViewBase::tick(juce::Rectangle<int> visibleRect)
{
    if (!baseLayer || !layer)
        return;
    const ViewTrace::ScopedTiming timing("tick");
    visibleArea = visibleRect;
    ++tickCount;
    bool waiting = false;
    {
        const ViewTrace::ScopedTiming pass("tick-pass");
        waiting = updateVisible(true);
    }
    const TileRange range = visibleTileRange(getVisibleArea(), true);
    if (tickCount % 4 == 3)
        for (int row = range.startRow; row < range.endRow; ++row)
            for (int col = range.startCol; col < range.endCol; ++col)
                if (TileEntry* entry = tileMap.find(col, row))
                    tileMap.seamRefresh(*entry);
    if (waiting || tickCount % 4 == 3)
        scheduleUpdate();
    if (tickCount < 10)
        return;
    tickCount = 0;
    trimToBudget(range);
}

void ImageViewBase::trimToBudget(const TileRange& visible)
{
    const ViewTrace::ScopedTiming timing("trim");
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
    tileMap.trim(kept, cacheBudgetPixels);
}

// ---- thumbnail polling and the overview picture ----

bool ImageViewBase::pollTiles()
{
    if (!layer)
        return false;
    TileMap::Pass pass;
    pass.deadlineMs = nowMs() + passBudgetMs;
    tileMap.stepAll(pass);
    return pass.built > 0;
}

void ImageViewBase::fillFromPreviewImage()
{
    // The overview stands in under every cell that has no picture yet.
    if (layer && previewImage && previewImage->isAllocated())
        repaint();
}

void ImageViewBase::updateOverviewPicture()
{
    juce::Image picture;
    if (previewImage && previewImage->isAllocated() && previewImage->getType() == PF_BGR)
    {
        const int w = previewImage->getWidth(), h = previewImage->getHeight();
        picture = juce::Image(juce::Image::RGB, w, h, false);
        const juce::Image::BitmapData out(picture, juce::Image::BitmapData::writeOnly);
        const ContainerLock lock(previewImage.get());
        if (lock.data() != nullptr)
            for (int y = 0; y < h; ++y)
            {
                const uint8_t* from = lock.data() + static_cast<std::ptrdiff_t>(y) * lock.stride();
                uint8_t* to = out.getLinePointer(y);
                for (int x = 0; x < w; ++x)
                    std::memcpy(to + x * out.pixelStride, from + x * 3, 3);
            }
        else
            picture = {};
    }
    backdrop.setOverview(picture);
}
