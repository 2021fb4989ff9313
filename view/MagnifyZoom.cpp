/*
 * Shows an enlarged neighbourhood of the pointer in a small component on top of the document
 * viewport. attachView builds a private ImageViewBase on a chain of its own, copies the document
 * view's filters, mode, rotation and smoothing into it, and listens to the document view so later
 * changes follow. selectLevel keeps that view on a level finer than the document's, and render
 * either renders the neighbourhood from it directly or renders a larger or smaller region and
 * scales it to the component. Tiles that are missing at paint time set incomplete, and tick
 * collects them for lastRendered and repaints. Drags go through MagnifierPlacement, and the
 * dropped position is kept for later layouts.
 */
#include "MagnifyZoom.h"

#include "ImageView.h"
#include "MyViewport.h"
#include "ViewTrace.h"
#include "core/pixels/resize.h"

#include <algorithm>

MagnifyZoom::MagnifyZoom()
{
    setName("Magnifier");
    setSize(defaultWidth, defaultHeight);
}

MagnifyZoom::~MagnifyZoom()
{
    // Removes the listener and shuts down the private chain before the members go.
    detach();
}

// A second call finds nothing left to release.
void MagnifyZoom::detach()
{
    if (sourceView)
        sourceView->removeListener(this);
    sourceView = nullptr;
    if (magView)
        magView->releaseImage();
    magView.reset();
    // Withdraws the magnifier's requests; the threads stay the document's.
    if (chain)
        chain->shutdown();
    chain = nullptr;
    // Cleared so a new view starts with no region to collect and no pending repaint.
    lastRendered = {};
    incomplete = false;
}

void MagnifyZoom::attachView(ImageView* view)
{
    detach();
    sourceView = view;
    if (view && view->getBaseLayer() && view->getLoader())
    {
        // A chain over the document's base layer, asking for tiles as the magnifier kind.
        chain = vx_createTileChainOnThreads(view->getBaseLayer().get(), TILE_KIND_MAGNIFIER);
        if (chain)
        {
            magView = std::make_unique<ImageViewBase>();
            magView->setFillMissingWhite(true);
            // On failure the view and the chain are both dropped, and paint then draws nothing.
            if (!magView->attachChain(view->getLoader(), view->getImageIndex(), chain, chain))
            {
                magView.reset();
                chain->shutdown();
                chain = nullptr;
            }
        }
        if (magView)
        {
            // The magnifier gets the same filter objects as the document view, not copies.
            for (const auto& filter : view->getFilters())
                magView->addFilter(filter.get());
            magView->setDisplayMode(view->getDisplayMode());
            magView->setChannelAsGray(view->getChannelAsGray());
            magView->setRotation(view->getRotation());
            magView->setSmoothZoom(view->getSmoothZoom());
            selectLevel();
        }
        // Registered whenever a document is attached, even without magView; every callback checks
        // magView.
        view->addListener(this);
    }
    // An area already known is applied again, now that a source view decides the placement.
    if (!area.isEmpty())
        layoutIn(area);
    repaint();
}

int MagnifyZoom::finerLevels() const
{
    if (!magView || !sourceView || !magView->getLayer() || !sourceView->getLayer())
        return 0;
    return std::max(0, magView->getLayer()->getLevel() - sourceView->getLayer()->getLevel());
}

void MagnifyZoom::selectLevel()
{
    if (!magView || !magView->getLayer())
        return;
    const int current =
        sourceView && sourceView->getLayer() ? sourceView->getLayer()->getLevel() : -1;
    // Factor 3 comes from two levels finer scaled down (or one finer scaled up at the finest).
    const int wanted = factor == 3 ? current + 2 : current + factor / 2;
    vx_ptr<vx_tile_layer> layer = magView->getLayer();
    while (layer->getLevel() < wanted && layer->getFiner())
        layer = layer->getFiner();
    while (layer->getLevel() > wanted && layer->getCoarser())
        layer = layer->getCoarser();
    magView->setLayer(layer);
}

// ---- placement ----

void MagnifyZoom::layoutIn(juce::Rectangle<int> newArea)
{
    area = newArea;
    // A viewport too small to show anything: parked in the corner; placed again once it grows.
    if (area.getWidth() <= 10 && area.getHeight() <= 10)
    {
        setTopLeftPosition(0, 0);
        return;
    }
    if (area.getHeight() < 10)
        return;
    const juce::Point<int> size(getWidth(), getHeight());
    // Without a source view it sits in the bottom-right corner. Otherwise `saved` is placed, and
    // its initial `never` values also mean the corner.
    if (!sourceView)
        setTopLeftPosition(area.getRight() - size.x, area.getBottom() - size.y);
    else
        setTopLeftPosition(MagnifierPlacement::place(saved, size, area));
}

// ---- following the document ----

void MagnifyZoom::pointerAt(juce::Point<int> imagePoint)
{
    // The same point again causes no repaint.
    if (imagePoint == centre)
        return;
    centre = imagePoint;
    repaint();
}

void MagnifyZoom::setFactor(int newFactor)
{
    // Out-of-range values are clamped, not refused: 5 becomes 4.
    newFactor = std::clamp(newFactor, 2, 4);
    if (newFactor == factor)
        return;
    factor = newFactor;
    selectLevel();
    repaint();
}

void MagnifyZoom::setSmooth(bool smooth)
{
    if (magView)
        magView->setSmoothZoom(smooth);
    repaint();
}

void MagnifyZoom::rotationChanged(int quarterTurns)
{
    if (magView)
        magView->setRotation(quarterTurns);
    repaint();
}

void MagnifyZoom::displayModeChanged(int mode, bool channelAsGray)
{
    if (magView)
    {
        magView->setDisplayMode(mode);
        magView->setChannelAsGray(channelAsGray);
    }
    repaint();
}

void MagnifyZoom::zoomChanged(double, double)
{
    // The values are ignored; the document's level may have changed, so the magnifier's level is
    // chosen again.
    selectLevel();
    repaint();
}

void MagnifyZoom::filterAdded(ImageFilter* filter)
{
    if (magView)
        magView->addFilter(filter);
    repaint();
}

void MagnifyZoom::filterRemoved(ImageFilter* filter)
{
    if (magView)
        magView->removeFilter(filter);
    repaint();
}

void MagnifyZoom::filterChanged(ImageFilter* filter)
{
    if (magView)
        magView->updateFilter(filter);
    repaint();
}

void MagnifyZoom::tick()
{
    // An export reads the document's tiles meanwhile: the magnifier keeps its cache as it is.
    if (!magView || !isVisible() || (sourceView && sourceView->isExportBusy()))
        return;
    // Collects the tiles the last picture lacked (asking again for those still missing) and
    // keeps the magnifier's cache to what it shows.
    if (!lastRendered.isEmpty())
        magView->tick(lastRendered);
    // One repaint per tick; render sets incomplete again while tiles are still missing, so ticks
    // keep repainting until the picture is complete.
    if (incomplete)
    {
        incomplete = false;
        repaint();
    }
}

// ---- painting ----

bool MagnifyZoom::render()
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return false;
    if (outputImage.getWidth() != w || outputImage.getHeight() != h)
        outputImage = juce::Image(juce::Image::RGB, w, h, false);
    // Capped at 8 so the shift stays small; d is the level's scale against the document.
    const int n = std::min(finerLevels(), 8);
    const int d = 1 << n;
    const int percent = sourceView->getZoomPercent();
    bool missing = false;
    lastRendered = {};
    // The level is exactly `factor` times finer, so the neighbourhood renders 1:1. With centre
    // (100,50), factor 2 and 160×128, the region is (120,36,160,128).
    if (d == factor)
    {
        magView->setZoomPercent(percent);
        lastRendered = {centre.x * factor - w / 2, centre.y * factor - h / 2, w, h};
        if (!magView->renderRegion(lastRendered, outputImage, missing))
            return false;
    }
    else
    {
        // A part of the document (d < 2) or of the finer level, scaled to the magnifier.
        const int u = d < 2 ? w / factor : w * d / factor;
        const int t = d < 2 ? h / factor : h * d / factor;
        if (u <= 0 || t <= 0)
            return false;
        // The scratch image only grows, with a third more than the component as headroom.
        if (scratchImage.getWidth() < u || scratchImage.getHeight() < t)
            scratchImage = juce::Image(juce::Image::RGB, std::max(u, w * 4 / 3),
                                       std::max(t, h * 4 / 3), false);
        if (d < 2)
        {
            const juce::Rectangle<int> rect(centre.x - u / 2, centre.y - t / 2, u, t);
            if (!sourceView->renderRegion(rect, scratchImage, missing))
                return false;
            // The document's own pixels, enlarged smoothly (cubic B-spline, edges replicated).
            const juce::Image::BitmapData from(scratchImage, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to(outputImage, juce::Image::BitmapData::writeOnly);
            // The resize works on 3-byte pixels; any other layout draws nothing.
            if (from.pixelStride != 3 || to.pixelStride != 3)
                return false;
            const vx::px::ConstImage8 source {from.data, from.lineStride, u, t};
            const vx::px::Image8 target {to.data, to.lineStride, w, h};
            if (!vx::px::resize8(source, target, 3, {vx::px::Interpolation::cubic, 1.0, 0.0}))
                return false;
        }
        else
        {
            magView->setZoomPercent(percent);
            // lastRendered is set only for the finer-level paths, so tick collects nothing while
            // the document's own pixels are shown.
            lastRendered = {centre.x * d - u / 2, centre.y * d - t / 2, u, t};
            if (!magView->renderRegion(lastRendered, scratchImage, missing))
                return false;
            juce::Graphics g(outputImage);
            g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
            g.drawImage(scratchImage, 0, 0, w, h, 0, 0, u, t);
        }
    }
    // Stays set until tick clears it, even when this render found everything.
    incomplete = incomplete || missing;
    return true;
}

void MagnifyZoom::paint(juce::Graphics& g)
{
    if (!magView || !sourceView)
        return;
    const ViewTrace::ScopedTiming timing("paint");
    if (render())
        g.drawImageAt(outputImage, 0, 0);
    // The frame is drawn even when render fails.
    g.setColour(juce::Colour(0, 255, 0));
    g.drawRect(getLocalBounds(), 1);
}

// ---- mouse ----

void MagnifyZoom::passToParent(const juce::MouseEvent& e)
{
    // The parent gets the pointer's moves in its own coordinates, even over the magnifier.
    if (auto* parent = getParentComponent())
        parent->mouseMove(e.getEventRelativeTo(parent));
}

void MagnifyZoom::mouseDown(const juce::MouseEvent& e)
{
    // Only the left button starts a drag; the right button is handled on release.
    if (!e.mods.isLeftButtonDown())
        return;
    dragging = true;
    dragStart = getPosition();
}

void MagnifyZoom::mouseDrag(const juce::MouseEvent& e)
{
    if (dragging)
    {
        setMouseCursor(juce::MouseCursor::DraggingHandCursor);
        // Screen positions: the component moves under the pointer while it is dragged.
        const auto moved = (e.getScreenPosition() - e.getMouseDownScreenPosition());
        // The wanted position is clamped so the magnifier stays grabbable in the current area.
        setTopLeftPosition(
            MagnifierPlacement::place(dragStart + moved, {getWidth(), getHeight()}, area));
    }
    passToParent(e);
}

void MagnifyZoom::mouseMove(const juce::MouseEvent& e)
{
    if (!dragging)
        passToParent(e);
}

void MagnifyZoom::mouseUp(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showFactorMenu();
    if (dragging)
    {
        dragging = false;
        // The dropped position becomes the wanted one for later layouts, so a resize keeps it near
        // where it was left, clamped again.
        saved = getPosition();
        setMouseCursor(juce::MouseCursor::NormalCursor);
    }
}

void MagnifyZoom::showFactorMenu()
{
    juce::PopupMenu menu;
    for (int f : {2, 3, 4})
        menu.addItem(f, juce::String(f * 100) + "%", true, f == factor);
    // The menu answers asynchronously, so the callback checks that the magnifier still exists.
    const juce::Component::SafePointer<MagnifyZoom> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                       [safe](int chosen)
                       {
                           if (safe != nullptr)
                               safe->chooseFactor(chosen);
                       });
}

void MagnifyZoom::chooseFactor(int chosen)
{
    // A dismissed menu gives 0, which the range check ignores.
    if (chosen < 2 || chosen > 4 || chosen == factor)
        return;
    // The viewport keeps the factor in the image's settings and hands it back.
    if (auto* viewport = findParentComponentOfClass<MyViewport>())
        viewport->setMagnifierFactor(chosen);
    else
        setFactor(chosen);
}
