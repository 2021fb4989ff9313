/*
 * Keeps one Entry per open image, each owning a PreviewView made by createPreviewView, and shows
 * them through a juce::ListBox whose model is this object. Row index equals position in the
 * vector, found by a linear search on previewId, so erasing an entry shifts every later row up by
 * one. pollEntries ticks unfinished previews and repaints their rows until each reports complete,
 * and paintListBoxItem draws the preview component straight into the row's graphics.
 */
#include "ImageViewList.h"

ImageViewList::ImageViewList() : listBox("Filmstrip", this)
{
    setName("Filmstrip");
    listBox.setRowHeight(cellSize + captionHeight);
    addAndMakeVisible(listBox);
}

ImageViewList::~ImageViewList()
{
    // The list box is detached from the model first, so it cannot call back into this object while
    // its members are being destroyed.
    listBox.setModel(nullptr);
}

void ImageViewList::setCellSize(int size)
{
    cellSize = size;
    listBox.setRowHeight(cellSize + captionHeight);
}

void ImageViewList::resized()
{
    listBox.setBounds(getLocalBounds());
}

int ImageViewList::rowOf(int previewId) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].previewId == previewId)
            return static_cast<int>(i);
    return -1;
}

void ImageViewList::addEntry(const juce::String& name, const ImageViewBase& document, int previewId)
{
    std::unique_ptr<PreviewView> view = createPreviewView(document, cellSize);
    if (!view)
        return;
    entries.push_back({previewId, name, std::move(view), false});
    listBox.updateContent();
    const int row = getNumRows() - 1;
    listBox.selectRow(row);
    listBox.scrollToEnsureRowIsOnscreen(row);
    repaint();
}

void ImageViewList::removeEntry(int previewId)
{
    const int row = rowOf(previewId);
    if (row < 0)
        return;
    entries.erase(entries.begin() + row);
    listBox.updateContent();
    repaint();
}

void ImageViewList::selectEntry(int previewId)
{
    const int row = rowOf(previewId);
    // An unknown id clears the selection rather than leaving an older row highlighted.
    if (row < 0)
        listBox.deselectAllRows();
    else
    {
        listBox.selectRow(row);
        listBox.scrollToEnsureRowIsOnscreen(row);
    }
}

PreviewView* ImageViewList::findEntry(int previewId) const
{
    const int row = rowOf(previewId);
    return row < 0 ? nullptr : entries[static_cast<size_t>(row)].view.get();
}

int ImageViewList::getSelectedId() const
{
    const int row = listBox.getSelectedRow();
    return row >= 0 && row < static_cast<int>(entries.size())
               ? entries[static_cast<size_t>(row)].previewId
               : -1;
}

void ImageViewList::pollEntries()
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        Entry& entry = entries[i];
        if (entry.complete)
            continue;
        // The view is ticked over its whole local area; once it reports complete, the entry is
        // skipped on every later poll.
        entry.view->tick(entry.view->getLocalBounds());
        // The rows are painted from the pictures, which do not repaint themselves off screen.
        entry.complete = entry.view->isViewComplete();
        listBox.repaintRow(static_cast<int>(i));
    }
}

void ImageViewList::paintListBoxItem(int row, juce::Graphics& g, int width, int height,
                                     bool selected)
{
    g.fillAll(juce::Colours::white);
    if (row < 0 || row >= getNumRows())
        return;
    const Entry& entry = entries[static_cast<size_t>(row)];
    const ImageSize size = entry.view->imageSize();
    {
        // The picture centred in its cell, above the caption.
        const juce::Graphics::ScopedSaveState state(g);
        const int cellHeight = std::max(0, height - captionHeight);
        g.reduceClipRegion(0, 0, width, cellHeight);
        // Example: a 100 x 60 preview in a 160-wide, 184-high row gives cellHeight 160 and origin
        // (30, 50); a preview larger than the cell gets a negative offset and is cut by the clip
        // above.
        g.setOrigin((width - size.width) / 2, (cellHeight - size.height) / 2);
        // Without the frame the view draws just outside its image: the row has its own.
        g.reduceClipRegion(0, 0, size.width, size.height);
        // The view is sized to its image before each paint so that paintEntireComponent covers
        // exactly the picture area set up by the clip.
        entry.view->setSize(size.width, size.height);
        entry.view->paintEntireComponent(g, false);
    }
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font(14.0f));
    g.drawFittedText(entry.name, 2, height - captionHeight, width - 4, captionHeight,
                     juce::Justification::centred, 1);
    // A 2-pixel frame marks the selected row and a 1-pixel frame every other row.
    g.drawRect(0, 0, width, height, selected ? 2 : 1);
}

void ImageViewList::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < getNumRows() && rowClickListener)
        rowClickListener(entries[static_cast<size_t>(row)].previewId);
}
