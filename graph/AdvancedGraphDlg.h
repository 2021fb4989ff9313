#pragma once

#include "GraphPath.h"
#include "GraphThread.h"
#include "GraphTool.h"
#include "GraphToolbar.h"
#include "VerticalAxis.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class ImageView;
class AdvancedGraphDlg;

// Scrolls the plot horizontally; while lineSync is set every change of the visible area moves
// the graph line in the image view with it.
class GraphViewport : public juce::Viewport
{
public:
    explicit GraphViewport(AdvancedGraphDlg& panel);
    void visibleAreaChanged(const juce::Rectangle<int>& area) override;
    bool lineSync = true;

private:
    AdvancedGraphDlg& panel;
};

// The graph window, docked under a document's viewport: the intensity plot of one row of the
// full-resolution image in a horizontally scrolling viewport, the value axis with its scroll
// buttons, and the toolbar (row, zoom, channel, colour and range controls, value readout). It
// owns the sampling thread and keeps the graph line in the image view on the part of the row
// on screen; dragging that line re-targets the plot.
//
// Use: create for a view and the visible part of the image (full-resolution pixels),
// setLineColour, loadGraphState, then hand it to the document's ViewportHolder, whose layout
// starts the first row. Before it is destroyed, the holder saves its state (saveGraphState)
// and removes the line from the view; destruction stops the thread. The view must outlive the
// panel. Message thread only.
class AdvancedGraphDlg : public juce::Component
{
public:
    AdvancedGraphDlg(juce::Rectangle<int> openRect, ImageView& view);
    ~AdvancedGraphDlg() override;

    // The height the panel takes under the viewport.
    int preferredHeight() const;

    // The colour of the graph line (kept in the application settings by the caller).
    void setLineColour(juce::Colour colour) { lineColour = colour; }
    void loadGraphState(const juce::PropertySet& imageSettings);
    void saveGraphState(juce::PropertySet& imageSettings) const;

    void beginSampling();
    void endSampling();
    void updateScrollButtons();
    void updateZoomButtons();
    void updateGraphLine();
    // The user edited the graph line: show its row, with its span filling the plot's width.
    void applyGraphLine(juce::Rectangle<int> line);
    void setRow(int row);
    void toolbarItemClicked(int itemId);
    // The value range moves up or down by a step (the scroll buttons).
    void scrollValues(bool up);
    void zoomHorizontal(bool in);

    GraphPath* getGraph() const { return graph.get(); }
    GraphThread& getThread() { return *thread; }
    GraphToolbarComp& getToolbar() { return toolbar; }
    VerticalAxis& getAxis() { return axis; }
    GraphViewport& getViewport() { return graphViewport; }
    juce::Colour getLineColour() const { return lineColour; }
    bool isSampling() const { return sampling; }
    // Called with each completed row (tests and the sample trace).
    std::function<void(const GraphPath&)> onSamplesShown;
    // Called when the user chose another line colour.
    std::function<void(juce::Colour)> onLineColourChanged;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void handleCommandMessage(int commandId) override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    void createGraph();
    int imageWidth() const;
    void closePanel();

    juce::Rectangle<int> openRect;
    bool stateRestored = false;
    int storedRow = 0;
    juce::Colour lineColour;
    ImageView& view;
    bool sixteenBit;
    GraphViewport graphViewport;
    std::unique_ptr<GraphPath> graph;
    std::unique_ptr<juce::Button> closeButton;
    VerticalAxis axis;
    VerticalScrollButton upButton {true};
    VerticalScrollButton downButton {false};
    GraphToolbarComp toolbar;
    std::unique_ptr<GraphThread> thread;
    GraphLineEditor lineEditor;
    bool sampling = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AdvancedGraphDlg)
};
