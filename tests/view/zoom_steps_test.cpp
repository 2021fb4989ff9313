/*
 * Tests the zoom model and its slider. A zoom state is a pyramid level plus a zoom percent on that
 * level, and its nominal zoom is the percent divided by 2 to the power of the level. The tests
 * cover which states single steps reach, where steps are refused, the ratios used to keep the
 * centre while stepping, how fit chooses a state for a viewport, and how the slider snaps and
 * labels values. Each table row carries a name or its values so that a failure message identifies
 * the case.
 */
#include "ZoomSlider.h"
#include "ZoomSteps.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

using ZoomSteps::State;

namespace
{
// Every state reachable from the full-resolution level at 100 % by single steps.
std::set<std::pair<int, int>> reachable(int levels)
{
    // A depth-first walk over the finite state set; a state already in `seen` ends its branch, so
    // the loop always terminates.
    std::set<std::pair<int, int>> seen;
    std::vector<State> todo {{0, 100}};
    while (!todo.empty())
    {
        const State s = todo.back();
        todo.pop_back();
        // The second member of insert's result is false for a state seen before.
        if (!seen.insert({s.level, s.zoomPercent}).second)
            continue;
        if (ZoomSteps::canZoomIn(s, levels))
            todo.push_back(ZoomSteps::stepIn(s, levels));
        if (ZoomSteps::canZoomOut(s, levels))
            todo.push_back(ZoomSteps::stepOut(s, levels));
    }
    return seen;
}
} // namespace

TEST(ZoomSteps, ReachableStatesOfThreeLevels)
{
    // Level 0 has 66 to 300, level 1 has only 66 to 100, and the coarsest level 2 has only 100:
    // nine states in all.
    const std::set<std::pair<int, int>> expected {{0, 300}, {0, 200}, {0, 100}, {0, 84}, {0, 66},
                                                  {1, 100}, {1, 84},  {1, 66},  {2, 100}};
    EXPECT_EQ(reachable(3), expected);
}

TEST(ZoomSteps, NominalZoomsAscendInStepOrder)
{
    // From the coarsest level upwards, every zoom-in step raises the nominal zoom along the
    // published step list.
    const std::vector<double> steps = ZoomSteps::zoomSteps(3);
    // Each value is a reachable state's percent / 2^level: 25 is (2, 100), 33 is (1, 66), 42 is
    // (1, 84), 50 is (1, 100), and from 66 upwards the states are on level 0.
    const std::vector<double> expected {25, 33, 42, 50, 66, 84, 100, 200, 300};
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_DOUBLE_EQ(steps[i], expected[i]) << "step " << i;
    // The walk starts at the coarsest level at 100 %, nominal 25, the smallest zoom; the last
    // stepIn call goes past 300 and its result is not checked.
    State s {2, 100};
    for (size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(ZoomSteps::nominalZoom(s), steps[i]) << "step " << i;
        s = ZoomSteps::stepIn(s, 3);
    }
}

TEST(ZoomSteps, NominalZoomOfDeeperLevels)
{
    // Percent divided by 2^level: 66 / 8 = 8.25, 84 / 4 = 21 and 66 / 2 = 33.
    EXPECT_DOUBLE_EQ(ZoomSteps::nominalZoom({3, 66}), 8.25);
    EXPECT_DOUBLE_EQ(ZoomSteps::nominalZoom({2, 84}), 21.0);
    EXPECT_DOUBLE_EQ(ZoomSteps::nominalZoom({1, 66}), 33.0);
    EXPECT_DOUBLE_EQ(ZoomSteps::nominalZoom({0, 300}), 300.0);
}

TEST(ZoomSteps, LimitsRefuseSteps)
{
    struct Row
    {
        const char* name;
        State state;
        int levels;
        bool in, out;
    };
    // Zooming in stops at 300 on level 0; zooming out stops on the coarsest level at 100 or 66;
    // with zero levels both directions are refused.
    const Row rows[] = {
        {"finest at 300", {0, 300}, 3, false, true},
        {"coarsest at 100", {2, 100}, 3, true, false},
        {"coarsest left at 66 by the fit", {2, 66}, 3, true, false},
        {"single level at 100", {0, 100}, 1, true, false},
        {"single level at 66", {0, 66}, 1, true, false},
        {"no levels", {0, 100}, 0, false, false},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(ZoomSteps::canZoomIn(row.state, row.levels), row.in) << row.name;
        EXPECT_EQ(ZoomSteps::canZoomOut(row.state, row.levels), row.out) << row.name;
        // A refused step must return the state unchanged, so callers may step without checking
        // first.
        if (!row.in)
            EXPECT_EQ(ZoomSteps::stepIn(row.state, row.levels), row.state) << row.name;
        if (!row.out)
            EXPECT_EQ(ZoomSteps::stepOut(row.state, row.levels), row.state) << row.name;
    }
}

TEST(ZoomSteps, CentreRatios)
{
    struct Row
    {
        bool in;
        int now, before, num, den;
    };
    // Each zoom-in ratio is the inverse of the matching zoom-out ratio: out from 100 to 84 gives
    // 100/119, and in from 84 to 100 gives 119/100.
    const Row rows[] = {{false, 84, 100, 100, 119},  {false, 66, 84, 66, 84},
                        {false, 100, 66, 100, 132},  {false, 100, 200, 100, 200},
                        {false, 200, 300, 200, 300}, {true, 66, 100, 132, 100},
                        {true, 84, 66, 84, 66},      {true, 100, 84, 119, 100},
                        {true, 200, 100, 200, 100},  {true, 300, 200, 300, 200}};
    for (const Row& r : rows)
    {
        const auto ratio = ZoomSteps::centreRatio(r.in, r.now, r.before);
        EXPECT_EQ(std::tie(ratio.num, ratio.den), std::tie(r.num, r.den))
            << (r.in ? "in to " : "out to ") << r.now << " from " << r.before;
    }
}

TEST(ZoomSteps, FitDescendsUntilTheLevelFits)
{
    // Levels halve: 8000, 4000, 2000, 1000 wide (3/4 as high).
    const std::vector<juce::Point<int>> levels {
        {8000, 6000}, {4000, 3000}, {2000, 1500}, {1000, 750}};
    struct Row
    {
        const char* name;
        int vw, vh;
        bool synthesized, allowed;
        State expected;
    };
    // 66 % of level 0 fits a 5300 x 4000 viewport (5280 x 3960 pixels). With synthesized levels,
    // fit stops at level 2 even for a tiny viewport. With allowed false, fit keeps level 0 at 100
    // %.
    const Row rows[] = {
        {"fits at 100", 9000, 7000, false, true, {0, 100}},
        {"fits at 84", 6800, 5100, false, true, {0, 84}},
        {"fits at 66", 5300, 4000, false, true, {0, 66}},
        // 66 % of the level (5280 x 3960) would overflow: the next level fits at 100 %.
        {"55 % would fit, 66 % does not", 4500, 3400, false, true, {1, 100}},
        {"one level down at 84", 3400, 2600, false, true, {1, 84}},
        {"tiny viewport stops at the coarsest", 10, 10, false, true, {3, 100}},
        {"synthesized stops after two levels", 10, 10, true, true, {2, 100}},
        {"single stored level never fits", 10, 10, false, false, {0, 100}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ZoomSteps::fit(levels, r.vw, r.vh, r.synthesized, r.allowed), r.expected)
            << r.name;
}

TEST(ZoomSlider, SnapsToNearestStepAndLargerOnATie)
{
    // A value below the first step snaps to 25, while 320, above the last step, is kept as it is.
    ZoomSlider slider;
    slider.setSteps({25, 33, 42, 50, 66, 84, 100, 200, 300});
    EXPECT_DOUBLE_EQ(slider.snapValue(10.0), 25.0);
    EXPECT_DOUBLE_EQ(slider.snapValue(28.0), 25.0);
    EXPECT_DOUBLE_EQ(slider.snapValue(29.0), 33.0);   // tie between 25 and 33
    EXPECT_DOUBLE_EQ(slider.snapValue(150.0), 200.0); // tie
    EXPECT_DOUBLE_EQ(slider.snapValue(149.99), 100.0);
    EXPECT_DOUBLE_EQ(slider.snapValue(84.0), 84.0);
    EXPECT_DOUBLE_EQ(slider.snapValue(320.0), 320.0);
    // One-level images run from 100 to 300: the track must stay usable (no skew around 50).
    slider.setSteps({100, 200, 300});
    // With only 100, 200 and 300 the skew must still be a finite positive factor, or the track
    // could not be dragged.
    EXPECT_TRUE(std::isfinite(slider.getSkewFactor()));
    EXPECT_GT(slider.getSkewFactor(), 0.0);
}

TEST(ZoomSlider, LabelText)
{
    // Whole values have no decimals; other values keep the digits they have, up to two here.
    EXPECT_EQ(ZoomSlider::formatZoom(66.0), "66%");
    EXPECT_EQ(ZoomSlider::formatZoom(12.5), "12.5%");
    EXPECT_EQ(ZoomSlider::formatZoom(8.25), "8.25%");
    EXPECT_EQ(ZoomSlider::formatZoom(300.0), "300%");
    EXPECT_EQ(ZoomSlider::formatZoom(16.5), "16.5%");
}
