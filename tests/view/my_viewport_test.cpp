// The document viewport: anchored zoom steps and their history, panning input, joystick, edge
// scrolling, rotation, scroll-lock groups and the per-image settings file.
#include "MyViewport.h"
#include "ViewStateFile.h"
#include "ViewportHolder.h"
#include "ZoomControl.h"
#include "fixture_slides.h"
#include "paths.h"
#include "view_test_support.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
// Builds a fixture pyramid 2000 pixels wide and `height` high in its own scratch folder, with
// 256-square tiles and stored downsamples 1, 2, 4 and 8. It returns the whole fixture, so callers
// can read both the file path and the per-level picture sizes.
FixtureSlide buildSlide(const char* name, int height)
{
    PyramidOptions options;
    options.width = 2000;
    options.height = height;
    options.tileWidth = 256;
    options.tileHeight = 256;
    options.downsamples = {1, 2, 4, 8};
    return buildPyramid(scratchDir(name), options);
}

const std::filesystem::path& slidePath()
{
    // The static local builds the slide once, on the first call in the test process, and later
    // calls reuse that file. Tests that must not see per-image state left by other tests copy this
    // file to a fresh name first.
    static const std::filesystem::path path = buildSlide("viewport-slide", 1500).path;
    return path;
}

// The order matters: the viewport gets its 400 x 300 size first, the view opens with that same
// size, and only after attaching does fitToWindow run. Every test built this way therefore starts
// fitted to a 400 x 300 window.
std::unique_ptr<MyViewport> makeViewport(const std::filesystem::path& path = slidePath())
{
    auto viewport = std::make_unique<MyViewport>("doc", 1);
    viewport->setSize(400, 300);
    auto view = std::make_unique<ImageView>();
    // This is EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions
    // that return void, and this helper returns the viewport.
    EXPECT_TRUE(view->openFile(juce::String(path.string()), 0, {400, 300}));
    viewport->setImageView(std::move(view));
    viewport->fitToWindow();
    return viewport;
}

// Fraction of the image under a viewport point, in image widths and heights.
juce::Point<double> imageFractionAt(MyViewport& vp, juce::Point<int> p)
{
    ImageView& view = *vp.getImageView();
    // Adding the scroll position turns a viewport point into content coordinates, and subtracting
    // the image origin makes it relative to the image's top-left corner. For example, point (150,
    // 100) with view position (0, 0) and origin (20, 10) gives (130, 90), which is then divided by
    // the shown width and height.
    const auto inImage = p + vp.getViewPosition() - view.imageOrigin();
    const ImageSize size = view.imageSize();
    return {inImage.x / static_cast<double>(size.width),
            inImage.y / static_cast<double>(size.height)};
}

// Builds a synthetic mouse event that uses `target` as both the event and originating component.
// The event and mouse-down share one timestamp with a click count of 1, and pressure, orientation,
// rotation and tilt are all zero. `downAt` is reported as the mouse-down position, which is what
// drag handling measures from.
juce::MouseEvent mouseEvent(juce::Component& target, juce::Point<int> at, juce::ModifierKeys mods,
                            juce::Point<int> downAt)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                            &target, now, downAt.toFloat(), now, 1, false);
}

// Shared modifier sets for the event helper: a left-button press drives panning, drawing and edge
// zones, and a middle-button press ends joystick mode.
const juce::ModifierKeys leftButton(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys middleButton(juce::ModifierKeys::middleButtonModifier);
} // namespace

// Each step is checked against the state just before it, so errors do not build up across the six
// steps. Both fractions are scaled by the size after the step, so the 1.5 tolerance is in pixels
// of the newly shown image.
TEST(MyViewport, AnchoredZoomKeepsTheImagePointUnderTheMouse)
{
    auto vp = makeViewport();
    const juce::Point<int> mouse(150, 100);
    for (bool in : {true, true, false, true, true, true})
    {
        const auto before = imageFractionAt(*vp, mouse);
        ASSERT_TRUE(vp->zoomStepAt(in, true, mouse));
        const auto after = imageFractionAt(*vp, mouse);
        const ImageSize size = vp->getImageView()->imageSize();
        EXPECT_NEAR(after.x * size.width, before.x * size.width, 1.5) << "zoom in " << in;
        EXPECT_NEAR(after.y * size.height, before.y * size.height, 1.5) << "zoom in " << in;
    }
}

TEST(MyViewport, ZoomInThenOutWithTheMouseStillReturnsExactly)
{
    auto vp = makeViewport();
    const juce::Point<int> mouse(123, 77);
    // The start position and zoom are recorded so that a matching in/out sequence at an unmoved
    // mouse can be checked for exact equality, not closeness.
    const auto start = vp->getViewPosition();
    const double zoom = vp->getImageView()->nominalZoom();
    ASSERT_TRUE(vp->zoomStepAt(true, true, mouse));
    ASSERT_TRUE(vp->zoomStepAt(true, true, mouse));
    ASSERT_TRUE(vp->zoomStepAt(false, true, mouse));
    ASSERT_TRUE(vp->zoomStepAt(false, true, mouse));
    EXPECT_EQ(vp->getViewPosition(), start);
    EXPECT_EQ(vp->getImageView()->nominalZoom(), zoom);

    // A moved mouse clears the history: the step anchors anew.
    ASSERT_TRUE(vp->zoomStepAt(true, true, mouse));
    // The second step is taken 40 pixels to the right of the first. The test expects two history
    // entries afterwards, not a return to the first state.
    ASSERT_TRUE(vp->zoomStepAt(false, true, mouse + juce::Point<int>(40, 0)));
    EXPECT_EQ(vp->getZoomHistory().size(), 2u);
}

TEST(MyViewport, CentreStaysWhenTheMouseIsOutsideTheImage)
{
    auto vp = makeViewport();
    // The viewport centre serves as the reference point, because an anchor outside the image
    // leaves the centre fixed rather than any mouse point.
    const juce::Point<int> centre(vp->getMaximumVisibleWidth() / 2,
                                  vp->getMaximumVisibleHeight() / 2);
    const juce::Point<int> outside(-50, -50);
    for (bool in : {true, true, true, false})
    {
        const auto before = imageFractionAt(*vp, centre);
        ASSERT_TRUE(vp->zoomStepAt(in, true, outside));
        const auto after = imageFractionAt(*vp, centre);
        const ImageSize size = vp->getImageView()->imageSize();
        // The ratio table approximates the true scale (100/119 for 0.84), so a few pixels.
        EXPECT_NEAR(after.x * size.width, before.x * size.width, 3.0) << "zoom in " << in;
        EXPECT_NEAR(after.y * size.height, before.y * size.height, 3.0) << "zoom in " << in;
    }
}

// Opening leaves a slide with one stored level at 100 %; zoom to fit, as the document opening
// asks, fits it through its synthesised levels like any other slide.
TEST(MyViewport, ZoomToFitFitsASingleLevelSlide)
{
    PyramidOptions options;
    options.width = 2000;
    options.height = 1500;
    options.tileWidth = 256;
    options.tileHeight = 256;
    options.downsamples = {1};
    const auto path = buildPyramid(scratchDir("viewport-single-level"), options).path;
    // This test opens the slide by hand instead of using makeViewport, so it can check the zoom
    // after opening (100 %) before fitToWindow changes it.
    auto vp = std::make_unique<MyViewport>("doc", 1);
    vp->setSize(400, 300);
    auto opened = std::make_unique<ImageView>();
    ASSERT_TRUE(opened->openFile(juce::String(path.string()), 0, {400, 300}));
    EXPECT_EQ(opened->nominalZoom(), 100.0);
    vp->setImageView(std::move(opened));
    vp->fitToWindow();
    const ImageSize shown = vp->getImageView()->imageSize();
    // Fitting a 2000 x 1500 slide into 400 x 300 has to drop below 100 %, and the shown image must
    // then fit inside the visible area in both directions.
    EXPECT_LT(vp->getImageView()->nominalZoom(), 100.0);
    EXPECT_LE(shown.width, vp->getMaximumVisibleWidth());
    EXPECT_LE(shown.height, vp->getMaximumVisibleHeight());
}

// A window that grows after the slide was fitted (the window manager maximising it) keeps the
// picture in the middle rather than showing the margin the scroll position now points at.
TEST(MyViewport, GrowingTheViewportKeepsTheMiddleOfThePicture)
{
    auto vp = makeViewport();
    // One step in about the centre comes first, so the check below runs on a zoomed view rather
    // than the plain fitted one.
    ASSERT_TRUE(vp->zoomStepAt(true, true, {200, 150}));
    const auto before = imageFractionAt(*vp, {200, 150});
    vp->setSize(1200, 900);
    // After growing to 1200 x 900, the new centre (600, 450) should show the same image point the
    // old centre (200, 150) did, within 8 pixels.
    const auto after = imageFractionAt(*vp, {600, 450});
    const ImageSize size = vp->getImageView()->imageSize();
    EXPECT_NEAR(after.x * size.width, before.x * size.width, 8);
    EXPECT_NEAR(after.y * size.height, before.y * size.height, 8);
}

TEST(MyViewport, ZoomLimits)
{
    auto vp = makeViewport();
    ImageView& view = *vp->getImageView();
    // The empty loop bodies are deliberate: each call does the zooming, and a false return means
    // the limit has been reached.
    while (vp->zoomOut(true))
    {
    }
    // At the coarsest limit, the test expects the level to be shown at its own 100 % as a single 1
    // x 1 tile grid.
    EXPECT_EQ(view.getZoomPercent(), 100);
    EXPECT_EQ(view.getLayer()->getGrid(), (ImageSize {1, 1}));
    EXPECT_FALSE(view.canZoomOut());
    while (vp->zoomIn(true))
    {
    }
    // At the finest limit, the view sits at 300 % with no finer stored level left, and a further
    // zoomIn reports false.
    EXPECT_EQ(view.getZoomPercent(), 300);
    EXPECT_EQ(view.finerLevelCount(), 0);
    EXPECT_FALSE(vp->zoomIn(true));
}

TEST(MyViewport, WheelZoomsAboutTheMouse)
{
    auto vp = makeViewport();
    const juce::Point<int> mouse(300, 60);
    const double zoom = vp->getImageView()->nominalZoom();
    const auto before = imageFractionAt(*vp, mouse);
    juce::MouseWheelDetails wheel {};
    // A positive deltaY zooms in about the mouse. The opposite delta below must bring back exactly
    // the starting nominal zoom.
    wheel.deltaY = 0.5f;
    vp->mouseWheelMove(mouseEvent(*vp, mouse, {}, mouse), wheel);
    EXPECT_GT(vp->getImageView()->nominalZoom(), zoom);
    const auto after = imageFractionAt(*vp, mouse);
    const ImageSize size = vp->getImageView()->imageSize();
    EXPECT_NEAR(after.x * size.width, before.x * size.width, 1.5);
    wheel.deltaY = -0.5f;
    vp->mouseWheelMove(mouseEvent(*vp, mouse, {}, mouse), wheel);
    EXPECT_EQ(vp->getImageView()->nominalZoom(), zoom);
}

TEST(MyViewport, DragPanningAndEdgeZones)
{
    auto vp = makeViewport();
    vp->setViewPosition(0, 100);
    // At x = 0 the left zone does not apply: a press there starts drag panning.
    vp->mouseDown(mouseEvent(*vp, {5, 150}, leftButton, {5, 150}));
    EXPECT_EQ(vp->getMode(), MyViewport::dragPanning);
    vp->mouseUp(mouseEvent(*vp, {5, 150}, leftButton, {5, 150}));
    EXPECT_EQ(vp->getMode(), MyViewport::idle);

    vp->setViewPosition(200, 100);
    vp->mouseDown(mouseEvent(*vp, {200, 150}, leftButton, {200, 150}));
    vp->mouseDrag(mouseEvent(*vp, {230, 170}, leftButton, {200, 150}));
    // Dragging moves the content with the pointer, so the view position moves the other way: (200,
    // 100) minus the drag (30, 20) gives (170, 80).
    EXPECT_EQ(vp->getViewPosition(), juce::Point<int>(170, 80));
    vp->mouseUp(mouseEvent(*vp, {230, 170}, leftButton, {200, 150}));

    // The view is now scrolled to x = 170, so the same press at x = 5 falls in the left edge zone
    // instead of starting a pan.
    vp->mouseDown(mouseEvent(*vp, {5, 150}, leftButton, {5, 150}));
    EXPECT_EQ(vp->getMode(), MyViewport::edgeLeft);
    vp->scrollStep();
    // A single scroll step in the left zone moves the view 20 pixels left, from 170 to 150.
    EXPECT_EQ(vp->getViewPositionX(), 150);
    vp->mouseUp(mouseEvent(*vp, {5, 150}, leftButton, {5, 150}));
    EXPECT_EQ(vp->getMode(), MyViewport::idle);
}

TEST(MyViewport, JoystickStepsAreATenthOfTheOffset)
{
    auto vp = makeViewport();
    vp->setViewPosition(300, 300);
    vp->toggleJoystick();
    ASSERT_EQ(vp->getMode(), MyViewport::joystick);
    // The anchor is the viewport centre, passed as the mouse-down position of each move event.
    const juce::Point<int> anchor(vp->getWidth() / 2, vp->getHeight() / 2);
    vp->mouseMove(mouseEvent(*vp, anchor + juce::Point<int>(25, -9), {}, anchor));
    // The velocity is the offset divided by ten with integer truncation: 25 gives 2 and -9 gives
    // 0.
    EXPECT_EQ(vp->getJoystickVelocity(), juce::Point<int>(2, 0));
    vp->scrollStep();
    EXPECT_EQ(vp->getViewPosition(), juce::Point<int>(302, 300));
    // Here both components are under ten in magnitude (-9 and 9), so the velocity is zero and the
    // next step leaves the position unchanged.
    vp->mouseMove(mouseEvent(*vp, anchor + juce::Point<int>(-9, 9), {}, anchor));
    vp->scrollStep();
    EXPECT_EQ(vp->getViewPosition(), juce::Point<int>(302, 300));
    // Middle button leaves the mode.
    vp->mouseDown(mouseEvent(*vp, anchor, middleButton, anchor));
    EXPECT_EQ(vp->getMode(), MyViewport::idle);
}

TEST(MyViewport, QuarterTurnsSwapImageOffsetsAndFourReturn)
{
    auto vp = makeViewport();
    // The position is nudged off the fitted one by unequal amounts (37 and 11), so that swapping
    // the offsets on a turn produces a visible change.
    vp->setViewPosition(vp->getViewPositionX() + 37, vp->getViewPositionY() + 11);
    const auto start = vp->getViewPosition();
    ImageView& view = *vp->getImageView();
    const auto offset = start - view.imageOrigin();
    vp->rotateTo(1, true);
    EXPECT_EQ(view.getRotation(), 1);
    const auto turned = vp->getViewPosition() - view.imageOrigin();
    // After a quarter turn, the scroll offset from the image origin swaps its x and y. Four
    // quarter turns bring back the original position exactly.
    EXPECT_EQ(turned, juce::Point<int>(offset.y, offset.x));
    for (int q : {2, 3, 0})
        vp->rotateTo(q, true);
    EXPECT_EQ(view.getRotation(), 0);
    EXPECT_EQ(vp->getViewPosition(), start);
}

TEST(MyViewport, LockGroupFollowsZoomRotationAndPosition)
{
    auto a = makeViewport();
    auto b = makeViewport();
    // After joining, both viewports share one lock group object. Zoom, rotation and drag-panned
    // position on `a` are then expected on `b` as well.
    a->joinLockGroup(*b);
    ASSERT_EQ(a->getLockGroup(), b->getLockGroup());
    ASSERT_TRUE(a->zoomIn(true));
    EXPECT_EQ(b->getImageView()->nominalZoom(), a->getImageView()->nominalZoom());
    a->rotateTo(3, true);
    EXPECT_EQ(b->getImageView()->getRotation(), 3);
    // A half turn reaches the group too.
    a->rotateTo(1, true);
    EXPECT_EQ(b->getImageView()->getRotation(), 1);
    // The fraction is set first, and then a 10-pixel drag goes through the mouse handlers. The
    // comparison below checks that the position reached by panning also reaches the other member
    // of the group.
    a->moveToFraction(0.25, 0.75);
    a->mouseDown(mouseEvent(*a, {200, 150}, leftButton, {200, 150}));
    a->mouseDrag(mouseEvent(*a, {190, 150}, leftButton, {200, 150}));
    a->mouseUp(mouseEvent(*a, {190, 150}, leftButton, {200, 150}));
    const auto pa = a->proportionalPosition();
    const auto pb = b->proportionalPosition();
    EXPECT_NEAR(pa.x, pb.x, 0.01);
    EXPECT_NEAR(pa.y, pb.y, 0.01);
    b->leaveLockGroup();
    // Once `b` has left, `a` is the only client left in its group.
    EXPECT_EQ(a->getLockGroup()->clientCount(), 1u);
}

TEST(ViewStateFile, NameFollowsTheHashRule)
{
    // "a" upper-cases to 65 = 0x41; two characters: 65 × 101 + 66.
    EXPECT_EQ(ViewStateFile::fileName("a", 3), "41.xml");
    // For two characters the rule folds each upper-cased character into the running value as value
    // × 101 + code: 65 × 101 + 66 = 6631, which is printed in hex. The second argument picks the
    // suffix, and the test expects "_green" for 1 and none for 3.
    EXPECT_EQ(ViewStateFile::fileName("ab", 1),
              juce::String::toHexString(65 * 101 + 66) + "_green.xml");
    // Upper-casing makes the name ignore case. The test also expects indices 7 and 0 to give the
    // same suffix.
    EXPECT_EQ(ViewStateFile::fileName("/Slides/X.svs", 7),
              ViewStateFile::fileName("/SLIDES/x.SVS", 0));
    EXPECT_TRUE(ViewStateFile::fileName("/s.svs", 9).endsWith("_blue.xml"));
    // Wraps modulo 2^64 and prints without sign or leading zeros.
    const juce::String longName = juce::String::repeatedString("z", 40);
    const juce::String name = ViewStateFile::fileName(longName, 3);
    EXPECT_FALSE(name.startsWith("-"));
    EXPECT_FALSE(name.startsWith("0"));
}

TEST(MyViewport, PerImageStateSurvivesDetachAndUndoneRotationIsStored)
{
    const auto folder = scratchDir("viewport-state");
    PyramidOptions options;
    options.name = "state.tif";
    const auto path = buildPyramid(folder, options).path;
    // The state file is deleted before the test, so a file left over from an earlier run cannot
    // satisfy the existence check.
    const juce::File stateFile = ViewStateFile::fileFor(juce::String(path.string()), 3);
    stateFile.deleteFile();
    {
        auto vp = makeViewport(path);
        vp->rotateTo(1, true);
        // Detaching the view writes the per-image state. Each inner block then destroys its
        // viewport before the next block reopens the same file.
        vp->setImageView(nullptr);
    }
    ASSERT_TRUE(stateFile.existsAsFile());
    {
        auto vp = makeViewport(path);
        EXPECT_EQ(vp->getImageView()->getRotation(), 1);
        // Rotating back to 0 has to be stored too. Otherwise the third open would restore the
        // quarter turn saved by the first block.
        vp->rotateTo(0, true);
        vp->setImageView(nullptr);
    }
    {
        auto vp = makeViewport(path);
        EXPECT_EQ(vp->getImageView()->getRotation(), 0);
    }
}

TEST(MyViewport, ViewWithoutFilePathWritesNoState)
{
    const auto folder = scratchDir("viewport-nopath");
    PyramidOptions options;
    options.name = "nopath.tif";
    const auto path = buildPyramid(folder, options).path;
    const juce::File stateFile = ViewStateFile::fileFor(juce::String(path.string()), 3);
    auto vp = std::make_unique<MyViewport>("doc", 1);
    vp->setSize(400, 300);
    auto view = std::make_unique<ImageView>();
    ASSERT_TRUE(view->openFile(juce::String(path.string()), 0, {400, 300}));
    // With the file path cleared, detaching has nothing to name a state file after, and the test
    // expects no file to appear.
    view->setFilePath({});
    vp->setImageView(std::move(view));
    vp->rotateTo(2, true);
    vp->setImageView(nullptr);
    EXPECT_FALSE(stateFile.existsAsFile());
}

TEST(MyViewport, ZoomControlFollowsTheView)
{
    auto vp = makeViewport();
    ZoomControl* control = vp->getZoomControl();
    ASSERT_NE(control, nullptr);
    ImageView& view = *vp->getImageView();
    // The control's label and slider follow the view after fitting and after each zoom, and the
    // slider uses the view's own list of zoom steps.
    EXPECT_EQ(control->getLabelText(), ZoomSlider::formatZoom(view.nominalZoom()));
    ASSERT_TRUE(vp->zoomIn(true));
    EXPECT_EQ(control->getLabelText(), ZoomSlider::formatZoom(view.nominalZoom()));
    EXPECT_DOUBLE_EQ(control->getSlider().getValue(), view.nominalZoom());
    EXPECT_EQ(control->getSlider().getSteps(), view.zoomSteps());
    // Zooming to a slider value walks the steps there.
    vp->zoomTo(200.0, true);
    EXPECT_EQ(view.nominalZoom(), 200.0);
    EXPECT_EQ(view.getZoomPercent(), 200);
    vp->zoomTo(12.5, true);
    EXPECT_EQ(view.nominalZoom(), 12.5);
}

TEST(MyViewport, SplitChannelsMakesThreeChannelViewsOnTheSameLevels)
{
    auto vp = makeViewport();
    std::vector<std::unique_ptr<MyViewport>> windows;
    std::vector<MyViewport*> removed;
    // The first handler takes ownership of each new channel window. The second handler only
    // records each window that the parent asks to remove.
    vp->setChannelWindowHandlers([&](std::unique_ptr<MyViewport> w)
                                 { windows.push_back(std::move(w)); },
                                 [&](MyViewport* w) { removed.push_back(w); });
    ASSERT_TRUE(vp->canSplitChannels());
    vp->splitChannels(false);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_TRUE(vp->hasColourChannelWindows());
    EXPECT_FALSE(vp->hasGrayChannelWindows());
    for (int k = 0; k < 3; ++k)
    {
        ImageView* channel = windows[static_cast<size_t>(k)]->getImageView();
        ASSERT_NE(channel, nullptr);
        // Window k gets display mode k and draws from the very same layer object as the parent,
        // not a copy.
        EXPECT_EQ(channel->getDisplayMode(), k);
        EXPECT_EQ(channel->getLayer(), vp->getImageView()->getLayer());
    }
    EXPECT_TRUE(windows[1]->getName().endsWith(":Green"));
    // Splitting again as gray turns the same windows gray.
    vp->splitChannels(true);
    // Splitting as gray reuses the three existing windows, so the add handler is not called again.
    EXPECT_EQ(windows.size(), 3u);
    EXPECT_TRUE(vp->hasGrayChannelWindows());
    vp->closeChannels();
    EXPECT_EQ(removed.size(), 3u);
}

TEST(MyViewport, ChannelWindowsHaveTheirOwnIdsAndTheSettingsDefaults)
{
    // New viewports take "ShowMagnifier" and "SmoothZoom" from the application settings, and
    // so do the channel windows split from them.
    juce::PropertySet settings;
    settings.setValue("ShowMagnifier", false);
    settings.setValue("SmoothZoom", false);
    // The third argument supplies the settings. Both flags are false, so the view defaults are
    // expected to follow them rather than the viewport's own defaults.
    auto vp = std::make_unique<MyViewport>("doc", 7, &settings);
    vp->setSize(400, 300);
    // A name of its own: no per-image state of another test overrides the defaults.
    const auto path = scratchDir("viewport-defaults") / "fresh.tif";
    // The slide is copied under a fresh name, so no per-image state saved for the shared slide
    // path can override the settings.
    std::filesystem::copy_file(slidePath(), path);
    auto view = std::make_unique<ImageView>();
    ASSERT_TRUE(view->openFile(juce::String(path.string()), 0, {400, 300}));
    vp->setImageView(std::move(view));
    EXPECT_FALSE(vp->isMagnifierShown());
    EXPECT_FALSE(vp->getSmoothZoom());
    EXPECT_FALSE(vp->getImageView()->getSmoothZoom());

    std::vector<std::unique_ptr<MyViewport>> windows;
    // The removal handler destroys the matching window it owns, which the parent relies on when it
    // closes its channels.
    vp->setChannelWindowHandlers([&](std::unique_ptr<MyViewport> w)
                                 { windows.push_back(std::move(w)); },
                                 [&](MyViewport* w)
                                 {
                                     for (auto& owned : windows)
                                         if (owned.get() == w)
                                             owned.reset();
                                 });
    vp->splitChannels(true);
    ASSERT_EQ(windows.size(), 3u);
    for (const auto& window : windows)
    {
        // Never the parent's id: closing a channel view must not ask about its annotations.
        EXPECT_EQ(window->getDocumentId(), -7);
        EXPECT_FALSE(window->isMagnifierShown());
        EXPECT_FALSE(window->getSmoothZoom());
    }
    EXPECT_EQ(vp->getChannelWindows().size(), 3u);
    // A channel window closed by itself leaves room to split it again.
    windows[1].reset();
    EXPECT_EQ(vp->getChannelWindows().size(), 2u);
    EXPECT_TRUE(vp->canSplitChannels());
    vp->closeChannels();
}

TEST(MyViewport, StatusReadoutIsInFullResolutionPixels)
{
    struct Readout : StatusReadout
    {
        // The starting value (-5, -5) differs from the (-1, -1) that clearReadout sets, so a
        // readout that was never shown can be told apart from a cleared one.
        juce::Point<int> point {-5, -5};
        ImageSize size;
        int mode = -1;
        // Only showColour keeps its arguments. The other overrides are empty because this test
        // checks nothing they receive.
        void showColour(juce::Point<int> p, juce::Colour, ImageSize s, int m) override
        {
            point = p;
            size = s;
            mode = m;
        }
        void showSamples(juce::Point<int>, const uint16_t*, ImageSize, int) override {}
        void clearReadout() override { point = {-1, -1}; }
        void setObjectiveMagnification(double) override {}
        void rotationChanged(int) override {}
        void displayModeChanged(int, bool) override {}
        void zoomChanged(double, double) override {}
        void filterAdded(ImageFilter*) override {}
        void filterRemoved(ImageFilter*) override {}
        void filterChanged(ImageFilter*) override {}
    } readout;

    // 2000 x 1500 fitted into 400 x 300: a coarser level, below 100 %. A fresh name: no
    // rotation stored by another test.
    const auto path = scratchDir("viewport-readout") / "readout.tif";
    std::filesystem::copy_file(slidePath(), path);
    auto vp = makeViewport(path);
    vp->attachStatusBar(&readout);
    ImageView& view = *vp->getImageView();
    ASSERT_LT(view.nominalZoom(), 100.0);
    for (const int turns : {0, 1})
    {
        SCOPED_TRACE(turns);
        vp->rotateTo(turns, false);
        // settle has to succeed for the visible area before the mouse moves, so the readout below
        // has tiles to report from.
        ASSERT_TRUE(settle(view, vp->getViewArea()));
        // The size in view orientation; (200, 150) lies on the first column of a tile.
        const ImageSize full = turns == 0 ? ImageSize {2000, 1500} : ImageSize {1500, 2000};
        for (const juce::Point<int> mouse : {juce::Point<int>(200, 150), juce::Point<int>(130, 90)})
        {
            vp->mouseMove(mouseEvent(*vp, mouse, {}, mouse));
            const auto fraction = imageFractionAt(*vp, mouse);
            EXPECT_EQ(readout.size, full);
            EXPECT_EQ(readout.mode, 3);
            // The slide's pixel under the pointer, within one screen pixel's worth of slide.
            const double slidePixelsPerScreenPixel = 100.0 / view.nominalZoom();
            EXPECT_NEAR(readout.point.x, fraction.x * full.width, slidePixelsPerScreenPixel + 1);
            EXPECT_NEAR(readout.point.y, fraction.y * full.height, slidePixelsPerScreenPixel + 1);
        }
    }
    // The status bar is detached before the local readout object goes out of scope.
    vp->attachStatusBar(nullptr);
}

TEST(ViewportHolder, PanelTakesTheBottom)
{
    ViewportHolder holder;
    holder.setSize(500, 400);
    holder.setContent(std::make_unique<MyViewport>("doc", 1));
    EXPECT_EQ(holder.getContent()->getBounds(), juce::Rectangle<int>(0, 0, 500, 400));
    auto panel = std::make_unique<juce::Component>();
    panel->setSize(10, 120);
    holder.setPanel(std::move(panel));
    EXPECT_EQ(holder.getContent()->getBounds(), juce::Rectangle<int>(0, 0, 500, 280));
    EXPECT_EQ(holder.getPanel()->getBounds(), juce::Rectangle<int>(0, 280, 500, 120));
    bool saved = false;
    holder.onPanelRemoved = [&saved](juce::Component&) { saved = true; };
    holder.setPanel(nullptr);
    EXPECT_TRUE(saved);
    EXPECT_EQ(holder.getContent()->getBounds(), juce::Rectangle<int>(0, 0, 500, 400));
}

namespace
{
// A slide whose height no level divides: each stored level drops the rows left over.
const FixtureSlide& unevenSlide()
{
    // A height of 1503 is odd, so it divides by none of the downsamples 2, 4 or 8.
    static const FixtureSlide slide = buildSlide("viewport-uneven", 1503);
    return slide;
}

// Full-resolution pixel under a viewport point, worked out by hand for each quarter turn: the
// turned image's top-left corner is the view's image origin, and a turned picture lies on the
// stored level as drawn (its whole rows, scaled), not on the scaled full size.
juce::Point<double> fullPixelAt(MyViewport& vp, juce::Point<int> p, const FixtureSlide& slide)
{
    ImageView& view = *vp.getImageView();
    // `c` is the pointer's offset from the turned image's top-left corner, in screen pixels at the
    // current scale `s`.
    const auto c = (p + vp.getViewPosition() - view.imageOrigin()).toDouble();
    const double s = view.exactZoom() / 100.0;
    const SlideLevel* level = &slide.levels[0];
    // The loop keeps the last level whose downsample times the scale is at most 1, falling back to
    // the first level. With downsamples 1, 2, 4, 8 and s = 0.25, that is the level with downsample
    // 4.
    for (const SlideLevel& l : slide.levels)
        if (s * l.downsample <= 1.0)
            level = &l;
    // In full-resolution pixels.
    const double w = level->picture.width * level->downsample;
    const double h = level->picture.height * level->downsample;
    // Each case undoes the turn. For rotation 1, view x runs up from the bottom of the full image
    // (h - c.x / s) and view y runs along its x. For rotation 2, offset (0, 0) maps to the far
    // corner (w, h).
    switch (view.getRotation())
    {
    case 1:
        return {c.y / s, h - c.x / s};
    case 2:
        return {w - c.x / s, h - c.y / s};
    case 3:
        return {w - c.y / s, c.x / s};
    default:
        return {c.x / s, c.y / s};
    }
}

std::vector<juce::Point<double>> verticesOf(const AnnotationPath& region)
{
    std::vector<juce::Point<double>> out;
    // Vertices are read in document order, so the caller can compare them position by position.
    for (const auto* v : region.getRegionXml()->getChildByName("Vertices")->getChildIterator())
        out.emplace_back(v->getDoubleAttribute("X"), v->getDoubleAttribute("Y"));
    return out;
}

// A stroke is a press, a drag through the midpoint, a drag to the end and a release, all reporting
// `from` as the mouse-down position.
void drawStroke(MyViewport& vp, juce::Point<int> from, juce::Point<int> to)
{
    vp.mouseDown(mouseEvent(vp, from, leftButton, from));
    vp.mouseDrag(mouseEvent(vp, (from + to) / 2, leftButton, from));
    vp.mouseDrag(mouseEvent(vp, to, leftButton, from));
    vp.mouseUp(mouseEvent(vp, to, leftButton, from));
}
} // namespace

// A rectangle and a ruler drawn through the viewport land in the annotation set in
// full-resolution pixels at every zoom and turn; the ruler measures with the slide's microns.
TEST(MyViewport, DrawnRegionsLandInFullResolutionPixels)
{
    struct Case
    {
        double zoom;
        int turns;
    };
    for (const Case c :
         {Case {25, 0}, Case {25, 1}, Case {100, 0}, Case {100, 1}, Case {50, 2}, Case {200, 3}})
    {
        SCOPED_TRACE(testing::Message() << c.zoom << " % turned " << c.turns);
        auto vp = makeViewport(unevenSlide().path);
        vp->zoomTo(c.zoom, false);
        vp->rotateTo(c.turns, false);
        ImageView& view = *vp->getImageView();
        AnnotationSet& set = view.getAnnotations();
        // The stroke runs from bottom-right to top-left. The expected rectangle is still
        // normalised to lo, (hi.x, lo.y), hi, (lo.x, hi.y).
        const juce::Point<int> from(300, 240), to(90, 60);

        vp->selectTool(AnnotationPath::rectangle);
        drawStroke(*vp, from, to);
        EXPECT_EQ(vp->getMode(), MyViewport::idle);
        ASSERT_EQ(set.getLayers().size(), 1u);
        ASSERT_EQ(set.getLayers()[0]->getRegions().size(), 1u);
        const auto& rectangle = *set.getLayers()[0]->getRegions()[0];
        const auto a = fullPixelAt(*vp, from, unevenSlide()),
                   b = fullPixelAt(*vp, to, unevenSlide());
        const juce::Point<double> lo(std::min(a.x, b.x), std::min(a.y, b.y));
        const juce::Point<double> hi(std::max(a.x, b.x), std::max(a.y, b.y));
        const std::vector<juce::Point<double>> want = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
        const auto got = verticesOf(rectangle);
        ASSERT_EQ(got.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(got[i].x, want[i].x, 0.05) << i;
            EXPECT_NEAR(got[i].y, want[i].y, 0.05) << i;
        }
        EXPECT_TRUE(rectangle.isSelected());
        // The region records the scale it was drawn at as a fraction (exactZoom / 100), not a
        // percentage.
        EXPECT_NEAR(rectangle.getRegionXml()->getDoubleAttribute("Zoom"), view.exactZoom() / 100,
                    1e-6);
        EXPECT_TRUE(set.isModified());

        vp->selectTool(AnnotationPath::ruler);
        drawStroke(*vp, from, to);
        ASSERT_EQ(set.getLayers()[0]->getRegions().size(), 2u);
        const auto& ruler = *set.getLayers()[0]->getRegions()[1];
        // The ruler's length is the full-resolution distance between its ends times the slide's
        // microns per pixel. Drawing it moves the selection from the rectangle to the ruler.
        EXPECT_NEAR(ruler.lengthMicrons(), a.getDistanceFrom(b) * view.micronsPerPixel(), 0.06);
        EXPECT_FALSE(rectangle.isSelected());
        EXPECT_TRUE(ruler.isSelected());
    }
}

TEST(MyViewport, ClicksMakeNoRegionAndTheCropIsTheViews)
{
    auto vp = makeViewport();
    AnnotationSet& set = vp->getImageView()->getAnnotations();
    vp->selectTool(AnnotationPath::arrow);
    drawStroke(*vp, {100, 100}, {160, 130});
    // A click without a drag: no second point, no region, and the tool is gone.
    vp->selectTool(AnnotationPath::arrow);
    const juce::Point<int> at(120, 90);
    vp->mouseDown(mouseEvent(*vp, at, leftButton, at));
    vp->mouseUp(mouseEvent(*vp, at, leftButton, at));
    ASSERT_EQ(set.getLayers().size(), 1u);
    EXPECT_EQ(set.getLayers()[0]->getRegions().size(), 1u);
    // A click adds no child component to the view, so its only child is the arrow still selected
    // from the first stroke.
    EXPECT_EQ(vp->getImageView()->getNumChildComponents(), 1); // the selected arrow only

    int crops = 0;
    vp->onCropDrawn = [&] { ++crops; };
    // The crop tool is chosen before each stroke. Both strokes call onCropDrawn, but the view
    // keeps the first crop path, which is not added to any annotation layer.
    vp->selectTool(MyViewport::cropToolIndex);
    drawStroke(*vp, {50, 50}, {200, 150});
    vp->selectTool(MyViewport::cropToolIndex);
    drawStroke(*vp, {60, 60}, {210, 160});
    EXPECT_EQ(crops, 2);
    const auto crop = vp->getImageView()->getCropPath();
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->type(), AnnotationPath::crop);
    EXPECT_EQ(crop->getParentComponent(), vp->getImageView()); // the first one left
    EXPECT_EQ(set.getLayers()[0]->getRegions().size(), 1u);

    // Delete with the crop tool chosen drops the crop and keeps the tool.
    vp->selectTool(MyViewport::cropToolIndex);
    // With the crop tool chosen, the delete key is handled: it removes the crop from the view and
    // leaves the annotation tool mode active.
    EXPECT_TRUE(vp->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_EQ(vp->getImageView()->getCropPath(), nullptr);
    EXPECT_EQ(crop->getParentComponent(), nullptr);
    EXPECT_EQ(vp->getMode(), MyViewport::annotationTool);
}
