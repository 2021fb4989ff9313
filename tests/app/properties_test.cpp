/*
 * Tests the rows of the property table, description wrapping and the picture tabs. tenPerCharacter
 * gives wrap a width rule that can be checked by hand, and noWrap keeps any text on one row.
 * FakeLoader answers every loader query with fixed numbers, and only its pixel format, compression
 * and description can vary. ScopedEnv sets an environment variable for one scope and restores it
 * afterwards, which is how the locale tests switch locales.
 */
#include "DescriptionWrap.h"
#include "PropertyRows.h"
#include "PropertyTabs.h"
#include "fixture_reference.h"
#include "fixture_slides.h"
#include "loaders/slide_open.h"
#include "paths.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
// Every character 10 pixels wide.
int tenPerCharacter(const juce::String& text)
{
    // At 10 pixels a character, a width of W pixels holds W / 10 characters.
    return text.length() * 10;
}

juce::StringArray noWrap(const juce::String& text)
{
    return {text};
}

juce::String valueOf(const std::vector<PropertyRow>& rows, const juce::String& name)
{
    for (const auto& row : rows)
        if (row.name == name)
            return row.value;
    // A sentinel no real row carries, so an absent row differs from a row whose value is empty.
    return "<missing>";
}

class FakeLoader : public vx_tileloader_base
{
public:
    // Public so that a test can pick a format or compression that has no name.
    int32_t format = PF_RGB;
    int32_t compression = 7;
    std::string description;

    ImageSize getTileSize(int32_t) override { return {256, 240}; }
    ImageSize getLevelSize(int32_t, int32_t) override { return {1000, 700}; }
    std::vector<ImageSize> getLevelSizes(int32_t) override { return {{1000, 700}, {250, 175}}; }
    int32_t getPixelFormat(int32_t, int32_t) override { return format; }
    int32_t getCompression(int32_t) override { return compression; }
    std::string getDescription() override { return description; }
    int64_t getFileSize() override { return 1234567; }
    Resolution getResolution() override { return {0.0, 0.0}; }
    double getMagnification(int32_t) override { return 2.5; }
};

// Sets an environment variable for a scope.
class ScopedEnv
{
public:
    // Only the pointer is kept, so the name must outlive the object; the string literals passed
    // here do.
    ScopedEnv(const char* name, const std::string& value) : key(name)
    {
        // Any earlier value is saved so that the destructor can put it back; with none, the
        // destructor unsets the variable.
        if (const char* old = std::getenv(name))
            previous = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (previous)
            ::setenv(key, previous->c_str(), 1);
        else
            ::unsetenv(key);
    }

private:
    const char* key;
    std::optional<std::string> previous;
};
} // namespace

TEST(DescriptionWrap, BreaksBeforeWordsThatCrossTheWidth)
{
    // 100 pixels: ten characters a line.
    const auto lines =
        DescriptionWrap::wrap("Aperio|AppMag = 20|MPP = 0.4990", 100, tenPerCharacter);
    // "Aperio|" fills 70 pixels, and the next word would bring it to 130, so the break falls
    // before that word. Gaps such as "|" and blanks stay at the end of the row they follow.
    EXPECT_EQ(lines, juce::StringArray({"Aperio|", "AppMag = ", "20|MPP = ", "0.4990"}));
    // Nothing is lost: the rows put together give the text back.
    EXPECT_EQ(lines.joinIntoString(""), "Aperio|AppMag = 20|MPP = 0.4990");
}

TEST(DescriptionWrap, LineEndsAndLongWords)
{
    // A line end forces a break and stays at the end of its own row.
    EXPECT_EQ(DescriptionWrap::wrap("one\r\ntwo\nthree", 1000, tenPerCharacter),
              juce::StringArray({"one\r\n", "two\n", "three"}));
    // Two line ends in a row give an empty-looking row of its own.
    EXPECT_EQ(DescriptionWrap::wrap("a\n\nb", 1000, tenPerCharacter),
              juce::StringArray({"a\n", "\n", "b"}));
    // A word wider than the width stays whole.
    EXPECT_EQ(DescriptionWrap::wrap("ab abcdefghijklmnop cd", 100, tenPerCharacter),
              juce::StringArray({"ab ", "abcdefghijklmnop ", "cd"}));

    // The tokens are "x", " \t|", "y", "\r", "\r\n" and "z": "\r\n" is one line-end token, while a
    // "\r" not followed by "\n" stands alone.
    const auto tokens = DescriptionWrap::tokenize("x \t|y\r\r\nz");
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[1].text, " \t|");
    EXPECT_EQ(tokens[1].kind, DescriptionWrap::TokenKind::gap);
    EXPECT_EQ(tokens[3].text, "\r");
    EXPECT_EQ(tokens[4].text, "\r\n");
    EXPECT_EQ(tokens[4].kind, DescriptionWrap::TokenKind::lineEnd);
}

TEST(PropertyRows, RowsOfAnAperioSlide)
{
    const auto folder = scratchDir("properties-svs");
    SvsOptions options;
    options.description = "Aperio Image Library v10|AppMag = 20|MPP = 0.4990";
    const auto slide = buildSvs(folder, options);
    const auto opened = openSlideFile(slide.path.string());
    ASSERT_TRUE(opened.loader) << opened.reason;
    // false marks the levels as real, so tile and layer rows appear; noWrap keeps the description
    // on one row.
    const auto rows = PropertyRows::build("/x/aperio.svs", opened.loader.get(), 0, false,
                                          std::locale::classic(), noWrap);
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0].name, "File Name");
    EXPECT_EQ(rows[0].value, "/x/aperio.svs");
    EXPECT_EQ(rows[1].name, "Description");
    EXPECT_EQ(valueOf(rows, "Image Format"), "24 bit RGB");
    EXPECT_EQ(valueOf(rows, "Compression"), "JPEG-RGB");
    EXPECT_EQ(valueOf(rows, "Image Width"), "1000 pixels");
    EXPECT_EQ(valueOf(rows, "Image Height"), "700 pixels");
    EXPECT_EQ(valueOf(rows, "Tile Width"), "256 pixels");
    // 20X matches the AppMag value written into the description.
    EXPECT_EQ(valueOf(rows, "Magnification"), "20X");
    EXPECT_EQ(valueOf(rows, "Layer 1"), "1000 x 700 pixels");
    EXPECT_EQ(valueOf(rows, "Layer 2"), "250 x 175 pixels");
    EXPECT_EQ(valueOf(rows, "File Size"),
              juce::String(static_cast<int64_t>(std::filesystem::file_size(slide.path))) +
                  " bytes");
    // The thumbnail keeps the 1000 x 700 proportions at 200 x 140.
    EXPECT_EQ(valueOf(rows, "Thumbnail"), "200 x 140 pixels");
    EXPECT_EQ(rows.back().name, "Thumbnail");
}

TEST(PropertyRows, FallbacksAndLeftOutRows)
{
    FakeLoader loader;
    // Format and compression codes with no known name give "Unknown" and an empty value.
    loader.format = 2;
    loader.compression = 33005;
    // true marks the levels as synthesised, which leaves out the tile, layer, DPI and thumbnail
    // rows checked below.
    auto rows = PropertyRows::build("f", &loader, 0, true, std::locale::classic(), noWrap);
    EXPECT_EQ(valueOf(rows, "Image Format"), "Unknown");
    EXPECT_EQ(valueOf(rows, "Compression"), "");
    EXPECT_EQ(valueOf(rows, "Description"), "<missing>"); // empty description: no row
    EXPECT_EQ(valueOf(rows, "Tile Width"), "<missing>");  // synthesised levels
    EXPECT_EQ(valueOf(rows, "Layer 1"), "<missing>");
    EXPECT_EQ(valueOf(rows, "DPI"), "<missing>");
    EXPECT_EQ(valueOf(rows, "Thumbnail"), "<missing>");
    EXPECT_EQ(valueOf(rows, "Magnification"), "2.5X");

    // Without a loader there are no rows at all, not even the file name.
    EXPECT_TRUE(
        PropertyRows::build("f", nullptr, 0, false, std::locale::classic(), noWrap).empty());

    // A long description goes over several rows, only the first named.
    loader.description = "one two three four";
    // At 80 pixels a row holds 8 characters. "one two " is exactly 8, so "three" starts a new row;
    // "three " plus "four" would be 10, so "four" gets a row of its own.
    rows = PropertyRows::build("f", &loader, 0, false, std::locale::classic(),
                               [](const juce::String& text)
                               { return DescriptionWrap::wrap(text, 80, tenPerCharacter); });
    // Only the first description row carries the name, and File Size follows the last continuation
    // row.
    EXPECT_EQ(rows[1].name, "Description");
    EXPECT_EQ(rows[1].value, "one two ");
    EXPECT_EQ(rows[2].name, "");
    EXPECT_EQ(rows[2].value, "three ");
    EXPECT_EQ(rows[3].value, "four");
    EXPECT_EQ(rows[4].name, "File Size");
}

TEST(PropertyRows, NumbersInTheUsersLocale)
{
    FakeLoader loader;
    {
        // A locale that is not installed falls back to "C" instead of throwing.
        ScopedEnv all("LC_ALL", "xx_NOWHERE.UTF-8");
        // With the locale not installed, userLocale gives the classic locale, so digits are not
        // grouped.
        const auto rows =
            PropertyRows::build("f", &loader, 0, false, PropertyRows::userLocale(), noWrap);
        EXPECT_EQ(valueOf(rows, "File Size"), "1234567 bytes");
    }
    // A German locale, compiled into a scratch folder as the machine may have none, groups
    // digits with dots and writes a decimal comma.
    const auto locales = scratchDir("properties-locale");
    // An exit code above 1 means the locale could not be built, and the test is skipped rather
    // than failed.
    if (runTool("localedef -i de_DE -f UTF-8 " + shellQuote((locales / "de_DE.UTF-8").string()))
            .exitCode > 1)
        GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
    // LOCPATH makes the C library look for locales in the scratch folder first.
    ScopedEnv path("LOCPATH", locales.string());
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    const auto rows =
        PropertyRows::build("f", &loader, 0, false, PropertyRows::userLocale(), noWrap);
    EXPECT_EQ(valueOf(rows, "File Size"), "1.234.567 bytes");
    EXPECT_EQ(valueOf(rows, "Image Width"), "1.000 pixels");
    EXPECT_EQ(valueOf(rows, "Magnification"), "2,5X");
}

TEST(PropertyTabs, LabelAndMacroTabsWhenTheSlideHasThem)
{
    const auto folder = scratchDir("properties-tabs");
    // Runs once with label and macro pictures and once without; only the first run may show those
    // tabs.
    for (const bool pictures : {true, false})
    {
        SvsOptions options;
        options.name = pictures ? "with.svs" : "without.svs";
        options.label = options.macro = pictures;
        const auto slide = buildSvs(folder, options);
        const auto opened = openSlideFile(slide.path.string());
        ASSERT_TRUE(opened.loader) << opened.reason;
        PropertyTabs tabs;
        tabs.setSize(600, 400);
        tabs.fillProperties(slide.path.string(), 0, opened.loader.get(), false);
        const juce::StringArray expected = pictures
                                               ? juce::StringArray {"Properties", "Label", "Macro"}
                                               : juce::StringArray {"Properties"};
        EXPECT_EQ(tabs.getTabNames(), expected);
        if (pictures)
        {
            // Tab 1 must hold an ImageLabel whose picture is valid and fits within maxSize on its
            // longer side.
            auto* label = dynamic_cast<ImageLabel*>(tabs.getTabContentComponent(1));
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->getShownImage().isValid());
            EXPECT_LE(
                std::max(label->getShownImage().getWidth(), label->getShownImage().getHeight()),
                ImageLabel::maxSize);
        }
    }
}
