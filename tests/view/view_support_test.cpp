// Shared set-up of the view tests: a scratch HOME, the toolkit's GUI state, and helpers that
// paint views and wait for their tiles.
#include "gui_environment.h"
#include "paths.h"
#include "view_test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace
{
// HOME is redirected before the toolkit first asks for it.
const bool scratchHome = []
{
    // The initializer runs while the test binary loads, so HOME already points at the scratch
    // directory when the first test starts; the bool is there only to give the lambda a variable
    // to initialize at namespace scope.
    const auto home = corvane::test::scratchDir("view-home").string();
    ::setenv("HOME", home.c_str(), 1);
    return true;
}();

// Registering at static initialization makes gtest run the GuiEnvironment set-up before the first
// test and its tear-down after the last; gtest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new corvane::test::GuiEnvironment);
} // namespace

namespace corvane::test
{
void pumpMessages(std::chrono::milliseconds duration)
{
    // Blocks the calling thread while the message manager dispatches queued messages and timers
    // for the given number of milliseconds.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(duration.count()));
}

juce::Image paintArea(juce::Component& view, juce::Rectangle<int> area)
{
    // The image has the area's size, not the view's, and is cleared to transparent; a software
    // image keeps its pixels in memory where tests can read them back.
    juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    // Shifting the origin by minus the area's top-left puts that component point at image pixel
    // (0, 0); for area (40, 30, 100, 80), component x 40..139 lands on image x 0..99.
    g.setOrigin(-area.getPosition());
    g.reduceClipRegion(area);
    view.paintEntireComponent(g, true);
    return image;
}

bool settle(ImageViewBase& view, juce::Rectangle<int> area, std::chrono::milliseconds timeout)
{
    view.setVisibleArea(area);
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        // The view is painted both before and after each tick, so completeness is judged by a
        // paint that follows the latest tick.
        paintArea(view, area);
        view.tick(area);
        paintArea(view, area);
        if (view.isViewComplete())
            return true;
        // A short sleep gives the decode threads time between polls instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

Picture rotated(const Picture& source, int quarterTurns)
{
    const int w = source.width, h = source.height;
    // An odd number of quarter turns swaps width and height; `& 1` and `& 3` also map negative
    // counts, so -1 acts as three turns.
    const bool odd = (quarterTurns & 1) != 0;
    Picture out(odd ? h : w, odd ? w : h, source.channels, source.bitsPerSample);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
        {
            int sx = x, sy = y;
            // Each output pixel reads the source pixel it came from; one turn of a 3x2 picture
            // gives 2x3, and out(0, 0) reads source (y, h - 1 - x) = (0, 1).
            switch (quarterTurns & 3)
            {
            case 1:
                sx = y;
                sy = h - 1 - x;
                break;
            case 2:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 3:
                sx = w - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            for (int c = 0; c < source.channels; ++c)
                out.setSample(x, y, c, source.sample(sx, sy, c));
        }
    return out;
}

Picture pictureOfBgr(imageContainer* container)
{
    const ContainerLock lock(container);
    Picture out(container->getWidth(), container->getHeight(), 3, 8);
    for (int y = 0; y < out.height; ++y)
    {
        // Each row starts y strides into the locked data, and the stride may be wider than width *
        // 3.
        const uint8_t* row = lock.data() + static_cast<std::ptrdiff_t>(y) * lock.stride();
        for (int x = 0; x < out.width; ++x)
        {
            // The container stores blue, green, red per pixel, so red (channel 0) comes from byte
            // 2 and blue (channel 2) from byte 0.
            out.setSample(x, y, 0, row[x * 3 + 2]);
            out.setSample(x, y, 1, row[x * 3 + 1]);
            out.setSample(x, y, 2, row[x * 3]);
        }
    }
    return out;
}
} // namespace corvane::test

// The reference rotation the render tests compare against: four quarter turns are the
// identity, and one turn puts the bottom-left pixel at the top left (clockwise).
TEST(ViewTestSupport, ReferenceRotationIsClockwise)
{
    // Sample values are y * 3 + x, so row 0 holds 0, 1, 2 and row 1 holds 3, 4, 5.
    corvane::test::Picture p(3, 2, 1, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            p.setSample(x, y, 0, static_cast<uint32_t>(y * 3 + x));
    const auto once = corvane::test::rotated(p, 1);
    EXPECT_EQ(once.width, 2);
    EXPECT_EQ(once.sample(0, 0, 0), 3u); // was (0, 1)
    EXPECT_EQ(once.sample(1, 0, 0), 0u); // was (0, 0)
    auto back = p;
    for (int k = 0; k < 4; ++k)
        back = corvane::test::rotated(back, 1);
    // Comparing the raw data after four turns checks that the dimensions and every sample come
    // back.
    EXPECT_EQ(back.data, p.data);
}
