#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The toolbar strip above the document area: one toolkit Toolbar spanning the component's
// width at 32 pixels, filled once with the default buttons (no customisation). Each button
// triggers its command, so it is enabled and toggled as the command is.
//
// Message thread only; owned by the main window's content component. The command manager
// must outlive it.
class ToolbarComp : public juce::Component
{
public:
    explicit ToolbarComp(juce::ApplicationCommandManager& commandManager);

    void resized() override;

    juce::Toolbar& getToolbar() { return toolbar; }

private:
    juce::Toolbar toolbar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToolbarComp)
};
