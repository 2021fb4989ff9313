// Points HOME at a scratch folder before any test runs, so that nothing here can read or write
// the real user's settings.
#include "paths.h"

#include <cstdlib>
#include <gtest/gtest.h>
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
} // namespace

TEST(ScratchHome, HomeIsAScratchFolder)
{
    ASSERT_NE(std::getenv("HOME"), nullptr);
    EXPECT_EQ(std::string(std::getenv("HOME")), scratchHome);
}
