#pragma once

#include "GraphSamples.h"
#include "GraphScale.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <map>

// The intensity plot: one polyline per channel of a row's samples over a horizontal axis of
// image columns, a vertical cursor line under the mouse and the values there in a readout
// label. At less than one pixel per column the polyline keeps each pixel column's first value,
// minimum and maximum, so its size follows the plot's width, not the row's length. Stroked
// outlines are cached per channel; scrolling the values translates them.
//
// The plot band is y 0..255; below it the axis. Message thread only; the readout label is not
// owned.
class GraphPath : public juce::Component
{
public:
    static constexpr int plotBand = 256;

    explicit GraphPath(juce::Font axisFont = juce::Font(16.0f));

    // Takes a row's samples. The first samples reset the value scale to the samples' depth
    // unless keepScales (restored scales), and restored scales of the wrong depth are reset too.
    void setSamples(const GraphSamples& samples, int row, bool keepScales);
    // Rebuilds the outlines at horizontal scale h (nothing when h is the current scale and the
    // outlines exist) and sizes the component to fit.
    void rebuildPaths(float h);
    bool zoomInHorizontal();
    bool zoomOutHorizontal();
    void scrollValues(float delta);
    void zoomInValues(float value, float maximum);
    void zoomOutValues();
    void setValueRange(float high, float low);
    void setChannelVisible(int channel, bool visible);
    // The six scale keys; restored values the plot cannot use give way to the defaults.
    void loadScales(const juce::PropertySet& properties);
    void saveScales(juce::PropertySet& properties) const;

    void setReadout(juce::Label* label) { readout = label; }
    const GraphSamples& getSamples() const { return samples; }
    int getRow() const { return row; }
    GraphScale& scale() { return scales; }
    const GraphScale& scale() const { return scales; }
    const juce::Font& getAxisFont() const { return font; }
    // Samples in the longest channel.
    int sampleCount() const;
    int getCursorX() const { return cursorX; }
    // The readout text for a plot x (empty when there is nothing to read there).
    juce::String readoutAt(int x) const;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

private:
    void paintAxis(juce::Graphics& g, int n, float plotWidth);
    void updateReadout();
    void repaintColumn(int x);
    juce::Path polylineFor(const std::vector<int>& values) const;

    GraphSamples samples;
    std::map<int, juce::Path> strokes;
    int row = 0;
    juce::Label* readout = nullptr;
    int cursorX = -1;
    std::map<int, bool> channelVisible;
    juce::Font font;
    GraphScale scales;
    int tickLength = 6;
};
