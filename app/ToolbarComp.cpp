/*
 * Builds the toolbar once from the item factory and sizes it to a 32-pixel strip along the edge
 * its orientation calls for.
 */
#include "ToolbarComp.h"

#include "ViewerToolbarItemFactory.h"

ToolbarComp::ToolbarComp(juce::ApplicationCommandManager& commandManager)
{
    addAndMakeVisible(toolbar);
    ViewerToolbarItemFactory factory(commandManager);
    toolbar.addDefaultItems(factory);
}

void ToolbarComp::resized()
{
    constexpr int thickness = 32;
    if (toolbar.isVertical())
        toolbar.setBounds(0, 0, thickness, getHeight());
    else
        toolbar.setBounds(0, 0, getWidth(), thickness);
}
