/*
 * Checks how a launch command line becomes the list of names to open. splitCommandLine is driven
 * through a table of input lines and their expected tokens, and CommandLineNames::resolveName is
 * checked against a fixed launch folder. joinCommandLine followed by namesToOpen must give back
 * exactly the names it was given, including blanks, tabs and non-ASCII letters.
 */
#include "CommandLineNames.h"
#include "CommandLineSplitter.h"

#include <gtest/gtest.h>

namespace
{
// One table row: the label SCOPED_TRACE shows on failure, the raw command line, and the names it
// must split into, in order.
struct SplitCase
{
    const char* label;
    const char* commandLine;
    std::vector<const char*> names;
};

// Entries are C++ literals, so each doubled backslash in source is one character. The
// double-backslash case feeds a, two backslashes, b, and expects a, one backslash, b.
const SplitCase splitCases[] = {
    {"empty", "", {}},
    {"blanks only", "  \t ", {}},
    {"one name", "a.svs", {"a.svs"}},
    {"blank and tab separate", "a.svs \t b.tif", {"a.svs", "b.tif"}},
    {"leading and trailing blanks", "   a.svs  ", {"a.svs"}},
    {"quoted Windows path then plain name",
     "\"C:\\Slides\\case 12\\first slide.svs\" D:\\second.tif",
     {"C:\\Slides\\case 12\\first slide.svs", "D:\\second.tif"}},
    {"a quote inside a token opens quoted", "ab\"c d\"e", {"abc d", "e"}},
    {"empty quotes give nothing", "\"\" a", {"a"}},
    {"escaped quote kept in plain", "a\\\"b", {"a\\\"b"}},
    {"escaped quote kept in quoted", "\"a\\\"b c\"", {"a\\\"b c"}},
    {"double backslash in plain keeps one", "a\\\\b", {"a\\b"}},
    {"double backslash in quoted keeps one", "\"a\\\\b\"", {"a\\b"}},
    {"backslash starts a name after a blank", "x \\\\srv\\a.svs", {"x", "\\srv\\a.svs"}},
    {"quote right after a blank opens quoted", "x \"y z\"", {"x", "y z"}},
    {"unterminated quote keeps its text", "\"open end", {"open end"}},
    {"name ends at the command line's end", "a \"b", {"a", "b"}},
    {"non-ASCII names", "/d/Präparat.svs /d/标本.tif", {"/d/Präparat.svs", "/d/标本.tif"}},
};
} // namespace

TEST(CommandLineSplitter, SplitsAsTabled)
{
    for (const auto& c : splitCases)
    {
        SCOPED_TRACE(c.label);
        const auto names = splitCommandLine(juce::String::fromUTF8(c.commandLine));
        // ASSERT rather than EXPECT, so a count mismatch stops this row before the loop below
        // indexes the expected list by the split list's size.
        ASSERT_EQ(names.size(), static_cast<int>(c.names.size()));
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(names[i], juce::String::fromUTF8(c.names[static_cast<std::size_t>(i)]));
    }
}

TEST(CommandLineNames, RelativeNamesResolveAgainstTheLaunchFolder)
{
    const juce::File base("/home/user/slides");
    EXPECT_EQ(CommandLineNames::resolveName("a.svs", base), "/home/user/slides/a.svs");
    EXPECT_EQ(CommandLineNames::resolveName("../b.tif", base), "/home/user/b.tif");
    EXPECT_EQ(CommandLineNames::resolveName("/data/c.svs", base), "/data/c.svs");
    EXPECT_EQ(CommandLineNames::resolveName("http://server/x.svs", base), "http://server/x.svs");
}

TEST(CommandLineNames, JoinedNamesSplitBackUnchanged)
{
    const juce::StringArray names {"/tmp/plain.svs", "/tmp/with blank.tif", "/tmp/tab\there.svs",
                                   "/tmp/Präparat 3.svs"};
    const auto line = CommandLineNames::joinCommandLine(names);
    // namesToOpen resolves against /elsewhere, which leaves these absolute names as they are, so
    // any difference can only come from quoting or splitting.
    EXPECT_EQ(CommandLineNames::namesToOpen(line, juce::File("/elsewhere")), names);
}
