/*
 * Tests the recent-file list: the rules for adding a name, lookup by 1-based position, and saving
 * to and loading from MRU1 to MRU5 keys in a property set.
 */
#include "RecentFileList.h"

#include <gtest/gtest.h>

namespace
{
RecentFileList listOf(std::initializer_list<const char*> names)
{
    RecentFileList list;
    for (const char* n : names)
        list.addRecentFile(n);
    return list;
}
} // namespace

TEST(RecentFileList, AddingFollowsTheRules)
{
    struct Case
    {
        const char* label;
        RecentFileList list;
        juce::StringArray expected;
    };
    // Empty names are ignored, and a repeated name keeps its first place. At most five names are
    // kept, so a sixth pushes out the oldest; a name pushed out can come back at the newest end.
    // Names compare with case.
    const Case cases[] = {
        {"empty name ignored", listOf({"", "a", ""}), {"a"}},
        {"duplicate keeps its first place", listOf({"a", "b", "a"}), {"a", "b"}},
        {"five kept oldest first", listOf({"1", "2", "3", "4", "5"}), {"1", "2", "3", "4", "5"}},
        {"sixth drops the oldest",
         listOf({"1", "2", "3", "4", "5", "6"}),
         {"2", "3", "4", "5", "6"}},
        {"a dropped name can return",
         listOf({"1", "2", "3", "4", "5", "6", "1"}),
         {"3", "4", "5", "6", "1"}},
        {"case matters", listOf({"/a.svs", "/A.svs"}), {"/a.svs", "/A.svs"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.list.getEntries(), c.expected);
    }
}

TEST(RecentFileList, GetRecentFileCountsFromOne)
{
    const auto list = listOf({"a", "b"});
    EXPECT_EQ(list.getRecentFile(1), "a");
    EXPECT_EQ(list.getRecentFile(2), "b");
    // Any position outside 1 to the list size gives an empty string.
    EXPECT_EQ(list.getRecentFile(0), "");
    EXPECT_EQ(list.getRecentFile(3), "");
    EXPECT_EQ(list.getRecentFile(-1), "");
}

TEST(RecentFileList, SavesOldestAsMru1AndLeavesLaterKeys)
{
    juce::PropertySet settings;
    settings.setValue("MRU3", "stale");
    // Saving writes only MRU1 to MRUn, oldest first, so a stale MRU3 from earlier survives a
    // two-entry save.
    listOf({"a", "b"}).save(settings);
    EXPECT_EQ(settings.getValue("MRU1"), "a");
    EXPECT_EQ(settings.getValue("MRU2"), "b");
    EXPECT_EQ(settings.getValue("MRU3"), "stale");
    EXPECT_FALSE(settings.containsKey("MRU4"));
}

TEST(RecentFileList, LoadSkipsGapsAndDuplicates)
{
    juce::PropertySet settings;
    settings.setValue("MRU1", "a");
    settings.setValue("MRU3", "c");
    settings.setValue("MRU4", "a");
    settings.setValue("MRU5", "e");
    settings.setValue("MRU6", "ignored");
    RecentFileList list;
    // Loading reads MRU1 to MRU5, skipping keys that are missing and names already taken; MRU6 is
    // never read.
    list.load(settings);
    EXPECT_EQ(list.getEntries(), juce::StringArray({"a", "c", "e"}));
}
