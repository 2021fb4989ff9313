// The magnifier: where it may sit, its picture from the finer level or the document's own
// pixels against the fixture's source pixels, and following the factor, zoom and rotation.
#include "MagnifyZoom.h"
#include "MyViewport.h"
#include "core/pixels/resize.h"
#include "fixture_slides.h"
#include "paths.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
// Each test its own copy: the viewport keeps the factor and the turn in the image's settings.
FixtureSlide makeSlide(const char* name)
{
    PyramidOptions options;
    options.width = 2048;
    options.height = 1536;
    options.tileWidth = 256;
    options.tileHeight = 256;
    options.downsamples = {1, 2, 4};
    return buildPyramid(scratchDir(name), options);
}

struct Document
{
    FixtureSlide fixture;
    std::unique_ptr<MyViewport> viewport = std::make_unique<MyViewport>("doc", 1);
    MagnifyZoom* magnifier = nullptr;

    explicit Document(const char* name) : fixture(makeSlide(name))
    {
        viewport->setSize(600, 400);
        auto owned = std::make_unique<MagnifyZoom>();
        magnifier = owned.get();
        viewport->setMagnifier(std::move(owned));
        auto view = std::make_unique<ImageView>();
        EXPECT_TRUE(view->openFile(juce::String(fixture.path.string()), 0, {600, 400}));
        viewport->setImageView(std::move(view));
        viewport->setMagnifierShown(true);
    }

    ImageView& view() const { return *viewport->getImageView(); }

    // The magnifier's picture once every tile it needs has arrived.
    juce::Image settledPicture()
    {
        juce::Image shot;
        for (int i = 0; i < 200; ++i)
        {
            shot = paintArea(*magnifier, magnifier->getLocalBounds());
            if (!magnifier->isIncomplete())
                return shot;
            magnifier->tick();
            pumpMessages(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the magnifier's picture never completed";
        return shot;
    }
};

// Largest channel difference between the magnifier's picture (inside its 1-pixel frame) and
// the reference, of the same size as the magnifier.
int worstDifference(const juce::Image& shot, const Picture& expected)
{
    int worst = 0;
    for (int y = 1; y < shot.getHeight() - 1; ++y)
        for (int x = 1; x < shot.getWidth() - 1; ++x)
        {
            const juce::Colour c = shot.getPixelAt(x, y);
            const int got[3] = {c.getRed(), c.getGreen(), c.getBlue()};
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(got[k] - int(expected.sample(x, y, k))));
        }
    return worst;
}

Picture resized(const Picture& source, int width, int height, vx::px::ResizeMethod method)
{
    Picture out(width, height, 3, 8);
    EXPECT_TRUE(vx::px::resize8(
        {source.data.data(), std::ptrdiff_t(source.rowBytes()), source.width, source.height},
        {out.data.data(), std::ptrdiff_t(out.rowBytes()), width, height}, 3, method));
    return out;
}
} // namespace

TEST(MagnifierPlacement, StaysWhollyInsideLeftAndTopAndGrabbableRightAndBottom)
{
    struct Case
    {
        const char* name;
        juce::Point<int> wanted;
        juce::Point<int> expected;
    };
    const juce::Rectangle<int> area(0, 0, 600, 400);
    const juce::Point<int> size(160, 128);
    const int never = MagnifierPlacement::never;
    const Case cases[] = {
        {"never placed: the bottom-right corner", {never, never}, {440, 272}},
        {"where it was dropped", {100, 50}, {100, 50}},
        {"beyond the left and top edges", {-70, -30}, {0, 0}},
        {"beyond the right and bottom edges: 20 pixels stay inside", {590, 395}, {580, 380}},
        {"far beyond them", {5000, 5000}, {580, 380}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MagnifierPlacement::place(c.wanted, size, area), c.expected) << c.name;
    // A shrunken viewport moves it back in.
    EXPECT_EQ(MagnifierPlacement::place({500, 300}, size, {0, 0, 300, 200}),
              juce::Point<int>(280, 180));
}

TEST(MagnifyZoom, FactorTwoShowsTheFinerLevelAroundThePointer)
{
    Document doc("magnifier-two");
    doc.viewport->zoomTo(50, true);
    ASSERT_EQ(doc.view().getLayer()->getLevelSize().width, 1024);
    ASSERT_EQ(doc.view().getZoomPercent(), 100);
    doc.magnifier->pointerAt({300, 200});
    EXPECT_EQ(doc.magnifier->finerLevels(), 1);
    const juce::Image shot = doc.settledPicture();
    // Centred on twice the pointer at full resolution.
    const Picture expected = doc.fixture.levels[0].picture.crop(600 - 80, 400 - 64, 160, 128);
    EXPECT_EQ(worstDifference(shot, expected), 0);
    // The frame is green.
    EXPECT_EQ(shot.getPixelAt(0, 0), juce::Colour(0, 255, 0));
}

TEST(MagnifyZoom, AtTheFinestLevelTheDocumentsPixelsAreEnlargedSmoothly)
{
    Document doc("magnifier-finest");
    doc.viewport->setMagnifierFactor(4);
    doc.viewport->zoomTo(100, true);
    ASSERT_EQ(doc.view().getLayer()->getLevelSize().width, 2048);
    ASSERT_EQ(doc.view().getZoomPercent(), 100);
    EXPECT_EQ(doc.magnifier->getFactor(), 4);
    EXPECT_EQ(doc.magnifier->finerLevels(), 0);
    ASSERT_TRUE(settle(doc.view(), doc.view().tileBounds(3, 3)));
    doc.magnifier->pointerAt({900, 700});
    const juce::Image shot = doc.settledPicture();
    // The 40 x 32 neighbourhood, resized with the cubic B-spline.
    const Picture part = doc.fixture.levels[0].picture.crop(900 - 20, 700 - 16, 40, 32);
    const Picture expected = resized(part, 160, 128, {vx::px::Interpolation::cubic, 1.0, 0.0});
    EXPECT_LE(worstDifference(shot, expected), 2);
}

TEST(MagnifyZoom, FollowsFactorZoomAndRotation)
{
    Document doc("magnifier-follows");
    doc.viewport->zoomTo(25, true);
    ASSERT_EQ(doc.view().getLayer()->getLevelSize().width, 512);
    EXPECT_EQ(doc.magnifier->finerLevels(), 1);
    doc.viewport->setMagnifierFactor(4);
    EXPECT_EQ(doc.magnifier->finerLevels(), 2);
    doc.viewport->setMagnifierFactor(3);
    EXPECT_EQ(doc.magnifier->finerLevels(), 2) << "factor 3 scales two levels finer down";
    doc.viewport->zoomTo(50, true);
    EXPECT_EQ(doc.magnifier->finerLevels(), 1) << "no level two finer: the finest";
    doc.viewport->setMagnifierFactor(2);
    doc.viewport->rotateTo(1, true);
    ASSERT_NE(doc.magnifier->getMagView(), nullptr);
    EXPECT_EQ(doc.magnifier->getMagView()->getRotation(), 1);

    // Turned, the picture is the turned finer level around the pointer.
    doc.magnifier->pointerAt({300, 200});
    const juce::Image shot = doc.settledPicture();
    const Picture turned = rotated(doc.fixture.levels[0].picture, 1);
    EXPECT_EQ(worstDifference(shot, turned.crop(600 - 80, 400 - 64, 160, 128)), 0);
}

TEST(MagnifyZoom, FactorThreeScalesTwoLevelsFinerDown)
{
    Document doc("magnifier-three");
    doc.viewport->zoomTo(25, true);
    ASSERT_EQ(doc.view().getLayer()->getLevelSize().width, 512);
    doc.viewport->setMagnifierFactor(3);
    ASSERT_EQ(doc.magnifier->finerLevels(), 2);
    // Away from the fixture's blocks, where only its gradients and rings change.
    doc.magnifier->pointerAt({100, 300});
    const juce::Image shot = doc.settledPicture();
    // Full resolution around four times the pointer, 213 x 170 drawn into 160 x 128.
    const Picture part = doc.fixture.levels[0].picture.crop(400 - 106, 1200 - 85, 213, 170);
    const Picture expected = resized(part, 160, 128, {vx::px::Interpolation::linear, 0.0, 0.0});
    EXPECT_LE(worstDifference(shot, expected), 6);
    // A picture off by a few pixels is told apart.
    const Picture shifted =
        resized(doc.fixture.levels[0].picture.crop(400 - 96, 1200 - 85, 213, 170), 160, 128,
                {vx::px::Interpolation::linear, 0.0, 0.0});
    EXPECT_GT(worstDifference(shot, shifted), 12);
}

TEST(MagnifyZoom, FollowsTheDocumentsDisplayModeAndFilters)
{
    Document doc("magnifier-modes");
    doc.viewport->zoomTo(50, true);
    doc.magnifier->pointerAt({300, 200});
    const Picture full = doc.fixture.levels[0].picture.crop(600 - 80, 400 - 64, 160, 128);

    // The green channel alone, as grey.
    doc.view().setChannelAsGray(true);
    doc.view().setDisplayMode(1);
    Picture grey = full;
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            for (int k = 0; k < 3; ++k)
                grey.data[y * grey.rowBytes() + x * 3 + k] = full.sample(x, y, 1);
    EXPECT_EQ(worstDifference(doc.settledPicture(), grey), 0);

    // Back to colour, with a filter the document's view was given: the same filter object.
    doc.view().setDisplayMode(3);
    const vx_ptr<AddFilter> filter = vx_make<AddFilter>(40, 0);
    doc.view().addFilter(filter.get());
    ASSERT_EQ(doc.magnifier->getMagView()->getFilters().size(), 1u);
    EXPECT_EQ(doc.magnifier->getMagView()->getFilters()[0].get(), filter.get());
    Picture brighter = full;
    for (int y = 0; y < brighter.height; ++y)
        for (int x = 0; x < brighter.width; ++x)
        {
            uint8_t& red = brighter.data[y * brighter.rowBytes() + x * 3];
            red = uint8_t(std::min(255, red + 40));
        }
    EXPECT_EQ(worstDifference(doc.settledPicture(), brighter), 0);

    doc.view().removeFilter(filter.get());
    EXPECT_TRUE(doc.magnifier->getMagView()->getFilters().empty());
    EXPECT_EQ(worstDifference(doc.settledPicture(), full), 0);
}
