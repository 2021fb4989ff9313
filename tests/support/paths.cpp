/*
 * Resolves the folder of real slides and hands out per-test scratch folders, all under one
 * temporary folder per process.
 */
#include "paths.h"

#include <cstdlib>
#include <unistd.h>

namespace corvane::test
{
std::filesystem::path sharedDataDir()
{
    // The CORVANE_SHARED_DATA environment variable, when set, overrides the compiled-in default.
    std::filesystem::path dir = CORVANE_SHARED_DATA;
    if (const char* env = std::getenv("CORVANE_SHARED_DATA"))
        dir = env;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable path from throwing; the result is then
    // an empty path.
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path {};
}

std::filesystem::path sharedSlide(const std::string& name)
{
    const auto dir = sharedDataDir();
    if (dir.empty())
        return {};
    std::error_code ec;
    const auto path = dir / name;
    return std::filesystem::is_regular_file(path, ec) ? path : std::filesystem::path {};
}

std::filesystem::path scratchDir(const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() /
                     ("corvane-test-" + std::to_string(::getpid())) / name;
    // Clearing first leaves the folder empty even when the same name was used earlier in this
    // process.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The function-local static runs its initialiser once, so the exit handler that removes the
    // whole per-process folder is registered a single time.
    static const bool cleanup = []
    {
        std::atexit(
            []
            {
                std::error_code ec;
                std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                ("corvane-test-" + std::to_string(::getpid())),
                                            ec);
            });
        return true;
    }();
    (void) cleanup;
    return dir;
}
} // namespace corvane::test
