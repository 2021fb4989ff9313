// corvane-slide export: a region of one level, turned and converted as asked, written as a JPEG
// or a flat TIFF exactly as the viewer's export writes it (without the view's adjustments).
// A progress line on a terminal, one JSON line on success.

#include "cli_support.h"
#include "json_writer.h"
#include "loaders/slide_open.h"
#include "write/region_export.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace
{
// Interrupting (Ctrl-C) or terminating cancels the export cleanly: its file is removed and the
// previous one stays.
std::atomic<RegionExportControl*> activeControl {nullptr};

// Runs in signal context, so it only loads the atomic pointer and asks the control to cancel; with
// no control registered it does nothing.
extern "C" void cancelOnSignal(int)
{
    if (RegionExportControl* control = activeControl.load())
        control->cancel();
}

struct SignalScope
{
    // Stores the control before installing the handlers, so a signal arriving at once already
    // finds it. The destructor works in reverse order: default handling comes back before the
    // pointer is cleared. SIGXFSZ stays ignored after the scope ends.
    explicit SignalScope(RegionExportControl& control)
    {
        activeControl.store(&control);
        std::signal(SIGINT, cancelOnSignal);
        std::signal(SIGTERM, cancelOnSignal);
        // Past the file size limit a write should fail (and be reported), not end the process.
        std::signal(SIGXFSZ, SIG_IGN);
    }
    ~SignalScope()
    {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        activeControl.store(nullptr);
    }
};

// Maps the --format word to its export code; any other word returns false, and runExport answers
// with the usage line.
bool formatCode(const std::string& name, int32_t& code)
{
    if (name == "jpeg")
        code = EXPORT_JPEG;
    else if (name == "tiff")
        code = EXPORT_TIFF;
    else if (name == "tiff-lzw")
        code = EXPORT_TIFF_LZW;
    else
        return false;
    return true;
}

// For tests: every tile takes at least this long, so that an export can be interrupted.
int32_t tileDelayFromEnvironment()
{
    // An unset, malformed or out-of-range value (above 10000) means no delay.
    const char* text = std::getenv("CORVANE_EXPORT_TILE_DELAY_MS");
    int64_t value = 0;
    return text && parseInteger(text, 0, 10000, value) ? static_cast<int32_t>(value) : 0;
}

// Returns -1 when getrusage fails, and runExport then leaves peak_rss_mb out of the JSON.
double peakMegabytes()
{
    rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return -1.0;
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}
} // namespace

int runExport(const CommandLine& line, Diagnostics& diagnostics)
{
    const char* usage = commandNamed("export").usage;
    int64_t image = 0, level = 0, x = 0, y = 0, width = 0, height = 0, turns = 0;
    // Values used when an option is absent: quality 70, and 0 for threads and for the BigTIFF
    // threshold. Both zeros lie outside the ranges accepted when those options are given.
    int64_t quality = 70, threads = 0, threshold = 0;
    // The four region options go together. region is true when any of them is given and
    // wholeRegion only when all are, so giving some is a usage error. With none, x, y, width and
    // height stay zero in the request.
    const bool region =
        line.has("--x") || line.has("--y") || line.has("--width") || line.has("--height");
    const bool wholeRegion =
        line.has("--x") && line.has("--y") && line.has("--width") && line.has("--height");
    if (line.positional.size() != 1 || !line.has("--level") || !line.has("-o") ||
        (region && !wholeRegion) || !integerOption(line, "--image", 0, INT32_MAX, image) ||
        !integerOption(line, "--level", 0, 64, level) ||
        !integerOption(line, "--x", 0, INT32_MAX, x) ||
        !integerOption(line, "--y", 0, INT32_MAX, y) ||
        !integerOption(line, "--width", 1, INT32_MAX, width) ||
        !integerOption(line, "--height", 1, INT32_MAX, height) ||
        !integerOption(line, "--rotate", 0, 3, turns) ||
        !integerOption(line, "--quality", 1, 100, quality) ||
        !integerOption(line, "--threads", 1, 256, threads) ||
        !integerOption(line, "--bigtiff-threshold", 1, INT64_MAX, threshold))
        return diagnostics.usage(usage);
    // Without --format the export is a JPEG; the same name is echoed in the JSON line.
    const std::string formatName = line.has("--format") ? line.options.at("--format") : "jpeg";
    RegionExportRequest request;
    if (!formatCode(formatName, request.format))
        return diagnostics.usage(usage);
    const std::string& path = line.positional[0];
    request.outputPath = line.options.at("-o");
    request.quality = static_cast<int32_t>(quality);
    request.chainLevel = static_cast<int32_t>(level);
    request.x = static_cast<int32_t>(x);
    request.y = static_cast<int32_t>(y);
    request.width = static_cast<int32_t>(width);
    request.height = static_cast<int32_t>(height);
    request.quarterTurns = static_cast<int32_t>(turns);
    request.downsample = line.has("--8bit");
    request.threads = static_cast<int32_t>(threads);
    request.bigTiffThreshold = static_cast<uint64_t>(threshold);
    request.tileDelayMs = tileDelayFromEnvironment();

    // Timing starts before the slide is opened, so seconds covers opening as well as the export.
    const auto start = std::chrono::steady_clock::now();
    SlideOpenResult opened = openSlideFile(path);
    if (!opened.loader)
        return diagnostics.fail(path, opened.reason);

    RegionExportControl control;
    int lastPercent = -1;
    // share is a fraction. Truncating it to a whole percent and skipping repeats limits terminal
    // writes: shares 0.451 and 0.459 both give 45 and draw once.
    control.onProgress = [&](double share)
    {
        const int percent = static_cast<int>(share * 100.0);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        diagnostics.progress("exporting " + request.outputPath + ": " + std::to_string(percent) +
                             "%");
    };
    RegionExportResult result;
    {
        // The handlers exist only while vx_exportRegion runs; the closing brace restores default
        // SIGINT and SIGTERM before anything is reported.
        const SignalScope signals(control);
        result = vx_exportRegion(*opened.loader, static_cast<int32_t>(image), request, control);
    }
    // Ending the progress line first keeps a failure line from being appended to the percentage.
    diagnostics.endProgress();
    if (result.outcome == RegionExportResult::cancelled)
        return diagnostics.fail(path,
                                "export cancelled; " + request.outputPath + " left as it was");
    if (result.outcome != RegionExportResult::written)
        return diagnostics.fail(path, result.error);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One JSON object on one line, built by hand rather than with JsonWriter; snprintf fixes
    // seconds to three decimals and the peak to one.
    std::string json = "{\"output\": " + jsonQuote(request.outputPath) +
                       ", \"format\": " + jsonQuote(formatName) +
                       ", \"width\": " + std::to_string(result.width) +
                       ", \"height\": " + std::to_string(result.height) +
                       ", \"pixel_format\": " + std::to_string(result.pixelFormat) +
                       ", \"bytes\": " + std::to_string(result.bytes);
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, ", \"seconds\": %.3f", seconds);
    json += numbers;
    if (const double peak = peakMegabytes(); peak >= 0)
    {
        std::snprintf(numbers, sizeof numbers, ", \"peak_rss_mb\": %.1f", peak);
        json += numbers;
    }
    json += "}\n";
    std::fputs(json.c_str(), stdout);
    // A failed flush of standard output turns the run into exitFailure.
    return std::fflush(stdout) == 0 ? 0 : exitFailure;
}
