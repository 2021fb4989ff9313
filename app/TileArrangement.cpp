/*
 * Splits the area into count strips along one axis, laid end to end from 0.
 */
#include "TileArrangement.h"

std::vector<juce::Rectangle<int>> TileArrangement::tile(int count, int width, int height,
                                                        bool horizontally)
{
    std::vector<juce::Rectangle<int>> bounds;
    // A count of zero or less gives an empty vector.
    if (count <= 0)
        return bounds;
    const int span = horizontally ? height : width;
    const int share = span / count;
    int at = 0;
    for (int i = 0; i < count; ++i)
    {
        // The first strip takes the remainder: 3 windows over 100 pixels give strips of 34, 33 and
        // 33.
        const int size = i == 0 ? span - share * (count - 1) : share;
        bounds.push_back(horizontally ? juce::Rectangle<int>(0, at, width, size)
                                      : juce::Rectangle<int>(at, 0, size, height));
        at += size;
    }
    return bounds;
}
