// The plot's scales: the vertical operations keep the value on screen lined up with the axis
// (vOffset = vScale × vStart − (vScale × vSize − 255)) and within 0..vSize, a drag of no height
// or past the ends gives a usable range instead of an infinite or negative scale, stored
// scales that are not usable are refused, and a graph line of no width gives a finite scale.
#include "GraphScale.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
void expectAligned(const GraphScale& s)
{
    EXPECT_TRUE(std::isfinite(s.vScale) && s.vScale > 0.0f);
    EXPECT_LE(s.vScale, GraphScale::maxVScale);
    EXPECT_GE(s.vStart, 0.0f);
    EXPECT_LE(s.vEnd, s.vSize);
    EXPECT_LT(s.vStart, s.vEnd);
    const float expected = s.vScale * s.vStart - (s.vScale * s.vSize - 255.0f);
    EXPECT_NEAR(s.vOffset, expected, 1e-3f * std::max(1.0f, std::abs(expected)));
    // The lowest visible value sits on the plot's bottom row (within the float precision of
    // offsets of millions of pixels at 64 pixels per 16-bit value).
    const float stored = s.vSize - s.vStart;
    EXPECT_NEAR(stored * s.vScale + s.vOffset, 255.0f, s.vSize > 255.0f ? 0.5f : 0.05f);
}
} // namespace

TEST(GraphScale, ZoomingInAndOutKeepsTheAxisAligned)
{
    for (const bool sixteen : {false, true})
    {
        GraphScale s;
        s.resetVertical(sixteen);
        EXPECT_EQ(s.vEnd, sixteen ? 65535.0f : 255.0f);
        EXPECT_FLOAT_EQ(s.vScale, sixteen ? 255.0f / 65535.0f : 1.0f);
        expectAligned(s);
        const float top = s.vSize;
        // Near the top the range is clamped to the maximum and stays aligned.
        s.zoomInValues(top - 3.0f, top);
        EXPECT_EQ(s.vEnd, top);
        expectAligned(s);
        for (int i = 0; i < 20; ++i)
            s.zoomInValues(top * 0.4f, top);
        EXPECT_EQ(s.vScale, GraphScale::maxVScale);
        expectAligned(s);
        while (s.zoomOutValues())
            expectAligned(s);
        EXPECT_NEAR(s.vStart, 0.0f, top * 1e-4f);
        EXPECT_NEAR(s.vEnd, top, top * 1e-4f);
    }
}

TEST(GraphScale, DraggedRangesAreAlwaysUsable)
{
    struct Case
    {
        const char* name;
        float high, low;
        float wantLow, wantHigh;
    } cases[] = {
        {"ordinary", 200.0f, 50.0f, 50.0f, 200.0f},
        {"no height", 120.0f, 120.0f, 120.0f - 255.0f / 128.0f, 120.0f + 255.0f / 128.0f},
        {"past the top", 400.0f, 300.0f, 255.0f - 255.0f / 64.0f, 255.0f},
        {"past the bottom", -10.0f, -50.0f, 0.0f, 255.0f / 64.0f},
        {"reversed", 10.0f, 90.0f, 10.0f, 90.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GraphScale s;
        s.setValueRange(c.high, c.low);
        EXPECT_NEAR(s.vStart, c.wantLow, 1e-3);
        EXPECT_NEAR(s.vEnd, c.wantHigh, 1e-3);
        expectAligned(s);
    }
}

TEST(GraphScale, StoredScalesThatCannotBeUsedAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GraphScale good;
    good.setValueRange(180.0f, 20.0f);
    good.hScale = 2.5f;
    GraphScale kept = good;
    EXPECT_TRUE(kept.sanitise());
    EXPECT_EQ(kept.hScale, 2.5f);
    EXPECT_EQ(kept.vStart, 20.0f);

    struct Case
    {
        const char* name;
        std::function<void(GraphScale&)> spoil;
    } cases[] = {
        {"zero h", [](GraphScale& s) { s.hScale = 0.0f; }},
        {"nan h", [nan](GraphScale& s) { s.hScale = nan; }},
        {"zero v", [](GraphScale& s) { s.vScale = 0.0f; }},
        {"nan v", [nan](GraphScale& s) { s.vScale = nan; }},
        {"negative v", [](GraphScale& s) { s.vScale = -1.0f; }},
        {"v not matching the range", [](GraphScale& s) { s.vScale = 0.1f; }},
        {"range past size", [](GraphScale& s) { s.vEnd = 1000.0f; }},
        {"empty range", [](GraphScale& s) { s.vEnd = s.vStart; }},
        {"nan size", [nan](GraphScale& s) { s.vSize = nan; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GraphScale s = good;
        c.spoil(s);
        EXPECT_FALSE(s.sanitise());
        EXPECT_GT(s.hScale, 0.0f);
        expectAligned(s);
    }
    // A stored offset is never trusted.
    GraphScale offset = good;
    offset.vOffset = 12345.0f;
    offset.sanitise();
    expectAligned(offset);
}

TEST(GraphScale, SpanScaleOfALineWithoutWidthIsFinite)
{
    EXPECT_FLOAT_EQ(GraphScale::scaleForSpan(1000.0f, 500, 2220), 2.0f);
    EXPECT_FLOAT_EQ(GraphScale::scaleForSpan(1000.0f, 4000, 2220), 0.25f);
    const float none = GraphScale::scaleForSpan(1000.0f, 0, 2220);
    EXPECT_TRUE(std::isfinite(none));
    EXPECT_GT(none, 16.0f); // beyond the zoom buttons' limit, as a dragged line may go
    // The plot stays within what a float addresses exactly.
    EXPECT_LE(GraphScale::scaleForSpan(1000.0f, 1, 200000) * 200000.0f, 16777216.0f);
}
