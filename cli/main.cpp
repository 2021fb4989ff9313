// corvane-slide: reads slide files through the image library's loaders, for scripts and tests.
// Subcommands and their usage lines: the table in cli_support.cpp.

#include "cli_support.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

int main(int argc, char** argv)
{
    // Constructed first, so library output from the whole run is held, and standard error is
    // restored when main returns.
    Diagnostics diagnostics;
    std::string generic = "usage: corvane-slide ";
    for (const auto& command : commands())
        generic += std::string(command.name) + (&command == &commands().back() ? "" : "|");
    generic += " FILE [options]";
    if (argc < 2)
        return diagnostics.usage(generic);
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
    {
        // Help goes to standard output, one usage line per command, and exits 0.
        for (const auto& command : commands())
            std::printf("%s\n", command.usage);
        return 0;
    }
    for (const auto& command : commands())
    {
        if (std::strcmp(argv[1], command.name) != 0)
            continue;
        CommandLine line;
        std::string error;
        if (!parseCommandLine(argc, argv, 2, command.options, line, error, command.flags))
            return diagnostics.usage(std::string(command.usage) + " (" + error + ")");
        // Every command needs the file as its first positional word, which the error paths below
        // also name.
        if (line.positional.empty())
            return diagnostics.usage(command.usage);
        try
        {
            const int status = command.run(line, diagnostics);
            const std::string stopped = diagnostics.stoppedReason();
            // A command that returned 0 still fails when the watched stream stopped for good.
            if (status == 0 && !stopped.empty())
                return diagnostics.fail(line.positional[0], stopped);
            return status;
        }
        catch (const std::bad_alloc&)
        {
            return diagnostics.fail(line.positional[0], "out of memory");
        }
        catch (const std::exception& error)
        {
            return diagnostics.fail(line.positional[0], error.what());
        }
    }
    // An unrecognized subcommand gets the generic usage.
    return diagnostics.usage(generic);
}
