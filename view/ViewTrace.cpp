/*
 * Writes timing lines to a file named by an environment variable, opened lazily through a
 * function-local static Sink on first use. Every function consults that one Sink, so the on/off
 * decision is made once and the file stays open until static destruction. Each line is flushed as
 * it is written, so lines already written stay in the file if the process dies.
 */
#include "ViewTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ViewTrace
{
namespace
{
using Clock = std::chrono::steady_clock;

struct Sink
{
    std::FILE* file = nullptr;
    // Timestamps are relative to the Sink's construction, that is, the first call into ViewTrace.
    Clock::time_point origin = Clock::now();

    Sink()
    {
        const char* path = std::getenv("CORVANE_TRACE_VIEW");
        // An empty value also leaves tracing off.
        if (path && *path)
            file = std::fopen(path, "a");
    }
    ~Sink()
    {
        if (file)
            std::fclose(file);
    }
};

Sink& sink()
{
    static Sink instance;
    return instance;
}
} // namespace

bool enabled()
{
    return sink().file != nullptr;
}

double nowMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now() - sink().origin).count();
}

void event(const char* name)
{
    if (!enabled())
        return;
    std::fprintf(sink().file, "%.3f %s\n", nowMs(), name);
    std::fflush(sink().file);
}

void duration(const char* name, double milliseconds, double cpuMilliseconds)
{
    if (!enabled())
        return;
    std::fprintf(sink().file, "%.3f %s %.3f %.3f\n", nowMs(), name, milliseconds, cpuMilliseconds);
    std::fflush(sink().file);
}

double threadCpuMs()
{
    timespec t {};
    // The POSIX per-thread CPU clock counts only time this thread ran.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

ScopedTiming::ScopedTiming(const char* eventName) : name(eventName)
{
    // enabled() cannot change after the Sink is built, so the destructor's test matches this one
    // and start is never left at 0 while tracing.
    if (enabled())
    {
        start = nowMs();
        cpuStart = threadCpuMs();
    }
}

ScopedTiming::~ScopedTiming()
{
    if (enabled())
        duration(name, nowMs() - start, threadCpuMs() - cpuStart);
}
} // namespace ViewTrace
