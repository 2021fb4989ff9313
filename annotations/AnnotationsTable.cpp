/*
 * Shows the regions of one layer in a table list box: column 1 paints each region's Id, and column
 * 2 holds an AnnotationCellEditor per row whose commits go back through setRegionText. A text
 * change marks the set modified and a deletion removes the region from the set by serial; both
 * then call onChanged.
 */
#include "AnnotationsTable.h"

#include "AnnotationSet.h"

AnnotationCellEditor::AnnotationCellEditor()
{
    setMultiLine(false);
    onReturnKey = [this] { commit(); };
    onFocusLost = [this] { commit(); };
}

void AnnotationCellEditor::commit()
{
    if (onCommit)
        onCommit(static_cast<int>(getProperties()["rowNumber"]), getText());
}

void paintAnnotationTableRow(juce::Graphics& g, int width, int height, bool selected)
{
    if (!selected)
    {
        g.fillAll(juce::Colours::white);
        return;
    }
    g.fillAll(juce::Colour(190, 215, 255));
    g.setColour(juce::Colours::black);
    g.drawRect(0, 0, width, height, 1);
}

AnnotationsTable::AnnotationsTable(AnnotationSet& annotationSet, std::function<void()> changed)
    : set(annotationSet), onChanged(std::move(changed))
{
    auto& header = table.getHeader();
    header.addColumn("Item Id", 1, 60, 60, 60, juce::TableHeaderComponent::notResizable);
    header.addColumn("Text", 2, 288, 100);
    table.setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    table.setOutlineThickness(1);
    addAndMakeVisible(table);
}

void AnnotationsTable::showRegions(std::vector<vx_ptr<AnnotationPath>> layerRegions)
{
    regions = std::move(layerRegions);
    table.updateContent();
    // A non-empty list starts with its first row selected.
    if (regions.empty())
        table.deselectAllRows();
    else
        table.selectRow(0);
    table.repaint();
}

bool AnnotationsTable::setRegionText(int row, const juce::String& text)
{
    if (row < 0 || row >= getNumRows() || !regions[static_cast<size_t>(row)]->setText(text))
        return false;
    set.setModified(true);
    if (onChanged)
        onChanged();
    return true;
}

bool AnnotationsTable::deleteSelectedRegion()
{
    const int row = table.getSelectedRow();
    if (row < 0 || row >= getNumRows())
        return false;
    // The serial is read before the entry is erased; the set is told which region to remove by
    // serial, not by row.
    const int serial = regions[static_cast<size_t>(row)]->getSerial();
    regions.erase(regions.begin() + row);
    set.removeRegionBySerial(serial);
    table.updateContent();
    // Selection stays at the same index, clamped to the new end: deleting row 4 of 5 leaves 4 rows
    // and selects row 3.
    if (!regions.empty())
        table.selectRow(std::min(row, getNumRows() - 1));
    table.repaint();
    if (onChanged)
        onChanged();
    return true;
}

void AnnotationsTable::paintRowBackground(juce::Graphics& g, int, int width, int height,
                                          bool selected)
{
    paintAnnotationTableRow(g, width, height, selected);
}

void AnnotationsTable::paintCell(juce::Graphics& g, int row, int column, int width, int height,
                                 bool)
{
    if (column != 1 || row < 0 || row >= getNumRows())
        return;
    g.setColour(juce::Colours::black);
    g.drawText(juce::String(regions[static_cast<size_t>(row)]->layerRegionId()), 0, 0, width,
               height, juce::Justification::centred);
}

juce::Component* AnnotationsTable::refreshComponentForCell(int row, int column, bool,
                                                           juce::Component* existing)
{
    if (column != 2 || row < 0 || row >= getNumRows())
    {
        // The model owns the cell component here, so a component for a cell that needs none is
        // deleted.
        delete existing;
        return nullptr;
    }
    auto* editor = dynamic_cast<AnnotationCellEditor*>(existing);
    if (editor == nullptr)
    {
        delete existing;
        editor = new AnnotationCellEditor();
        editor->onCommit = [this](int r, const juce::String& text) { setRegionText(r, text); };
    }
    editor->getProperties().set("rowNumber", row);
    editor->getProperties().set("columnId", column);
    const auto text = regions[static_cast<size_t>(row)]->text();
    // Text is replaced only when it differs, so a refresh leaves an editor whose text already
    // matches undisturbed; false sends no change notification.
    if (editor->getText() != text)
        editor->setText(text, false);
    return editor;
}

void AnnotationsTable::resized()
{
    table.setBounds(getLocalBounds());
}
