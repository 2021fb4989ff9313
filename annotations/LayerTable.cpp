/*
 * Dialog content with two tables: the set's layers by Id, and below them the regions of the
 * selected layer. layerIds mirrors the set's layer order and is refilled by refreshRows after
 * every structural change; rows are turned back into layers through layerAt. selectLayerRow is the
 * one path that moves the selection, fills the region table and tells the set its current layer.
 * Every edit ends in changed(), so the owner can react.
 */
#include "LayerTable.h"

#include "AnnotationSet.h"
#include "AnnotationsDialog.h"

namespace
{
// Builds a plus (two crossing bars) or a minus (the horizontal bar only) inside a 24 by 24 box,
// green for add and red for delete.
std::unique_ptr<juce::Drawable> symbol(bool add)
{
    juce::Path p;
    if (add)
    {
        p.addRectangle(10.0f, 4.0f, 4.0f, 16.0f);
        p.addRectangle(4.0f, 10.0f, 16.0f, 4.0f);
    }
    else
    {
        p.addRectangle(4.0f, 10.0f, 16.0f, 4.0f);
    }
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath(p);
    drawable->setFill(add ? juce::Colour(0, 140, 0) : juce::Colour(200, 0, 0));
    return drawable;
}

class ColourCell : public juce::ShapeButton
{
public:
    // A colour swatch button whose unit-square shape is stretched to fill the cell; show()
    // restyles it when the table reuses the cell for another layer.
    explicit ColourCell(juce::Colour colour) : juce::ShapeButton("Color", colour, colour, colour)
    {
        juce::Path box;
        box.addRectangle(0.0f, 0.0f, 1.0f, 1.0f);
        setShape(box, true, false, false);
        show(colour);
    }
    void show(juce::Colour colour)
    {
        setColours(colour, colour.darker(0.4f), colour.darker(0.4f));
        setOutline(juce::Colours::black, 1.0f);
    }
};
} // namespace

LayerTable::LayerTable(AnnotationSet& annotationSet, std::function<void()> changedCallback)
    : set(annotationSet), onChanged(std::move(changedCallback)),
      regionTable(annotationSet, [this] { changed(); })
{
    auto& header = layerList.getHeader();
    header.addColumn("Layer Id", 1, 60, 60, 60, juce::TableHeaderComponent::notResizable);
    header.addColumn("Color", 2, 40, 40, 40, juce::TableHeaderComponent::notResizable);
    header.addColumn("Name", 3, 140, 60);
    layerList.setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    layerList.setOutlineThickness(1);
    addButton.setImages(symbol(true).get());
    deleteButton.setImages(symbol(false).get());
    deleteItemButton.setImages(symbol(false).get());
    addButton.onClick = [this] { addLayer(); };
    deleteButton.onClick = [this] { deleteSelectedLayer(); };
    deleteItemButton.onClick = [this] { deleteSelectedRegion(); };
    okButton.onClick = [this]
    {
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState(0);
    };
    colourChooser = [](juce::Colour current, std::function<void(juce::Colour)> done)
    { ColorDialog::show(current, std::move(done)); };
    for (auto* child : std::initializer_list<juce::Component*> {
             &addButton, &deleteButton, &layerList, &deleteItemButton, &regionTable, &okButton})
        addAndMakeVisible(child);

    // Rows are filled before selecting, because selectLayerRow ignores any row that layerAt cannot
    // resolve; with no layers there are no regions to delete.
    refreshRows();
    if (layerIds.empty())
        deleteItemButton.setEnabled(false);
    else
        selectLayerRow(0);
    setSize(800, 600);
}

AnnotationLayer* LayerTable::layerAt(int row) const
{
    // Out-of-range rows, including the -1 that means no selection, give null, and every caller
    // treats null as nothing to do.
    if (row < 0 || row >= static_cast<int>(layerIds.size()))
        return nullptr;
    return set.findLayer(layerIds[static_cast<size_t>(row)]);
}

void LayerTable::refreshRows()
{
    layerIds.clear();
    for (const auto& layer : set.getLayers())
        layerIds.push_back(layer->getId());
    layerList.updateContent();
    layerList.repaint();
}

void LayerTable::changed()
{
    if (onChanged)
        onChanged();
}

void LayerTable::selectLayerRow(int row)
{
    auto* layer = layerAt(row);
    if (layer == nullptr)
        return;
    selectedLayer = row;
    if (layerList.getSelectedRow() != row)
    {
        // The guard marks this selection as ours, so selectedRowsChanged does not call back into
        // selectLayerRow.
        const juce::ScopedValueSetter<bool> guard(selecting, true);
        layerList.selectRow(row);
    }
    regionTable.showRegions(layer->getRegions());
    deleteItemButton.setEnabled(!layer->getRegions().empty());
    set.setCurrentLayerId(layer->getId());
}

void LayerTable::addLayer()
{
    set.addLayer();
    refreshRows();
    selectLayerRow(getNumRows() - 1);
    changed();
}

bool LayerTable::deleteSelectedLayer()
{
    const auto* layer = layerAt(selectedLayer);
    if (layer == nullptr || !set.deleteLayer(layer->getId()))
        return false;
    // The row is kept before refreshRows rebuilds the Ids, so the selection stays at the same
    // position, clamped to the new last row. Deleting row 2 of 3 leaves rows 0 and 1 and selects
    // min(2, 1) = 1.
    const int row = selectedLayer;
    refreshRows();
    if (layerIds.empty())
    {
        selectedLayer = -1;
        regionTable.showRegions({});
        deleteItemButton.setEnabled(false);
    }
    else
    {
        selectLayerRow(std::min(row, getNumRows() - 1));
    }
    changed();
    return true;
}

bool LayerTable::setLayerColour(int row, juce::Colour colour)
{
    auto* layer = layerAt(row);
    if (layer == nullptr || !set.recolourLayer(layer->getId(), colour))
        return false;
    // updateContent makes the table call refreshComponentForCell again, which repaints the swatch
    // in the new colour.
    layerList.updateContent();
    layerList.repaint();
    changed();
    return true;
}

bool LayerTable::setLayerName(int row, const juce::String& name)
{
    auto* layer = layerAt(row);
    if (layer == nullptr || !set.renameLayer(layer->getId(), name))
        return false;
    layerList.updateContent();
    changed();
    return true;
}

bool LayerTable::deleteSelectedRegion()
{
    if (!regionTable.deleteSelectedRegion())
        return false;
    deleteItemButton.setEnabled(!regionTable.getRegions().empty());
    return true;
}

void LayerTable::chooseColour(int row)
{
    const auto* layer = layerAt(row);
    if (layer == nullptr || !colourChooser)
        return;
    const int id = layer->getId();
    // The row may be gone by the time the colour comes back: look the layer up by its Id.
    colourChooser(layer->getColour(),
                  [safe = juce::Component::SafePointer<LayerTable>(this), id](juce::Colour c)
                  {
                      // The SafePointer is null if the table was destroyed before the chooser
                      // answered, and a layer deleted in the meantime is no longer in layerIds; in
                      // both cases the colour is dropped.
                      if (safe == nullptr)
                          return;
                      const auto& ids = safe->layerIds;
                      const auto it = std::find(ids.begin(), ids.end(), id);
                      if (it != ids.end())
                          safe->setLayerColour(static_cast<int>(it - ids.begin()), c);
                  });
}

void LayerTable::paintRowBackground(juce::Graphics& g, int, int width, int height, bool selected)
{
    paintAnnotationTableRow(g, width, height, selected);
}

void LayerTable::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    const auto* layer = layerAt(row);
    // Only the Id column is painted as text; the colour and name columns are components supplied
    // by refreshComponentForCell.
    if (column != 1 || layer == nullptr)
        return;
    g.setColour(juce::Colours::black);
    g.drawText(juce::String(layer->getId()), 0, 0, width, height, juce::Justification::centred);
}

juce::Component* LayerTable::refreshComponentForCell(int row, int column, bool,
                                                     juce::Component* existing)
{
    const auto* layer = layerAt(row);
    // A missing layer or the Id column gets no component, and deleting existing releases whatever
    // component the table handed back for this cell.
    if (layer == nullptr || column == 1)
    {
        delete existing;
        return nullptr;
    }
    if (column == 2)
    {
        auto* cell = dynamic_cast<ColourCell*>(existing);
        if (cell == nullptr)
        {
            delete existing;
            cell = new ColourCell(layer->getColour());
            // The row is read from the cell's properties at click time rather than captured,
            // because the table reuses the same cell for other rows.
            cell->onClick = [this, cell]
            { chooseColour(static_cast<int>(cell->getProperties()["rowNumber"])); };
        }
        cell->show(layer->getColour());
        cell->getProperties().set("rowNumber", row);
        cell->getProperties().set("columnId", column);
        return cell;
    }
    auto* editor = dynamic_cast<AnnotationCellEditor*>(existing);
    if (editor == nullptr)
    {
        delete existing;
        editor = new AnnotationCellEditor();
        // The committed row r goes through layerAt like any other row, so a row that no longer
        // exists changes nothing.
        editor->onCommit = [this](int r, const juce::String& name) { setLayerName(r, name); };
    }
    editor->getProperties().set("rowNumber", row);
    editor->getProperties().set("columnId", column);
    // Setting the text only when it differs leaves an editor that already shows the name
    // untouched, and false sends no change message.
    if (editor->getText() != layer->getName())
        editor->setText(layer->getName(), false);
    return editor;
}

void LayerTable::selectedRowsChanged(int lastRowSelected)
{
    // Skips selections made by selectLayerRow itself and the -1 sent when the selection is
    // cleared.
    if (!selecting && lastRowSelected >= 0)
        selectLayerRow(lastRowSelected);
}

void LayerTable::deleteKeyPressed(int)
{
    deleteSelectedLayer();
}

void LayerTable::resized()
{
    const int w = getWidth(), h = getHeight();
    // The layer list takes a third of the height left after 112 fixed pixels, and the region table
    // takes most of the rest. At 800 by 600, a = 162: the list spans y 40 to 202, the region
    // button sits at 218, the region table spans 242 to 520, and OK sits at 536.
    const int a = (h - 112) / 3;
    addButton.setBounds(16, 16, 24, 24);
    deleteButton.setBounds(40, 16, 24, 24);
    layerList.setBounds(16, 40, w - 32, a);
    deleteItemButton.setBounds(16, a + 56, 24, 24);
    regionTable.setBounds(16, a + 80, w - 32, h - 112 - a - 48);
    okButton.setBounds(16, h - 64, 60, 24);
}
