// The commands of the document area: their information and states (from the command table)
// and what each does.
#include "AnnotationsDialog.h"
#include "ChannelMerge.h"
#include "CommandIds.h"
#include "CommandTable.h"
#include "ImageCommands.h"
#include "MainAppComponent.h"
#include "MainAppWindow.h"
#include "MainComponent.h"
#include "MyViewport.h"
#include "OpenDialogUrlField.h"
#include "ViewportHolder.h"

void MainComponent::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    // Only ids from the command table are listed; for any other id, getCommandInfo leaves the info
    // untouched and perform returns false.
    commands.addArray(CommandTable::listedIds());
}

CommandContext MainComponent::commandContext() const
{
    // With no current viewport, only the document count, layout and filmstrip flags are filled;
    // every other field keeps its CommandContext default.
    CommandContext c;
    c.documentCount = getNumDocuments();
    c.floatingLayout = isFloatingLayout();
    c.filmstripVisible = filmstrip != nullptr && filmstrip->isVisible();
    // Reading the SafePointer once gives a plain pointer for the rest of the method; it is null
    // once the panel has deleted the document.
    MyViewport* viewport = currentViewport;
    if (viewport == nullptr)
        return c;
    const ImageView* view = viewport->getImageView();
    c.hasImageView = view != nullptr;
    c.viewHasImage = viewHasImage();
    // Channel views carry a negative document id (see splitSource), so only a positive id counts
    // as a normal document.
    c.normalDocument = viewport->getDocumentId() > 0;
    if (c.viewHasImage)
    {
        c.canZoomIn = view->canZoomIn();
        c.canZoomOut = view->canZoomOut();
        // storedLevel is the index of the stored level whose size equals the displayed layer's
        // level size; with levels 4000x3000, 1000x750 and a layer of 1000x750 it is 1. When
        // several match, the last wins; when none match, the default stays.
        const auto& levels = view->getLevelList();
        const auto size = view->getLayer()->getLevelSize();
        for (size_t n = 0; n < levels.size(); ++n)
            if (levels[n].width == size.width && levels[n].height == size.height)
                c.storedLevel = static_cast<int>(n);
    }
    if (auto* thumbnail = viewport->getThumbnail())
    {
        c.thumbnailAvailable = true;
        c.thumbnailShown = thumbnail->getComponent().isVisible();
    }
    c.magnifierAvailable = viewport->getMagnifier() != nullptr;
    // Shown is only reported when a magnifier exists.
    c.magnifierShown = c.magnifierAvailable && viewport->isMagnifierShown();
    c.smoothZoom = viewport->getSmoothZoom();
    c.cropToolSelected = viewport->getToolIndex() == MyViewport::cropToolIndex;
    // Undo and redo follow the annotations whenever there is a view, even one without an image.
    if (view != nullptr)
    {
        c.canUndo = view->getAnnotations().canUndo();
        c.canRedo = view->getAnnotations().canRedo();
    }
    const SplitState split = splitStateOf(viewport);
    c.canSplitRgb = canSplit(split, false);
    c.canSplitGray = canSplit(split, true);
    // True both for a source that has channel windows and for a channel view itself.
    c.hasChannels = !viewport->getChannelWindows().empty() || viewport->getDocumentId() < 0;
    return c;
}

void MainComponent::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const CommandRow* row = CommandTable::find(id);
    if (row == nullptr)
        return;
    info.setInfo(row->name, row->description, row->category, 0);
    // A key of 0 means the row has no default shortcut; otherwise the key goes with the command
    // modifier.
    if (row->key != 0)
        info.addDefaultKeypress(row->key, juce::ModifierKeys::commandModifier);
    if (id == CommandIds::redoAnnotation)
    {
        // Redo also gets command+shift+Z and command+Y, on top of any key from the table.
        info.addDefaultKeypress('z', juce::ModifierKeys::commandModifier |
                                         juce::ModifierKeys::shiftModifier);
        info.addDefaultKeypress('y', juce::ModifierKeys::commandModifier);
    }
    // The state is judged from a fresh snapshot on every query, so menu items show the view as it
    // is now.
    const CommandState state = commandState(*row, id, commandContext());
    info.setActive(state.enabled);
    info.setTicked(state.ticked);
}

bool MainComponent::perform(const InvocationInfo& info)
{
    namespace C = CommandIds;
    const juce::CommandID id = info.commandID;
    const CommandRow* row = CommandTable::find(id);
    if (row == nullptr)
        return false;
    // A command whose feature has not landed, or whose precondition is gone (a key press
    // races the menu's state), does nothing.
    if (!commandState(*row, id, commandContext()).enabled)
        return true;
    switch (id)
    {
    case C::openFile:
        chooseAndOpenFile();
        break;
    case C::closeFile:
        closeActiveDocument();
        break;
    case C::exitApp:
        exitApplication();
        break;
    case C::openSeparateRgb:
        // The merge helper is made on first use and then reused; its callback shows the merged
        // loader as a document through openLoaderDocument.
        if (channelMerge == nullptr)
            channelMerge = std::make_unique<ChannelMerge>(
                [this](const juce::String& name, const vx_ptr<vx_tileloader_base>& loader)
                { openLoaderDocument(name, loader); });
        channelMerge->start(settings.lastFolder);
        break;
    case C::fileProperties:
        showFileProperties();
        break;
    case C::exportFile:
        exportCurrentView();
        break;
    case C::copyToClipboard:
        copyToClipboard();
        break;
    case C::splitRgb:
    case C::splitGray:
        splitChannels(id == C::splitGray);
        break;
    case C::closeChannels:
        closeChannelsOfCurrent();
        break;
    case C::viewFilmstrip:
        if (filmstrip != nullptr)
        {
            filmstrip->setVisible(!filmstrip->isVisible());
            // The filmstrip's visibility is kept in the settings so that saveSettings stores it.
            settings.filmstripVisible = filmstrip->isVisible();
        }
        break;
    case C::windowedView:
        setFloatingLayout(true);
        break;
    case C::tabbedView:
        setFloatingLayout(false);
        break;
    case C::tileHorizontally:
    case C::tileVertically:
        tileDocuments(id == C::tileHorizontally);
        break;
    case C::scrollLock:
        showLockDialog();
        break;
    case C::viewPreferences:
        showViewerPreferences();
        break;
    default:
        if (id >= C::openRecentFirst && id <= C::openRecentLast)
            openDocument(mainWindow.getRecentFile(id - C::openRecentFirst + 1));
        else
            performViewCommand(id);
        break;
    }
    // Every handled command ends by re-querying the command states, so ticks and enabled items
    // follow what it changed.
    refreshCommandStates();
    return true;
}

namespace
{
// The viewport's tool modes, in region-type order.
int toolModeOf(juce::CommandID id)
{
    namespace C = CommandIds;
    // Maps each annotation tool command to its region type; any other id, including the output
    // crop tool, gives the crop tool index.
    switch (id)
    {
    case C::freehandTool:
        return AnnotationPath::freehand;
    case C::rectangleTool:
        return AnnotationPath::rectangle;
    case C::ellipseTool:
        return AnnotationPath::ellipse;
    case C::arrowTool:
        return AnnotationPath::arrow;
    case C::rulerTool:
        return AnnotationPath::ruler;
    default:
        return MyViewport::cropToolIndex;
    }
}
} // namespace

// Commands on the current view.
void MainComponent::performViewCommand(juce::CommandID id)
{
    namespace C = CommandIds;
    MyViewport* viewport = currentViewport;
    ImageView* view = viewport != nullptr ? viewport->getImageView() : nullptr;
    // Every view command needs a current viewport that holds an image view; without one the
    // command does nothing.
    if (view == nullptr)
        return;
    switch (id)
    {
    case C::zoomIn:
        viewport->zoomIn(true);
        break;
    case C::zoomOut:
        viewport->zoomOut(true);
        break;
    case C::rotateRight:
        // Rotation counts quarter turns from 0 to 3; adding 1 and masking with 3 wraps 3 to 0, and
        // adding 3 (one turn back) wraps 0 to 3.
        viewport->rotateTo((view->getRotation() + 1) & 3, true);
        break;
    case C::rotateLeft:
        viewport->rotateTo((view->getRotation() + 3) & 3, true);
        break;
    case C::joystickMode:
        viewport->toggleJoystick();
        break;
    case C::viewThumbnail:
        if (auto* thumbnail = viewport->getThumbnail())
        {
            thumbnail->getComponent().setVisible(!thumbnail->getComponent().isVisible());
            // The thumbnail's visibility is kept in the settings; new channel windows take it from
            // there.
            settings.thumbnailVisible = thumbnail->getComponent().isVisible();
        }
        break;
    case C::viewMagnifier:
        viewport->setMagnifierShown(!viewport->isMagnifierShown());
        break;
    case C::smoothMagnified:
        viewport->setSmoothZoom(!viewport->getSmoothZoom());
        break;
    case C::labelTiles:
        view->setLabelTiles(!view->getLabelTiles());
        break;
    case C::freehandTool:
    case C::rectangleTool:
    case C::ellipseTool:
    case C::arrowTool:
    case C::rulerTool:
    case C::outputCropTool:
        viewport->selectTool(toolModeOf(id));
        // Each tool, the crop tool included, gets the crosshair cursor.
        view->setMouseCursor(juce::MouseCursor::CrosshairCursor);
        break;
    case C::undoAnnotation:
    case C::redoAnnotation:
        // The view is repainted only when undo or redo reported a change.
        if (id == C::undoAnnotation ? view->getAnnotations().undo() : view->getAnnotations().redo())
            view->repaint();
        break;
    case C::editAnnotations:
        AnnotationsDialog::show(view->getAnnotations(),
                                [safe = juce::Component::SafePointer<ImageView>(view)]
                                {
                                    if (safe != nullptr)
                                        safe->repaint();
                                });
        break;
    case C::markAnnotationsChanged:
        view->getAnnotations().setModified(true);
        break;
    case C::adjustLevels:
        ImageCommands::adjustLevels(*view);
        break;
    case C::advancedGraphing:
    case C::graphSelection:
        // Graph commands need the viewport to sit inside a ViewportHolder; otherwise they do
        // nothing.
        if (auto* holder = dynamic_cast<ViewportHolder*>(viewport->getParentComponent()))
        {
            if (id == C::advancedGraphing)
                ImageCommands::toggleGraph(*holder, settings);
            else
                ImageCommands::handGraphSelection(*holder);
        }
        break;
    default:
        if (id >= C::rawLayerFirst && id <= C::rawLayerLast)
        {
            const auto& levels = view->getLevelList();
            // Raw-layer ids index the level list: rawLayerFirst + 1 shows level 1. An id past the
            // end of the list does nothing.
            const size_t n = static_cast<size_t>(id - C::rawLayerFirst);
            if (n < levels.size())
                viewport->viewRawLayer(levels[n].width, levels[n].height);
        }
        // "Select Image Server File", "Slide Annotations" and "Seam Carve Thumbnail" only
        // report success.
        return;
    }
    // After a view command, the holder's layout runs again so that its children follow the change.
    if (auto* holder = viewport->getParentComponent())
        holder->resized();
}

void MainComponent::refreshCommandStates()
{
    mainWindow.getCommandManager().commandStatusChanged();
}

void MainComponent::chooseAndOpenFile()
{
    // ".svs" is a TIFF too; the viewer reads it like ".tif". The toolkit's own dialog, whose
    // file-name box also takes a slide's web address.
    fileChooser = std::make_unique<juce::FileChooser>("Choose file to load", settings.lastFolder,
                                                      "*.tiff;*.tif;*.svs", false);
    urlField = std::make_unique<OpenDialogUrlField>();
    fileChooser->launchAsync(
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [this](const juce::FileChooser& chooser)
        {
            // An address typed into the file-name box wins over any file that was chosen; it is
            // opened as a document, and its path does not update the last folder.
            if (const auto url = urlField->takeTypedUrl(); url.isNotEmpty())
            {
                openDocument(url);
                return;
            }
            const juce::File file = chooser.getResult();
            // A cancelled dialog gives an empty File.
            if (file == juce::File())
                return;
            // Only a local file that opened moves the last folder and enters the recent files.
            if (openDocument(file.getFullPathName()))
            {
                settings.lastFolder = file.getParentDirectory();
                mainWindow.addRecentFile(file.getFullPathName());
                menuItemsChanged();
            }
        },
        urlField.get());
}

void MainComponent::closeActiveDocument()
{
    // closeDocumentAsync is asked to check first that the document may close, and only when the
    // current view holds an image.
    if (auto* active = getActiveDocument(); active != nullptr && viewHasImage())
        closeDocumentAsync(active, true, nullptr);
}

void MainComponent::exitApplication()
{
    // When any document refuses to close, the quit is abandoned.
    if (!closeAllDocuments(true))
        return;
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
