#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

// Tiling of floating document windows over a document area of width x height: horizontally,
// full-width windows stacked from the top, each height / count high except the first, which
// takes what the integer division leaves over; vertically the same side by side. Pure.
namespace TileArrangement
{
std::vector<juce::Rectangle<int>> tile(int count, int width, int height, bool horizontally);
} // namespace TileArrangement
