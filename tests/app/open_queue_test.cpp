// Long lists of names (drops, command lines, hand-overs) open one per turn of the message loop,
// a hand-over opens a bounded number, and failures are told together in one box.
#include "DocumentOpenQueue.h"
#include "OpenErrors.h"

#include <gtest/gtest.h>

TEST(OpenErrors, OneBoxNamesTheFilesThatDidNotOpen)
{
    const struct Case
    {
        juce::StringArray names;
        int notTried;
        const char* text;
        juce::StringArray reasons;
    } cases[] = {
        {{"a.svs"}, 0, "Unable to open file a.svs"},
        {{"a.svs", "b.tif"}, 0, "Unable to open 2 files:\na.svs\nb.tif"},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
         0,
         "Unable to open 12 files:\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n... and 2 more"},
        {{"a.svs"},
         2980,
         "Unable to open file a.svs\n\n2980 files were not opened: one hand-over opens at most "
         "20 files."},
        {{}, 1, "1 file was not opened: one hand-over opens at most 20 files."},
        // The loaders' reasons: a second line for one file, after each name for a list.
        {{"a.svs"}, 0, "Unable to open file a.svs\nnot a TIFF file", {"not a TIFF file"}},
        {{"a.svs", "b.tif"},
         0,
         "Unable to open 2 files:\na.svs (no such file)\nb.tif",
         {"no such file", ""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OpenErrors::summaryText(c.names, c.notTried, 20, c.reasons), c.text);
    }
}

TEST(DocumentOpenQueue, AFloodOpensABoundedListOnePerTurnWithOneBox)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    juce::StringArray boxes;
    OpenErrors::showBoxesWith([&](const juce::String& text) { boxes.add(text); });
    juce::StringArray names;
    for (int i = 0; i < 3000; ++i)
        names.add("/nowhere/bad" + juce::String(i) + ".svs");
    names.set(3, "/data/good.svs");

    juce::StringArray tried, opened;
    DocumentOpenQueue queue(
        [&](const juce::String& name)
        {
            tried.add(name);
            if (name.contains("bad"))
            {
                OpenErrors::report(name);
                return false;
            }
            return true;
        },
        [&](const juce::String& name) { opened.add(name); });
    queue.add(names, 20);
    EXPECT_TRUE(tried.isEmpty()); // nothing is opened before the message loop turns
    // Each name is a message of its own: one posted meanwhile (a quit request) is not kept
    // waiting behind the whole list.
    int triedWhenOtherMessageRan = -1;
    juce::MessageManager::callAsync([&] { triedWhenOtherMessageRan = tried.size(); });
    for (int i = 0; i < 200 && !queue.isIdle(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    ASSERT_TRUE(queue.isIdle());
    EXPECT_EQ(triedWhenOtherMessageRan, 1);
    EXPECT_EQ(tried.size(), 20);
    EXPECT_EQ(opened, juce::StringArray({"/data/good.svs"}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Unable to open 19 files:\nbad0.svs")) << boxes[0];
    EXPECT_TRUE(boxes[0].endsWith("2980 files were not opened: one hand-over opens at most "
                                  "20 files."))
        << boxes[0];

    // A name on its own gets its own box, as before.
    OpenErrors::report("/nowhere/single.svs");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], "Unable to open file single.svs");
    OpenErrors::showBoxesWith(nullptr);
}
