// The document area's windows: floating frames and tabs, tiling, channel views and loader
// documents.

#include "MainComponent.h"
#include "MyMultiDocumentPanelWindow.h"
#include "MyViewport.h"
#include "TabCloseButtons.h"
#include "TileArrangement.h"
#include "ViewportHolder.h"

MyViewport* MainComponent::viewportOf(juce::Component* document) const
{
    // A document that is not a ViewportHolder has no viewport.
    auto* holder = dynamic_cast<ViewportHolder*>(document);
    return holder != nullptr ? holder->getContent() : nullptr;
}

juce::MultiDocumentPanelWindow* MainComponent::createNewDocumentWindow()
{
    // Every document window is a MyMultiDocumentPanelWindow; the restoreFromStrip casts elsewhere
    // depend on that.
    return new MyMultiDocumentPanelWindow();
}

juce::Component* MainComponent::windowOf(juce::Component* document) const
{
    // In tabbed layout there is no frame.
    if (document == nullptr || !isFloatingLayout())
        return nullptr;
    return document->findParentComponentOfClass<juce::MultiDocumentPanelWindow>();
}

MyViewport* MainComponent::findViewport(int documentId) const
{
    // A linear search that returns the first document with the id, or null.
    for (int d = 0; d < getNumDocuments(); ++d)
        if (auto* viewport = viewportOf(getDocument(d));
            viewport != nullptr && viewport->getDocumentId() == documentId)
            return viewport;
    return nullptr;
}

juce::Component* MainComponent::documentOf(const MyViewport* viewport) const
{
    for (int d = 0; d < getNumDocuments(); ++d)
        if (viewport != nullptr && viewportOf(getDocument(d)) == viewport)
            return getDocument(d);
    return nullptr;
}

void MainComponent::filmstripItemSelected(int documentId)
{
    // An id that no open document has is ignored.
    if (auto* document = documentOf(findViewport(documentId)))
        setActiveDocument(document);
}

// ---- layout ----

void MainComponent::restoreMinimisedWindows()
{
    for (auto* child : getChildren())
        if (auto* window = dynamic_cast<MyMultiDocumentPanelWindow*>(child))
            window->restoreFromStrip();
}

void MainComponent::setFloatingLayout(bool floating)
{
    // A document that was never floating gets a window of the size a new one gets (the
    // toolkit would size it to the tab it came from, the whole area).
    std::vector<juce::Component*> neverFloating;
    // Going from tabs to windows, the documents with no stored window position are collected
    // before the layout changes, since the change stores one for each.
    if (!floating)
        restoreMinimisedWindows();
    else if (!isFloatingLayout())
        for (int d = 0; d < getNumDocuments(); ++d)
            if (getDocument(d)->getProperties()["mdiDocumentPos_"].toString().isEmpty())
                neverFloating.push_back(getDocument(d));
    setLayoutMode(floating ? FloatingWindows : MaximisedWindowsWithTabs);
    for (auto* document : neverFloating)
        if (auto* window = dynamic_cast<juce::ResizableWindow*>(windowOf(document)))
            window->setContentComponentSize(juce::jmax(64, getWidth() - 64),
                                            juce::jmax(64, getHeight() - 64));
    tabCloseButtons->update();
    // Two poll ticks later the active document's viewport takes over the status bar.
    pollCountdown = 2;
    refreshCommandStates();
}

void MainComponent::tileDocuments(bool horizontally)
{
    // Tiling always switches to floating windows first.
    setFloatingLayout(true);
    const int count = getNumDocuments();
    const auto bounds = TileArrangement::tile(count, getWidth(), getHeight(), horizontally);
    for (int d = 0; d < count; ++d)
        if (auto* window = dynamic_cast<MyMultiDocumentPanelWindow*>(windowOf(getDocument(d))))
        {
            // A minimised window is restored before it gets its tile.
            window->restoreFromStrip();
            window->setBounds(bounds[static_cast<size_t>(d)]);
        }
}

// ---- channel views ----

MyViewport* MainComponent::splitSource(MyViewport* viewport) const
{
    // A null viewport or a positive id gives the viewport itself; a channel view with id -7 gives
    // the document whose id is 7, or null once that one is gone.
    if (viewport == nullptr || viewport->getDocumentId() > 0)
        return viewport;
    return findViewport(-viewport->getDocumentId());
}

SplitState MainComponent::splitStateOf(MyViewport* viewport) const
{
    SplitState state;
    MyViewport* source = splitSource(viewport);
    if (source == nullptr || source->getImageView() == nullptr ||
        source->getImageView()->getLayer() == nullptr)
        return state;
    const int mode = source->getImageView()->getDisplayMode();
    // Display modes 3 and 6 count as a colour image.
    state.colourImage = mode == 3 || mode == 6;
    const auto channels = source->getChannelWindows();
    state.channelViews = static_cast<int>(channels.size());
    if (!channels.empty() && channels.front()->getImageView() != nullptr)
        state.firstChannelIsGray = channels.front()->getImageView()->getChannelAsGray();
    return state;
}

void MainComponent::splitChannels(bool asGray)
{
    // A minimised frame of the active document is restored before its channels are split.
    if (auto* window = dynamic_cast<MyMultiDocumentPanelWindow*>(windowOf(getActiveDocument())))
        window->restoreFromStrip();
    // The split always runs on the source, so asking from a channel view splits its parent.
    if (MyViewport* source = splitSource(currentViewport))
        source->splitChannels(asGray);
    refreshCommandStates();
}

void MainComponent::closeChannelsOfCurrent()
{
    MyViewport* viewport = currentViewport;
    if (viewport == nullptr)
        return;
    // When the current view has channels, they are closed; when it is a channel view, its parent's
    // channels are closed and the parent is activated.
    if (!viewport->getChannelWindows().empty())
        viewport->closeChannels();
    else if (MyViewport* parent = splitSource(viewport); parent != nullptr && parent != viewport)
    {
        parent->closeChannels();
        if (auto* document = documentOf(parent))
            setActiveDocument(document);
    }
    refreshCommandStates();
}

void MainComponent::addChannelWindow(std::unique_ptr<MyViewport> window)
{
    prepareViewport(*window);
    auto* viewport = window.get();
    const juce::Point<int> size(window->getWidth(), window->getHeight());
    auto holder = std::make_unique<ViewportHolder>();
    holder->setName(window->getName());
    holder->setContent(std::move(window));
    // The holder takes the viewport's size before it is added, and a floating window is sized from
    // it.
    holder->setSize(size.x, size.y);
    if (auto* thumbnail = viewport->getThumbnail())
        thumbnail->getComponent().setVisible(settings.thumbnailVisible);
    // When the panel refuses the document, the holder (and the viewport in it) is destroyed here.
    if (!addDocument(holder.get(), juce::Colours::white, true))
        return;
    // The panel now owns the holder.
    holder.release();
    viewport->fitToWindow();
    pollCountdown = 2;
}

void MainComponent::removeChannelWindow(MyViewport* window)
{
    if (window == currentViewport)
    {
        // Removing the current viewport first takes the status bar off it; the poll then hands it
        // to whichever document becomes active.
        handOverTo(nullptr);
        pollCountdown = 2;
    }
    if (auto* document = documentOf(window))
        closeDocument(document, false);
}

// ---- documents from a loader ----

bool MainComponent::openLoaderDocument(const juce::String& name,
                                       const vx_ptr<vx_tileloader_base>& loader)
{
    // A document whose view has this path is activated instead of opening a second one.
    for (int d = 0; d < getNumDocuments(); ++d)
        if (auto* viewport = viewportOf(getDocument(d));
            viewport != nullptr && viewport->getImageView() != nullptr &&
            viewport->getImageView()->getFilePath() == name)
        {
            setActiveDocument(getDocument(d));
            return true;
        }
    auto view = std::make_unique<ImageView>();
    // The view's preview id and the viewport's document id are both the current document counter.
    view->setPreviewId(documentCounter);
    if (!view->openWithLoader(name, loader, 0, {getWidth(), getHeight()}))
    {
        showOpenError(name, view->getLastError());
        return false;
    }
    auto viewport = makeViewport(name, documentCounter);
    viewport->setImageView(std::move(view));
    return addViewportDocument(std::move(viewport));
}
