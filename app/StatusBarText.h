#pragma once

#include "core/vx_image_container_format.h"

#include <cstdint>
#include <juce_graphics/juce_graphics.h>

// The texts of the status bar's fields. Numbers are written the same in every locale. Pure.
namespace StatusBarText
{
// "250%", "100%", "66.7%", "8.33%", with " (10X)" or " (13.3X)" for the equivalent objective
// magnification when `objective` is not 0; empty for zoom 0.
juce::String zoom(double nominalPercent, double objective);
// "X:%d (%d) / Y:%d (%d)": the point and the image size.
juce::String position(juce::Point<int> point, ImageSize size);
// "Value:%3d" (green) in 8-bit grayscale (display mode 4), else "R:%3d G:%3d B:%3d".
juce::String colour(juce::Colour colour, int displayMode);
// "Value:%5d" (middle sample) in 16-bit grayscale (display mode 5), else "R:%5d G:%5d B:%5d".
juce::String samples(const uint16_t samples[3], int displayMode);
// v with `decimals` digits after the point, rounded to nearest, always with ".".
juce::String fixed(double value, int decimals);
} // namespace StatusBarText
