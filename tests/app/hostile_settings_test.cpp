// Settings and view-state files are read by our reader, never by the toolkit's parser: hostile
// files are set aside with defaults in their place, unsafe values are left out, and whatever the
// toolkit writes reads back as the toolkit would read it.
#include "AppSettings.h"
#include "SettingsFiles.h"
#include "SettingsKeys.h"
#include "ViewStateFile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
std::string repeat(const std::string& piece, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// Deletes and recreates the settings folder, so every case starts with no files from an earlier
// one.
juce::File freshSettingsFolder()
{
    const auto folder = SettingsFiles::settingsFolder();
    folder.deleteRecursively();
    EXPECT_TRUE(folder.createDirectory());
    return folder;
}

// Names of visible files and folders, sorted so comparisons do not depend on directory order.
juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*",
                                                           juce::File::findFilesAndDirectories |
                                                               juce::File::ignoreHiddenFiles))
        names.add(entry.getFile().getFileName());
    names.sort(false);
    return names;
}

// What the settings are after opening `content` as the application settings file.
struct Opened
{
    AppSettings settings;
    std::string stderrText;
    juce::StringArray files;
};

// Writes the file with makeFile, then opens and loads the settings while stderr is captured. The
// inner scope destroys the opened file object before capture ends, so anything reported while
// closing is caught too. The folder listing is taken only after that.
Opened openWith(const std::function<void(const juce::File&)>& makeFile)
{
    const auto folder = freshSettingsFolder();
    makeFile(SettingsFiles::applicationSettingsFile());
    Opened opened;
    testing::internal::CaptureStderr();
    {
        auto file = SettingsFiles::openApplicationSettings();
        opened.settings.load(*file);
    }
    opened.stderrText = testing::internal::GetCapturedStderr();
    opened.files = filesIn(folder);
    return opened;
}

// A valid JPEGQuality entry placed next to the hostile parts. The unreadable-file test still
// expects the default quality, so a file that fails to read contributes nothing, this entry
// included.
const std::string goodValue = "<VALUE name=\"JPEGQuality\" val=\"77\"/>";

struct HostileText
{
    const char* label;
    std::string content;
};

// Properties files each of which crashed, froze or stalled the toolkit's reading.
std::vector<HostileText> hostileTexts()
{
    return {
        {"self-referring entity after a form feed",
         "\f<!DOCTYPE PROPERTIES [<!ENTITY e \"&e;\">]><PROPERTIES>" + goodValue +
             "<VALUE name=\"ServerURL\" val=\"&e;\"/></PROPERTIES>"},
        {"self-referring entity after a vertical tab",
         "\v<!DOCTYPE PROPERTIES [<!ENTITY e \"&e;\">]><PROPERTIES>&e;</PROPERTIES>"},
        {"ordinary entity", "<!DOCTYPE PROPERTIES [<!ENTITY e \"x\">]><PROPERTIES>" + goodValue +
                                "<VALUE name=\"ServerURL\" val=\"&e;\"/></PROPERTIES>"},
        {"large entity used a thousand times",
         "<!DOCTYPE PROPERTIES [<!ENTITY e \"" + std::string(100000, 'x') +
             "\">]><PROPERTIES><VALUE name=\"ServerURL\" val=\"" + repeat("&e;", 1000) +
             "\"/></PROPERTIES>"},
        {"processing instruction then text inside an element",
         "<PROPERTIES>" + goodValue + "<VALUE name=\"a\"><x><?p?>text</x></VALUE></PROPERTIES>"},
        {"ampersand and markup inside a tag", "<PROPERTIES><VALUE &<x/></PROPERTIES>"},
        {"300,000 levels of nesting",
         "<PROPERTIES>" + repeat("<a>", 300000) + repeat("</a>", 300000) + "</PROPERTIES>"},
        {"40,000 entries", "<PROPERTIES>" + repeat("<VALUE name=\"k\" val=\"v\"/>", 1) +
                               []
                               {
                                   std::string s;
                                   for (int i = 0; i < 40000; ++i)
                                       s +=
                                           "<VALUE name=\"k" + std::to_string(i) + "\" val=\"v\"/>";
                                   return s;
                               }() +
                               "</PROPERTIES>"},
        {"cut off", "<PROPERTIES>" + goodValue + "<VALUE name=\"x\" val=\"1\""},
        {"another root", "<SETTINGS>" + goodValue + "</SETTINGS>"},
        {"binary properties", std::string("PROP\0\0\0\1", 8)},
        {"empty", ""},
    };
}
} // namespace

TEST(HostileSettings, UnreadableFilesAreSetAsideAndDefaultsUsed)
{
    const auto cases = hostileTexts();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto opened = openWith(
            [&](const juce::File& f)
            { std::ofstream(f.getFullPathName().toStdString(), std::ios::binary) << c.content; });
        EXPECT_EQ(opened.settings.jpegQuality, SettingsKeys::defaultJpegQuality);
        EXPECT_EQ(opened.settings.serverURL, SettingsKeys::defaultServerURL);
        // Set aside whole, with nothing left under the settings name.
        EXPECT_EQ(opened.files, juce::StringArray({"Pyravue.xml.bak"}));
        const auto kept = SettingsFiles::settingsFolder().getChildFile("Pyravue.xml.bak");
        juce::MemoryBlock keptBytes;
        kept.loadFileAsData(keptBytes);
        EXPECT_EQ(keptBytes.getSize(), c.content.size());
        // Exactly one newline: a single message for the set-aside file.
        EXPECT_EQ(std::count(opened.stderrText.begin(), opened.stderrText.end(), '\n'), 1)
            << opened.stderrText;
        EXPECT_NE(opened.stderrText.find("Pyravue.xml.bak"), std::string::npos);
    }
}

TEST(HostileSettings, SpecialFilesUnderTheSettingsNameAreSetAside)
{
    const struct Case
    {
        const char* label;
        std::function<void(const juce::File&)> make;
        // reason is the word the stderr message must contain for that kind of entry.
        const char* reason;
    } cases[] = {
        {"named pipe",
         [](const juce::File& f) { ASSERT_EQ(::mkfifo(f.getFullPathName().toRawUTF8(), 0600), 0); },
         "named pipe"},
        {"folder", [](const juce::File& f) { ASSERT_TRUE(f.createDirectory()); }, "directory"},
        {"link loop",
         [](const juce::File& f) {
             // A symlink pointing at itself, so resolving it loops instead of reaching a file.
             ASSERT_EQ(::symlink(f.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()),
                       0);
         },
         "link loop"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto opened = openWith(c.make);
        EXPECT_EQ(opened.settings.jpegQuality, SettingsKeys::defaultJpegQuality);
        EXPECT_EQ(opened.files, juce::StringArray({"Pyravue.xml.bak"}));
        EXPECT_NE(opened.stderrText.find(c.reason), std::string::npos) << opened.stderrText;
        // The next save writes a fresh file under the name.
        auto file = SettingsFiles::openApplicationSettings();
        file->setValue("JPEGQuality", 60);
        EXPECT_TRUE(file->saveIfNeeded());
        EXPECT_TRUE(SettingsFiles::applicationSettingsFile().existsAsFile());
    }
}

TEST(HostileSettings, ValuesTheToolkitWouldParseWhenSavingMustBeSafe)
{
    // Escaped in an attribute, the text is harmless here, but the toolkit parses every value
    // that looks like XML when it saves the file.
    const auto opened = openWith(
        [](const juce::File& f)
        {
            // Every value is escaped, so the document itself reads. Only ServerURL, whose text
            // would read as markup with a processing instruction, is left out and reported as one
            // value. The other values load, and the original file stays beside a .bak copy.
            f.replaceWithText(
                "<PROPERTIES>" + goodValue +
                "<VALUE name=\"ServerURL\" val=\" &lt;a&gt;&lt;?p?&gt;text&lt;/a&gt;\"/>"
                "<VALUE name=\"LastExportFormat\" val=\"3\"/></PROPERTIES>");
        });
    EXPECT_EQ(opened.settings.jpegQuality, 77);
    EXPECT_EQ(opened.settings.lastExportFormat, 3);
    EXPECT_EQ(opened.settings.serverURL, SettingsKeys::defaultServerURL);
    EXPECT_EQ(opened.files, juce::StringArray({"Pyravue.xml", "Pyravue.xml.bak"}));
    EXPECT_NE(opened.stderrText.find("1 value(s)"), std::string::npos) << opened.stderrText;
}

TEST(HostileSettings, ReadsWhatTheToolkitWritesAsTheToolkitReadsIt)
{
    freshSettingsFolder();
    const auto path = SettingsFiles::applicationSettingsFile();
    // Values cover characters that need escaping, non-ASCII text, line breaks and tabs, nested
    // markup, leading and trailing blanks, and an empty value.
    const juce::StringPairArray written = []
    {
        // false makes key comparison case-sensitive.
        juce::StringPairArray values(false);
        values.set("MRU1", juce::String::fromUTF8("/data/caf\xc3\xa9 & <co> \"q\"/a.svs"));
        values.set("Multi", "line one\r\nline two\ttab");
        values.set("Filter:AAF8", "AAECAwQFBgc=");
        values.set("Inner", "<inner a=\"1 &amp; 2\"><b>text &lt;</b><c/></inner>");
        values.set("Spaces", "  leading and trailing  ");
        values.set("Empty", "");
        return values;
    }();
    {
        // The scope saves and destroys the toolkit's object before our reader opens the file.
        juce::PropertiesFile toolkit(path, SettingsFiles::propertiesOptions());
        for (int i = 0; i < written.size(); ++i)
            toolkit.setValue(written.getAllKeys()[i], written.getAllValues()[i]);
        ASSERT_TRUE(toolkit.save());
    }
    // The toolkit's own reading of its own file is the reference.
    juce::PropertiesFile reference(path, SettingsFiles::propertiesOptions());
    testing::internal::CaptureStderr();
    const auto ours = SettingsFiles::openApplicationSettings();
    // No stderr output: a file the toolkit wrote is neither set aside nor trimmed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ours->getAllProperties().getAllKeys(), reference.getAllProperties().getAllKeys());
    EXPECT_EQ(ours->getAllProperties().getAllValues(), reference.getAllProperties().getAllValues());
    EXPECT_EQ(filesIn(SettingsFiles::settingsFolder()), juce::StringArray({"Pyravue.xml"}));
}

TEST(HostileSettings, ViewStateFilesAreSetAsideToo)
{
    for (const auto& c : hostileTexts())
    {
        SCOPED_TRACE(c.label);
        freshSettingsFolder();
        // fileFor and open take the same document name and index, so the hostile bytes are written
        // where open reads.
        const auto file = ViewStateFile::fileFor("/data/a.svs", 3);
        std::ofstream(file.getFullPathName().toStdString(), std::ios::binary) << c.content;
        testing::internal::CaptureStderr();
        auto state = ViewStateFile::open("/data/a.svs", 3);
        const auto text = testing::internal::GetCapturedStderr();
        // Rot falls back to 0, the original moves to a .bak beside it, and exactly one line is
        // reported.
        EXPECT_EQ(state->getIntValue("Rot", 0), 0);
        EXPECT_TRUE(file.getSiblingFile(file.getFileName() + ".bak").existsAsFile());
        EXPECT_FALSE(file.exists());
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;

        // Saving and reopening must read back the new value, so the set-aside leaves the name
        // usable.
        state->setValue("Rot", 2);
        ASSERT_TRUE(state->saveIfNeeded());
        EXPECT_EQ(ViewStateFile::open("/data/a.svs", 3)->getIntValue("Rot", 0), 2);
    }
}

TEST(HostileSettings, AFileLeftHiddenByAnInterruptedStartIsTakenBack)
{
    // The toolkit's object is made while the file is moved aside for a moment; a viewer killed
    // just then leaves it under the hidden name.
    const auto folder = freshSettingsFolder();
    // A valid file sits under the hidden name, as if a start had stopped in the middle of reading.
    folder.getChildFile(".Pyravue.xml.reading")
        .replaceWithText("<PROPERTIES><VALUE name=\"JPEGQuality\" val=\"64\"/></PROPERTIES>");
    // Opening takes it back under the settings name with its value and removes the hidden copy.
    auto file = SettingsFiles::openApplicationSettings();
    EXPECT_EQ(file->getIntValue("JPEGQuality"), 64);
    EXPECT_TRUE(SettingsFiles::applicationSettingsFile().existsAsFile());
    EXPECT_FALSE(folder.getChildFile(".Pyravue.xml.reading").exists());
}
