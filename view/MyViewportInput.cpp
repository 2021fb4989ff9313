// Mouse, wheel and key input of the viewport: drag panning, edge scrolling, joystick mode,
// annotation-tool strokes and the status-bar readout.

#include "AnnotationTools.h"
#include "AnnotationTransform.h"
#include "MyViewport.h"

namespace
{
// Joystick steps are the offset from the anchor divided by this, truncated toward zero.
constexpr int joystickDivisor = 10;
constexpr int joystickMarkerSize = 32;
} // namespace

// A zone counts only while more image lies past that edge, so a press at an edge already scrolled
// to its end falls back to drag panning. With a view width of 800, a point at x 785 gives 800 -
// 785 = 15 < 20, which is the right zone unless sx + 800 already reaches the view's width. Any
// value in `order` other than left, right or up is tested as the bottom zone.
int MyViewport::edgeZoneAt(juce::Point<int> p, std::initializer_list<int> order) const
{
    if (!view)
        return idle;
    const int sx = getViewPositionX(), sy = getViewPositionY();
    const int w = getViewWidth(), h = getViewHeight();
    for (const int zone : order)
    {
        const bool inside = zone == edgeLeft    ? p.x < edgeZone && sx > 0
                            : zone == edgeRight ? w - p.x < edgeZone && sx + w < view->getWidth()
                            : zone == edgeUp    ? p.y < edgeZone && sy > 0
                                                : h - p.y < edgeZone && sy + h < view->getHeight();
        if (inside)
            return zone;
    }
    return idle;
}

// A left press in tool mode creates the tool on the first press of a stroke, covering the whole
// view, and forwards the event to it. A middle press toggles joystick mode at the pointer. Any
// other left press starts an edge scroll or drag panning.
void MyViewport::mouseDown(const juce::MouseEvent& e)
{
    if (mode == annotationTool && e.mods.isLeftButtonDown())
    {
        if (!toolComponent && view)
        {
            toolComponent = createTool(toolIndex);
            if (toolComponent)
            {
                view->addAndMakeVisible(*toolComponent);
                toolComponent->setBounds(view->getLocalBounds());
            }
        }
        if (toolComponent)
            toolComponent->mouseDown(e.getEventRelativeTo(toolComponent.get()));
        return;
    }
    if (e.mods.isMiddleButtonDown())
    {
        toggleJoystickAt(e.getPosition());
        return;
    }
    // Any other press ends joystick mode.
    if (mode == joystick)
        toggleJoystickAt({});
    if (!e.mods.isLeftButtonDown())
        return;
    // Left and right come before up and down, so a press in a corner scrolls sideways.
    const int zone = edgeZoneAt(e.getPosition(), {edgeLeft, edgeRight, edgeUp, edgeDown});
    mode = zone != idle ? zone : dragPanning;
    if (mode == dragPanning)
        setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    // mouseDrag measures each move against these offsets, so they must start at zero for a new
    // drag.
    dragDX = 0;
    dragDY = 0;
}

void MyViewport::mouseDrag(const juce::MouseEvent& e)
{
    if (mode == annotationTool && e.mods.isLeftButtonDown())
    {
        if (toolComponent)
            toolComponent->mouseDrag(e.getEventRelativeTo(toolComponent.get()));
        return;
    }
    if (mode != dragPanning || !view)
        return;
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    if (statusBar)
        statusBar->clearReadout();
    // Drag distances are measured from the press, so the scroll applies only the change since the
    // last event. With a previous dx of 10 and a new one of 30, the view position drops by 20 and
    // the image follows the pointer.
    const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
    if (dx == dragDX && dy == dragDY)
        return;
    const int oldDX = std::exchange(dragDX, dx);
    const int oldDY = std::exchange(dragDY, dy);
    // The offsets are still recorded while Alt or Ctrl is held, so releasing the modifier mid-drag
    // does not make the image jump by the distance covered meanwhile.
    if (e.mods.isAltDown() || e.mods.isCtrlDown())
        return;
    scrollClamped(getViewPositionX() + oldDX - dx, getViewPositionY() + oldDY - dy);
    broadcastPosition();
}

// A release that isn't reported as a left button returns here, so a middle-button release leaves
// joystick mode on.
void MyViewport::mouseUp(const juce::MouseEvent& e)
{
    // On release the toolkit reports the button that went up.
    if (!e.mods.isLeftButtonDown())
        return;
    // The stroke is committed only if the tool is an AnnotationToolBase. The tool is then
    // discarded. Because every release that gets this far sets the mode to idle below, a selected
    // tool serves one stroke until selectTool or the crop Delete key sets annotationTool again.
    if (mode == annotationTool)
    {
        if (toolComponent)
        {
            toolComponent->mouseUp(e.getEventRelativeTo(toolComponent.get()));
            if (auto* tool = dynamic_cast<AnnotationToolBase*>(toolComponent.get()))
                commitTool(*tool);
            toolComponent.reset();
        }
        if (view)
            view->setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    else if ((mode == idle || mode == dragPanning) && view)
        view->getAnnotations().commitSelectedTexts();
    mode = idle;
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void MyViewport::mouseMove(const juce::MouseEvent& e)
{
    // With the anchor at x 400, a pointer at 437 gives 37 / 10 = 3 px per scrollStep. Pointers at
    // 405 or 391 give 0, because -9 / 10 truncates to 0.
    if (mode == joystick)
    {
        // Integer division truncates toward zero, so small offsets do not move.
        velocityX = (e.x - anchorX) / joystickDivisor;
        velocityY = (e.y - anchorY) / joystickDivisor;
        // In joystick mode the magnifier still follows the pointer, in image coordinates (view
        // position minus image origin), but the status-bar readout is skipped.
        if (magnifier && view)
            magnifier->pointerAt(e.getPosition() + getViewPosition() - view->imageOrigin());
        return;
    }
    // While dragging, edge scrolling or drawing, the cursor and readout stay as they are.
    if (mode != idle)
        return;
    // The cursor looks at the zones in another order than a press; they differ in the corners.
    switch (edgeZoneAt(e.getPosition(), {edgeLeft, edgeUp, edgeRight, edgeDown}))
    {
    case edgeLeft:
        setMouseCursor(juce::MouseCursor::LeftEdgeResizeCursor);
        break;
    case edgeUp:
        setMouseCursor(juce::MouseCursor::TopEdgeResizeCursor);
        break;
    case edgeRight:
        setMouseCursor(juce::MouseCursor::RightEdgeResizeCursor);
        break;
    case edgeDown:
        setMouseCursor(juce::MouseCursor::BottomEdgeResizeCursor);
        break;
    default:
        setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    readoutAt(e.getPosition());
}

// Converts the viewport point to view coordinates, then to coordinates relative to the image
// origin, and scales them to full resolution. A shown width of 2000, a full width of 40000 and an
// image x of 500 give 500 * 40000 / 2000 = 10000. The 64-bit product keeps large slides from
// overflowing int.
void MyViewport::readoutAt(juce::Point<int> viewportPoint)
{
    if (!view || !view->getLayer())
        return;
    const juce::Point<int> inView = viewportPoint + getViewPosition();
    if (statusBar)
    {
        ImageSize full = view->getBaseLayer() ? view->getBaseLayer()->getLevelSize() : ImageSize {};
        // An odd number of quarter turns swaps the full size so that it matches the orientation of
        // the shown image.
        if ((view->getRotation() & 1) != 0)
            full = {full.height, full.width};
        // The view reports level pixels; the status bar shows full-resolution ones against the
        // full-resolution size, whatever the level and zoom.
        const juce::Point<int> onImage = inView - view->imageOrigin();
        const ImageSize shown = view->imageSize();
        // An empty shown size leaves the point unscaled rather than dividing by zero.
        const juce::Point<int> fullPoint =
            shown.width > 0 && shown.height > 0
                ? juce::Point<int>(
                      static_cast<int>(int64_t {onImage.x} * full.width / shown.width),
                      static_cast<int>(int64_t {onImage.y} * full.height / shown.height))
                : onImage;
        juce::Point<int> converted;
        const int displayMode = view->getDisplayMode();
        // Display modes 5 through 9 read raw samples; every other mode reads the displayed colour.
        if (displayMode >= 5 && displayMode <= 9)
        {
            uint16_t samples[3] = {0, 0, 0};
            if (view->readRawSamples(inView, samples, converted))
                statusBar->showSamples(fullPoint, samples, full, displayMode);
            else
                statusBar->clearReadout();
        }
        else
        {
            juce::Colour colour;
            if (view->readDisplayColour(inView, colour, converted))
                statusBar->showColour(fullPoint, colour, full, displayMode);
            else
                statusBar->clearReadout();
        }
    }
    // The magnifier is updated whether or not a status bar is attached.
    if (magnifier)
        magnifier->pointerAt(inView - view->imageOrigin());
}

// Zeroing the velocity stops scrollStep from moving the image while the pointer is outside.
// Joystick mode itself stays on, with its anchor kept.
void MyViewport::mouseExit(const juce::MouseEvent&)
{
    if (statusBar)
        statusBar->clearReadout();
    velocityX = velocityY = 0;
}

// Each event is one zoom step whatever the size of its delta. A zero vertical delta, such as a
// purely horizontal scroll, does nothing.
void MyViewport::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Momentum events after a flick would run the zoom on by themselves.
    if (wheel.isInertial || !view)
        return;
    const juce::Point<int> mouse = e.getEventRelativeTo(this).getPosition();
    if (wheel.deltaY < 0)
        zoomStep(false, true, mouse);
    else if (wheel.deltaY > 0)
        zoomStep(true, true, mouse);
}

// Delete with the crop tool selected clears the crop and arms the tool again with a crosshair.
// Otherwise it deletes the selected region and repaints only if one was removed. With a view,
// Delete is consumed either way.
bool MyViewport::keyPressed(const juce::KeyPress& key)
{
    if (handleNavigationKey(key))
        return true;
    if (key.getKeyCode() != juce::KeyPress::deleteKey || !view)
        return false;
    if (toolIndex == cropToolIndex)
    {
        view->setCropPath(nullptr);
        mode = annotationTool;
        view->setMouseCursor(juce::MouseCursor::CrosshairCursor);
    }
    else if (view->getAnnotations().deleteSelectedRegion())
        view->repaint();
    return true;
}

// The view-to-image transform uses the exact zoom, the rotation, the shown size and the image
// origin at the moment of release. The stored zoom is a fraction: an exact zoom of 50 becomes 0.5.
// A crop becomes the view's grey crop path instead of an annotation; any other region fires
// onAnnotationsChanged only if addRegion accepted it.
void MyViewport::commitTool(AnnotationToolBase& tool)
{
    if (!view || !view->getLoader())
        return;
    const double zoom = view->exactZoom();
    const auto viewToImage = AnnotationTransform::viewToImage(
        zoom, view->getRotation(), view->shownSize(), view->imageOrigin());
    auto region = AnnotationPath::createFull(tool.hasLabel());
    // The slide's own microns per pixel: a value from the annotation file never rescales
    // what is measured now.
    if (!tool.commit(*region, viewToImage, view->micronsPerPixel()))
        return;
    region->setZoom(static_cast<float>(zoom / 100.0));
    if (region->type() == AnnotationPath::crop)
    {
        region->setColour(juce::Colour(80, 80, 80));
        view->setCropPath(region);
        if (onCropDrawn)
            onCropDrawn();
    }
    else if (view->getAnnotations().addRegion(region) && onAnnotationsChanged)
        onAnnotationsChanged();
    view->repaint();
}

// An installed factory takes precedence. Otherwise the scale passed on is microns per screen
// pixel: 0.25 µm/px at a nominal 50 gives 0.25 * 100 / 50 = 0.5. A nominal zoom of zero passes 0
// instead of dividing.
std::unique_ptr<juce::Component> MyViewport::createTool(int index) const
{
    if (toolFactory)
        return toolFactory(index);
    // The ruler previews its length at the zoom the user sees.
    const double nominal = view ? view->nominalZoom() : 100.0;
    const double mpp = view ? view->micronsPerPixel() : 0.0;
    return createAnnotationTool(index, nominal > 0.0 ? mpp * 100.0 / nominal : 0.0);
}

// Any stroke in progress is dropped without being committed.
void MyViewport::selectTool(int index)
{
    toolComponent.reset();
    toolIndex = index;
    mode = annotationTool;
}

// The anchor is the viewport centre: for 1000 x 600 it is (500, 300).
void MyViewport::toggleJoystick()
{
    toggleJoystickAt({getWidth() / 2, getHeight() / 2});
}

// The repaint makes paintOverChildren draw or erase the anchor marker.
void MyViewport::toggleJoystickAt(juce::Point<int> anchor)
{
    if (mode == joystick)
    {
        mode = idle;
        setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    else
    {
        mode = joystick;
        anchorX = anchor.x;
        anchorY = anchor.y;
        velocityX = velocityY = 0;
        setMouseCursor(juce::MouseCursor::CrosshairCursor);
    }
    repaint();
}

// Edge modes move 20 px per call, which is 1000 px/s at one call every 20 ms. A joystick velocity
// of 3 gives 150 px/s. A zero velocity returns before any scroll or broadcast.
void MyViewport::scrollStep()
{
    if (!view)
        return;
    int x = getViewPositionX(), y = getViewPositionY();
    switch (mode)
    {
    case edgeLeft:
        x -= edgeStep;
        break;
    case edgeRight:
        x += edgeStep;
        break;
    case edgeUp:
        y -= edgeStep;
        break;
    case edgeDown:
        y += edgeStep;
        break;
    case joystick:
        if (velocityX == 0 && velocityY == 0)
            return;
        x += velocityX;
        y += velocityY;
        break;
    default:
        return;
    }
    scrollClamped(x, y);
    broadcastPosition();
}

void MyViewport::paintOverChildren(juce::Graphics& g)
{
    if (mode != joystick)
        return;
    // The marker is a translucent disc centred on the anchor, with a black ring and a 12 px cross.
    const auto marker = juce::Rectangle<float>(joystickMarkerSize, joystickMarkerSize)
                            .withCentre({static_cast<float>(anchorX), static_cast<float>(anchorY)});
    g.setColour(juce::Colours::white.withAlpha(0.6f));
    g.fillEllipse(marker);
    g.setColour(juce::Colours::black);
    g.drawEllipse(marker.reduced(1.0f), 2.0f);
    g.drawLine(marker.getCentreX() - 6, marker.getCentreY(), marker.getCentreX() + 6,
               marker.getCentreY(), 2.0f);
    g.drawLine(marker.getCentreX(), marker.getCentreY() - 6, marker.getCentreX(),
               marker.getCentreY() + 6, 2.0f);
}
