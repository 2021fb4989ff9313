#include "MagnifierPlacement.h"

#include <algorithm>

juce::Point<int> MagnifierPlacement::place(juce::Point<int> wanted, juce::Point<int> size,
                                           juce::Rectangle<int> area)
{
    const auto axis = [](int want, int extent, int low, int high)
    {
        if (want == never)
            return std::max(low, high - extent);
        // An area narrower than the grip keeps it at the near edge.
        return std::max(low, std::min(want, high - grip));
    };
    return {axis(wanted.x, size.x, area.getX(), area.getRight()),
            axis(wanted.y, size.y, area.getY(), area.getBottom())};
}
