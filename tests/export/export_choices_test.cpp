// The export command's choices: the size list, the level and crop a choice exports, the file
// name's extension, the targets an export must never replace, and the options dialog's controls
// following the format and the crop rectangle.
#include "AnnotationPath.h"
#include "ExportSizeList.h"
#include "ExportTarget.h"
#include "FileSaveOptionsDialog.h"
#include "paths.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
// The dialog and the regions are components: the toolkit runs, with HOME in a scratch folder.
const bool scratchHome = []
{
    ::setenv("HOME", corvane::test::scratchDir("export-home").c_str(), 1);
    // The lambda runs during static initialisation, so HOME already names the scratch folder when
    // the toolkit starts.
    return true;
}();

// Keeps the toolkit initialised for the whole run. Google Test calls SetUp before the first test
// and TearDown after the last, so the dialogs and regions below can be built as components.
class Toolkit : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// The environment is registered during static initialisation, and Google Test takes ownership of
// it.
[[maybe_unused]] auto* const toolkit = ::testing::AddGlobalTestEnvironment(new Toolkit);

using Levels = std::vector<std::pair<int, int>>;
// Five levels, each half the one before with odd halves rounded up, so 125 / 2 gives 63.
const Levels chain {{1000, 700}, {500, 350}, {250, 175}, {125, 88}, {63, 44}};

// Turns each choice into "id:WxH" so that a whole list compares in one expectation.
std::vector<std::string> texts(const std::vector<ExportLevelChoice>& choices)
{
    std::vector<std::string> out;
    for (const auto& c : choices)
        out.push_back(std::to_string(c.id) + ":" + std::to_string(c.width) + "x" +
                      std::to_string(c.height));
    return out;
}

// Looks only at direct children. It returns null when no child has the name, or when the first
// child with that name is of another type.
template <class T> T* childNamed(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return dynamic_cast<T*>(child);
    return nullptr;
}
} // namespace

TEST(ExportSizeList, SizesFollowTheCropAndWhatTheFormatHolds)
{
    struct Case
    {
        const char* name;
        Levels levels;
        ExportCrop crop;
        bool cropping, jpeg;
        std::vector<std::string> expected;
    };
    // Entry ids are 1-based chain positions and keep their number when other levels are dropped. A
    // cropped size scales by the level's share of the full size and is rounded down: 500 at the
    // 125-wide level is 62.5, giving 62. The JPEG limit is inclusive, so 65500 stays and 131000 is
    // dropped.
    const Case cases[] = {
        {"whole image",
         chain,
         {},
         true,
         false,
         {"1:1000x700", "2:500x350", "3:250x175", "4:125x88", "5:63x44"}},
        {"half the width",
         chain,
         {250, 0, 500, 700},
         true,
         false,
         {"1:500x700", "2:250x350", "3:125x175", "4:62x88", "5:31x44"}},
        {"crop ignored when off",
         chain,
         {250, 0, 500, 700},
         false,
         true,
         {"1:1000x700", "2:500x350", "3:250x175", "4:125x88", "5:63x44"}},
        // A crop of 10 x 10 pixels has nothing left at the coarse levels: no "0 x 1" entries.
        {"tiny crop", chain, {5, 5, 10, 10}, true, false, {"1:10x10", "2:5x5", "3:2x2", "4:1x1"}},
        // libjpeg stops at 65500 pixels a side, TIFF does not.
        {"jpeg limit",
         {{131000, 900}, {65500, 450}, {32750, 225}},
         {},
         true,
         true,
         {"2:65500x450", "3:32750x225"}},
        {"tiff has no limit",
         {{131000, 900}, {65501, 450}},
         {},
         true,
         false,
         {"1:131000x900", "2:65501x450"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(exportSizeChoices(c.levels, c.crop, c.cropping, c.jpeg)), c.expected)
            << c.name;
}

TEST(ExportSizeList, TheChoiceGivesTheLevelAndTheCropInItsPixels)
{
    ExportLevelRegion region;
    // Choice 2 is chain level 1, half the full size, so the crop halves and rounds down: 101 and
    // 51 become 50 and 25, and 400 by 200 becomes 200 by 100.
    ASSERT_TRUE(exportRegionFor(chain, 2, {101, 51, 400, 200}, true, region));
    EXPECT_EQ(region.chainLevel, 1);
    EXPECT_EQ(region.levelWidth, 500);
    EXPECT_EQ(region.levelHeight, 350);
    EXPECT_EQ(region.cropX, 50);
    EXPECT_EQ(region.cropY, 25);
    EXPECT_EQ(region.cropWidth, 200);
    EXPECT_EQ(region.cropHeight, 100);
    // With cropping off, the region is the whole level from its origin, whatever crop is passed.
    ASSERT_TRUE(exportRegionFor(chain, 3, {101, 51, 400, 200}, false, region));
    EXPECT_EQ(region.chainLevel, 2);
    EXPECT_EQ(region.cropX, 0);
    EXPECT_EQ(region.cropWidth, 250);
    EXPECT_EQ(region.cropHeight, 175);
    // Choices outside 1 to 5 fail rather than clamping to the nearest level.
    EXPECT_FALSE(exportRegionFor(chain, 0, {}, false, region));
    EXPECT_FALSE(exportRegionFor(chain, 6, {}, false, region));
}

TEST(ExportTarget, ExtensionsAreAddedBeforeAnythingElse)
{
    const juce::File folder("/data/out");
    struct Case
    {
        const char* chosen;
        int format;
        const char* expected;
    };
    // Formats 1 and 5 give .tif and format 7 gives .jpg. A name already ending in a matching
    // extension keeps it in any letter case, tiff and jpeg included. Any other ending stays and
    // the new extension goes after it, so x.jpg saved as format 1 becomes x.jpg.tif.
    const Case cases[] = {
        {"x", 1, "x.tif"},         {"x", 5, "x.tif"},
        {"x", 7, "x.jpg"},         {"x.TIF", 1, "x.TIF"},
        {"x.tiff", 5, "x.tiff"},   {"x.jpeg", 7, "x.jpeg"},
        {"x.JPG", 7, "x.JPG"},     {"x.jpg", 1, "x.jpg.tif"},
        {"x.tif", 7, "x.tif.jpg"}, {"x.tif.bak", 1, "x.tif.bak.tif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ExportTarget::withExtension(folder.getChildFile(c.chosen), c.format).getFileName(),
            juce::String(c.expected))
            << c.chosen << " as " << c.format;
    EXPECT_EQ(ExportTarget::patternFor(7), "*.jpg");
    EXPECT_EQ(ExportTarget::patternFor(5), "*.tif");
}

TEST(ExportTarget, OpenSlidesAreRecognisedUnderAnyName)
{
    const auto dir = corvane::test::scratchDir("export-targets");
    const juce::File folder(dir.string());
    const juce::File slide = folder.getChildFile("slide.svs");
    const juce::File annotations = folder.getChildFile("slide.xml");
    ASSERT_TRUE(slide.replaceWithText("slide"));
    ASSERT_TRUE(annotations.replaceWithText("xml"));
    // link.tif is a symbolic link to the slide and hard.tif is a hard link to the annotations, so
    // neither shares a name or path with an open file.
    ASSERT_EQ(::symlink(slide.getFullPathName().toRawUTF8(),
                        folder.getChildFile("link.tif").getFullPathName().toRawUTF8()),
              0);
    ASSERT_EQ(::link(annotations.getFullPathName().toRawUTF8(),
                     folder.getChildFile("hard.tif").getFullPathName().toRawUTF8()),
              0);
    const juce::Array<juce::File> open {slide, annotations};
    // Protection follows the file on disk, not its name: links and paths through .. all match an
    // open file, while a name with no open file behind it does not.
    EXPECT_TRUE(ExportTarget::isProtected(slide, open));
    EXPECT_TRUE(ExportTarget::isProtected(folder.getChildFile("link.tif"), open));
    EXPECT_TRUE(ExportTarget::isProtected(folder.getChildFile("hard.tif"), open));
    EXPECT_TRUE(ExportTarget::isProtected(folder.getChildFile("sub/../slide.xml"), open));
    EXPECT_FALSE(ExportTarget::isProtected(folder.getChildFile("other.tif"), open));
    EXPECT_FALSE(ExportTarget::isProtected(folder.getChildFile("new.tif"), {}));
}

TEST(FileSaveOptions, ControlsFollowTheFormat)
{
    // Passing true shows the 8-bit downsample toggle, and 3 is the stored format. The value 90 is
    // the quality that collect later returns.
    FileSaveOptionsDlg dlg({{70000, 40000}, {35000, 20000}, {17500, 10000}}, {}, true, 3, 90);
    auto* format = childNamed<juce::ComboBox>(dlg, "Formats");
    auto* quality = childNamed<juce::Slider>(dlg, "Quality");
    auto* downsample = childNamed<juce::ToggleButton>(dlg, "Downsample to 8 bit");
    ASSERT_TRUE(format && quality && downsample);
    // Any stored format but LZW and JPEG starts as uncompressed TIFF.
    EXPECT_EQ(format->getSelectedId(), 1);
    EXPECT_FALSE(quality->isEnabled());
    EXPECT_TRUE(downsample->isEnabled());
    EXPECT_EQ(dlg.sizeTexts(),
              juce::StringArray({"70000 x 40000", "35000 x 20000", "17500 x 10000"}));
    // sendNotificationSync runs the dialog's handler before the next line. Format 7 drops the
    // 70000-wide level, which is past 65500 pixels.
    format->setSelectedId(7, juce::sendNotificationSync);
    EXPECT_TRUE(quality->isEnabled());
    EXPECT_FALSE(downsample->isEnabled());
    EXPECT_EQ(dlg.sizeTexts(), juce::StringArray({"35000 x 20000", "17500 x 10000"}));
    ExportChoices choices;
    // The first listed size is now chain level 1, so the region covers its whole 35000 width.
    ASSERT_TRUE(dlg.collect(choices));
    EXPECT_EQ(choices.format, 7);
    EXPECT_EQ(choices.quality, 90);
    EXPECT_EQ(choices.region.chainLevel, 1);
    EXPECT_EQ(choices.region.cropWidth, 35000);

    FileSaveOptionsDlg eightBit(chain, {}, false, 5, 40);
    // Without the flag the toggle is never created, and stored format 5 is kept as it is.
    EXPECT_EQ(childNamed<juce::ToggleButton>(eightBit, "Downsample to 8 bit"), nullptr);
    EXPECT_EQ(childNamed<juce::ComboBox>(eightBit, "Formats")->getSelectedId(), 5);
}

// The crop rectangle takes the mouse while the dialog runs, and its edits reach the size list.
TEST(FileSaveOptions, TheCropRectangleStaysLiveWhileTheDialogRuns)
{
    auto crop = AnnotationPath::createFull(false);
    juce::Path outline;
    outline.addRectangle(100.0f, 50.0f, 500.0f, 350.0f);
    // The crop covers 500 by 350 image pixels from (100, 50), and the first size entry reflects
    // it.
    ASSERT_TRUE(crop->setGeometry({{100, 50}, {600, 400}}, outline, AnnotationPath::crop, 0.5));
    juce::Component elsewhere;
    // This pointer is kept only to compare against after the dialog is destroyed; it is never
    // dereferenced.
    const AnnotationPathListener* listener = nullptr;
    {
        FileSaveOptionsDialog dialog(chain, {1000, 700}, crop, false, 1, 50, false);
        listener = &dialog;
        // The dialog stays registered as the crop's listener for exactly as long as it exists.
        EXPECT_TRUE(crop->hasPathListener(&dialog));
        EXPECT_EQ(dialog.getContent().sizeTexts()[0], "500 x 350");
        // While the dialog is modal, mouse events reach the crop region and no other component.
        EXPECT_TRUE(dialog.canModalEventBeSentToComponent(crop.get()));
        EXPECT_FALSE(dialog.canModalEventBeSentToComponent(&elsewhere));
        // Dragged partly outside the image: only the part inside counts.
        crop->notifyCropRectangleChanged({900, 600, 300, 300});
        // The rectangle is clipped to the 1000 by 700 image: 900 to 1000 and 600 to 700 leave 100
        // by 100.
        EXPECT_EQ(dialog.getContent().sizeTexts()[0], "100 x 100");
        auto* cropping = childNamed<juce::ToggleButton>(dialog.getContent(),
                                                        "Crop output (Use mouse to adjust)");
        ASSERT_NE(cropping, nullptr);
        // Unticking cropping lists the whole image again.
        cropping->setToggleState(false, juce::sendNotificationSync);
        EXPECT_EQ(dialog.getContent().sizeTexts()[0], "1000 x 700");
    }
    EXPECT_FALSE(crop->hasPathListener(listener));
    // Without a crop region, no component receives modal events and the sizes are those of the
    // whole image.
    FileSaveOptionsDialog none(chain, {1000, 700}, nullptr, false, 7, 50, false);
    EXPECT_FALSE(none.canModalEventBeSentToComponent(&elsewhere));
    EXPECT_EQ(none.getContent().sizeTexts()[0], "1000 x 700");
}
