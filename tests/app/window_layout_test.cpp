/*
 * Checks the window layout helpers: tiling an area among windows, placing minimised strips along
 * the bottom, choosing which views the lock dialog lists, turning ticked rows into one lock group,
 * and sizing image label pictures.
 */
#include "ImageLabel.h"
#include "LockGrouping.h"
#include "MyMultiDocumentPanelWindow.h"
#include "TileArrangement.h"

#include <gtest/gtest.h>

using Rect = juce::Rectangle<int>;

TEST(TileArrangement, FirstWindowTakesTheRemainder)
{
    // Three windows in an area 700 pixels high: 234, 233, 233.
    EXPECT_EQ(TileArrangement::tile(3, 900, 700, true),
              (std::vector<Rect> {{0, 0, 900, 234}, {0, 234, 900, 233}, {0, 467, 900, 233}}));
    // Side by side, 1001 / 4 is 250 with 1 left over, so the first column is 251 wide and the
    // others start at 251, 501 and 751.
    EXPECT_EQ(TileArrangement::tile(4, 1001, 300, false),
              (std::vector<Rect> {
                  {0, 0, 251, 300}, {251, 0, 250, 300}, {501, 0, 250, 300}, {751, 0, 250, 300}}));
    EXPECT_EQ(TileArrangement::tile(1, 640, 480, true), (std::vector<Rect> {{0, 0, 640, 480}}));
    // Zero windows give an empty list.
    EXPECT_TRUE(TileArrangement::tile(0, 640, 480, true).empty());
    // More windows than pixels: the first takes everything, the rest are empty, nothing
    // negative.
    const auto many = TileArrangement::tile(5, 100, 3, true);
    EXPECT_EQ(many[0], Rect(0, 0, 100, 3));
    for (size_t i = 1; i < many.size(); ++i)
        EXPECT_EQ(many[i].getHeight(), 0);
}

TEST(MinimisedStrip, StripsLineUpAtTheBottom)
{
    // A strip is 128 wide and sits its own height above the bottom, at y 570. Its x is the largest
    // value in the list, or 0 when the list is empty.
    EXPECT_EQ(MyMultiDocumentPanelWindow::stripBounds(600, 30, {}), Rect(0, 570, 128, 30));
    EXPECT_EQ(MyMultiDocumentPanelWindow::stripBounds(600, 30, {128}), Rect(128, 570, 128, 30));
    // Right of the right-most strip, wherever the others lie.
    EXPECT_EQ(MyMultiDocumentPanelWindow::stripBounds(600, 30, {384, 128}),
              Rect(384, 570, 128, 30));
}

TEST(LockGrouping, RowsStartWithTheActiveViewAndOneGroup)
{
    struct Case
    {
        const char* name;
        std::vector<int> groups;
        int active;
        std::vector<int> rows;
    };
    // Group 0 means unlocked. The rows list the active view first, then, in index order, the
    // unlocked views and the members of one locked group. That group is the active view's own or,
    // when the active view is free, the first other group met; views of any further group are left
    // out. With no active view there are no rows.
    const Case cases[] = {
        {"nothing locked", {0, 0, 0}, 1, {1, 0, 2}},
        {"the active view's group", {7, 0, 7, 9, 9}, 2, {2, 0, 1}},
        {"first other group when the active one is free", {0, 9, 9, 7, 7, 0}, 0, {0, 1, 2, 5}},
        {"alone", {0}, 0, {0}},
        {"no active view", {0, 0}, -1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LockGrouping::rowOrder(c.groups, c.active), c.rows);
    }
}

TEST(LockGrouping, TickedRowsEndInOneGroup)
{
    struct Case
    {
        const char* name;
        std::vector<int> groups;
        std::vector<bool> ticked;
        int leader;
        std::vector<int> joining;
        std::vector<int> leaving;
    };
    // The leader is the first ticked row. Other ticked rows join it unless they already share its
    // nonzero group, and unticked locked rows leave. With fewer than two ticks there is no leader,
    // and every locked row listed leaves while free rows are untouched.
    const Case cases[] = {
        {"two free views lock", {0, 0, 0}, {true, false, true}, 0, {2}, {}},
        // The active view was free and ticked with a locked group: all three end together.
        {"free active view joins a locked group", {0, 4, 4}, {true, true, true}, 0, {1, 2}, {}},
        {"unticked members leave", {4, 4, 4}, {true, true, false}, 0, {}, {2}},
        {"one tick unlocks every listed view", {4, 4, 0}, {true, false, false}, -1, {}, {0, 1}},
        {"no tick unlocks too", {4, 4}, {false, false}, -1, {}, {0, 1}},
        {"leader is the first ticked row", {0, 0, 0}, {false, true, true}, 1, {2}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto plan = LockGrouping::planFor(c.groups, c.ticked);
        EXPECT_EQ(plan.leader, c.leader);
        EXPECT_EQ(plan.joining, c.joining);
        EXPECT_EQ(plan.leaving, c.leaving);
    }
}

TEST(ImageLabel, PicturesFitIn360PixelsAndNeverVanish)
{
    using P = juce::Point<int>;
    // The longer side is scaled to the limit and the shorter one in proportion, so 1000 by 3000
    // gives 120 by 360. Pictures already within the limit keep their size.
    EXPECT_EQ(ImageLabel::fittedSize(1000, 3000, 360), P(120, 360));
    EXPECT_EQ(ImageLabel::fittedSize(3000, 1000, 360), P(360, 120));
    EXPECT_EQ(ImageLabel::fittedSize(200, 100, 360), P(200, 100));
    EXPECT_EQ(ImageLabel::fittedSize(360, 360, 360), P(360, 360));
    // Elongated pictures keep one pixel on the short side instead of none.
    EXPECT_EQ(ImageLabel::fittedSize(5000, 3, 360), P(360, 1));
    EXPECT_EQ(ImageLabel::fittedSize(2, 9000, 360), P(1, 360));
}
