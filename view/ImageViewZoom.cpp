// Zoom steps of the view: moving between (level, zoom percent) states.

#include "ImageViewBase.h"

ZoomSteps::State ImageViewBase::zoomState() const
{
    // The level part counts steps coarser from baseLayer, as applyZoomState walks it.
    return {finerLevelCount(), zoomPercent};
}

bool ImageViewBase::canZoomIn() const
{
    // Bounded by the number of levels in the chain; always false without a layer.
    return layer && ZoomSteps::canZoomIn(zoomState(), static_cast<int>(chainLevelSizes().size()));
}

bool ImageViewBase::canZoomOut() const
{
    return layer && ZoomSteps::canZoomOut(zoomState(), static_cast<int>(chainLevelSizes().size()));
}

std::vector<double> ImageViewBase::zoomSteps() const
{
    return ZoomSteps::zoomSteps(static_cast<int>(chainLevelSizes().size()));
}

void ImageViewBase::applyZoomState(const ZoomSteps::State& next)
{
    // Both layers are needed; without them the zoom stays as it is.
    if (!layer || !baseLayer)
        return;
    const ZoomSteps::State current = zoomState();
    if (next.level != current.level)
    {
        // Walks next.level steps coarser from baseLayer. When the walk runs out or reaches a scale
        // layer, nothing changes.
        vx_ptr<vx_tile_layer> target = baseLayer;
        for (int k = 0; k < next.level && target; ++k)
            target = target->getCoarser();
        if (!target || target->isScaleLayer())
            return;
        // The old layer's requests are stopped before it is replaced.
        stopRequestsOf(layer);
        // What shows now stays as the backdrop, captured before the zoom changes.
        clearTiles();
        // The percent is set before setLayer, so the new layer starts at the new zoom.
        zoomPercent = next.zoomPercent;
        setLayer(target);
        if (const vx_ptr<vx_tile_layer> decoding = decodingLayerFor(layer))
        {
            if (const vx_ptr<vx_tile_thread> thread = decoding->getThread())
                thread->start();
            // One helper starts secondary threads; two passes true to startSecondaryThreads.
            if (helpers > 0)
                decoding->startSecondaryThreads(helpers == 2);
        }
    }
    else
        setZoomPercent(next.zoomPercent);
    beginZoomTrace();
}

void ImageViewBase::stepZoomIn()
{
    if (!layer)
        return;
    applyZoomState(ZoomSteps::stepIn(zoomState(), static_cast<int>(chainLevelSizes().size())));
    // Notifies even when the step changed nothing.
    notifyZoom(nominalZoom(), exactZoom());
}

void ImageViewBase::stepZoomOut()
{
    if (!layer)
        return;
    applyZoomState(ZoomSteps::stepOut(zoomState(), static_cast<int>(chainLevelSizes().size())));
    notifyZoom(nominalZoom(), exactZoom());
}

void ImageViewBase::fitToSize(juce::Point<int> viewportSize)
{
    if (!layer || !baseLayer)
        return;
    applyZoomState(
        ZoomSteps::fit(chainLevelSizes(), viewportSize.x, viewportSize.y, synthesizedLevels, true));
    notifyZoom(nominalZoom(), exactZoom());
}

// Height is ignored. The walk goes finer while the level is narrower than width, then coarser
// while it is wider, but never onto a scale layer. For example, with widths 1000, 2000 and 4000,
// starting at 1000 and asking for 3000, it goes to 4000 and then back to 2000.
void ImageViewBase::showLevelBySize(int width, int /*height*/)
{
    if (!layer)
        return;
    vx_ptr<vx_tile_layer> target = layer;
    while (target->getLevelSize().width < width && target->getFiner())
        target = target->getFiner();
    while (target->getLevelSize().width > width && target->getCoarser() &&
           !target->getCoarser()->isScaleLayer())
        target = target->getCoarser();
    // No change of level means no restart and no notification.
    if (target == layer)
        return;
    stopRequestsOf(layer);
    setLayer(target);
    if (const vx_ptr<vx_tile_layer> decoding = decodingLayerFor(layer))
    {
        if (const vx_ptr<vx_tile_thread> thread = decoding->getThread())
            thread->start();
        if (helpers > 0)
            decoding->startSecondaryThreads(helpers == 2);
    }
    beginZoomTrace();
    notifyZoom(nominalZoom(), exactZoom());
}
