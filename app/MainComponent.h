#pragma once

#include "AppSettings.h"
#include "CommandStates.h"
#include "core/vx_ptr.h"
#include "core/vx_tileloader_base.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainAppWindow;
class MyViewport;
class ViewportHolder;
class StatusBarComp;
class ImageViewList;
class RemoteDocumentOpener;
class OpenDialogUrlField;
struct PreparedSlide;
class ChannelMerge;
class TabCloseButtons;
class ClipboardOwner;

// The document area of the main window: a multi-document panel (one document per image, each a
// ViewportHolder with a MyViewport and its ImageView, shown as tabs or floating windows) that
// is also the menu-bar model and the first command target. It keeps the application settings
// that documents and dialogs use while the viewer runs. The active document's decode threads
// run; the others are paused by the 100 ms poll, which acts two ticks after the active document
// last changed and then hands the status bar over to it.
//
// Created by the main window before the content component, which then owns it and hands it
// the status bar, filmstrip and file label (setChildren) before anything else is called.
// Message thread only.
class MainComponent : public juce::MultiDocumentPanel,
                      public juce::MenuBarModel,
                      public juce::FileDragAndDropTarget,
                      public juce::ApplicationCommandTarget
{
public:
    explicit MainComponent(MainAppWindow& window);
    ~MainComponent() override;

    void setChildren(StatusBarComp* statusBar, ImageViewList* filmstrip, juce::Label* fileLabel);
    // The application settings file: new viewports read their magnifier defaults from it and
    // the "Viewer Preferences" dialog edits it. Not owned; null until the application sets it.
    void setApplicationSettings(juce::PropertiesFile* settingsFile);

    // Opens a file by its full name (see openDocument); true when it opened.
    bool openFile(const juce::String& fullName) { return openDocument(fullName); }
    // Opens every image of a slide file (or of the file a ".sis" link names) as a document;
    // activates the document instead when the file is already open. A file that does not
    // open gives the "Error opening file" box. A slide on a web server opens in the background:
    // the result is then false, and the name enters the recent files once it has opened.
    bool openDocument(const juce::String& path);
    // Shows a loader made elsewhere (the three-file merge) as a new document named `name`;
    // activates the document of that name instead when it is open.
    bool openLoaderDocument(const juce::String& name, const vx_ptr<vx_tileloader_base>& loader);
    // Sets the main window's file label for the current document.
    void updateFileLabel();
    // The "Export to file..." command on the current document (the crop tool runs it too, once
    // a crop rectangle is drawn).
    void exportCurrentView();
    MyViewport* getCurrentViewport() const;
    // The filmstrip picked the document whose view has this identifier.
    void filmstripItemSelected(int documentId);

    void loadSettings(const juce::PropertySet& settings);
    void saveSettings(juce::PropertySet& settings) const;
    const AppSettings& getSettings() const { return settings; }

    // Timer hooks of the main window: the active viewport's auto-scroll step (every 20 ms) and
    // the active-document poll (every 100 ms).
    void autoScrollStep();
    void pollActiveDocument();

    // Layout: floating windows tiled in document order, each `horizontally` full width and a
    // share of the height, otherwise full height and a share of the width.
    void tileDocuments(bool horizontally);
    // Floating windows (true) or tabs; minimised windows are restored before tabs come.
    void setFloatingLayout(bool floating);
    bool isFloatingLayout() const { return getLayoutMode() == FloatingWindows; }
    // The floating window frame of a document (null in tabbed mode).
    juce::Component* windowOf(juce::Component* document) const;
    // The viewport of a document, or null.
    MyViewport* viewportOf(juce::Component* document) const;

    // MultiDocumentPanel
    void tryToCloseDocumentAsync(juce::Component* component,
                                 std::function<void(bool)> callback) override;
    bool tryToCloseDocument(juce::Component* component) override;
    void activeDocumentChanged() override;
    void resized() override;
    juce::MultiDocumentPanelWindow* createNewDocumentWindow() override;

    // MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int index, const juce::String& name) override;
    void menuItemSelected(int, int) override {}

    // FileDragAndDropTarget: drops on the document area are the main window's.
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform(const InvocationInfo& info) override;

    // The snapshot the command states are judged from.
    CommandContext commandContext() const;

private:
    // Adds image `index` of the file as a document; false, with the reason, when it does not
    // open. A prepared slide (one on a server) comes with everything read.
    bool addImageDocument(const juce::String& path, int index, int count, juce::String& reason,
                          const PreparedSlide* prepared = nullptr);
    // Puts a viewport whose view is open into a new document; false (and nothing kept) when
    // the panel refuses it.
    bool addViewportDocument(std::unique_ptr<MyViewport> viewport);
    std::unique_ptr<MyViewport> makeViewport(const juce::String& name, int documentId);
    void prepareViewport(MyViewport& viewport);
    bool viewHasImage() const;
    void refreshCommandStates();
    void chooseAndOpenFile();
    void closeActiveDocument();
    void closeActiveDocumentLater();
    void exitApplication();
    // "Error opening file": the file's name, and on a second line why.
    static void showOpenError(const juce::String& path, const juce::String& reason,
                              const juce::String& first = "Unable to open file ");
    // Tells once about a document none of whose visible tiles could be decoded.
    void reportFailedViews();
    void handOverTo(MyViewport* active);

    // Documents.
    MyViewport* findViewport(int documentId) const;
    juce::Component* documentOf(const MyViewport* viewport) const;
    // The document a channel view was split from (itself for a normal document).
    MyViewport* splitSource(MyViewport* viewport) const;
    SplitState splitStateOf(MyViewport* viewport) const;
    void splitChannels(bool asGray);
    void closeChannelsOfCurrent();
    void addChannelWindow(std::unique_ptr<MyViewport> window);
    void removeChannelWindow(MyViewport* window);
    void restoreMinimisedWindows();

    // Commands with dialogs or several steps.
    void performViewCommand(juce::CommandID id);
    void copyToClipboard();
    void showFileProperties();
    void showViewerPreferences();
    void showLockDialog();

    MainAppWindow& mainWindow;
    StatusBarComp* statusBar = nullptr;
    ImageViewList* filmstrip = nullptr;
    juce::Label* fileLabel = nullptr;
    juce::PropertiesFile* appSettings = nullptr;
    AppSettings settings;
    // Safe: the panel may delete documents without asking (closing all at shut-down).
    juce::Component::SafePointer<MyViewport> currentViewport;
    int documentCounter = 1;
    int pollCountdown = 0;
    std::unique_ptr<OpenDialogUrlField> urlField; // the Open dialog's hook; outlives the dialog
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<RemoteDocumentOpener> remoteOpener;
    std::unique_ptr<ChannelMerge> channelMerge;
    std::unique_ptr<TabCloseButtons> tabCloseButtons;
    std::unique_ptr<ClipboardOwner> clipboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
