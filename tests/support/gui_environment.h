// The toolkit's GUI state for test programs that make components. Header only: the support
// library itself does not link the toolkit. A program registers it once, from one file:
//   [[maybe_unused]] ::testing::Environment* const environment =
//       ::testing::AddGlobalTestEnvironment(new corvane::test::GuiEnvironment);
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace corvane::test
{
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
} // namespace corvane::test
