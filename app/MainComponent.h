#pragma once

#include "AppSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainAppWindow;
class MyViewport;
class ViewportHolder;
class StatusBarComp;
class ImageViewList;

// The document area of the main window: a tabbed multi-document panel (one document per image,
// each a ViewportHolder with a MyViewport and its ImageView) that is also the menu-bar model and
// the first command target. It keeps the application settings that documents and dialogs use
// while the viewer runs. The active document's decode threads run; the others are paused by the
// 100 ms poll, which acts two ticks after the active document last changed.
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

    // Opens a file by its full name (see openDocument); true when it opened.
    bool openFile(const juce::String& fullName) { return openDocument(fullName); }
    // Opens every image of a slide file (or of the file a ".sis" link names) as a document;
    // activates the document instead when the file is already open. A file that does not
    // open gives the "Error opening file" box.
    bool openDocument(const juce::String& path);
    // Sets the main window's file label for the current document.
    void updateFileLabel();
    // The "Export to file..." command on the current document (the crop tool runs it too, once
    // a crop rectangle is drawn).
    void exportCurrentView();
    MyViewport* getCurrentViewport() const;

    void loadSettings(const juce::PropertySet& settings);
    void saveSettings(juce::PropertySet& settings) const;
    const AppSettings& getSettings() const { return settings; }

    // Timer hooks of the main window: the active viewport's auto-scroll step (every 20 ms) and
    // the active-document poll (every 100 ms).
    void autoScrollStep();
    void pollActiveDocument();

    // MultiDocumentPanel
    void tryToCloseDocumentAsync(juce::Component* component,
                                 std::function<void(bool)> callback) override;
    bool tryToCloseDocument(juce::Component* component) override;
    void activeDocumentChanged() override { pollCountdown = 2; }
    void resized() override;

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

private:
    MyViewport* viewportOf(juce::Component* document) const;
    bool addImageDocument(const juce::String& path, int index, int count);
    bool viewHasImage() const;
    void refreshCommandStates();
    void chooseAndOpenFile();
    void closeActiveDocument();
    void exitApplication();
    static void showOpenError(const juce::String& path);

    MainAppWindow& mainWindow;
    StatusBarComp* statusBar = nullptr;
    ImageViewList* filmstrip = nullptr;
    juce::Label* fileLabel = nullptr;
    AppSettings settings;
    // Safe: the panel may delete documents without asking (closing all at shut-down).
    juce::Component::SafePointer<MyViewport> currentViewport;
    int documentCounter = 1;
    int pollCountdown = 0;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
