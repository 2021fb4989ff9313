#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The filmstrip: a list box with one row per open image. Rows arrive with document opening;
// until then the list is empty. Message thread only; owned by the main window's content
// component, which follows its visibility.
class ImageViewList : public juce::Component, private juce::ListBoxModel
{
public:
    ImageViewList();
    ~ImageViewList() override;

    // Width of one thumbnail cell; the main window sets it.
    void setCellSize(int size);
    int getCellSize() const { return cellSize; }

    // Called every 100 ms by the main window to pick up finished thumbnails.
    void pollEntries() {}

    void resized() override;

private:
    int getNumRows() override { return count; }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}

    int count = 0;
    juce::ListBox listBox;
    int cellSize = 160;
    int captionHeight = 24;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImageViewList)
};
