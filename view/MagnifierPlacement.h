#pragma once

#include <juce_graphics/juce_graphics.h>
#include <limits>

// Where the magnifier may sit in its viewport's visible area: wholly inside at the left and the
// top, and with at least `grip` pixels inside at the right and the bottom, so that it can always
// be seen and grabbed again. A magnifier never placed sits in the bottom-right corner.
struct MagnifierPlacement
{
    static constexpr int grip = 20;
    static constexpr int never = std::numeric_limits<int>::max();

    // The top-left corner for a wanted one (`never` in x or y: the corner) of a magnifier of
    // `size` in `area`.
    static juce::Point<int> place(juce::Point<int> wanted, juce::Point<int> size,
                                  juce::Rectangle<int> area);
};
