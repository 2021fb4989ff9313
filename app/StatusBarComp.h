#pragma once

#include "StatusReadout.h"
#include "UiTrace.h"

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>

// The status bar under the document area (component name "StatusBar"): four bevelled fields,
// left to right the pointer's position on the slide, the pixel value there, the zoom with the
// equivalent objective magnification (white on green above 100 %), and a reserved field that
// stays empty. It asks nothing itself: the active viewport pushes readouts into it and its view
// tells it the zoom (as a ParamListener).
//
// Message thread only; owned by the main window's content component.
class StatusBarComp : public juce::Component, public StatusReadout, public TraceDescribed
{
public:
    StatusBarComp();

    // Field 2: the zoom text; nothing happens (no repaint) for the zoom already shown.
    void showZoom(double nominalPercent);
    const juce::String& getFieldText(int field) const
    {
        return fieldTexts[static_cast<size_t>(field)];
    }
    int getFieldWidth(int field) const { return fieldWidths[static_cast<size_t>(field)]; }
    double getObjectiveMagnification() const { return objectiveMagnification; }

    // StatusReadout
    void showColour(juce::Point<int> point, juce::Colour colour, ImageSize fullSize,
                    int displayMode) override;
    void showSamples(juce::Point<int> point, const uint16_t samples[3], ImageSize fullSize,
                     int displayMode) override;
    void clearReadout() override;
    // A new magnification rebuilds the zoom text at the next showZoom, even for the same zoom.
    void setObjectiveMagnification(double magnification) override;

    // ParamListener: only the zoom matters.
    void zoomChanged(double nominalPercent, double) override { showZoom(nominalPercent); }
    void rotationChanged(int) override {}
    void displayModeChanged(int, bool) override {}
    void filterAdded(ImageFilter*) override {}
    void filterRemoved(ImageFilter*) override {}
    void filterChanged(ImageFilter*) override {}

    // TraceDescribed: the four fields joined by " | ".
    juce::String describeForTrace() const override;

    void paint(juce::Graphics& g) override;

private:
    void computeFieldWidths();
    void setReadout(const juce::String& position, const juce::String& value);

    // Double, not an integer: slides name magnifications such as 2.5.
    double objectiveMagnification = 0.0;
    int lastX = 0;
    int lastY = 0;
    juce::Colour lastColour = juce::Colours::transparentBlack;
    std::array<uint16_t, 3> lastSamples {0, 0, 0};
    double shownZoom = 0.0;
    std::array<int, 4> fieldWidths {0, 0, 0, 0};
    std::array<juce::String, 4> fieldTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StatusBarComp)
};
