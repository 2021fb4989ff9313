#pragma once

#include "DocumentOpenQueue.h"
#include "RecentFileList.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MainAppComponent;
class MainComponent;

// The one main window: title bar, menu bar, content (toolbar, document area, filmstrip, file
// label, status bar), the command manager, the recent-file list, file drops and the two
// periodic timers (id 1 every 20 ms: auto-scroll; id 2 every 100 ms: active-document poll and
// filmstrip refresh).
//
// Created and destroyed by the application object on the message thread; everything here runs
// on that thread. Owns the command manager and (through the window content) the components.
class MainAppWindow : public juce::DocumentWindow,
                      public juce::FileDragAndDropTarget,
                      public juce::MultiTimer
{
public:
    static constexpr int autoScrollTimer = 1;
    static constexpr int pollTimer = 2;

    MainAppWindow();
    ~MainAppWindow() override;

    // Recent files from "MRU1".."MRU5", then the main component's keys.
    void loadSettings(const juce::PropertySet& settings);
    // Recent files as "MRU1".."MRU"+n, then the main component's keys.
    void saveSettings(juce::PropertySet& settings) const;

    void addRecentFile(const juce::String& name) { recentFiles.addRecentFile(name); }
    juce::String getRecentFile(int index) const { return recentFiles.getRecentFile(index); }

    // Opens each name through the main component, one per turn of the message loop, at most
    // `limit` of them; each one that opens becomes a recent file, and those that do not are told
    // in one box at the end.
    void openFiles(const juce::StringArray& names, int limit = INT_MAX);
    // The same at once (the start-up command line, before the message loop runs).
    void openFilesNow(const juce::StringArray& names);
    // What one hand-over from a later launch may open.
    static constexpr int maxHandedOverFiles = 20;

    // True for the file types the viewer reads: ".tif", ".tiff" and ".svs", in any case.
    static bool isOpenableFileName(const juce::String& name);

    void closeButtonPressed() override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void timerCallback(int timerID) override;
    // Keys no command took: the navigation keys of the active document.
    bool keyPressed(const juce::KeyPress& key) override;

    MainComponent& getMainComponent() { return *mainComponent; }
    MainAppComponent& getContent() { return *content; }
    juce::ApplicationCommandManager& getCommandManager() { return *commandManager; }

private:
    juce::TooltipWindow tooltipWindow;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    MainComponent* mainComponent = nullptr; // owned by content
    MainAppComponent* content = nullptr;    // owned by the window
    RecentFileList recentFiles;
    std::unique_ptr<DocumentOpenQueue> openQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainAppWindow)
};
