// Points HOME at a scratch folder and starts the toolkit's message manager before any test
// runs: regions are components with text editors.
#include "gui_environment.h"
#include "paths.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <string>

namespace
{
const std::string scratchHome = []
{
    const auto home = corvane::test::scratchDir("home").string();
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    return home;
}();

[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new corvane::test::GuiEnvironment);
} // namespace

TEST(ScratchHome, HomeIsAScratchFolder)
{
    ASSERT_NE(std::getenv("HOME"), nullptr);
    EXPECT_EQ(std::string(std::getenv("HOME")), scratchHome);
}
