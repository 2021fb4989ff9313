#pragma once

#include <juce_graphics/juce_graphics.h>

// How the navigator maps between a document's current level and its thumbnail. The thumbnail
// was reduced from a source level of scale `sourceScale` (1 at full resolution, doubling per
// coarser level) by `zoom` (thumbnail width / source level width); document regions arrive in
// pixels of a level of scale `levelScale`, in the view's orientation, as does the thumbnail.
struct NavigatorRect
{
    int sourceScale = 1;
    double zoom = 1.0;

    // The smallest rectangle still drawn: a region thinner than this is widened so that it can
    // be seen and grabbed.
    static constexpr int minSide = 4;

    // The visible region of the document as the thumbnail's rectangle.
    juce::Rectangle<int> toThumbnail(juce::Rectangle<int> levelRegion, int levelScale) const;
    // A thumbnail point as a point of the document's level, rounded and exact.
    juce::Point<int> toLevel(juce::Point<double> thumbnailPoint, int levelScale) const;
    juce::Point<double> toLevelExact(juce::Point<double> thumbnailPoint, int levelScale) const;
    // A thumbnail coordinate of a level coordinate.
    int toThumbnail(int levelValue, int levelScale) const;
    // A rectangle thinner or lower than minSide, widened.
    static juce::Rectangle<int> widened(juce::Rectangle<int> r);
};
