#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The graph window's toolbar (32 pixels thick): horizontal zoom, the row buttons and the row
// number (a button opening "Set Current Location"), the value-range and line-colour dialogs,
// the red, green and blue toggles of colour images, and the value readout in the width left
// over.
//
// Message thread only. `onItemClicked` receives the item id of every click.
class GraphToolbarComp : public juce::Component
{
public:
    enum ItemId
    {
        zoomInItem = 8192,
        zoomOutItem = 8193,
        rowUpItem = 8194,
        rowDownItem = 8195,
        rowDisplayItem = 8196,
        redItem = 8197,
        greenItem = 8198,
        blueItem = 8199,
        readoutItem = 8200,
        lineColourItem = 8201,
        valueRangeItem = 8202
    };
    static constexpr int thickness = 32;

    // largestDimension sizes the row number; colour adds the channel toggles.
    GraphToolbarComp(int largestDimension, bool colour);
    ~GraphToolbarComp() override;

    std::function<void(int itemId)> onItemClicked;

    void setRowText(const juce::String& text);
    juce::String getRowText() const;
    juce::Label& getReadout() { return readoutLabel; }
    void setItemEnabled(int itemId, bool enabled);
    bool isItemEnabled(int itemId) const;
    bool isToggleOn(int itemId) const;
    void setToggleOn(int itemId, bool on);
    // Where an item lies in this component (empty when it is not on the bar).
    juce::Rectangle<int> itemBounds(int itemId) const;

    void resized() override;

    class Factory;

private:
    juce::ToolbarItemComponent* item(int itemId) const;

    juce::Label readoutLabel {"Readout", " "};
    juce::Toolbar bar;
    std::unique_ptr<Factory> factory;
    bool readoutAdded = false;
};
