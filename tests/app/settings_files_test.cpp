/*
 * Tests where settings live and how view-state files are named after an image. The name hash
 * multiplies by 101 and adds each code point, with a-z upper-cased, wrapping modulo 2^64; it is
 * written in lower-case hex with a colour suffix for the single-channel display modes. The
 * AppSettings tests cover the defaults, how the toolkit converts stored strings, and a round trip
 * through the XML file on disk under HOME.
 */
#include "AppSettings.h"
#include "SettingsFiles.h"
#include "SettingsKeys.h"
#include "ViewStateFile.h"

#include <gtest/gtest.h>

TEST(ViewStateFileName, HashIsTheBase101SumOfUpperCasedCodePoints)
{
    // "ABC": (65 * 101 + 66) * 101 + 67 = 669798 = 0xa3866.
    EXPECT_EQ(SettingsFiles::imageNameHash("abc"), 669798u);
    // Upper-casing makes the hash ignore letter case.
    EXPECT_EQ(SettingsFiles::imageNameHash("ABC"), 669798u);
    // An empty name leaves the sum at 0.
    EXPECT_EQ(SettingsFiles::imageNameHash(""), 0u);
    // Longer names wrap modulo 2^64; reference values from an independent big-integer
    // computation of the same sum.
    EXPECT_EQ(SettingsFiles::imageNameHash("/data/slides/CMU-1.svs"), 0x7f3cd7c66ced2f2cull);
    EXPECT_EQ(SettingsFiles::imageNameHash("C:\\Slides\\case 12\\a.svs"), 0xd2411cbed43c1a47ull);
    EXPECT_EQ(SettingsFiles::imageNameHash("http://server/x.svs"), 0x865aa827811c7d70ull);
    // Code points, not UTF-8 or UTF-16 units; only a-z change case.
    EXPECT_EQ(SettingsFiles::imageNameHash(juce::String::fromUTF8("/tmp/\xc3\xa9.svs")),
              0xd61a0f329ce0087eull);
    EXPECT_EQ(SettingsFiles::imageNameHash(juce::String::fromUTF8("/tmp/\xf0\x9f\x98\x80.svs")),
              0xd61a1b569d38e625ull);
}

TEST(ViewStateFileName, NamesFollowTheDisplayMode)
{
    struct Case
    {
        int mode;
        const char* expected;
    };
    // Modes 0 and 7 give red, 1 and 8 green, 2 and 9 blue; every other mode, including values out
    // of range, gives no suffix.
    const Case cases[] = {{0, "a3866_red.xml"},   {7, "a3866_red.xml"},  {1, "a3866_green.xml"},
                          {8, "a3866_green.xml"}, {2, "a3866_blue.xml"}, {9, "a3866_blue.xml"},
                          {3, "a3866.xml"},       {4, "a3866.xml"},      {5, "a3866.xml"},
                          {6, "a3866.xml"},       {-1, "a3866.xml"},     {10, "a3866.xml"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(SettingsFiles::viewStateFileName("abc", c.mode), c.expected);
    }
    // The hex has no leading zeros: an empty name gives "0", and "a" upper-cases to 65, which is
    // 41 in hex.
    EXPECT_EQ(SettingsFiles::viewStateFileName("", 3), "0.xml");
    EXPECT_EQ(SettingsFiles::viewStateFileName("a", 3), "41.xml");
    EXPECT_EQ(SettingsFiles::viewStateFileName("/data/slides/CMU-1.svs", 3),
              "7f3cd7c66ced2f2c.xml");
}

TEST(ViewStateFileName, ChannelViewsOfOneImageKeepSeparateFiles)
{
    juce::StringArray names;
    // The full-colour view and the three channel views of one image must each get their own file.
    for (int mode : {3, 0, 1, 2})
        names.addIfNotAlreadyThere(SettingsFiles::viewStateFileName("/data/a.svs", mode));
    EXPECT_EQ(names.size(), 4);
}

TEST(SettingsFiles, LiveInVelaxisUnderTheConfigFolder)
{
    // HOME is read when the test runs, so the expected paths follow whatever folder it points to.
    const juce::File home(juce::String(std::getenv("HOME")));
    EXPECT_EQ(SettingsFiles::settingsFolder(), home.getChildFile(".config/Velaxis"));
    EXPECT_EQ(SettingsFiles::applicationSettingsFile(),
              home.getChildFile(".config/Velaxis/Pyravue.xml"));
    const auto options = SettingsFiles::propertiesOptions();
    // Changes are written 250 ms after they are made, in XML.
    EXPECT_EQ(options.millisecondsBeforeSaving, 250);
    EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ(ViewStateFile::open("abc", 1)->getFile(),
              home.getChildFile(".config/Velaxis/a3866_green.xml"));
}

TEST(AppSettings, DefaultsWhenTheFileIsMissing)
{
    // Deleting the folder means the settings file is missing when it is opened.
    SettingsFiles::settingsFolder().deleteRecursively();
    auto file = SettingsFiles::openApplicationSettings();
    AppSettings settings;
    settings.load(*file);
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    EXPECT_TRUE(settings.thumbnailVisible);
    EXPECT_TRUE(settings.filmstripVisible);
    EXPECT_EQ(settings.serverURL, "localhost/server");
    EXPECT_FALSE(settings.serverURL.contains("://"));
    EXPECT_EQ(settings.jpegQuality, 50);
    EXPECT_EQ(settings.lastFolder, documents);
    EXPECT_EQ(settings.lastSaveFolder, documents);
    EXPECT_EQ(settings.lastExportFormat, 1);
    // The default graph colour is grey 120 at alpha 128.
    EXPECT_EQ(settings.graphLineColour,
              juce::Colour(static_cast<juce::uint8>(120), 120, 120, static_cast<juce::uint8>(128)));
}

TEST(AppSettings, OddValuesReadAsTheToolkitConvertsThem)
{
    juce::PropertySet stored;
    // Each value here has no plain meaning, so the test pins what the toolkit makes of it.
    stored.setValue("ThumbnailVisible", "yes");
    stored.setValue("FilmstripVisible", "0");
    stored.setValue("JPEGQuality", "high");
    stored.setValue("LastExportFormat", "2x");
    stored.setValue("LastFolderPath", "relative/folder");
    stored.setValue("LastSaveFolderPath", "");
    AppSettings settings;
    settings.load(stored);
    EXPECT_FALSE(settings.thumbnailVisible);
    EXPECT_FALSE(settings.filmstripVisible);
    // A value with no leading digits reads as 0, not as the default.
    EXPECT_EQ(settings.jpegQuality, 0);
    // Leading digits are read and the rest is dropped.
    EXPECT_EQ(settings.lastExportFormat, 2);
    // A relative or empty folder path gives the default folder instead.
    EXPECT_EQ(settings.lastFolder, AppSettings::defaultFolder());
    EXPECT_EQ(settings.lastSaveFolder, AppSettings::defaultFolder());
}

TEST(AppSettings, RoundTripThroughTheXmlFile)
{
    SettingsFiles::settingsFolder().deleteRecursively();
    AppSettings written;
    written.thumbnailVisible = false;
    written.filmstripVisible = false;
    written.serverURL = "slides.example/server";
    written.jpegQuality = 85;
    written.lastFolder = juce::File("/data/in box");
    written.lastSaveFolder = juce::File("/data/out");
    written.lastExportFormat = 3;
    written.graphLineColour =
        juce::Colour(static_cast<juce::uint8>(10), 20, 30, static_cast<juce::uint8>(40));
    {
        auto file = SettingsFiles::openApplicationSettings();
        written.save(*file);
        // Saving is forced here rather than waiting for the delay, and the block closes the file
        // before it is parsed and reopened.
        ASSERT_TRUE(file->saveIfNeeded());
    }

    const auto xml = juce::parseXML(SettingsFiles::applicationSettingsFile());
    ASSERT_NE(xml, nullptr);
    // Each setting is a VALUE element under PROPERTIES, with name and val attributes.
    EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
    const auto* quality = xml->getChildByAttribute("name", "JPEGQuality");
    ASSERT_NE(quality, nullptr);
    EXPECT_TRUE(quality->hasTagName("VALUE"));
    EXPECT_EQ(quality->getStringAttribute("val"), "85");
    const auto* thumbnail = xml->getChildByAttribute("name", "ThumbnailVisible");
    ASSERT_NE(thumbnail, nullptr);
    // A false boolean is stored as "0".
    EXPECT_EQ(thumbnail->getStringAttribute("val"), "0");

    auto file = SettingsFiles::openApplicationSettings();
    AppSettings read;
    read.load(*file);
    EXPECT_EQ(read.thumbnailVisible, written.thumbnailVisible);
    EXPECT_EQ(read.filmstripVisible, written.filmstripVisible);
    EXPECT_EQ(read.serverURL, written.serverURL);
    EXPECT_EQ(read.jpegQuality, written.jpegQuality);
    EXPECT_EQ(read.lastFolder, written.lastFolder);
    EXPECT_EQ(read.lastSaveFolder, written.lastSaveFolder);
    EXPECT_EQ(read.lastExportFormat, written.lastExportFormat);
    EXPECT_EQ(read.graphLineColour, written.graphLineColour);
}

TEST(AppSettings, UnreadableFileGivesDefaults)
{
    SettingsFiles::settingsFolder().deleteRecursively();
    ASSERT_TRUE(SettingsFiles::settingsFolder().createDirectory());
    // A settings file that does not parse gives the same defaults as a missing one.
    ASSERT_TRUE(SettingsFiles::applicationSettingsFile().replaceWithText("<PROPERTIES><VALUE"));
    auto file = SettingsFiles::openApplicationSettings();
    AppSettings settings;
    settings.load(*file);
    EXPECT_EQ(settings.jpegQuality, SettingsKeys::defaultJpegQuality);
    EXPECT_TRUE(settings.filmstripVisible);
}
