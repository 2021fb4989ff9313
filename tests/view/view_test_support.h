#pragma once

#include "ImageFilter.h"
#include "ImageViewBase.h"
#include "fixture_picture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::test
{
// Runs the toolkit's message loop for a while (timers, async repaints).
void pumpMessages(std::chrono::milliseconds duration);

// Paints the given area of a view (component pixels) the way the toolkit would, into a picture.
juce::Image paintArea(juce::Component& view, juce::Rectangle<int> area);

// Paints and ticks the view over `area` until every cell shows its real tile, or the timeout
// passes; true when the view became complete.
bool settle(ImageViewBase& view, juce::Rectangle<int> area,
            std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The reference picture turned clockwise by quarter turns (8-bit, any channel count).
Picture rotated(const Picture& source, int quarterTurns);

// A BGR container as an RGB picture.
Picture pictureOfBgr(imageContainer* container);

// Adds a constant to the first sample of every pixel (8-bit, saturating).
class AddFilter : public ImageFilter
{
public:
    AddFilter(int amount, int priority) : amount(amount), priority(priority) {}

    juce::String getName() const override { return "Add"; }
    juce::String getId() const override
    {
        return "00000000-0000-0000-0000-00000000000" + juce::String(priority);
    }
    bool attach(ImageSize, ImageSize, int) override { return true; }
    void reset() override {}
    int getPriority() const override { return priority; }
    int getPixelFormat() const override { return PF_RGB; }
    int getDisplayMode() const override { return mode; }
    void setLevel(const vx_ptr<vx_tile_layer>&) override {}
    void setDisplayMode(int m) override { mode = m; }
    bool apply(imageContainer* container, int, int) override
    {
        const ContainerLock lock(container);
        for (int y = 0; y < container->getHeight(); ++y)
            for (int x = 0; x < container->getWidth(); ++x)
            {
                uint8_t& v = lock.data()[y * lock.stride() + x * 3];
                v = static_cast<uint8_t>(std::min(255, v + amount));
            }
        ++applied;
        return true;
    }
    bool runDialog(ParamListenerHandler*) override { return false; }
    bool writeState(vx_stream*) override { return true; }
    bool readState(vx_stream*) override { return true; }

    int applied = 0;
    int amount;

private:
    int priority;
    int mode = 3;
};
} // namespace corvane::test
