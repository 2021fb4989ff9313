// The document viewport: attaching views, per-image settings, lock groups, accessories and the
// periodic tick.

#include "MyViewport.h"

#include "ViewStateFile.h"
#include "ZoomControl.h"

#include <cstdlib>

namespace
{
constexpr const char* magFactorKey = "MagFactor";
constexpr const char* magKey = "Mag";
constexpr const char* magSmoothKey = "MagSmooth";
// Same key ImageViewBase::saveViewState writes the rotation under.
constexpr const char* rotationKey = "Rot";
} // namespace

MyViewport::MyViewport(const juce::String& name, int id, const juce::PropertySet* settings)
    : juce::Viewport(name), documentId(id), appSettings(settings)
{
    // Without app settings both defaults stay true.
    if (appSettings)
    {
        defaultShowMagnifier = appSettings->getBoolValue("ShowMagnifier", true);
        defaultSmoothZoom = appSettings->getBoolValue("SmoothZoom", true);
    }
    showMagnifier = defaultShowMagnifier;
    smoothZoom = defaultSmoothZoom;
    // Dragging the image does not scroll the viewport.
    setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    setWantsKeyboardFocus(true);
    zoomControl = std::make_unique<ZoomControl>();
    addAndMakeVisible(*zoomControl);
    zoomControl->setViewport(this);
}

MyViewport::~MyViewport()
{
    // Channel windows go first, then the view is detached, which saves its properties, then the
    // zoom control and the lock group.
    closeChannels();
    if (view)
        setImageView(nullptr);
    zoomControl->setViewport(nullptr);
    leaveLockGroup();
}

// ---- attaching ----

void MyViewport::setImageView(std::unique_ptr<ImageView> newView)
{
    if (view)
    {
        // Saved before anything is released, since saving reads the view's state.
        saveViewProperties();
        leaveLockGroup();
        if (statusBar)
            view->removeListener(statusBar);
        zoomControl->setViewport(nullptr);
        // The navigator and magnifier withdraw their requests from the document's threads,
        // which must not wait for a read on a server that stopped answering.
        view->cancelReads();
        for (auto* accessory : {thumbnail.get(), magnifier.get()})
            if (accessory)
                accessory->attachView(nullptr);
        setViewedComponent(nullptr, false);
        view->releaseImage();
        view->setFilePath({});
        view->setSize(100, 100);
        // Destroys the old view after it has left the viewport.
        ownedView.reset();
        view = nullptr;
    }
    // A null view only detaches.
    if (!newView)
        return;
    ownedView = std::move(newView);
    view = ownedView.get();
    // A new view counts as not fitted until fitToWindow runs.
    fitted = false;
    setViewedComponent(view, false);
    zoomControl->setViewport(this);
    if (statusBar)
        view->addListener(statusBar);
    view->setSmoothZoom(smoothZoom);
    applyMargins();
    openViewProperties();
    // Settings are read back only from a file that exists; otherwise the current values stay.
    if (viewProperties && viewProperties->getFile().existsAsFile())
    {
        setMagnifierFactor(viewProperties->getIntValue(magFactorKey, 2));
        showMagnifier = viewProperties->getBoolValue(magKey, showMagnifier);
        setSmoothZoom(viewProperties->getBoolValue(magSmoothKey, smoothZoom));
        // Masked to 0..3 quarter turns, so 5 becomes 1 and -1 becomes 3.
        rotateTo(viewProperties->getIntValue(rotationKey, 0) & 3, true);
        // Restored after rotating, so the filters attach to the turned view.
        view->restoreViewState(*viewProperties);
    }
    setMagnifierShown(showMagnifier);
    // Accessories attach after the restore, so they copy the restored rotation, mode and filters.
    for (auto* accessory : {thumbnail.get(), magnifier.get()})
        if (accessory)
            accessory->attachView(view);
    layoutAccessories();
    updateVisibleTiles();
}

void MyViewport::openViewProperties()
{
    viewProperties.reset();
    if (view && view->getFilePath().isNotEmpty())
        viewProperties = ViewStateFile::open(view->getFilePath(), view->getDisplayMode());
}

void MyViewport::saveViewProperties()
{
    if (!view || view->getFilePath().isEmpty())
        return;
    // True when the magnifier is hidden, smooth zoom is off, or the factor is not 2.
    const bool magnifierChanged = !(showMagnifier && smoothZoom) || magnifierFactor != 2;
    if (!viewProperties)
        openViewProperties();
    if (!viewProperties)
        return;
    // An existing file is rewritten too, so that undoing an adjustment (turning back to 0) is
    // not overridden by the older state next time.
    if (!view->hasViewAdjustments() && !magnifierChanged &&
        !viewProperties->getFile().existsAsFile())
        return;
    viewProperties->setValue(magSmoothKey, smoothZoom);
    viewProperties->setValue(magKey, showMagnifier);
    viewProperties->setValue(magFactorKey, magnifierFactor);
    view->saveViewState(*viewProperties);
    viewProperties->saveIfNeeded();
}

void MyViewport::applyMargins(std::optional<juce::Point<int>> keptInMiddle)
{
    if (!view)
        return;
    const OwnScroll own(*this);
    // Nothing is scrolled or laid out again when setMargins returns false.
    if (!view->setMargins({getWidth(), getHeight()}))
        return;
    if (keptInMiddle)
    {
        // Scrolls so the kept image point is in the middle. With origin (500,400), a point
        // (1000,800) and an 800×600 view, it scrolls to (1100,900).
        const auto at = view->imageOrigin() + *keptInMiddle -
                        juce::Point<int>(getViewWidth(), getViewHeight()) / 2;
        scrollClamped(at.x, at.y);
    }
    layoutAccessories();
}

void MyViewport::resized()
{
    // The margins follow the viewport's size, so a window that grows (maximised after the slide
    // was fitted) would look at empty margin: the image point in the middle stays there. It is
    // taken before the toolkit clamps the scroll position to the old content.
    const OwnScroll own(*this);
    std::optional<juce::Point<int>> middle;
    // The middle point relative to the image origin, so it survives the origin moving with the
    // margins.
    if (view)
        middle = getViewPosition() + juce::Point<int>(getViewWidth(), getViewHeight()) / 2 -
                 view->imageOrigin();
    juce::Viewport::resized();
    // A slide nobody zoomed or panned since it was fitted fits the new size.
    if (fitted)
        fitToWindow();
    else
        applyMargins(middle);
    layoutAccessories();
    zoomControl->setBounds(8, 8, ZoomControl::width, ZoomControl::height);
}

void MyViewport::layoutAccessories()
{
    // The visible area without scroll bars, in viewport coordinates.
    const juce::Rectangle<int> inner(0, 0, getMaximumVisibleWidth(), getMaximumVisibleHeight());
    for (auto* accessory : {thumbnail.get(), magnifier.get()})
        if (accessory)
            accessory->layoutIn(inner);
}

void MyViewport::visibleAreaChanged(const juce::Rectangle<int>& newVisibleArea)
{
    // Any scroll the viewport did not make itself is the user's pan (drag, keys, scroll bars,
    // navigator, a locked view).
    if (ownScrolls == 0 && newVisibleArea.getPosition() != lastViewPosition)
        fitted = false;
    lastViewPosition = newVisibleArea.getPosition();
    if (view)
        view->setVisibleArea(newVisibleArea);
}

// ---- accessories and settings ----

void MyViewport::setThumbnail(std::unique_ptr<ViewportAccessory> accessory)
{
    // The old accessory is removed from the children and then destroyed by the move.
    if (thumbnail)
        removeChildComponent(&thumbnail->getComponent());
    thumbnail = std::move(accessory);
    if (!thumbnail)
        return;
    addAndMakeVisible(thumbnail->getComponent());
    thumbnail->attachView(view);
    layoutAccessories();
}

void MyViewport::setMagnifier(std::unique_ptr<ViewportAccessory> accessory)
{
    if (magnifier)
        removeChildComponent(&magnifier->getComponent());
    magnifier = std::move(accessory);
    if (!magnifier)
        return;
    // Added hidden; its visibility follows showMagnifier.
    addChildComponent(magnifier->getComponent());
    // Factor and smoothing are set before attachView, so the first level choice uses this factor.
    magnifier->setFactor(magnifierFactor);
    magnifier->setSmooth(smoothZoom);
    magnifier->attachView(view);
    magnifier->getComponent().setVisible(showMagnifier);
    layoutAccessories();
}

void MyViewport::setMagnifierShown(bool shown)
{
    showMagnifier = shown;
    if (magnifier)
        magnifier->getComponent().setVisible(shown);
}

void MyViewport::setMagnifierFactor(int factor)
{
    // Out-of-range factors are clamped to 2..4.
    magnifierFactor = juce::jlimit(2, 4, factor);
    if (magnifier)
        magnifier->setFactor(magnifierFactor);
}

void MyViewport::setSmoothZoom(bool smooth)
{
    smoothZoom = smooth;
    if (view)
        view->setSmoothZoom(smooth);
    if (magnifier)
        magnifier->setSmooth(smooth);
}

void MyViewport::attachStatusBar(StatusReadout* newStatusBar)
{
    if (view && statusBar)
        view->removeListener(statusBar);
    statusBar = newStatusBar;
    // With no view or no status bar, only the pointer is kept.
    if (!view || !statusBar)
        return;
    view->addListener(statusBar);
    // The readout gets the magnification and current zoom at once, rather than on the next change;
    // 0 when there is no loader.
    if (const auto& loader = view->getLoader())
        statusBar->setObjectiveMagnification(loader->getMagnification(view->getImageIndex()));
    else
        statusBar->setObjectiveMagnification(0.0);
    statusBar->zoomChanged(view->nominalZoom(), view->exactZoom());
}

// ---- periodic work ----

void MyViewport::tick()
{
    if (!view)
        return;
    const juce::Rectangle<int> visible = getViewArea();
    view->tick(visible);
    if (magnifier)
        magnifier->tick();
    if (thumbnail)
    {
        const auto& layer = view->getLayer();
        const auto origin = view->imageOrigin();
        // At least 1, so the divisions below never divide by zero.
        const int f = std::max(1, view->getZoomPercent());
        if (layer)
        {
            // The visible region in level pixels: unscaled, unturned.
            const juce::Rectangle<int> region(
                (visible.getX() - origin.x) * 100 / f, (visible.getY() - origin.y) * 100 / f,
                visible.getWidth() * 100 / f, visible.getHeight() * 100 / f);
            thumbnail->visibleRegionChanged(region, origin, layer->getScale());
        }
        thumbnail->tick();
        juce::Point<int> target;
        if (thumbnail->takeJumpTarget(target))
        {
            // The jump target comes in level pixels; scaling by the zoom and subtracting half the
            // view centres it.
            const double factor = f / 100.0;
            scrollClamped(origin.x + static_cast<int>(target.x * factor) - getViewWidth() / 2,
                          origin.y + static_cast<int>(target.y * factor) - getViewHeight() / 2);
            // The lock group follows the navigator's jump.
            broadcastPosition();
        }
    }
}

void MyViewport::updateVisibleTiles()
{
    if (!view)
        return;
    view->setVisibleArea(getViewArea());
    view->fillFromPreviewImage();
    view->repaint();
}

// ---- lock groups ----

void MyViewport::joinLockGroup(MyViewport& other)
{
    if (&other == this)
        return;
    // A viewport with no group starts one with itself as the first client.
    if (!scrollLock)
    {
        scrollLock = vx_make<ScrollLockHandler>();
        scrollLock->addClient(this);
    }
    // The other viewport leaves its own group for this one; when it already shares the group,
    // nothing changes.
    if (other.scrollLock != scrollLock)
    {
        other.leaveLockGroup();
        other.scrollLock = scrollLock;
        scrollLock->addClient(&other);
    }
    if (view)
    {
        // Zoom goes first because the position is a fraction of the scroll range, which depends on
        // the zoom.
        scrollLock->broadcastZoom(this, view->nominalZoom());
        const auto fraction = proportionalPosition();
        scrollLock->broadcastPosition(this, fraction.x, fraction.y);
        scrollLock->broadcastRotation(this, view->getRotation());
    }
}

void MyViewport::leaveLockGroup()
{
    if (!scrollLock)
        return;
    scrollLock->removeClient(this);
    scrollLock = nullptr;
}

void MyViewport::lockedRotationChanged(int quarterTurns)
{
    rotateTo(quarterTurns, false);
}

void MyViewport::lockedZoomChanged(double nominalPercent)
{
    zoomTo(nominalPercent, false);
}

void MyViewport::lockedPositionChanged(double fractionX, double fractionY)
{
    const auto before = getViewPosition();
    moveToFraction(fractionX, fractionY);
    // Tiles are refreshed only when the move changed the position.
    if (getViewPosition() != before)
        updateVisibleTiles();
}

juce::Point<double> MyViewport::proportionalPosition() const
{
    if (!view)
        return {};
    const int rangeX = view->getWidth() - getViewWidth();
    const int rangeY = view->getHeight() - getViewHeight();
    // A fraction of the scroll range, 0 when the content fits. Content 3000 wide, a 1000 px view
    // and position 500 give 0.25.
    return {rangeX > 0 ? getViewPositionX() / static_cast<double>(rangeX) : 0.0,
            rangeY > 0 ? getViewPositionY() / static_cast<double>(rangeY) : 0.0};
}

void MyViewport::moveToFraction(double fractionX, double fractionY)
{
    if (!view)
        return;
    const int rangeX = std::max(0, view->getWidth() - getViewWidth());
    const int rangeY = std::max(0, view->getHeight() - getViewHeight());
    // Fractions are clamped to 0..1. With a range of 2000, 0.25 gives 500.
    scrollClamped(juce::roundToInt(juce::jlimit(0.0, 1.0, fractionX) * rangeX),
                  juce::roundToInt(juce::jlimit(0.0, 1.0, fractionY) * rangeY));
}

void MyViewport::broadcastPosition()
{
    if (!scrollLock)
        return;
    const auto fraction = proportionalPosition();
    scrollLock->broadcastPosition(this, fraction.x, fraction.y);
}

void MyViewport::scrollClamped(int x, int y)
{
    if (!view)
        return;
    x = juce::jlimit(0, std::max(0, view->getWidth() - getViewWidth()), x);
    y = juce::jlimit(0, std::max(0, view->getHeight() - getViewHeight()), y);
    setViewPosition(x, y);
}

// ---- channel windows ----

bool MyViewport::canSplitChannels() const
{
    // Only display modes 3 and 6, and only while fewer than three channel windows are open.
    return view && getChannelWindows().size() < 3 &&
           (view->getDisplayMode() == 3 || view->getDisplayMode() == 6);
}

bool MyViewport::hasColourChannelWindows() const
{
    for (const auto& [channelMode, window] : channelWindows)
        if (window && window->view && !window->view->getChannelAsGray())
            return true;
    return false;
}

bool MyViewport::hasGrayChannelWindows() const
{
    for (const auto& [channelMode, window] : channelWindows)
        if (window && window->view && window->view->getChannelAsGray())
            return true;
    return false;
}

void MyViewport::splitChannels(bool asGray)
{
    if (!view)
        return;
    // Windows already open are switched to the requested gray or colour, even when no new window
    // is made.
    for (auto& [channelMode, window] : channelWindows)
        if (window && window->view && window->view->getChannelAsGray() != asGray)
            window->view->setChannelAsGray(asGray);
    // Mode 6 gives channel modes 7, 8 and 9, and mode 3 gives 0, 1 and 2; any other mode stops
    // here.
    const int base = view->getDisplayMode() == 6 ? 7 : view->getDisplayMode() == 3 ? 0 : -1;
    if (base < 0 || !addChannelWindow)
        return;
    const char* suffixes[3] = {":Red", ":Green", ":Blue"};
    for (int k = 0; k < 3; ++k)
    {
        const int channelMode = base + k;
        // Channels already open are skipped, so calling again fills only the gaps.
        if (channelWindows.count(channelMode) != 0 && channelWindows[channelMode])
            continue;
        std::unique_ptr<ImageView> clone = view->cloneForChannel(channelMode, asGray);
        if (!clone)
        {
            // One failed clone closes every channel window, including ones just made.
            closeChannels();
            return;
        }
        clone->setPreviewId(-view->getPreviewId());
        // Channel windows get negative document and preview ids.
        auto window = std::make_unique<MyViewport>(getName() + suffixes[k], -std::abs(documentId),
                                                   appSettings);
        window->setSize(std::max(64, getWidth() - 64), std::max(64, getHeight() - 64));
        window->setImageView(std::move(clone));
        // The map keeps a reference; addChannelWindow takes ownership.
        channelWindows[channelMode] = window.get();
        addChannelWindow(std::move(window));
    }
}

std::vector<MyViewport*> MyViewport::getChannelWindows() const
{
    std::vector<MyViewport*> open;
    for (const auto& [channelMode, window] : channelWindows)
        if (window)
            open.push_back(window.getComponent());
    return open;
}

void MyViewport::closeChannels()
{
    // The map is emptied before removeChannelWindow runs, so anything it calls sees no channel
    // windows.
    auto windows = std::move(channelWindows);
    channelWindows.clear();
    for (auto& [channelMode, window] : windows)
        if (window && removeChannelWindow)
            removeChannelWindow(window.getComponent());
}
