#pragma once

// Timing trace of the image views for benchmark scripts. Enabled when the environment variable
// CORVANE_TRACE_VIEW names a file; each event appends one line
//     <milliseconds since the first event> <event> [<duration in ms> <thread CPU ms>]
// with the events "open", "zoom-start", "paint", "tick", "wake" (the view's pass collecting
// arrived tiles), "first-complete-view" and "zoom-complete" (the first paint after an open, a
// zoom step or a rotation at which no visible tile is provisional or still missing; a tile that
// failed for good counts as settled), and "fit <viewport w> <h> <image w> <h>" when a viewport
// fits its image. The CPU time tells the work from waiting for a core on a
// busy machine. Disabled, every call is one test of a cached flag. Message thread only.
namespace ViewTrace
{
bool enabled();
double nowMs();
void event(const char* name);
void duration(const char* name, double milliseconds, double cpuMilliseconds);
// This thread's CPU time so far.
double threadCpuMs();

// Writes the scope's duration under a name when tracing is enabled.
class ScopedTiming
{
public:
    explicit ScopedTiming(const char* eventName);
    ~ScopedTiming();
    ScopedTiming(const ScopedTiming&) = delete;
    ScopedTiming& operator=(const ScopedTiming&) = delete;

private:
    const char* name;
    double start = 0.0;
    double cpuStart = 0.0;
};
} // namespace ViewTrace
