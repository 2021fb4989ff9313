#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

class GraphPath;

// The value axis left of the intensity plot, with ticks and labels for the visible value
// range. A click zooms in about the clicked value, Shift+click zooms out, a drag shows the
// dragged range. The axis height is the font height plus the 256-pixel plot band, bottom
// aligned with it.
//
// Message thread only. The model (the plot) is not owned; `onRangeChanged` runs after every
// zoom so the panel can update its scroll buttons.
class VerticalAxis : public juce::Component
{
public:
    explicit VerticalAxis(bool sixteenBit);

    void setModel(GraphPath* plot);
    GraphPath* getModel() const { return model; }
    // Copies the visible range from the model and repaints.
    void syncFromModel();
    void setRange(float low, float high);
    float getStart() const { return start; }
    float getEnd() const { return end; }
    int getMaxValue() const { return maxValue; }
    const juce::Font& getFont() const { return font; }
    // The value at a y of the axis.
    int valueAt(int y) const;
    // The tick step for the current range and height.
    int tickStep() const;

    std::function<void()> onRangeChanged;

    void paint(juce::Graphics& g) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;

private:
    GraphPath* model = nullptr;
    int dragStartY = 0;
    int dragY = 0;
    bool dragging = false;
    int tickLength = 8;
    juce::Font font {16.0f};
    int maxValue;
    float start = 0.0f;
    float end;
};

// A button above or below the axis that scrolls the value range while held (first repeat
// after 400 ms, then every 250 ms).
class VerticalScrollButton : public juce::Button
{
public:
    explicit VerticalScrollButton(bool up);
    bool isUp() const { return up; }
    void paintButton(juce::Graphics& g, bool over, bool down) override;

private:
    bool up;
};
