// The view's filter list: filters run on every tile in priority order, removing one rebuilds
// the pictures without it, and a changed filter's pictures are rebuilt a few at a time.
#include "ImageView.h"
#include "fixture_slides.h"
#include "paths.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

using namespace corvane::test;

TEST(ImageViewFilters, AppliedInPriorityOrderAndRemovedCleanly)
{
    PyramidOptions options;
    options.name = "filters.tif";
    options.width = 200;
    options.height = 150;
    const FixtureSlide slide = buildPyramid(scratchDir("filters"), options);
    ImageView view;
    ASSERT_TRUE(view.openFile(juce::String(slide.path.string()), 0, {100000, 100000}));
    const ImageSize size = view.imageSize();
    const auto render = [&]
    {
        vx_ptr<imageContainer> out = vx_createImageContainer();
        EXPECT_TRUE(view.renderRegionToContainer({0, 0, size.width, size.height}, out.get()));
        return pictureOfBgr(out.get());
    };
    const Picture plain = render();
    const vx_ptr<AddFilter> low = vx_make<AddFilter>(10, 0);
    const vx_ptr<AddFilter> high = vx_make<AddFilter>(20, 5);
    view.addFilter(low.get());
    view.addFilter(high.get());
    ASSERT_EQ(view.getFilters().size(), 2u);
    EXPECT_EQ(view.getFilters()[0].get(), high.get()); // larger priority first
    EXPECT_TRUE(view.hasViewAdjustments());
    const Picture filtered = render();
    EXPECT_EQ(filtered.sample(5, 5, 0), std::min<uint32_t>(255, plain.sample(5, 5, 0) + 30));
    EXPECT_EQ(filtered.sample(5, 5, 1), plain.sample(5, 5, 1));
    EXPECT_GT(low->applied, 0);

    // Cached pictures of painted cells must lose the removed filter's effect too.
    const auto origin = view.imageOrigin();
    ASSERT_TRUE(settle(view, {origin.x, origin.y, size.width, size.height}));
    view.removeFilter(high.get());
    paintArea(view, {origin.x, origin.y, size.width, size.height});
    const Picture after = render();
    EXPECT_EQ(after.sample(5, 5, 0), std::min<uint32_t>(255, plain.sample(5, 5, 0) + 10));
    view.removeFilter(low.get());
    paintArea(view, {origin.x, origin.y, size.width, size.height});
    EXPECT_EQ(render().data, plain.data);
    EXPECT_FALSE(view.hasViewAdjustments());
}

// A changed filter leaves the pictures on screen until the wake-up rebuilds them within its
// time budget; every visible one then shows the change, and so does a copy of the view.
TEST(ImageViewFilters, ChangedFilterRebuildsPicturesAFewAtATime)
{
    PyramidOptions options;
    options.name = "stale.tif";
    options.width = 700;
    options.height = 500;
    const FixtureSlide slide = buildPyramid(scratchDir("filters"), options);
    ImageView view;
    ASSERT_TRUE(view.openFile(juce::String(slide.path.string()), 0, {100000, 100000}));
    const ImageSize size = view.imageSize();
    const auto origin = view.imageOrigin();
    const juce::Rectangle<int> area(origin.x, origin.y, size.width, size.height);
    view.setVisibleArea(area);
    const vx_ptr<AddFilter> filter = vx_make<AddFilter>(10, 0);
    view.addFilter(filter.get());
    ASSERT_TRUE(settle(view, area));
    const Picture before = pictureOfBgr(
        [&]
        {
            vx_ptr<imageContainer> out = vx_createImageContainer();
            EXPECT_TRUE(view.renderRegionToContainer({0, 0, size.width, size.height}, out.get()));
            return out;
        }()
            .get());

    filter->amount = 40;
    view.updateFilter(filter.get());
    int stale = 0;
    for (const auto& [key, entry] : view.getTiles())
        if (entry.hasImage())
        {
            EXPECT_TRUE(entry.stale);
            ++stale;
        }
    ASSERT_GT(stale, 1);
    // A copy never takes a stale picture.
    vx_ptr<imageContainer> copy = vx_createImageContainer();
    ASSERT_TRUE(view.renderRegionToContainer({0, 0, size.width, size.height}, copy.get()));
    const Picture after = pictureOfBgr(copy.get());
    EXPECT_EQ(after.sample(5, 5, 0), std::min<uint32_t>(255, before.sample(5, 5, 0) + 30));
    EXPECT_EQ(after.sample(650, 450, 0), std::min<uint32_t>(255, before.sample(650, 450, 0) + 30));
    // The wake-up's passes rebuild every picture with the change, a budget at a time.
    for (int pass = 0; pass < 1000 && view.updateVisible(false); ++pass)
    {
    }
    for (const auto& [key, entry] : view.getTiles())
        EXPECT_FALSE(entry.stale);
    const juce::Image painted = paintArea(view, area);
    const juce::Colour pixel = painted.getPixelAt(origin.x + 5, origin.y + 5);
    EXPECT_EQ(pixel.getRed(), std::min<uint32_t>(255, before.sample(5, 5, 0) + 30));
}
