// The thumbnail navigator: the mapping between level and thumbnail, the preview picture of a
// document (thin slides included), the rectangle following the viewport, and clicks that move
// the viewport.
#include "ImagePreview.h"
#include "MyViewport.h"
#include "fixture_slides.h"
#include "paths.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
// Builds a pyramid at downsamples 1 and 4 in 256-pixel tiles, inside a scratch folder named after
// the caller.
std::filesystem::path slide(const char* name, int width, int height)
{
    PyramidOptions options;
    options.width = width;
    options.height = height;
    options.tileWidth = 256;
    options.tileHeight = 256;
    options.downsamples = {1, 4};
    return buildPyramid(scratchDir(name), options).path;
}

const std::filesystem::path& wideSlide()
{
    // The function-local static builds the file once and shares it among every test that uses the
    // default Document.
    static const std::filesystem::path path = slide("navigator-slide", 2000, 1500);
    return path;
}

struct Document
{
    // preview is a non-owning pointer, taken before the navigator is moved into the viewport, so
    // tests can still reach it afterwards.
    std::unique_ptr<MyViewport> viewport = std::make_unique<MyViewport>("doc", 1);
    ImagePreview* preview = nullptr;

    explicit Document(const std::filesystem::path& path = wideSlide())
    {
        viewport->setSize(600, 400);
        auto navigator = std::make_unique<ImagePreview>();
        preview = navigator.get();
        viewport->setThumbnail(std::move(navigator));
        auto view = std::make_unique<ImageView>();
        EXPECT_TRUE(view->openFile(juce::String(path.string()), 0, {600, 400}));
        viewport->setImageView(std::move(view));
        viewport->fitToWindow();
        // The tick lets the viewport apply the fit before a test reads positions; the tests tick
        // after each change for the same reason.
        viewport->tick();
    }

    // The visible area's centre as a fraction of the image.
    juce::Point<double> centreFraction() const
    {
        ImageView& view = *viewport->getImageView();
        const auto area = viewport->getViewArea();
        const auto origin = view.imageOrigin();
        const ImageSize size = view.imageSize();
        // Example: a view-area centre at origin + (1000, 750) in a 2000 x 1500 image gives (0.5,
        // 0.5).
        return {(area.getCentreX() - origin.x) / double(size.width),
                (area.getCentreY() - origin.y) / double(size.height)};
    }
};

// A file of two images of one level each, red and blue, so a picture shows which it came from.
class TwoImageLoader : public vx_tileloader_base
{
public:
    // 1024 x 768 in 256-pixel tiles is the 4 x 3 grid reported below.
    static constexpr ImageSize size {1024, 768};
    static constexpr ImageSize tile {256, 256};

    int32_t getImageCount() override { return 2; }
    ImageSize getTileSize(int32_t) override { return tile; }
    std::vector<ImageSize> getLevelSizes(int32_t) override { return {size}; }
    ImageSize getLevelSize(int32_t level, int32_t) override
    {
        // Only level 0 exists; any other level reports an empty size.
        return level == 0 ? size : ImageSize {};
    }
    ImageSize getTileGrid(int32_t level, int32_t) override
    {
        return level == 0 ? ImageSize {4, 3} : ImageSize {};
    }
    int32_t getPixelFormat(int32_t, int32_t) override { return PF_RGB; }
    bool loadTile(int32_t column, int32_t row, int32_t level, int32_t image,
                  imageContainer* container, int32_t format) override
    {
        // Refuses tiles outside the grid, any format other than RGB, and containers that cannot be
        // created.
        if (!hasTile(column, row, level, image) || format != PF_RGB ||
            !container->create(PF_RGB, tile.width, tile.height, false))
            return false;
        uint8_t* data = nullptr;
        int32_t stride = 0;
        container->lock(data, stride);
        for (int32_t y = 0; y < tile.height; ++y)
            for (int32_t x = 0; x < tile.width; ++x)
            {
                // Rows are addressed through stride, which may exceed width * 3.
                uint8_t* p = data + int64_t {y} * stride + x * 3;
                // Image 0 fills every tile with (200, 0, 0) and image 1 with (0, 0, 200).
                p[0] = image == 0 ? 200 : 0;
                p[1] = 0;
                p[2] = image == 0 ? 0 : 200;
            }
        container->unlock();
        return true;
    }
};

juce::MouseEvent leftPress(juce::Component& target, juce::Point<int> at)
{
    // Left button held, all pen fields zero, and the event component and originator both set to
    // the target. The down position and time equal the event's own, with one click and
    // mouseWasDragged false; the same builder serves press, drag and release.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at.toFloat(),
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &target, &target, now, at.toFloat(), now, 1, false);
}
} // namespace

TEST(NavigatorRect, MapsRegionsThroughTheSourceLevelAndWidensThinOnes)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> region;
        int levelScale;
        juce::Rectangle<int> expected;
    };
    // Reduced from a level of scale 4 by 0.5: a full-resolution pixel is an eighth.
    const NavigatorRect mapping {4, 0.5};
    // Each row gives a level region, its scale and the expected thumbnail rectangle. At scale 1,
    // 80 / 8 = 10 and 800 / 8 = 100; at scale 4, 20 is 80 full-resolution pixels, so it also lands
    // on 10. A width of 16 would map to 2 and is expected to come out as 4.
    const Case cases[] = {
        {"full resolution", {80, 160, 800, 400}, 1, {10, 20, 100, 50}},
        {"a coarser level", {20, 40, 200, 100}, 4, {10, 20, 100, 50}},
        {"thin in width", {0, 0, 16, 400}, 1, {0, 0, 4, 50}},
        {"thin in height", {0, 0, 400, 16}, 1, {0, 0, 50, 4}},
        {"both thin and equal", {8, 8, 8, 8}, 1, {1, 1, 4, 4}},
        {"both thin, lower than wide", {0, 0, 24, 8}, 1, {0, 0, 6, 4}},
        {"both thin, narrower than high", {0, 0, 8, 24}, 1, {0, 0, 4, 6}},
    };
    // Each failure is tagged with the case name.
    for (const Case& c : cases)
        EXPECT_EQ(mapping.toThumbnail(c.region, c.levelScale), c.expected) << c.name;
    // Back to a level: the centre of a thumbnail rectangle lands where it was taken from.
    EXPECT_EQ(mapping.toLevel({60, 45}, 1), juce::Point<int>(480, 360));
    // At level scale 4 the same thumbnail point is (480 / 4, 360 / 4).
    EXPECT_EQ(mapping.toLevel({60, 45}, 4), juce::Point<int>(120, 90));
}

TEST(ImagePreview, ShowsTheWholeSlideFittedIntoTheCornerBox)
{
    Document doc;
    PreviewView* picture = doc.preview->getPreviewView();
    ASSERT_NE(picture, nullptr);
    // Reduced from the 250 x 187 level: 160 x 119.
    EXPECT_EQ(picture->imageSize(), (ImageSize {160, 119}));
    // The navigator sits in the top-right corner, flush with the visible width.
    EXPECT_EQ(doc.preview->getBounds(),
              juce::Rectangle<int>(doc.viewport->getMaximumVisibleWidth() - 160, 0, 160, 119));
    // The picture arrives through the document's threads and paints the slide, not white.
    ASSERT_TRUE(settle(*picture, picture->getLocalBounds()));
    const juce::Image shot = paintArea(*picture, picture->getLocalBounds());
    int white = 0;
    // Samples every fourth pixel each way: about 40 x 30 = 1200 samples, of which fewer than 10
    // may be white.
    for (int y = 0; y < shot.getHeight(); y += 4)
        for (int x = 0; x < shot.getWidth(); x += 4)
            white += shot.getPixelAt(x, y) == juce::Colours::white ? 1 : 0;
    EXPECT_LT(white, 10);

    // A filmstrip row of the same document shares the reduced level: it is decoded once.
    const auto row = createPreviewView(*doc.viewport->getImageView(), ImagePreview::maxSize);
    ASSERT_NE(row, nullptr);
    // A request at ImagePreview::maxSize reuses the navigator's source level, while a 300-pixel
    // request picks another.
    EXPECT_EQ(row->getSourceLevel(), picture->getSourceLevel());
    EXPECT_TRUE(settle(*row, row->getLocalBounds()));
    const auto larger = createPreviewView(*doc.viewport->getImageView(), 300);
    ASSERT_NE(larger, nullptr);
    EXPECT_NE(larger->getSourceLevel(), picture->getSourceLevel());
}

TEST(ImagePreview, ThinSlideStillGetsAPictureOfOneRowAtLeast)
{
    // Reduced from 243 x 1 into a 160 box: 160 x 0.66 would truncate to nothing.
    Document doc(slide("navigator-thin", 1950, 5));
    PreviewView* picture = doc.preview->getPreviewView();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->imageSize().width, 160);
    // Only a minimum height is required; the exact height is not fixed.
    EXPECT_GE(picture->imageSize().height, 1);
    EXPECT_GE(doc.preview->getHeight(), 1);
}

TEST(ImagePreview, RectangleFollowsPanningZoomAndRotation)
{
    // A slide of its own: the turn is kept in its per-image settings.
    Document doc(slide("navigator-turned", 2000, 1500));
    const auto rectFraction = [&]
    {
        const auto r = doc.preview->getDisplayRect();
        // The rectangle's centre is taken as a fraction of the navigator's size, comparable with
        // centreFraction.
        return juce::Point<double>(r.getCentreX() / double(doc.preview->getWidth()),
                                   r.getCentreY() / double(doc.preview->getHeight()));
    };
    const auto expectMatches = [&](const char* step)
    {
        const auto want = doc.centreFraction();
        const auto got = rectFraction();
        // A tolerance of 0.03 is about 5 pixels across 160.
        EXPECT_NEAR(got.x, want.x, 0.03) << step;
        EXPECT_NEAR(got.y, want.y, 0.03) << step;
    };
    ASSERT_FALSE(doc.preview->getDisplayRect().isEmpty());
    expectMatches("fitted");
    // Fitted, the rectangle covers the whole picture's width or height.
    EXPECT_GE(doc.preview->getDisplayRect().getWidth(), 150);

    // At 100 % the 600-pixel viewport shows 600 of 2000 pixels: 48 of 160.
    doc.viewport->zoomTo(100, true);
    doc.viewport->tick();
    expectMatches("zoomed in");
    // 600 / 2000 * 160 = 48, give or take 2 pixels.
    EXPECT_NEAR(doc.preview->getDisplayRect().getWidth(), 48, 2);

    doc.viewport->moveToFraction(0.2, 0.8);
    doc.viewport->tick();
    expectMatches("panned");

    doc.viewport->rotateTo(1, true);
    doc.viewport->tick();
    // After the turn the navigator's size swaps, from 160 x 119 to 119 x 160.
    EXPECT_EQ(doc.preview->getWidth(), 119) << "the thumbnail turns with the view";
    EXPECT_EQ(doc.preview->getHeight(), 160);
    expectMatches("turned");
}

TEST(ImagePreview, ClickOutsideTheRectangleMovesTheViewThere)
{
    Document doc;
    doc.viewport->zoomTo(100, true);
    doc.viewport->moveToFraction(0.0, 0.0);
    doc.viewport->tick();
    // At 100 % in the top-left corner, the roughly 48-pixel rectangle lies near (0, 0), well away
    // from (120, 90).
    ASSERT_FALSE(doc.preview->getDisplayRect().contains(120, 90));

    doc.preview->mouseDown(leftPress(*doc.preview, {120, 90}));
    doc.preview->mouseUp(leftPress(*doc.preview, {120, 90}));
    // The rectangle recentres on the click at once, before any tick.
    EXPECT_EQ(doc.preview->getDisplayRect().getCentre(), juce::Point<int>(120, 90));
    doc.viewport->tick();
    const auto centre = doc.centreFraction();
    // The view centre should land at 120 / 160 = 0.75 across and 90 / 119 ≈ 0.756 down.
    EXPECT_NEAR(centre.x, 120.0 / 160, 0.02);
    EXPECT_NEAR(centre.y, 90.0 / 119, 0.02);

    // Dragging the rectangle carries the view along; it stays inside the thumbnail.
    const auto grab = doc.preview->getDisplayRect().getCentre();
    doc.preview->mouseDown(leftPress(*doc.preview, grab));
    // A drag of 500 pixels up and left overshoots the thumbnail, so the rectangle is clamped to
    // the origin.
    doc.preview->mouseDrag(leftPress(*doc.preview, grab - juce::Point<int>(500, 500)));
    EXPECT_EQ(doc.preview->getDisplayRect().getPosition(), juce::Point<int>(0, 0));
    doc.viewport->tick();
    doc.preview->mouseUp(leftPress(*doc.preview, grab - juce::Point<int>(500, 500)));
    doc.viewport->tick();
    const auto corner = doc.centreFraction();
    const auto rect = doc.preview->getDisplayRect();
    // After the release, the view's centre matches the clamped rectangle's centre.
    EXPECT_NEAR(corner.x, rect.getCentreX() / 160.0, 0.02);
    EXPECT_NEAR(corner.y, rect.getCentreY() / 119.0, 0.02);
}

TEST(ImagePreview, ShowsTheDocumentsOwnImageOfAMultiImageFile)
{
    // One loader is shared by both viewports; only the image index passed to openWithLoader
    // differs.
    const vx_ptr<vx_tileloader_base> loader = vx_make<TwoImageLoader>();
    for (int index : {0, 1})
    {
        MyViewport viewport("two", 1);
        viewport.setSize(600, 400);
        auto navigator = std::make_unique<ImagePreview>();
        ImagePreview* preview = navigator.get();
        viewport.setThumbnail(std::move(navigator));
        auto view = std::make_unique<ImageView>();
        ASSERT_TRUE(view->openWithLoader("two", loader, index, {600, 400}));
        viewport.setImageView(std::move(view));
        PreviewView* picture = preview->getPreviewView();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getImageIndex(), index);
        ASSERT_TRUE(settle(*picture, picture->getLocalBounds()));
        const juce::Colour centre =
            paintArea(*picture, picture->getLocalBounds())
                .getPixelAt(picture->getWidth() / 2, picture->getHeight() / 2);
        // The centre pixel tells the images apart: red 200 for image 0, blue 200 for image 1.
        EXPECT_EQ(centre.getRed(), index == 0 ? 200 : 0) << "image " << index;
        EXPECT_EQ(centre.getBlue(), index == 0 ? 0 : 200) << "image " << index;
    }
}
