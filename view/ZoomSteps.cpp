/*
 * Models a view's zoom as a level plus a percent of that level. stepIn and stepOut move through
 * 66, 84 and 100 on each level, and 200 and 300 on the finest. nominalZoom maps a state to one
 * scale, and zoomSteps lists those scales ascending for the slider. centreRatio gives the factor
 * that keeps the viewport centre still for a step. fit picks the opening state from the level
 * sizes.
 */
#include "ZoomSteps.h"

#include <algorithm>
#include <cstdint>

namespace ZoomSteps
{
namespace
{
bool hasFiner(const State& s)
{
    return s.level > 0;
}

bool hasCoarser(const State& s, int levelCount)
{
    return s.level + 1 < levelCount;
}
} // namespace

bool canZoomIn(const State& s, int levelCount)
{
    // Without levels no step is possible. Level 0 stops zooming in at 300.
    return levelCount > 0 && (hasFiner(s) || s.zoomPercent < 300);
}

bool canZoomOut(const State& s, int levelCount)
{
    return levelCount > 0 && (s.zoomPercent > 100 || hasCoarser(s, levelCount));
}

State stepIn(const State& s, int levelCount)
{
    if (!canZoomIn(s, levelCount))
        return s;
    // Covers every coarser level, and the finest level below 100 %.
    if (hasFiner(s) || s.zoomPercent < 100)
    {
        if (s.zoomPercent == 66)
            return {s.level, 84};
        if (s.zoomPercent == 84)
            return {s.level, 100};
        // At 100 % on a coarser level the next step is the finer level at 66 %: (1, 100), nominal
        // 50, becomes (0, 66).
        if (hasFiner(s))
            return {s.level - 1, 66};
        // The finest level at a percent below 100 other than 66 or 84 stays put.
        return s;
    }
    // The finest level at 100 or 200 % adds 100.
    return {s.level, s.zoomPercent + 100};
}

State stepOut(const State& s, int levelCount)
{
    if (!canZoomOut(s, levelCount))
        return s;
    if (s.zoomPercent > 100)
        return {s.level, s.zoomPercent - 100};
    if (s.zoomPercent == 100)
        return {s.level, 84};
    if (s.zoomPercent == 84)
        return {s.level, 66};
    // Otherwise (66 %) the next step is the coarser level at 100 %: (0, 66) becomes (1, 100),
    // nominal 50.
    return {s.level + 1, 100};
}

double nominalZoom(const State& s)
{
    if (s.zoomPercent > 100)
        return s.zoomPercent;
    double z = s.zoomPercent;
    // Each level halves: (2, 84) gives 84 × 0.25 = 21.
    for (int k = 0; k < s.level; ++k)
        z *= 0.5;
    return z;
}

std::vector<double> zoomSteps(int levelCount)
{
    if (levelCount <= 0)
        return {};
    // Built from the largest zoom down and reversed at the end. One level gives 100, 200, 300.
    std::vector<double> steps {300.0, 200.0};
    double x = 100.0;
    for (int level = 0; level < levelCount; ++level, x *= 0.5)
    {
        steps.push_back(x);
        // The coarsest level gets only 100 %.
        if (level + 1 < levelCount)
        {
            steps.push_back(x * 0.84);
            steps.push_back(x * 0.66);
        }
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

Ratio centreRatio(bool zoomingIn, int newZoomPercent, int previousZoomPercent)
{
    switch (newZoomPercent)
    {
    case 66:
        return zoomingIn ? Ratio {132, 100} : Ratio {66, 84};
    case 84:
        return zoomingIn ? Ratio {84, 66} : Ratio {100, 119};
    case 100:
        if (zoomingIn)
            return {100 * 100 / std::max(1, previousZoomPercent), 100};
        return previousZoomPercent == 66 ? Ratio {100, 132} : Ratio {100, 200};
    case 200:
        return zoomingIn ? Ratio {200, 100} : Ratio {200, 300};
    case 300:
        return zoomingIn ? Ratio {300, 200} : Ratio {100, 200};
    default:
        // Any other percent keeps the scale on zoom-in and halves it on zoom-out.
        return zoomingIn ? Ratio {100, 100} : Ratio {100, 200};
    }
}

State fit(const std::vector<juce::Point<int>>& levelSizes, int vw, int vh, bool synthesizedLevels,
          bool fitAllowed)
{
    State s;
    if (!fitAllowed || levelSizes.empty())
        return s;
    for (;;)
    {
        // Sizes are int64 so the × 84 products below cannot overflow int.
        const int64_t w = levelSizes[static_cast<size_t>(s.level)].x;
        const int64_t h = levelSizes[static_cast<size_t>(s.level)].y;
        if (w <= vw && h <= vh)
            return s;
        // Integer truncation and strict comparison: 1000 × 84 / 100 = 840 fits only a viewport
        // wider than 840.
        if (w * 84 / 100 < vw && h * 84 / 100 < vh)
            return {s.level, 84};
        // Tested at 66 %, the zoom it sets: a test at 84 % of 66 % (about 55 %) left the picture
        // up to a fifth larger than the window it was fitted to.
        if (w * 66 / 100 < vw && h * 66 / 100 < vh)
            return {s.level, 66};
        // With synthesized levels the search stops at level 2, at 100 %, even if it does not fit.
        if (synthesizedLevels && s.level >= 2)
            return s;
        // The coarsest level is returned at 100 % when nothing fits.
        if (s.level + 1 >= static_cast<int>(levelSizes.size()))
            return s;
        ++s.level;
    }
}
} // namespace ZoomSteps
