#pragma once

#include <juce_gui_extra/juce_gui_extra.h>
#include <optional>
#include <utility>

// The graph window's three small modal dialogs. Each returns nothing when cancelled (its
// "Cancel", its close button or Escape). Message thread only.
namespace GraphDialogs
{
// "Set Current Location": a row in 0..lastRow, starting at `row`.
std::optional<int> chooseRow(int row, int lastRow);
// "Choose Line Color": the graph line's colour, with alpha.
std::optional<juce::Colour> chooseLineColour(juce::Colour current);
// "Set Horizontal Scale": the value range low..high shown by the axis, at least rangeGap
// values apart.
std::optional<std::pair<int, int>> chooseValueRange(int low, int high, int maxValue);

// The least distance of the range's ends: 8 for 16-bit axes, 2 for 8-bit ones.
int rangeGap(int maxValue);
// Where the two-value slider's ends (lo, hi) go when they came closer than the gap, given the
// fields' values before the move (which tell which end moved).
std::pair<double, double> openRangeGap(double lo, double hi, double lowField, double highField,
                                       double maxValue);
} // namespace GraphDialogs
