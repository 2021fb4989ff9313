/*
 * Manages the open slides as tabbed documents: each image of a file becomes a MyViewport inside a
 * ViewportHolder added to the panel, and documents with a positive identifier also get a filmstrip
 * entry. Local files open at once; remote ones go to the RemoteDocumentOpener, whose handlers add
 * the documents and record the recent file later. The window's poll drives pollActiveDocument,
 * which, two polls after any change, hands decoding and the status bar from the old current
 * viewport to the panel's active one and refreshes the file label. Closing a document asks about
 * unsaved annotations, then dismantles it in a fixed order.
 */
#include "MainComponent.h"

#include "ChannelMerge.h"
#include "ClipboardOwner.h"
#include "CommandIds.h"
#include "DocumentFiles.h"
#include "ImageCommands.h"
#include "ImagePreview.h"
#include "ImageViewList.h"
#include "MagnifyZoom.h"
#include "MainAppWindow.h"
#include "MyViewport.h"
#include "OpenDialogUrlField.h"
#include "OpenErrors.h"
#include "RemoteDocumentOpener.h"
#include "StatusBarComp.h"
#include "TabCloseButtons.h"
#include "ViewportHolder.h"
#include "net/http_url.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace
{
// Document trace for the GUI tests: when CORVANE_TRACE_DOCS names a file, every change of the
// open documents or of the current one appends "documents <n> current <name>".
void traceDocuments(const juce::MultiDocumentPanel& panel, const MyViewport* current)
{
    // Read once per run; with no path, or an empty one, nothing is written. Each call opens the
    // file in append mode and writes one line.
    static const char* const path = std::getenv("CORVANE_TRACE_DOCS");
    if (path == nullptr || *path == '\0')
        return;
    std::ofstream out(path, std::ios::app);
    out << "documents " << panel.getNumDocuments() << " current "
        << (current != nullptr ? current->getName().toStdString() : std::string("-")) << '\n';
}
} // namespace

MainComponent::MainComponent(MainAppWindow& window) : mainWindow(window)
{
    setLayoutMode(MaximisedWindowsWithTabs);
    setBackgroundColour(juce::Colours::white);
    RemoteDocumentOpener::Handlers handlers;
    handlers.show = [this](const PreparedSlide& slide)
    {
        // At least one image is tried even when the loader reports none. Every index is attempted,
        // and the result is true if any was added; each failure's reason is dropped.
        const int count = juce::jmax(1, static_cast<int>(slide.opened.loader->getImageCount()));
        bool added = false;
        for (int index = 0; index < count; ++index)
        {
            juce::String reason;
            added = addImageDocument(slide.path, index, count, reason, &slide) || added;
        }
        return added;
    };
    handlers.opened = [this](const juce::String& requested)
    {
        mainWindow.addRecentFile(requested);
        menuItemsChanged();
    };
    handlers.failed = [this](const juce::String& path, const juce::String& reason)
    { showOpenError(path, reason); };
    remoteOpener = std::make_unique<RemoteDocumentOpener>(*this, std::move(handlers));
    tabCloseButtons =
        std::make_unique<TabCloseButtons>(*this, [this] { closeActiveDocumentLater(); });
    ImageCommands::registerFilters();
}

MainComponent::~MainComponent()
{
    // The documents' viewports call back into this object while they close.
    closeAllDocuments(false);
    tabCloseButtons.reset();
}

void MainComponent::closeActiveDocumentLater()
{
    // Not from inside the click: the button that was clicked goes with its tab.
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<MainComponent>(this)]
        {
            // The component may be gone by the time the queued call runs.
            if (safe != nullptr)
                safe->closeActiveDocument();
        });
}

void MainComponent::setApplicationSettings(juce::PropertiesFile* settingsFile)
{
    appSettings = settingsFile;
}

void MainComponent::setChildren(StatusBarComp* bar, ImageViewList* strip, juce::Label* label)
{
    statusBar = bar;
    filmstrip = strip;
    fileLabel = label;
    if (filmstrip != nullptr)
    {
        // A row click reaches filmstripItemSelected only while this component still exists.
        const juce::Component::SafePointer<MainComponent> safe(this);
        filmstrip->setRowClickListener(
            [safe](int documentId)
            {
                if (safe != nullptr)
                    safe->filmstripItemSelected(documentId);
            });
    }
}

MyViewport* MainComponent::getCurrentViewport() const
{
    return currentViewport.getComponent();
}

void MainComponent::showOpenError(const juce::String& path, const juce::String& reason,
                                  const juce::String& first)
{
    // One box per file, or one for a whole list being opened.
    OpenErrors::report(path, reason, first);
}

void MainComponent::reportFailedViews()
{
    for (int d = 0; d < getNumDocuments(); ++d)
        if (auto* viewport = viewportOf(getDocument(d)))
            if (auto* view = viewport->getImageView();
                view != nullptr && view->takeFailedViewReport())
            {
                // When the loader has a last tile failure, it is added in parentheses after this
                // text.
                juce::String reason = "No tile of the view could be decoded";
                if (const auto& loader = view->getLoader())
                    if (const std::string last = loader->lastTileFailure(); !last.empty())
                        reason << " (" << juce::String(last) << ")";
                showOpenError(view->getFilePath(), reason, "Unable to show file ");
            }
}

bool MainComponent::openDocument(const juce::String& requested)
{
    juce::String path = requested;
    if (path.isEmpty())
        return false;
    if (path.endsWithIgnoreCase(".sis"))
    {
        // A ".sis" file is a link: the path it holds replaces it, and an empty result opens
        // nothing, without an error box.
        path = DocumentFiles::readLinkFile(juce::File(path));
        if (path.isEmpty())
            return false;
    }

    const bool remote = HttpUrl::isRemote(path.toStdString());
    juce::String reason;
    // A count of zero or less means the file cannot be read; the reason filled in here goes into
    // the error box.
    const int count = DocumentFiles::countImages(path, &reason);
    if (count <= 0)
    {
        showOpenError(path, reason);
        return false;
    }
    // A file already open is not opened twice: the first document with the same path and an image
    // index below the new count becomes active, and the call counts as a success.
    for (int d = 0; d < getNumDocuments(); ++d)
        if (auto* viewport = viewportOf(getDocument(d)))
            if (auto* view = viewport->getImageView();
                view != nullptr && view->getFilePath() == path && view->getImageIndex() < count)
            {
                setActiveDocument(getDocument(d));
                return true;
            }
    if (remote)
    {
        // Remote slides open asynchronously, so false here only means nothing was added yet; the
        // opener's handlers add the documents, record the recent file or report the failure.
        remoteOpener->open(path, requested);
        return false;
    }

    bool added = false;
    // The call comes before || so every image is tried even after one has been added; reason holds
    // the text of the last failure.
    for (int index = 0; index < count; ++index)
        added = addImageDocument(path, index, count, reason) || added;
    if (!added)
    {
        showOpenError(path, reason);
        return false;
    }
    if (!path.startsWithIgnoreCase("http://"))
        settings.lastFolder = juce::File(path).getParentDirectory();
    return true;
}

bool MainComponent::addImageDocument(const juce::String& path, int index, int count,
                                     juce::String& reason, const PreparedSlide* prepared)
{
    const juce::Point<int> area(getWidth(), getHeight());
    auto view = std::make_unique<ImageView>();
    // The preview id and, through makeViewport, the document id are both the current counter,
    // which addViewportDocument advances only after a successful add.
    view->setPreviewId(documentCounter);
    // prepared is set only for slides coming through the remote opener's show handler; local files
    // open from their path.
    if (prepared ? !view->openPrepared(*prepared, index, area) : !view->openFile(path, index, area))
    {
        reason = view->getLastError();
        return false;
    }
    juce::String name = DocumentFiles::fileNameOf(path);
    // Files with several images get a suffix counted from 1: the first of three is "name:1".
    if (count > 1)
        name << ":" << (index + 1);

    auto viewport = makeViewport(name, documentCounter);
    viewport->setImageView(std::move(view));
    return addViewportDocument(std::move(viewport));
}

std::unique_ptr<MyViewport> MainComponent::makeViewport(const juce::String& name, int documentId)
{
    auto viewport = std::make_unique<MyViewport>(name, documentId, appSettings);
    prepareViewport(*viewport);
    return viewport;
}

void MainComponent::prepareViewport(MyViewport& viewport)
{
    viewport.setThumbnail(std::make_unique<ImagePreview>());
    viewport.setMagnifier(std::make_unique<MagnifyZoom>());
    const juce::Component::SafePointer<MainComponent> safe(this);
    // Channel windows split off this viewport come back here to be added as new documents or
    // removed. The safe pointers make either call do nothing once this component is gone.
    viewport.setChannelWindowHandlers(
        [safe](std::unique_ptr<MyViewport> window)
        {
            if (safe != nullptr)
                safe->addChannelWindow(std::move(window));
        },
        [safe](MyViewport* window)
        {
            if (safe != nullptr)
                safe->removeChannelWindow(window);
        });
    // A finished crop rectangle goes straight to the export of that region.
    viewport.onCropDrawn = [safe]
    {
        if (safe != nullptr)
            safe->mainWindow.getCommandManager().invokeDirectly(CommandIds::exportFile, true);
    };
}

bool MainComponent::addViewportDocument(std::unique_ptr<MyViewport> viewport)
{
    auto* viewportPtr = viewport.get();
    const juce::String name = viewport->getName();
    auto holder = std::make_unique<ViewportHolder>();
    holder->setName(name);
    holder->setContent(std::move(viewport));
    // Sized 64 pixels smaller than the panel in each direction, but never below 64 by 64.
    holder->setSize(juce::jmax(64, getWidth() - 64), juce::jmax(64, getHeight() - 64));
    if (auto* thumbnail = viewportPtr->getThumbnail())
        thumbnail->getComponent().setVisible(settings.thumbnailVisible);
    // If the panel refuses the document, holder still owns it and deletes it on return, with the
    // viewport inside.
    if (!addDocument(holder.get(), juce::Colours::white, true))
        return false;
    holder.release(); // the panel deletes it when it is closed
    // Channel windows (negative identifiers) show a document already in the filmstrip.
    if (filmstrip != nullptr && viewportPtr->getDocumentId() > 0 &&
        viewportPtr->getImageView() != nullptr)
        filmstrip->addEntry(name, *viewportPtr->getImageView(), viewportPtr->getDocumentId());

    viewportPtr->fitToWindow();
    updateFileLabel();
    ++documentCounter;
    // Two polls from now, pollActiveDocument takes the new document over as current.
    pollCountdown = 2;
    return true;
}

bool MainComponent::viewHasImage() const
{
    return currentViewport != nullptr && currentViewport->getImageView() != nullptr &&
           currentViewport->getImageView()->getLayer() != nullptr;
}

void MainComponent::updateFileLabel()
{
    if (fileLabel == nullptr)
        return;
    const ImageView* view = currentViewport != nullptr ? currentViewport->getImageView() : nullptr;
    if (view == nullptr)
    {
        fileLabel->setText({}, juce::dontSendNotification);
        return;
    }
    juce::String name = DocumentFiles::shownPath(view->getFilePath());
    const bool remote = HttpUrl::isRemote(view->getFilePath().toStdString());
    if (name.startsWithIgnoreCase("http:") || name.startsWithIgnoreCase("https:"))
    {
        // From the slash before the host ("https:" is one letter longer).
        const int slash = name.indexOf(name.startsWithIgnoreCase("https:") ? 7 : 6, "/");
        name = slash >= 0 ? name.substring(slash) : name;
        const int open = name.indexOf("/((");
        const int close = open >= 0 ? name.indexOf(open + 3, "))/") : -1;
        if (close >= 0)
            name = name.substring(0, open + 3) + "..." + name.substring(close);
    }
    const auto& loader = view->getLoader();
    // The size shown is that of level 0 of this image, or 0 x 0 when there is no loader.
    const ImageSize full = loader ? loader->getLevelSize(0, view->getImageIndex()) : ImageSize {};
    juce::String text = name + juce::String::formatted(" - %d x %d", full.width, full.height);
    // The viewer never writes to the server: say where this slide's annotations are kept.
    if (remote)
        text << " - annotations in " << AnnotationSet::annotationFileFor(view->getFilePath());
    fileLabel->setText(text, juce::dontSendNotification);
}

void MainComponent::autoScrollStep()
{
    if (currentViewport != nullptr)
        currentViewport->scrollStep();
}

void MainComponent::pollActiveDocument()
{
    // A countdown set to 2 makes the active-document check run on the second poll after it, 100 to
    // 200 ms later with the window's 100 ms timer. Before and after that it stays at zero, and
    // only the per-document work below runs.
    if (pollCountdown > 0 && --pollCountdown == 0)
    {
        MyViewport* active = viewportOf(getActiveDocument());
        if (active != currentViewport)
            handOverTo(active);
        currentViewport = active;
        // With no document left, the status bar shows a zoom of 0 and no readout.
        if (active == nullptr && statusBar != nullptr)
        {
            statusBar->showZoom(0.0);
            statusBar->clearReadout();
        }
        updateFileLabel();
        traceDocuments(*this, currentViewport);
    }
    // Every document ticks on each poll, current or not; a view that has stopped reading its file
    // reports the reason in a warning box.
    for (int d = 0; d < getNumDocuments(); ++d)
        if (auto* viewport = viewportOf(getDocument(d)))
        {
            viewport->tick();
            if (auto* view = viewport->getImageView())
                if (const juce::String why = view->takeStoppedReason(); why.isNotEmpty())
                    juce::AlertWindow::showMessageBoxAsync(
                        juce::MessageBoxIconType::WarningIcon, "Error reading file",
                        "Cannot read " + DocumentFiles::fileNameOf(view->getFilePath()) +
                            " any more\n" + why);
        }
    // The toolkit switches the current tab after removing one without telling the panel.
    tabCloseButtons->update();
    reportFailedViews();
}

void MainComponent::handOverTo(MyViewport* active)
{
    // The old viewport pauses decoding and lets go of the status bar before the new one starts
    // decoding and takes the bar, so the bar is fed by one viewport at a time.
    if (currentViewport != nullptr)
    {
        if (currentViewport->getImageView() != nullptr)
            currentViewport->getImageView()->pauseDecoding();
        currentViewport->attachStatusBar(nullptr);
    }
    if (active != nullptr && active->getImageView() != nullptr)
    {
        active->getImageView()->startDecoding(std::thread::hardware_concurrency() > 2);
        active->applyMargins();
        active->attachStatusBar(statusBar);
        if (auto* thumbnail = active->getThumbnail())
            thumbnail->getComponent().setVisible(settings.thumbnailVisible);
    }
    currentViewport = active;
    if (filmstrip != nullptr)
        filmstrip->selectEntry(active != nullptr ? std::abs(active->getDocumentId()) : -1);
    refreshCommandStates();
}

void MainComponent::activeDocumentChanged()
{
    // Not handled here at once: the next polls pick up the new active document.
    pollCountdown = 2;
    tabCloseButtons->update();
}

void MainComponent::resized()
{
    juce::MultiDocumentPanel::resized();
    if (remoteOpener != nullptr)
        remoteOpener->layout();
    // Adding, closing and relaying documents all end here: the tabs may be new.
    if (tabCloseButtons != nullptr)
        tabCloseButtons->update();
    if (currentViewport != nullptr)
        currentViewport->applyMargins();
}

void MainComponent::loadSettings(const juce::PropertySet& properties)
{
    settings.load(properties);
    // Showing or hiding the filmstrip makes the main content lay itself out again through its
    // visibility listener.
    if (filmstrip != nullptr)
        filmstrip->setVisible(settings.filmstripVisible);
}

void MainComponent::saveSettings(juce::PropertySet& properties) const
{
    settings.save(properties);
}

void MainComponent::tryToCloseDocumentAsync(juce::Component* component,
                                            std::function<void(bool)> callback)
{
    // Runs the close check synchronously and passes its result straight on, so the callback has
    // already run when this returns.
    callback(tryToCloseDocument(component));
}

bool MainComponent::tryToCloseDocument(juce::Component* component)
{
    auto* holder = dynamic_cast<ViewportHolder*>(component);
    if (holder == nullptr)
        return false;
    MyViewport* viewport = holder->getContent();
    // A holder without a viewport closes without any questions.
    if (viewport == nullptr)
        return true;
    ImageView* view = viewport->getImageView();
    if (view != nullptr && viewport->getDocumentId() > 0 && view->getAnnotations().isModified())
    {
        const int answer = juce::AlertWindow::showYesNoCancelBox(
            juce::MessageBoxIconType::QuestionIcon, "Unsaved Annotations",
            "There are unsaved annotations. Do you want to save changes?", "Yes", "No", "Cancel",
            this, nullptr);
        // From showYesNoCancelBox, 1 is Yes, 2 is No and 0 is Cancel; No closes the document
        // without saving.
        if (answer == 0) // cancel
            return false;
        const juce::String file = AnnotationSet::annotationFileFor(view->getFilePath());
        // A failed save keeps the document open, so the annotations are not lost with it.
        if (answer == 1 && view->getAnnotations().isModified() &&
            !view->getAnnotations().saveAnnotations(file))
        {
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                                   "Error saving annotations",
                                                   "Unable to save annotations to " + file);
            return false;
        }
    }
    // Clearing the current viewport makes the next polls take the panel's new active document as
    // current.
    if (viewport == currentViewport)
    {
        currentViewport = nullptr;
        pollCountdown = 2;
    }
    if (viewport->getDocumentId() > 0)
        viewport->closeChannels();
    else
        refreshCommandStates(); // the parent's split commands may turn on again
    // The graph stops its thread and stores its state while the view is still there.
    ImageCommands::closeGraph(*holder);
    // The row's picture shares the view's decode threads: it goes first.
    if (filmstrip != nullptr && viewport->getDocumentId() > 0)
        filmstrip->removeEntry(viewport->getDocumentId());
    // Saves the per-image view state and stops the view's decoding.
    viewport->setImageView(nullptr);
    return true;
}

bool MainComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    return mainWindow.isInterestedInFileDrag(files);
}

void MainComponent::filesDropped(const juce::StringArray& files, int x, int y)
{
    mainWindow.filesDropped(files, x, y);
}
