#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

// The zoom state of a view is (level, zoom percent): the finest level at 300, 200, 100, 84 and
// 66 %, every coarser level at 100, 84 and 66 %, the coarsest only at 100 % (the fit on opening
// may leave it at 84 or 66 %). Levels are counted here from the finest (0) outwards, and are
// assumed to halve in size from one to the next. Pure functions.
namespace ZoomSteps
{
struct State
{
    int level = 0; // 0 = full resolution, growing coarser
    int zoomPercent = 100;

    friend bool operator==(const State&, const State&) = default;
};

bool canZoomIn(const State& s, int levelCount);
bool canZoomOut(const State& s, int levelCount);
// One step; the state is returned unchanged when the step is not possible.
State stepIn(const State& s, int levelCount);
State stepOut(const State& s, int levelCount);

// zoomPercent above 100, else zoomPercent × 0.5^level.
double nominalZoom(const State& s);

// The nominal zooms of all reachable states, ascending: for three levels
// 25, 33, 42, 50, 66, 84, 100, 200, 300.
std::vector<double> zoomSteps(int levelCount);

// The ratio num / den that keeps the viewport centre on its image point when a step does
// not anchor on the mouse, by the new zoom percent.
struct Ratio
{
    int num = 1;
    int den = 1;
};
Ratio centreRatio(bool zoomingIn, int newZoomPercent, int previousZoomPercent);

// The starting state for an image whose level sizes (finest first) are given, shown in a
// viewport of the given size: descend until the level fits at 100, 84 or about 55 %.
// `synthesizedLevels` stops after two levels.
State fit(const std::vector<juce::Point<int>>& levelSizes, int viewportWidth, int viewportHeight,
          bool synthesizedLevels, bool fitAllowed);
} // namespace ZoomSteps
