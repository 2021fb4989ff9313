#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class ImageViewBase;

// The vertical zoom slider: its values are nominal zooms, and a released drag snaps to the
// nearest step of the view (the larger one on a tie). Message thread only; the view is not
// owned.
class ZoomSlider : public juce::Slider
{
public:
    ZoomSlider();

    void setView(ImageViewBase* newView) { view = newView; }
    // Takes the view's zoom steps and makes them the slider's range.
    void rebuildSteps();
    void setSteps(std::vector<double> ascending);
    const std::vector<double>& getSteps() const { return steps; }

    double snapValue(double attemptedValue);
    // Snaps only a finished drag; while dragging, the track moves freely.
    double snapValue(double attemptedValue, DragMode dragMode) override;

    // Text of a zoom: two decimals without trailing zeros, then "%" (66.00 -> "66%",
    // 12.50 -> "12.5%").
    static juce::String formatZoom(double percent);

private:
    ImageViewBase* view = nullptr;
    std::vector<double> steps;
};
