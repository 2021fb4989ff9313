#include "german_numbers.h"

#include "fixture_reference.h"
#include "paths.h"
#include "test_files.h"

#include <clocale>
#include <cstdlib>

namespace corvane::test
{
GermanNumbers::GermanNumbers()
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    saved = previous != nullptr ? previous : "C";
    const auto folder = scratchDir("german-locale");
    // localedef warns (exit 1) about the locale's own sources on some systems and still
    // writes it; above that it failed.
    if (runTool("localedef -i de_DE -f UTF-8 " + shellQuote((folder / "de_DE.UTF-8").string()))
            .exitCode > 1)
        return;
    ::setenv("LOCPATH", folder.c_str(), 1);
    isActive = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

GermanNumbers::~GermanNumbers()
{
    std::setlocale(LC_NUMERIC, saved.c_str());
    ::unsetenv("LOCPATH");
}
} // namespace corvane::test
