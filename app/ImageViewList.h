#pragma once

#include "PreviewView.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

// The filmstrip: a list box with one row per open image, each row the image's preview picture
// with the file name underneath and a frame, thicker around the active document's row. A click
// on a row names its document to the row-click listener. Pictures share their documents'
// decode threads and are collected by pollEntries.
//
// Message thread only; owned by the main window's content component, which follows its
// visibility. An entry lives from addEntry to removeEntry; the documents outlive their entries.
class ImageViewList : public juce::Component, private juce::ListBoxModel
{
public:
    static constexpr int captionHeight = 24;

    ImageViewList();
    ~ImageViewList() override;

    // Width of one thumbnail cell; the main window sets it.
    void setCellSize(int size);
    int getCellSize() const { return cellSize; }

    // A row for the document's image (named by `previewId`), selected and scrolled to; nothing
    // when no picture can be made of it.
    void addEntry(const juce::String& name, const ImageViewBase& document, int previewId);
    void removeEntry(int previewId);
    void selectEntry(int previewId);
    PreviewView* findEntry(int previewId) const;
    int getEntryCount() const { return static_cast<int>(entries.size()); }
    int getSelectedId() const;

    using RowClickListener = std::function<void(int previewId)>;
    void setRowClickListener(RowClickListener listener) { rowClickListener = std::move(listener); }

    // Called every 100 ms by the main window to pick up arriving pictures.
    void pollEntries();

    void resized() override;

private:
    struct Entry
    {
        int previewId = 0;
        juce::String name;
        std::unique_ptr<PreviewView> view;
        bool complete = false;
    };

    int getNumRows() override { return static_cast<int>(entries.size()); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height,
                          bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    int rowOf(int previewId) const;

    std::vector<Entry> entries;
    juce::ListBox listBox;
    int cellSize = 160;
    RowClickListener rowClickListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImageViewList)
};
