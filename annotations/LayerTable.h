#pragma once

#include "AnnotationLayer.h"
#include "AnnotationsTable.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class AnnotationSet;

// The content of the "Annotations" dialog: the layers of a document's annotation set (Id,
// colour, name) above the regions of the selected layer. Every change goes into the set at
// once (nothing waits for "OK"), and onChanged lets the view repaint. The selected layer
// receives the regions drawn next.
//
// Rows hold layer Ids and are read from the set each time, so the table never shows a layer
// the set no longer has. Deleting a layer that holds regions asks first (the set's
// confirmDeleteLayer); an empty one goes at once.
//
// Message thread only; owned by its dialog window. The set must outlive it.
class LayerTable : public juce::Component, public juce::TableListBoxModel
{
public:
    // How a colour is chosen: by default the modal "Choose Layer Color" dialog, which calls
    // `done` with the chosen colour when the user pressed OK.
    using ColourChooser =
        std::function<void(juce::Colour current, std::function<void(juce::Colour)> done)>;

    LayerTable(AnnotationSet& set, std::function<void()> onChanged);

    int getSelectedLayer() const { return selectedLayer; }
    const std::vector<int>& getLayerIds() const { return layerIds; }
    AnnotationsTable& getRegionTable() { return regionTable; }
    juce::Button& getDeleteItemButton() { return deleteItemButton; }

    void selectLayerRow(int row);
    void addLayer();
    // Deletes the selected layer (asking first when it holds regions); false when nothing
    // was deleted.
    bool deleteSelectedLayer();
    // Both false for a row outside the table or no change.
    bool setLayerColour(int row, juce::Colour colour);
    bool setLayerName(int row, const juce::String& name);
    bool deleteSelectedRegion();
    void chooseColour(int row);
    ColourChooser colourChooser;

    int getNumRows() override { return static_cast<int>(layerIds.size()); }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height,
                            bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height,
                   bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected,
                                             juce::Component* existing) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    void resized() override;

private:
    AnnotationLayer* layerAt(int row) const;
    void refreshRows();
    void changed();

    AnnotationSet& set;
    std::function<void()> onChanged;
    std::vector<int> layerIds;
    int selectedLayer = -1;
    juce::TableListBox layerList {"LayerTable", this};
    AnnotationsTable regionTable;
    juce::TextButton okButton {"OK"};
    juce::DrawableButton addButton {"Add", juce::DrawableButton::ImageFitted};
    juce::DrawableButton deleteButton {"Del", juce::DrawableButton::ImageFitted};
    juce::DrawableButton deleteItemButton {"DelItem", juce::DrawableButton::ImageFitted};
    bool selecting = false;
};
