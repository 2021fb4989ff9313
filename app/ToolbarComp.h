#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The toolbar strip above the document area: one toolkit Toolbar spanning the component's
// width at 32 pixels. Its command buttons come with the command table; until then it is
// empty. Message thread only; owned by the main window's content component.
class ToolbarComp : public juce::Component
{
public:
    explicit ToolbarComp(juce::ApplicationCommandManager& commandManager);

    void resized() override;

    juce::Toolbar& getToolbar() { return toolbar; }

private:
    juce::ApplicationCommandManager& commands;
    juce::Toolbar toolbar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToolbarComp)
};
