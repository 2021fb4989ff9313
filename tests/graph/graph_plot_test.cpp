// The plot's model: a row's samples per channel key from tiles of every format, the first
// samples choosing the value scale (kept when restored, unless of the other depth), stored
// scales read back with the unusable ones refused, the readout text, and the horizontal zoom
// limits.
#include "GraphDialogs.h"
#include "GraphPath.h"
#include "GraphTool.h"
#include "fixture_container.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using corvane::test::filledContainer;

TEST(GraphSampling, RowsOfEveryModeAndFormat)
{
    const auto rgb = [](int x, int y, int ch) { return (x * 10 + y * 3 + ch * 50) & 255; };
    const auto rgb16 = [](int x, int y, int ch) { return x * 1000 + y * 7 + ch * 20000; };
    struct Case
    {
        int mode;
        int format;
        std::function<int(int, int, int)> sample;
        std::vector<int> keys;
    } cases[] = {
        {3, PF_RGB, rgb, {0, 1, 2}}, {1, PF_RGB, rgb, {1}},      {3, PF_BGR, rgb, {0, 1, 2}},
        {4, PF_GRAY, rgb, {4}},      {5, PF_GRAY16, rgb16, {5}}, {6, PF_RGB48, rgb16, {7, 8, 9}},
        {8, PF_RGB48, rgb16, {8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " format " + std::to_string(c.format));
        EXPECT_EQ(GraphSampling::keysFor(c.mode), c.keys);
        GraphSamples samples;
        const auto tile = filledContainer(c.format, 6, 4, c.sample);
        ASSERT_TRUE(GraphSampling::appendTileRow(tile.get(), 2, 5, c.mode, samples));
        ASSERT_TRUE(GraphSampling::appendTileRow(tile.get(), 2, 3, c.mode, samples));
        for (const int key : c.keys)
        {
            const int channel = key <= 2 ? key : key >= 7 ? key - 7 : 0;
            // Blue-green-red tiles hold red last.
            const int stored = c.format == PF_BGR ? 2 - channel : channel;
            const int maximum = key >= 5 ? 65535 : 255;
            ASSERT_EQ(samples[key].size(), 8u);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(samples[key][i], maximum - c.sample(i < 5 ? i : i - 5, 2, stored)) << i;
        }
    }
    GraphSamples none;
    const auto gray = filledContainer(PF_GRAY, 4, 4, rgb);
    EXPECT_FALSE(GraphSampling::appendTileRow(gray.get(), 4, 4, 4, none)); // row outside
    EXPECT_FALSE(GraphSampling::appendTileRow(gray.get(), 0, 5, 4, none)); // too many columns
    EXPECT_FALSE(GraphSampling::appendTileRow(gray.get(), 0, 4, 5, none)); // 16-bit mode
    EXPECT_FALSE(GraphSampling::appendTileRow(gray.get(), 0, 4, 11, none));
    EXPECT_TRUE(GraphSampling::keysFor(10).empty());
}

TEST(GraphPath, FirstSamplesChooseTheScaleAndRestoredOnesAreKept)
{
    GraphPath plot;
    const GraphSamples sixteen {{5, std::vector<int>(100, 30000)}};
    plot.setSamples(sixteen, 7, false);
    EXPECT_EQ(plot.scale().vEnd, 65535.0f);
    EXPECT_FLOAT_EQ(plot.scale().vScale, 255.0f / 65535.0f);
    plot.setValueRange(40000.0f, 20000.0f);
    // Later rows keep what the user chose.
    plot.setSamples(sixteen, 8, false);
    EXPECT_EQ(plot.scale().vStart, 20000.0f);
    // Restored scales are kept by the first samples, unless they are of the other depth.
    GraphPath restored;
    juce::PropertySet stored;
    stored.setValue("GraphVScale", 2.0);
    stored.setValue("GraphVStart", 100.0);
    stored.setValue("GraphVEnd", 227.5);
    stored.setValue("GraphVSize", 255.0);
    stored.setValue("GraphHScale", 3.0);
    restored.loadScales(stored);
    restored.setSamples({{0, std::vector<int>(10, 5)}}, 0, true);
    EXPECT_EQ(restored.scale().vStart, 100.0f);
    EXPECT_EQ(restored.scale().hScale, 3.0f);
    restored.setSamples(sixteen, 0, true);
    EXPECT_EQ(restored.scale().vSize, 65535.0f);
    EXPECT_EQ(restored.scale().vStart, 0.0f);
}

TEST(GraphPath, UnusableStoredScalesGiveTheDefaults)
{
    for (const double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()})
    {
        juce::PropertySet stored;
        stored.setValue("GraphHScale", bad);
        stored.setValue("GraphVScale", bad);
        GraphPath plot;
        plot.loadScales(stored);
        EXPECT_EQ(plot.scale().hScale, 1.0f) << bad;
        EXPECT_EQ(plot.scale().vScale, 1.0f) << bad;
        EXPECT_EQ(plot.scale().vOffset, 0.0f) << bad;
        // Saved and read again, the scales are the same.
        juce::PropertySet again;
        plot.saveScales(again);
        GraphPath reread;
        reread.loadScales(again);
        EXPECT_EQ(reread.scale().vScale, plot.scale().vScale);
    }
}

TEST(GraphPath, ReadoutAndHorizontalZoom)
{
    GraphPath plot;
    juce::Label readout;
    plot.setReadout(&readout);
    GraphSamples colour;
    for (int key = 0; key < 3; ++key)
        for (int x = 0; x < 300; ++x)
            colour[key].push_back(255 - (x + key) % 256);
    plot.setSamples(colour, 12, false);
    plot.rebuildPaths(1.0f);
    EXPECT_EQ(plot.getWidth(), 300);
    EXPECT_EQ(plot.readoutAt(120), "X:120 Red:120 Green:121 Blue:122");
    // Past the last sample there is nothing to read; the label keeps its text.
    EXPECT_TRUE(plot.readoutAt(300).isEmpty());
    const GraphSamples gray16 {{5, {65535 - 40000, 0}}};
    GraphPath sixteen;
    sixteen.setSamples(gray16, 0, false);
    EXPECT_EQ(sixteen.readoutAt(0), "X:0 Value:40000");
    // Zoom buttons stop at 16 pixels per column; a drag may set more.
    for (int i = 0; i < 10; ++i)
        plot.zoomInHorizontal();
    EXPECT_EQ(plot.scale().hScale, 16.0f);
    EXPECT_FALSE(plot.zoomInHorizontal());
    plot.scale().minHScale = 0.5f;
    while (plot.zoomOutHorizontal())
    {
    }
    EXPECT_EQ(plot.scale().hScale, 0.5f);
    EXPECT_EQ(plot.getWidth(), 150);
    EXPECT_EQ(plot.readoutAt(60), "X:120 Red:120 Green:121 Blue:122");
}

// "Set Horizontal Scale": the two ends of the value range stay at least 2 (8-bit) or 8
// (16-bit) apart, the end the user did not move staying where it was when it can.
TEST(GraphDialogs, RangeEndsStayAGapApart)
{
    struct Case
    {
        double lo, hi, lowField, highField, maximum;
        double wantLo, wantHi;
    } cases[] = {
        {0, 1, 0, 50, 255, 0, 2},            // at the bottom
        {254, 255, 100, 255, 255, 253, 255}, // at the top
        {100, 101, 100, 150, 255, 100, 103}, // the upper end came down
        {100, 101, 50, 60, 255, 99, 102},    // both moved
        {100, 101, 90, 101, 255, 98, 101},   // the lower end went up
        {0, 3, 0, 100, 65535, 0, 8},
        {30000, 30004, 29000, 31000, 65535, 29996, 30008},
    };
    for (const Case& c : cases)
    {
        const auto [lo, hi] =
            GraphDialogs::openRangeGap(c.lo, c.hi, c.lowField, c.highField, c.maximum);
        EXPECT_EQ(lo, c.wantLo) << c.lo << ".." << c.hi;
        EXPECT_EQ(hi, c.wantHi) << c.lo << ".." << c.hi;
        EXPECT_GE(hi - lo, GraphDialogs::rangeGap(static_cast<int>(c.maximum)));
    }
}

// The graph line's tool: the body moves both ends and keeps them on one row, each end moves
// alone (the left one never past 0), and the commit writes the ends in image pixels.
TEST(GraphTool, HandlesMoveTheLine)
{
    struct Case
    {
        const char* name;
        int handle;
        juce::Point<double> to;
        juce::Point<double> first, last;
    } cases[] = {
        // The body follows the pointer's row plus the last step, and the drag's x distance.
        {"body", GraphTool::bodyHandle, {60, 35}, {30, 40}, {130, 40}},
        {"right end", GraphTool::rightEndHandle, {170, 90}, {20, 10}, {170, 11}},
        {"left end", GraphTool::leftEndHandle, {-30, 90}, {0, 10}, {120, 11}},
        {"corner handles do nothing", 1, {170, 90}, {20, 10}, {120, 11}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GraphTool tool;
        tool.beginEdit({20, 10}, {120, 11}, c.handle);
        const juce::Point<double> press(50, 10);
        tool.dragTo({50, 30}, press);
        tool.dragTo(c.to, press);
        ASSERT_EQ(tool.getPoints().size(), 2u);
        EXPECT_EQ(tool.getPoints()[0], c.first);
        EXPECT_EQ(tool.getPoints()[1], c.last);
    }
    GraphTool tool;
    tool.beginEdit({20, 10}, {120, 11}, GraphTool::rightEndHandle);
    tool.dragTo({220, 10}, {120, 11});
    const vx_ptr<AnnotationPath> region = AnnotationPath::createFull(false);
    // Tool pixels at 50 % zoom: image pixels are twice as far.
    ASSERT_TRUE(tool.commit(*region, juce::AffineTransform::scale(2.0f), 0.5));
    EXPECT_EQ(region->type(), AnnotationPath::graphLine);
    EXPECT_FALSE(region->isSelected());
    EXPECT_EQ(region->getPoint1(), juce::Point<double>(40, 20));
    EXPECT_EQ(region->getPoint2(), juce::Point<double>(440, 22));
}
