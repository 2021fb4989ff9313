#pragma once

#include "PropertyRows.h"
#include "UiTrace.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

// The "Properties" page of the properties dialog: a two-column table of names and values
// without a header, inset 8 pixels. A long description is wrapped over several rows at
// `wrapWidth` pixels of the table's font.
//
// Filled once (fillProperties) before the dialog shows. Message thread only; owns its table.
class PropertiesTableComponent : public juce::Component,
                                 public juce::TableListBoxModel,
                                 public TraceDescribed
{
public:
    static constexpr int defaultWrapWidth = 400;

    PropertiesTableComponent();

    void fillProperties(const juce::String& filePath, vx_tileloader_base* loader, int imageIndex,
                        bool hideTileRows);
    const std::vector<PropertyRow>& getRows() const { return rows; }

    int getNumRows() override { return rowCount; }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height,
                            bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height,
                   bool selected) override;
    // A value cut short by the column shows whole as the cell's tooltip.
    juce::String getCellTooltip(int row, int column) override;

    // TraceDescribed: "name=value" per row, one a line.
    juce::String describeForTrace() const override;

    void resized() override;

private:
    juce::StringArray wrapLines(const juce::String& text) const;

    std::vector<PropertyRow> rows;
    juce::TableListBox table;
    juce::Font font;
    int rowCount = 0;
    int wrapWidth = defaultWrapWidth;
    bool hideTileRows = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PropertiesTableComponent)
};
