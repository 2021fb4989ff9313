#pragma once

#include "AnnotationPath.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class AnnotationSet;

// The region table of the "Annotations" dialog: the regions of one layer with their Id and an
// editable text. A text edit (Return or leaving the editor) is written into the region at once.
//
// Message thread only; owned by the LayerTable. The set must outlive it.
class AnnotationsTable : public juce::Component, public juce::TableListBoxModel
{
public:
    AnnotationsTable(AnnotationSet& set, std::function<void()> onChanged);

    void showRegions(std::vector<vx_ptr<AnnotationPath>> layerRegions);
    const std::vector<vx_ptr<AnnotationPath>>& getRegions() const { return regions; }
    int getSelectedRow() const { return table.getSelectedRow(); }
    void selectRow(int row) { table.selectRow(row); }
    // Writes a region's text; false for a row outside the table or an unchanged text.
    bool setRegionText(int row, const juce::String& text);
    // Deletes the selected region from the set and the table; false when none is selected.
    bool deleteSelectedRegion();
    juce::TableListBox& getTable() { return table; }

    int getNumRows() override { return static_cast<int>(regions.size()); }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height,
                            bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height,
                   bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected,
                                             juce::Component* existing) override;
    void resized() override;

private:
    AnnotationSet& set;
    std::function<void()> onChanged;
    std::vector<vx_ptr<AnnotationPath>> regions;
    juce::TableListBox table {"AnnotationsTable", this};
};

// A single-line cell editor that reports its row's text when Return is pressed or it loses the
// focus (its "rowNumber" property names the row).
class AnnotationCellEditor : public juce::TextEditor
{
public:
    AnnotationCellEditor();
    std::function<void(int row, const juce::String& text)> onCommit;

private:
    void commit();
};

// Rows of both tables: the selected one in the highlight colour and outlined, the others white.
void paintAnnotationTableRow(juce::Graphics& g, int width, int height, bool selected);
