#pragma once

// What the window benchmarks (view_bench, levels_drag_bench) share: the view trace they read
// their times from. Message thread only.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <juce_core/juce_core.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace windowbench
{
struct TraceLine
{
    double time = 0.0;
    std::string event;
    double duration = 0.0;
    double cpu = 0.0; // the message thread's CPU time within `duration`
};

// Reads the trace lines appended since the last call.
class TraceReader
{
public:
    explicit TraceReader(std::string tracePath) : path(std::move(tracePath)) {}

    std::vector<TraceLine> readNew()
    {
        std::vector<TraceLine> lines;
        std::ifstream in(path);
        in.seekg(offset);
        std::string text;
        while (std::getline(in, text))
        {
            if (in.eof())
                break; // a partial last line is read again next time
            offset += static_cast<std::streamoff>(text.size()) + 1;
            std::istringstream fields(text);
            TraceLine line;
            if (fields >> line.time >> line.event)
            {
                fields >> line.duration >> line.cpu;
                lines.push_back(line);
            }
        }
        return lines;
    }

    void skipToEnd() { readNew(); }

private:
    std::string path;
    std::streamoff offset = 0;
};

// The words of the command line the toolkit hands to initialise (quoted words kept whole).
inline juce::StringArray commandArguments(const juce::String& commandLine)
{
    juce::StringArray args;
    args.addTokens(commandLine, true);
    args.trim();
    args.removeEmptyStrings();
    return args;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
inline long residentKib(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

// Resets the kernel's peak resident size (VmHWM) so the next phase measures its own peak.
inline void resetPeakResident()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w"))
    {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The trace the views write: CORVANE_TRACE_VIEW when it is set, else a scratch file made here
// and named in the variable (the views read it at their first event), which `owned` then names
// for removal. Ends the process when no scratch file can be made.
inline std::string tracePath(const char* program, std::string& owned)
{
    if (const char* env = std::getenv("CORVANE_TRACE_VIEW"); env && *env)
        return env;
    std::string scratch = std::string("/tmp/") + program + "_trace_XXXXXX";
    const int fd = mkstemp(scratch.data());
    if (fd < 0)
    {
        std::perror(program);
        std::_Exit(1);
    }
    close(fd);
    setenv("CORVANE_TRACE_VIEW", scratch.c_str(), 1);
    owned = scratch;
    return scratch;
}
} // namespace windowbench
