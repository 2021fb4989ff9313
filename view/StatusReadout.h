#pragma once

#include "ParamListener.h"
#include "core/vx_image_container_format.h"

#include <cstdint>
#include <juce_graphics/juce_graphics.h>

// What a viewport sends the status bar: the pointer's readout, the objective magnification of
// the slide, and (as a ParamListener of the view) the zoom. Implemented by the status bar.
// Message thread only.
class StatusReadout : public ParamListener
{
public:
    // The full-resolution point under the pointer and the full-resolution size, both in view
    // orientation, the shown colour, and the view's display mode.
    virtual void showColour(juce::Point<int> point, juce::Colour colour, ImageSize fullSize,
                            int displayMode) = 0;
    // The same with raw 16-bit samples (16-bit display modes).
    virtual void showSamples(juce::Point<int> point, const uint16_t samples[3], ImageSize fullSize,
                             int displayMode) = 0;
    virtual void clearReadout() = 0;
    // 0 when the slide names none.
    virtual void setObjectiveMagnification(double magnification) = 0;
};
