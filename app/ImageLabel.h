#pragma once

#include "core/vx_image_container.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A page of the properties dialog showing one of the slide's pictures (label or macro), fitted
// into `maxSize` pixels on its longer side and centred on white.
//
// setPicture once, before the dialog shows. Message thread only.
class ImageLabel : public juce::Component
{
public:
    static constexpr int maxSize = 360;

    ImageLabel() = default;

    // The size a w x h picture is shown at: the longer side brought down to `limit` when it is
    // larger, the other side scaled with it and never below 1.
    static juce::Point<int> fittedSize(int w, int h, int limit);

    // Takes the picture (pixel format 1 or 4); false when it cannot be shown.
    bool setPicture(imageContainer* picture);
    const juce::Image& getShownImage() const { return shown; }

    void paint(juce::Graphics& g) override;

private:
    juce::Image shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImageLabel)
};
