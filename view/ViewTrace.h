#pragma once

// Timing trace of the image views for benchmark scripts. Enabled when the environment variable
// CORVANE_TRACE_VIEW names a file; each event appends one line
//     <milliseconds since the first event> <event> [<duration in ms>]
// with the events "open", "zoom-start", "paint", "tick", "first-complete-view" and
// "zoom-complete" (the first paint after an open, a zoom step or a rotation at which no
// visible tile is provisional or still missing; a tile that failed for good counts as
// settled). Disabled, every call is one test of a cached flag. Message thread
// only.
namespace ViewTrace
{
bool enabled();
double nowMs();
void event(const char* name);
void duration(const char* name, double milliseconds);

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
};
} // namespace ViewTrace
