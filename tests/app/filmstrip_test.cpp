// The filmstrip: one row per document with its picture and name, selection, removal, and a
// click that names the row's document.
#include "ImageView.h"
#include "ImageViewList.h"
#include "fixture_slides.h"
#include "paths.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace corvane::test;

namespace
{
// Builds a 1200 by 800 two-level pyramid of the given pixel kind in its own scratch folder and
// opens it into a 600 by 400 view. It uses EXPECT because gtest's ASSERT cannot be used in a
// function that returns a value.
std::unique_ptr<ImageView> openSlide(const char* name, PixelKind pixels)
{
    PyramidOptions options;
    options.width = 1200;
    options.height = 800;
    options.tileWidth = 256;
    options.tileHeight = 256;
    options.downsamples = {1, 4};
    options.pixels = pixels;
    const auto path = buildPyramid(scratchDir(name), options).path;
    auto view = std::make_unique<ImageView>();
    EXPECT_TRUE(view->openFile(juce::String(path.string()), 0, {600, 400}));
    return view;
}

// Polls as the main window does until every picture has arrived.
void pollUntilComplete(ImageViewList& strip, int id)
{
    // Up to 400 rounds of 50 ms, about 20 seconds, before failing. pollEntries runs each round to
    // collect pictures, and the dispatch loop lets queued messages run in between.
    for (int i = 0; i < 400; ++i)
    {
        strip.pollEntries();
        if (PreviewView* view = strip.findEntry(id); view && view->isViewComplete())
            return;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    FAIL() << "the picture of " << id << " never arrived";
}

// A left-button event at (20, 20) in the target's own coordinates, which falls inside the first
// row.
juce::MouseEvent click(juce::Component& target)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at(20.0f, 20.0f);
    return juce::MouseEvent(source, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, at, now, 1, false);
}
} // namespace

TEST(ImageViewList, RowsShowEachDocumentsPictureAndAClickNamesItsDocument)
{
    auto colour = openSlide("filmstrip-colour", PixelKind::Rgb8);
    auto gray = openSlide("filmstrip-gray", PixelKind::Gray8);
    ImageViewList strip;
    // Room for exactly two rows, each 160 pixels of picture plus the caption.
    strip.setSize(170, 2 * (160 + ImageViewList::captionHeight));
    strip.addEntry("colour.tif", *colour, 3);
    strip.addEntry("gray.tif", *gray, 7);
    ASSERT_EQ(strip.getEntryCount(), 2);
    EXPECT_EQ(strip.getSelectedId(), 7) << "a new row is selected";
    pollUntilComplete(strip, 3);
    pollUntilComplete(strip, 7);

    // Each row shows its own picture, 160 wide, not white.
    const juce::Image shot = strip.createComponentSnapshot(strip.getLocalBounds());
    for (int row : {0, 1})
    {
        // Samples 80 pixels into each row's picture, so y is 80 for row 0 and 80 + 160 +
        // captionHeight for row 1; x = 85 is the middle of the 170 wide strip.
        const int y = row * (160 + ImageViewList::captionHeight) + 80;
        const juce::Colour middle = shot.getPixelAt(85, y);
        EXPECT_NE(middle, juce::Colours::white) << "row " << row;
        if (row == 1)
            EXPECT_TRUE(middle.getRed() == middle.getGreen() &&
                        middle.getGreen() == middle.getBlue())
                << "the gray document's row shows gray";
    }

    int clicked = -1;
    strip.setRowClickListener([&](int id) { clicked = id; });
    auto* list = dynamic_cast<juce::ListBox*>(strip.getChildComponent(0));
    ASSERT_NE(list, nullptr);
    // The row component itself (a painted row has no custom component to ask for).
    juce::Component* firstRow = list->getComponentAt(20, 20);
    ASSERT_NE(firstRow, nullptr);
    // A press followed by a release makes the click; the listener must receive the id given to
    // addEntry (3), not the row index 0.
    firstRow->mouseDown(click(*firstRow));
    firstRow->mouseUp(click(*firstRow));
    EXPECT_EQ(clicked, 3);

    strip.selectEntry(3);
    EXPECT_EQ(strip.getSelectedId(), 3);
    // Removal is by id, and an id that was never added is ignored.
    strip.removeEntry(3);
    EXPECT_EQ(strip.getEntryCount(), 1);
    EXPECT_EQ(strip.findEntry(3), nullptr);
    EXPECT_NE(strip.findEntry(7), nullptr);
    strip.removeEntry(42); // unknown: nothing happens
    EXPECT_EQ(strip.getEntryCount(), 1);
}
