/*
 * Tests three main-window helpers that need no shown window. The first is the file-name filter
 * used for drops. The second is the pure layout computation, which takes the window width and
 * height, the filmstrip width and whether the filmstrip is shown. The third is the embedded splash
 * image.
 */
#include "MainAppComponent.h"
#include "MainAppWindow.h"
#include "SplashLogo.h"

#include <gtest/gtest.h>

TEST(MainAppWindow, DropsAcceptTiffAndSvsInAnyCase)
{
    struct Case
    {
        const char* name;
        bool accepted;
    };
    // Only a final .tif, .tiff or .svs suffix counts, in any letter case; a bare name without a
    // dot, a later suffix or an empty name is refused.
    const Case cases[] = {
        {"/d/a.tif", true}, {"/d/a.TIF", true},      {"/d/a.tiff", true}, {"/d/a.TiFf", true},
        {"/d/a.svs", true}, {"/d/a.SVS", true},      {"/d/a.jpg", false}, {"/d/a.tif.txt", false},
        {"/d/tif", false},  {"/d/a.svs.bak", false}, {"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainAppWindow::isOpenableFileName(c.name), c.accepted);
    }
}

TEST(MainAppComponent, LayoutFollowsTheBoundsTable)
{
    // L = 16, F = 168 (160 + an 8-pixel scroll bar).
    const auto shown = MainAppComponent::computeLayout(1048, 696, 168, true);
    // The document starts just right of the filmstrip, at 1 + 168 = 169, and takes the rest of the
    // width, 1048 - 169 = 879; its height, 592, runs from 64 to the status bar's top at 656.
    EXPECT_EQ(shown.document, juce::Rectangle<int>(169, 64, 879, 592));
    EXPECT_EQ(shown.toolbar, juce::Rectangle<int>(1, 8, 1024, 40));
    EXPECT_EQ(shown.filmstrip, juce::Rectangle<int>(1, 64, 168, 592));
    EXPECT_EQ(shown.fileLabel, juce::Rectangle<int>(1, 48, 1046, 16));
    EXPECT_EQ(shown.statusBar, juce::Rectangle<int>(1, 656, 1042, 16));

    const auto hidden = MainAppComponent::computeLayout(1048, 696, 168, false);
    // With the filmstrip hidden, the document starts at x = 1 and is 1048 - 1 = 1047 wide.
    EXPECT_EQ(hidden.document, juce::Rectangle<int>(1, 64, 1047, 592));
    // The filmstrip rectangle is computed the same way whether shown or not.
    EXPECT_EQ(hidden.filmstrip, shown.filmstrip);
}

TEST(SplashLogo, EmbeddedPngDecodesAtLogoSize)
{
    const auto image = juce::ImageFileFormat::loadFrom(SplashLogo::png, SplashLogo::pngSize);
    // Decoding must succeed at exactly 228 x 59 pixels.
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 228);
    EXPECT_EQ(image.getHeight(), 59);
    // Frame and word mark are drawn: the corner is the frame colour, not the background.
    EXPECT_EQ(image.getPixelAt(0, 0).getARGB(), juce::Colour(0, 96, 112).getARGB());
}
