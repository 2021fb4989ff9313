/*
 * Maps pixels of a document level to pixels of the navigator thumbnail and back. A level value is
 * first converted to whole source-level pixels in 64-bit integers, then multiplied by zoom and
 * rounded. The way back divides by zoom and rescales in doubles. Rectangles convert origin and
 * size separately and are then widened so a thin region stays visible.
 */
#include "NavigatorRect.h"

#include <algorithm>
#include <cstdint>

int NavigatorRect::toThumbnail(int levelValue, int levelScale) const
{
    // In whole source-level pixels first, as the thumbnail was reduced from them.
    const int64_t source =
        int64_t {levelValue} * std::max(1, levelScale) / std::max(1, sourceScale);
    // Example: levelValue 300 at levelScale 4 with sourceScale 2 is 300 * 4 / 2 = 600 source
    // pixels; zoom 0.1 gives 60, and adding 0.5 before the cast leaves 60.
    return static_cast<int>(zoom * static_cast<double>(source) + 0.5);
}

juce::Rectangle<int> NavigatorRect::toThumbnail(juce::Rectangle<int> levelRegion,
                                                int levelScale) const
{
    return widened({toThumbnail(levelRegion.getX(), levelScale),
                    toThumbnail(levelRegion.getY(), levelScale),
                    toThumbnail(levelRegion.getWidth(), levelScale),
                    toThumbnail(levelRegion.getHeight(), levelScale)});
}

juce::Point<double> NavigatorRect::toLevelExact(juce::Point<double> thumbnailPoint,
                                                int levelScale) const
{
    const double z = zoom > 0.0 ? zoom : 1.0;
    const double s = std::max(1, sourceScale), l = std::max(1, levelScale);
    // Reverse of that example: 60 / 0.1 = 600 source pixels, times sourceScale 2 and divided by
    // levelScale 4, gives 300.
    return {s * (thumbnailPoint.x / z) / l, s * (thumbnailPoint.y / z) / l};
}

juce::Point<int> NavigatorRect::toLevel(juce::Point<double> thumbnailPoint, int levelScale) const
{
    const juce::Point<double> p = toLevelExact(thumbnailPoint, levelScale);
    return {static_cast<int>(p.x + 0.5), static_cast<int>(p.y + 0.5)};
}

juce::Rectangle<int> NavigatorRect::widened(juce::Rectangle<int> r)
{
    const int w = r.getWidth(), h = r.getHeight();
    if (w >= minSide && h >= minSide)
        return r;
    if (w >= minSide)
        return r.withHeight(minSide);
    if (h >= minSide)
        return r.withWidth(minSide);
    // Both thin: a square when they are equal, otherwise longer along the longer side.
    if (w == h)
        return r.withSize(minSide, minSide);
    // Example: a 2 x 3 region is taller than wide, so it becomes 4 x 6 at the same position.
    return h < w ? r.withSize(minSide + 2, minSide) : r.withSize(minSide, minSide + 2);
}
