#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace corvane::test
{
// Quotes text for a POSIX shell command line.
std::string shellQuote(const std::string& text);

// Whole-file reads and writes for fixtures; an unreadable file reads as empty.
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);
bool writeFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The names in a folder, sorted (to see that nothing was left beside a file).
std::vector<std::string> folderListing(const std::filesystem::path& folder);
} // namespace corvane::test
