#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The toolbar's items: one button per command, labelled (the label is also its tooltip) and
// drawn with our own icon; each triggers its command through the command manager, which keeps
// the button enabled and toggled as the command is.
//
// Used only while the toolbar is filled; the command manager is not owned. Message thread only.
class ViewerToolbarItemFactory : public juce::ToolbarItemFactory
{
public:
    explicit ViewerToolbarItemFactory(juce::ApplicationCommandManager& commandManager);

    void getAllToolbarItemIds(juce::Array<int>& ids) override;
    void getDefaultItemSet(juce::Array<int>& ids) override;
    juce::ToolbarItemComponent* createItem(int itemId) override;

    // The label of an item, or null for an id that is not a toolbar item.
    static const char* labelFor(int itemId);

private:
    juce::ApplicationCommandManager& commands;
};
