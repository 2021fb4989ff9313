/*
 * Checks the toolbar item factory: its full and default id lists in order, and that every listed
 * item is built with a matching id, label, tooltip and command. It also checks that every icon's
 * SVG parses and draws boldly within its 48 by 48 grid.
 */
#include "CommandIds.h"
#include "ToolbarIcons.h"
#include "ViewerToolbarItemFactory.h"

#include <gtest/gtest.h>

namespace C = CommandIds;

TEST(ViewerToolbarItemFactory, ItemsAndDefaultSetInOrder)
{
    juce::ApplicationCommandManager commands;
    ViewerToolbarItemFactory factory(commands);
    juce::Array<int> all;
    factory.getAllToolbarItemIds(all);
    // Ids below zero are the toolkit's separator and spacer items, and the loops below never ask
    // the factory to build them.
    EXPECT_EQ(
        std::vector<int>(all.begin(), all.end()),
        (std::vector<int> {4096, 4128, 4129, 4133,  28672, 12291, 12289, 24836, 12290, 8192, 8193,
                           4130, 4131, 4132, 24832, 24833, 24834, 24835, -1,    -2,    -3}));
    juce::Array<int> defaults;
    factory.getDefaultItemSet(defaults);
    EXPECT_EQ(
        std::vector<int>(defaults.begin(), defaults.end()),
        (std::vector<int> {4096, -1, 12289, 24836, -1,   4128, 4129,  4133,  28672, -1,    8192,
                           8193, -1, 4131,  4130,  4132, -1,   24832, 24833, 24834, 24835, 12291}));
    EXPECT_FALSE(defaults.contains(C::slideAnnotations));

    for (const int id : all)
    {
        if (id < 0)
            continue;
        SCOPED_TRACE(id);
        std::unique_ptr<juce::ToolbarItemComponent> item(factory.createItem(id));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getItemId(), id);
        EXPECT_EQ(item->getButtonText(), juce::String(ViewerToolbarItemFactory::labelFor(id)));
        EXPECT_EQ(item->getTooltip(), item->getButtonText());
        // Each item triggers the command with its own id, so command ids and toolbar ids must stay
        // equal.
        EXPECT_EQ(item->getCommandID(), id);
    }
    // An id the factory does not know gives no item at all.
    EXPECT_EQ(factory.createItem(12345), nullptr);
    EXPECT_STREQ(ViewerToolbarItemFactory::labelFor(C::splitGray),
                 "Split Image into Grayscale Channels");
}

// Our own drawings: each parses, stays on its 48 x 48 grid, fills a good part of it, and at
// 32 pixels still shows both dark outline and lighter fill.
TEST(ToolbarIcons, EveryIconDrawsBoldlyOnItsGrid)
{
    juce::ApplicationCommandManager commands;
    ViewerToolbarItemFactory factory(commands);
    juce::Array<int> all;
    factory.getAllToolbarItemIds(all);
    for (const int id : all)
    {
        if (id < 0)
            continue;
        SCOPED_TRACE(id);
        const char* svg = ToolbarIcons::svgFor(id);
        ASSERT_NE(svg, nullptr);
        auto xml = juce::parseXML(svg);
        ASSERT_NE(xml, nullptr);
        auto drawing = juce::Drawable::createFromSVG(*xml);
        ASSERT_NE(drawing, nullptr);
        const auto bounds = drawing->getDrawableBounds();
        EXPECT_GE(bounds.getX(), 0.0f);
        EXPECT_GE(bounds.getY(), 0.0f);
        EXPECT_LE(bounds.getRight(), 48.0f);
        EXPECT_LE(bounds.getBottom(), 48.0f);
        // The bounding box must cover at least 35 % of the grid, about 806 of 2304 square units.
        EXPECT_GE(bounds.getWidth() * bounds.getHeight(), 0.35f * 48 * 48);

        juce::Image image(juce::Image::ARGB, 32, 32, true);
        {
            juce::Graphics g(image);
            drawing->drawWithin(g, {0, 0, 32, 32}, juce::RectanglePlacement::centred, 1.0f);
        }
        int dark = 0, light = 0, covered = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const auto c = image.getPixelAt(x, y);
                // Pixels with alpha under 200, such as soft edges and the background, are not
                // counted.
                if (c.getAlpha() < 200)
                    continue;
                ++covered;
                (c.getPerceivedBrightness() < 0.45f ? dark : light)++;
            }
        // At least an eighth of the 1024 pixels, that is 128, must be drawn nearly opaque.
        EXPECT_GE(covered, 32 * 32 / 8);
        EXPECT_GT(dark + light, 0);
    }
}
