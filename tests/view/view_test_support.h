#pragma once

#include "ImageViewBase.h"
#include "fixture_picture.h"

#include <chrono>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::test
{
// Runs the toolkit's message loop for a while (timers, async repaints).
void pumpMessages(std::chrono::milliseconds duration);

// Paints the given area of a view (component pixels) the way the toolkit would, into a picture.
juce::Image paintArea(juce::Component& view, juce::Rectangle<int> area);

// Paints and ticks the view over `area` until every cell shows its real tile, or the timeout
// passes; true when the view became complete.
bool settle(ImageViewBase& view, juce::Rectangle<int> area,
            std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The reference picture turned clockwise by quarter turns (8-bit, any channel count).
Picture rotated(const Picture& source, int quarterTurns);

// A BGR container as an RGB picture.
Picture pictureOfBgr(imageContainer* container);
} // namespace corvane::test
