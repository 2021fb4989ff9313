#pragma once

#include <filesystem>
#include <string>

namespace corvane::test
{
// Folder of the real slides; empty when it is not there (tests then skip).
std::filesystem::path sharedDataDir();

// Path of a real slide, or empty when the folder or the file is missing.
std::filesystem::path sharedSlide(const std::string& name);

// A fresh, empty folder for one test's files, removed at process exit.
std::filesystem::path scratchDir(const std::string& name);
} // namespace corvane::test

// Skips the current test when the named real slide is absent.
#define CORVANE_REQUIRE_SLIDE(var, name)                                                           \
    const auto var = ::corvane::test::sharedSlide(name);                                           \
    if (var.empty())                                                                               \
    GTEST_SKIP() << "real slide " << (name) << " not available (no ../shared/data)"
