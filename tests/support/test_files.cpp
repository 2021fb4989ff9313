/*
 * Small file helpers for fixtures: shell quoting, whole-file byte reads and writes, and sorted
 * folder listings.
 */
#include "test_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace corvane::test
{
std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    // Each single quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that fails to open leaves the stream bad, giving an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool writeFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // True only when both the open and the whole write succeeded.
    return static_cast<bool>(out);
}

std::vector<std::string> folderListing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator order is unspecified, so sorting makes listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace corvane::test
