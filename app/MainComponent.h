#pragma once

#include "AppSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainAppWindow;
class StatusBarComp;
class ImageViewList;

// The document area of the main window: a tabbed multi-document panel that is also the menu-bar
// model and the first command target. It keeps the application settings that documents and
// dialogs use while the viewer runs.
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

    // Opens a file by its full name; true when it opened. Only checks that the file exists and
    // can be read, and shows its path in the file label, until documents exist.
    bool openFile(const juce::String& fullName);

    void loadSettings(const juce::PropertySet& settings);
    void saveSettings(juce::PropertySet& settings) const;
    const AppSettings& getSettings() const { return settings; }

    // Timer hooks of the main window: the active viewport's auto-scroll step (every 20 ms) and
    // the active-document poll (every 100 ms).
    void autoScrollStep() {}
    void pollActiveDocument() {}

    // MultiDocumentPanel
    void tryToCloseDocumentAsync(juce::Component* component,
                                 std::function<void(bool)> callback) override;
    bool tryToCloseDocument(juce::Component* component) override;

    // MenuBarModel
    juce::StringArray getMenuBarNames() override { return {}; }
    juce::PopupMenu getMenuForIndex(int, const juce::String&) override { return {}; }
    void menuItemSelected(int, int) override {}

    // FileDragAndDropTarget: drops on the document area are the main window's.
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>&) override {}
    void getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform(const InvocationInfo&) override { return false; }

private:
    MainAppWindow& mainWindow;
    StatusBarComp* statusBar = nullptr;
    ImageViewList* filmstrip = nullptr;
    juce::Label* fileLabel = nullptr;
    AppSettings settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
