#include "ToolbarComp.h"

ToolbarComp::ToolbarComp(juce::ApplicationCommandManager& commandManager) : commands(commandManager)
{
    addAndMakeVisible(toolbar);
}

void ToolbarComp::resized()
{
    constexpr int thickness = 32;
    if (toolbar.isVertical())
        toolbar.setBounds(0, 0, thickness, getHeight());
    else
        toolbar.setBounds(0, 0, getWidth(), thickness);
}
