// The commands and menus of the document area.
#include "CommandIds.h"
#include "MainAppWindow.h"
#include "MainComponent.h"
#include "MyViewport.h"

namespace
{
struct CommandText
{
    juce::CommandID id;
    const char* name;
    const char* description;
    const char* category;
};

// In the order getAllCommands lists them; raw layers are added as a range.
const CommandText commandTexts[] = {
    {CommandIds::openFile, "Open File", "Choose a file to open", "File"},
    {CommandIds::closeFile, "Close File", "Close the current open file", "File"},
    {CommandIds::exitApp, "Exit", "Exits the application", "File"},
    {CommandIds::zoomIn, "Zoom In", "Zooms in on the current image", "View"},
    {CommandIds::zoomOut, "Zoom Out", "Zooms out on the current image", "View"},
    {CommandIds::openRecentFirst, "Open MRU File", "Choose a recently open file to open", "File"},
    {CommandIds::rawLayerFirst, "View Raw Layer", "Zoom to a particular raw layer", "Raw Layers"},
    {CommandIds::rotateRight, "Rotate Right", "Rotate current view 90 degrees clockwise", "View"},
    {CommandIds::rotateLeft, "Rotate Left", "Rotate current view 90 degrees counter-clockwise",
     "View"},
    {CommandIds::joystickMode, "Joystick Mode", "Toggle joystick mouse operation mode", "View"},
    {CommandIds::exportFile, "Export to file...", "Exports current image to another file", "File"},
};

const CommandText* textFor(juce::CommandID id)
{
    if (id >= CommandIds::openRecentFirst && id <= CommandIds::openRecentLast)
        id = CommandIds::openRecentFirst;
    if (id >= CommandIds::rawLayerFirst && id <= CommandIds::rawLayerLast)
        id = CommandIds::rawLayerFirst;
    for (const auto& text : commandTexts)
        if (text.id == id)
            return &text;
    return nullptr;
}
} // namespace

void MainComponent::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    for (const auto& text : commandTexts)
    {
        if (text.id == CommandIds::openRecentFirst)
            for (auto id = CommandIds::openRecentFirst; id <= CommandIds::openRecentLast; ++id)
                commands.add(id);
        else if (text.id == CommandIds::rawLayerFirst)
            for (auto id = CommandIds::rawLayerFirst; id <= CommandIds::rawLayerLast; ++id)
                commands.add(id);
        else
            commands.add(text.id);
    }
}

void MainComponent::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const CommandText* text = textFor(id);
    if (text == nullptr)
        return;
    info.setInfo(text->name, text->description, text->category, 0);
    const bool withImage = viewHasImage();
    const ImageView* view = withImage ? currentViewport->getImageView() : nullptr;
    switch (id)
    {
    case CommandIds::openFile:
        info.addDefaultKeypress('o', juce::ModifierKeys::commandModifier);
        break;
    case CommandIds::closeFile:
    case CommandIds::rotateRight:
    case CommandIds::rotateLeft:
    case CommandIds::joystickMode:
        info.setActive(withImage);
        break;
    case CommandIds::zoomIn:
        info.setActive(withImage && view->canZoomIn());
        break;
    case CommandIds::exportFile:
        info.setActive(withImage && !view->isExportBusy());
        break;
    case CommandIds::zoomOut:
        info.setActive(withImage && view->canZoomOut());
        break;
    default:
        if (id >= CommandIds::rawLayerFirst && id <= CommandIds::rawLayerLast && withImage)
        {
            const auto& levels = view->getLevelList();
            const size_t n = static_cast<size_t>(id - CommandIds::rawLayerFirst);
            const auto& layer = view->getLayer();
            info.setTicked(n < levels.size() && layer &&
                           layer->getLevelSize().width == levels[n].width &&
                           layer->getLevelSize().height == levels[n].height);
        }
        break;
    }
}

bool MainComponent::perform(const InvocationInfo& info)
{
    const juce::CommandID id = info.commandID;
    if (id == CommandIds::openFile)
        chooseAndOpenFile();
    else if (id >= CommandIds::openRecentFirst && id <= CommandIds::openRecentLast)
        openDocument(mainWindow.getRecentFile(id - CommandIds::openRecentFirst + 1));
    else if (id == CommandIds::closeFile)
        closeActiveDocument();
    else if (id == CommandIds::exitApp)
        exitApplication();
    else if (id == CommandIds::exportFile)
        exportCurrentView();
    else if (textFor(id) == nullptr)
        return false;
    else if (viewHasImage())
    {
        ImageView* view = currentViewport->getImageView();
        if (id == CommandIds::zoomIn)
            currentViewport->zoomIn(true);
        else if (id == CommandIds::zoomOut)
            currentViewport->zoomOut(true);
        else if (id == CommandIds::rotateRight)
            currentViewport->rotateTo((view->getRotation() + 1) & 3, true);
        else if (id == CommandIds::rotateLeft)
            currentViewport->rotateTo((view->getRotation() + 3) & 3, true);
        else if (id == CommandIds::joystickMode)
            currentViewport->toggleJoystick();
        else if (id >= CommandIds::rawLayerFirst && id <= CommandIds::rawLayerLast)
        {
            const auto& levels = view->getLevelList();
            const size_t n = static_cast<size_t>(id - CommandIds::rawLayerFirst);
            if (n < levels.size())
                currentViewport->viewRawLayer(levels[n].width, levels[n].height);
        }
        if (auto* holder = currentViewport->getParentComponent())
            holder->resized();
    }
    refreshCommandStates();
    return true;
}

void MainComponent::refreshCommandStates()
{
    mainWindow.getCommandManager().commandStatusChanged();
}

void MainComponent::chooseAndOpenFile()
{
    // ".svs" is a TIFF too; the viewer reads it like ".tif".
    fileChooser = std::make_unique<juce::FileChooser>("Choose file to load", settings.lastFolder,
                                                      "*.tiff;*.tif;*.svs");
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode |
                                 juce::FileBrowserComponent::canSelectFiles,
                             [this](const juce::FileChooser& chooser)
                             {
                                 const juce::File file = chooser.getResult();
                                 if (file == juce::File())
                                     return;
                                 if (openDocument(file.getFullPathName()))
                                 {
                                     settings.lastFolder = file.getParentDirectory();
                                     mainWindow.addRecentFile(file.getFullPathName());
                                     menuItemsChanged();
                                 }
                             });
}

void MainComponent::closeActiveDocument()
{
    if (auto* active = getActiveDocument(); active != nullptr && viewHasImage())
        closeDocumentAsync(active, true, nullptr);
}

void MainComponent::exitApplication()
{
    if (!closeAllDocuments(true))
        return;
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

juce::StringArray MainComponent::getMenuBarNames()
{
    return {"File", "View"};
}

juce::PopupMenu MainComponent::getMenuForIndex(int index, const juce::String&)
{
    juce::ApplicationCommandManager* commands = &mainWindow.getCommandManager();
    juce::PopupMenu menu;
    if (index == 0)
    {
        menu.addCommandItem(commands, CommandIds::openFile);
        menu.addCommandItem(commands, CommandIds::closeFile);
        menu.addCommandItem(commands, CommandIds::exportFile);
        menu.addSeparator();
        for (int n = 1; n <= CommandIds::openRecentLast - CommandIds::openRecentFirst + 1; ++n)
        {
            const juce::String entry = mainWindow.getRecentFile(n);
            if (entry.isEmpty())
                break;
            juce::String shown = entry;
            if (entry.startsWithIgnoreCase("http:"))
            {
                const int slash = entry.indexOf(7, "/");
                shown = slash >= 0 ? entry.substring(slash + 1) : juce::String();
            }
            menu.addCommandItem(commands, CommandIds::openRecentFirst + n - 1,
                                juce::String(n) + "\t " + shown);
        }
        menu.addCommandItem(commands, CommandIds::exitApp);
    }
    else if (index == 1)
    {
        menu.addCommandItem(commands, CommandIds::zoomIn);
        menu.addCommandItem(commands, CommandIds::zoomOut);
    }
    return menu;
}
