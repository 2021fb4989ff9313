// Anchored zoom steps, zooming to a nominal zoom, rotation and fitting of the viewport.

#include "MyViewport.h"
#include "ViewTrace.h"

#include <cmath>

// Anchors on the pointer's current position; if that lies outside the viewport, zoomStep falls
// back to a centred step.
bool MyViewport::zoomIn(bool notify)
{
    return zoomStep(true, notify, getMouseXYRelative());
}

bool MyViewport::zoomOut(bool notify)
{
    return zoomStep(false, notify, getMouseXYRelative());
}

bool MyViewport::zoomStepAt(bool in, bool notify, juce::Point<int> mouse)
{
    return zoomStep(in, notify, mouse);
}

// zoomHistory holds a before entry and an after entry for each anchored step: view position,
// nominal zoom and mouse position in view coordinates. If the first entry at the current zoom
// matches the position and mouse exactly, the step is a return and restores the position stored
// for the new zoom, so zooming in and back out at the same pointer ends where it began. A mismatch
// clears the history.
bool MyViewport::zoomStep(bool in, bool notify, juce::Point<int> mouseInViewport)
{
    if (!view || !view->getLayer())
        return false;
    if (in ? !view->canZoomIn() : !view->canZoomOut())
        return false;
    fitted = false;
    // Counts every scroll below as the viewport's own for as long as `own` lives.
    const OwnScroll own(*this);
    const int sx = getViewPositionX(), sy = getViewPositionY();
    const int mx = view->imageOrigin().x, my = view->imageOrigin().y;
    const ImageSize before = view->imageSize();
    const double zoom = view->nominalZoom();
    const int previousPercent = view->getZoomPercent();
    // The mouse relative to the view component.
    const int px = mouseInViewport.x + sx, py = mouseInViewport.y + sy;

    bool isReturn = false;
    for (const auto& entry : zoomHistory)
        if (entry.nominalZoom == zoom)
        {
            isReturn =
                entry.viewX == sx && entry.viewY == sy && entry.mouseX == px && entry.mouseY == py;
            if (!isReturn)
                zoomHistory.clear();
            break;
        }
    const bool overViewport = getLocalBounds().contains(mouseInViewport);
    // The pointer anchors the zoom only when it is over the viewport and strictly inside the
    // image; otherwise the viewport centre is kept.
    const bool mouseAnchor = overViewport && px - mx > 0 && px - mx < before.width && py - my > 0 &&
                             py - my < before.height;
    const int hw = getMaximumVisibleWidth() / 2, hh = getMaximumVisibleHeight() / 2;

    if (in)
        view->stepZoomIn();
    else
        view->stepZoomOut();
    const double newZoom = view->nominalZoom();

    bool returned = false;
    if (isReturn)
        for (const auto& entry : zoomHistory)
            if (entry.nominalZoom == newZoom)
            {
                applyMargins();
                scrollClamped(entry.viewX, entry.viewY);
                broadcastPosition();
                returned = true;
                break;
            }
    if (!returned)
    {
        zoomHistory.push_back({sx, sy, zoom, px, py});
        applyMargins();
        const juce::Point<int> origin = view->imageOrigin();
        const ImageSize after = view->imageSize();
        int x = 0, y = 0;
        // Keeps the image point under the pointer fixed. With a before width of 1000, an after
        // width of 2000, mx 800, sx 900 and ax 300, the point lies 400 px into the image. It moves
        // to 800 px, so x = origin.x + 800 - 300, which puts the pointer back at origin.x + 800.
        if (mouseAnchor && before.width > 0)
        {
            const double r = static_cast<double>(after.width) / before.width;
            const int ax = px - sx, ay = py - sy;
            x = origin.x + static_cast<int>(std::trunc(r * (ax + sx - mx) - ax));
            y = origin.y + static_cast<int>(std::trunc(r * (ay + sy - my) - ay));
        }
        else
        {
            const ZoomSteps::Ratio ratio =
                ZoomSteps::centreRatio(in, view->getZoomPercent(), previousPercent);
            // c is the viewport centre's offset into the image, scaled by the step's ratio; with
            // half 400, s 900, m 800 and a ratio of 2/1, c = 500 and x = 1000 - 400 + mNew. A
            // centre left of the image keeps its offset from the origin unscaled.
            const auto centred = [&ratio](int half, int s, int m, int mNew)
            {
                const int64_t c = int64_t {half} + s - m;
                return c < 0 ? s - m + mNew
                             : static_cast<int>(c * ratio.num / ratio.den - half + mNew);
            };
            x = centred(hw, sx, mx, origin.x);
            y = centred(hh, sy, my, origin.y);
        }
        scrollClamped(x, y);
        broadcastPosition();
        // The after entry takes the clamped position actually reached, so a later return compares
        // against real positions.
        zoomHistory.push_back({getViewPositionX(), getViewPositionY(), newZoom,
                               mouseInViewport.x + getViewPositionX(),
                               mouseInViewport.y + getViewPositionY()});
    }
    // Tiles and the lock broadcast happen only when notify is set; zoomTo steps without it and
    // does both once at the end.
    if (notify)
    {
        updateVisibleTiles();
        if (scrollLock)
            scrollLock->broadcastZoom(this, newZoom);
    }
    return true;
}

// Steps about the viewport centre until the nominal zoom lies within the tolerance of the target,
// and stops early at a zoom limit. An upward overshoot beyond the tolerance is corrected by one
// downward pass, so the result may end below the target. If nothing changed, no tiles are updated
// and nothing is broadcast.
void MyViewport::zoomTo(double nominalPercent, bool notify)
{
    if (!view || !view->getLayer())
        return;
    const double start = view->nominalZoom();
    const juce::Point<int> centre(getMaximumVisibleWidth() / 2, getMaximumVisibleHeight() / 2);
    // Nominal zooms are exact products of 0.5, 0.84 and 0.66; a small tolerance absorbs the
    // slider's rounding to 0.01.
    constexpr double tolerance = 0.005;
    while (nominalPercent > view->nominalZoom() + tolerance)
        if (!zoomStep(true, false, centre))
            break;
    while (nominalPercent < view->nominalZoom() - tolerance)
        if (!zoomStep(false, false, centre))
            break;
    if (view->nominalZoom() == start)
        return;
    updateVisibleTiles();
    if (notify && scrollLock)
        scrollLock->broadcastZoom(this, view->nominalZoom());
}

void MyViewport::rotateTo(int quarterTurns, bool broadcast)
{
    // Normalises any turn count: -1 becomes 3 and 5 becomes 1. The thumbnail is told even when the
    // view already has this rotation.
    quarterTurns &= 3;
    if (thumbnail)
        thumbnail->rotationChanged(quarterTurns);
    if (!view || view->getRotation() == quarterTurns)
        return;
    const OwnScroll own(*this);
    // The relative turn modulo 4. An odd turn swaps the scroll offsets from the image origin; a
    // half turn keeps the scroll position unchanged.
    const int turn = (quarterTurns - view->getRotation() + 4) & 3;
    const juce::Point<int> origin = view->imageOrigin();
    const int ox = getViewPositionX() - origin.x, oy = getViewPositionY() - origin.y;
    view->setRotation(quarterTurns);
    applyMargins();
    if ((turn & 1) != 0)
    {
        const juce::Point<int> turned = view->imageOrigin();
        scrollClamped(oy + turned.x, ox + turned.y);
        broadcastPosition();
    }
    updateVisibleTiles();
    // Members follow a half turn as well as a quarter turn.
    if (broadcast && scrollLock)
        scrollLock->broadcastRotation(this, quarterTurns);
}

// Keeps the same image region in view across levels by scaling the offset from the image origin.
// Going from a width of 10000 to 40000 gives fx 4, turning an offset of 300 into 1200. An empty
// level size uses a factor of 1.
void MyViewport::viewRawLayer(int width, int height)
{
    if (!view || !view->getLayer())
        return;
    const ImageSize before = view->getLayer()->getLevelSize();
    const juce::Point<int> origin = view->imageOrigin();
    const double fx = before.width > 0 ? static_cast<double>(width) / before.width : 1.0;
    const double fy = before.height > 0 ? static_cast<double>(height) / before.height : 1.0;
    const int ox = getViewPositionX() - origin.x, oy = getViewPositionY() - origin.y;
    view->showLevelBySize(width, height);
    applyMargins();
    const juce::Point<int> now = view->imageOrigin();
    scrollClamped(now.x + static_cast<int>(ox * fx), now.y + static_cast<int>(oy * fy));
    updateVisibleTiles();
}

void MyViewport::fitToWindow()
{
    if (!view || !view->getLayer())
        return;
    const OwnScroll own(*this);
    view->fitToSize({getMaximumVisibleWidth(), getMaximumVisibleHeight()});
    // Positions recorded at earlier zooms no longer apply after a fit.
    zoomHistory.clear();
    applyMargins();
    // Centred: the middle of the scrollable range puts the image centre in the middle.
    moveToFraction(0.5, 0.5);
    updateVisibleTiles();
    fitted = true;
    if (ViewTrace::enabled())
    {
        const ImageSize size = view->imageSize();
        const juce::String line =
            juce::String::formatted("fit %d %d %d %d", getMaximumVisibleWidth(),
                                    getMaximumVisibleHeight(), size.width, size.height);
        ViewTrace::event(line.toRawUTF8());
    }
}

bool MyViewport::handleNavigationKey(const juce::KeyPress& key)
{
    if (!view || !view->getLayer())
        return false;
    const int code = key.getKeyCode();
    const juce::juce_wchar c = key.getTextCharacter();
    const juce::Point<int> centre(getMaximumVisibleWidth() / 2, getMaximumVisibleHeight() / 2);
    // '=' and '_' share their keys with '+' and '-'. The `|| true` consumes the key even when the
    // zoom limit is reached.
    if (c == '+' || c == '=' || code == juce::KeyPress::numberPadAdd)
        return zoomStep(true, true, centre) || true;
    if (c == '-' || c == '_' || code == juce::KeyPress::numberPadSubtract)
        return zoomStep(false, true, centre) || true;
    if (code == juce::KeyPress::homeKey)
    {
        fitToWindow();
        return true;
    }
    // A tenth of the visible size: 100 px for a viewport 1000 px wide.
    const int dx = getMaximumVisibleWidth() / 10, dy = getMaximumVisibleHeight() / 10;
    juce::Point<int> step;
    if (code == juce::KeyPress::leftKey)
        step = {-dx, 0};
    else if (code == juce::KeyPress::rightKey)
        step = {dx, 0};
    else if (code == juce::KeyPress::upKey)
        step = {0, -dy};
    else if (code == juce::KeyPress::downKey)
        step = {0, dy};
    else
        return false;
    scrollClamped(getViewPositionX() + step.x, getViewPositionY() + step.y);
    broadcastPosition();
    return true;
}
