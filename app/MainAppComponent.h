#pragma once

#include "ImageViewList.h"
#include "MainComponent.h"
#include "StatusBarComp.h"
#include "ToolbarComp.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// Content of the main window: document area, toolbar, filmstrip, file label and status bar,
// laid out from the window size on every resize and whenever the filmstrip is shown or hidden.
//
// Owns its children (created in that order) and the main component it is given. Message
// thread only.
class MainAppComponent : public juce::Component, private juce::ComponentListener
{
public:
    static constexpr int fileLabelHeight = 16;

    struct Layout
    {
        juce::Rectangle<int> document, toolbar, filmstrip, fileLabel, statusBar;
    };

    // Bounds of the children in a content area of width w and height h.
    static Layout computeLayout(int w, int h, int filmstripWidth, bool filmstripVisible);

    MainAppComponent(std::unique_ptr<MainComponent> mainComponent,
                     juce::ApplicationCommandManager& commandManager);
    ~MainAppComponent() override;

    // The thumbnail cell width plus the look-and-feel's scroll-bar thickness.
    int getFilmstripWidth();

    void resized() override;

    MainComponent& getMainComponent() { return *mainComponent; }
    ToolbarComp& getToolbar() { return toolbar; }
    ImageViewList& getFilmstrip() { return filmstrip; }
    juce::Label& getFileLabel() { return fileLabel; }
    StatusBarComp& getStatusBar() { return statusBar; }

private:
    void componentVisibilityChanged(juce::Component& component) override;

    std::unique_ptr<MainComponent> mainComponent;
    ToolbarComp toolbar;
    ImageViewList filmstrip;
    juce::Label fileLabel;
    StatusBarComp statusBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainAppComponent)
};
