// How fast the viewer shows a slide: opens it in a 1920 x 1080 window with the real image view
// and viewport, and measures
//   - open to the first complete view (no provisional or missing visible tile), median of N;
//   - a zoom to full resolution at the centre to the complete view, median of N;
//   - the longest paint and tick on the message thread while panning continuously across the
//     slide at full resolution;
//   - the peak resident memory while panning screen by screen across the whole of level 0.
// With --steps, the zoom goes to full resolution one wheel step at a time, each step timed to
// its complete view; --no-pan leaves out the pan and the sweep (for slides over a network).
// Prints one JSON object on stdout; exits 1 when the slide does not open or a view never
// completes.
//
// Usage: view_bench SLIDE|URL [--runs N] [--steps] [--no-pan]   (needs an X display;
// bench/view_bench.sh brings one)
//
// The times come from the view's own trace (CORVANE_TRACE_VIEW), written at the paint that first
// shows the complete view; without the variable a scratch trace file is used.
#include "MyViewport.h"
#include "ViewTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <juce_gui_basics/juce_gui_basics.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int windowWidth = 1920;
constexpr int windowHeight = 1080;
constexpr double completeTimeoutMs = 30000.0;
constexpr double screenTimeoutMs = 5000.0;
// Continuous pan: pixels per frame and frame length (about 2000 screen pixels a second).
constexpr int panStep = 32;
constexpr double panFrameMs = 16.0;

struct TraceLine
{
    double time = 0.0;
    std::string event;
    double duration = 0.0;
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
                fields >> line.duration;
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

class Driver
{
public:
    Driver(MyViewport& viewport, TraceReader& traceReader) : vp(viewport), trace(traceReader) {}

    // Runs the message loop for `ms`, calling scrollStep and tick like the main window does.
    void run(double ms)
    {
        const double end = juce::Time::getMillisecondCounterHiRes() + ms;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
            const double now = juce::Time::getMillisecondCounterHiRes();
            if (now - lastStep >= 20)
            {
                lastStep = now;
                vp.scrollStep();
            }
            if (now - lastTick >= 100)
            {
                lastTick = now;
                vp.tick();
            }
        }
    }

    // Waits for `event` in the trace; returns its time, or a negative value on timeout.
    double waitForEvent(const char* event, double timeoutMs)
    {
        const double end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            run(2);
            for (const TraceLine& line : trace.readNew())
                if (line.event == event)
                    return line.time;
        }
        return -1.0;
    }

    bool waitComplete(double timeoutMs)
    {
        const double end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            run(2);
            if (vp.getImageView()->isViewComplete())
                return true;
        }
        return false;
    }

private:
    MyViewport& vp;
    TraceReader& trace;
    double lastStep = 0.0;
    double lastTick = 0.0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

long residentKib(const char* field)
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
void resetPeakResident()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w"))
    {
        std::fputs("5", f);
        std::fclose(f);
    }
}

std::string jsonList(const std::vector<double>& values)
{
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? ", " : "") + juce::String(values[i], 1).toStdString();
    return text + "]";
}

std::string jsonString(const juce::String& text)
{
    std::string quoted(1, '"');
    quoted += text.replace("\\", "\\\\").replace("\"", "\\\"").toStdString();
    quoted += '"';
    return quoted;
}

struct Options
{
    int runs = 10;
    bool steps = false;
    bool pan = true;
};

int runBenchmark(const juce::String& slide, const Options& options, TraceReader& trace)
{
    const int runs = options.runs;
    juce::DocumentWindow window("view_bench", juce::Colours::white, 0);
    window.setTitleBarHeight(0);
    auto* vp = new MyViewport("bench", 1);
    window.setContentOwned(vp, false);
    window.setBounds(0, 0, windowWidth, windowHeight);
    window.setVisible(true);
    Driver driver(*vp, trace);
    driver.run(300);

    std::vector<double> firstView, zoomView, stepViews;
    for (int i = 0; i < runs; ++i)
    {
        trace.skipToEnd();
        const double start = ViewTrace::nowMs();
        auto view = std::make_unique<ImageView>();
        ImageView* v = view.get();
        if (!view->openFile(slide, 0, {vp->getWidth(), vp->getHeight()}))
        {
            std::fprintf(stderr, "view_bench: cannot open %s\n", slide.toRawUTF8());
            return 1;
        }
        vp->setImageView(std::move(view));
        vp->fitToWindow();
        v->startDecoding(true);
        const double shown = driver.waitForEvent("first-complete-view", completeTimeoutMs);
        if (shown < 0)
        {
            std::fprintf(stderr, "view_bench: the first view never completed\n");
            return 1;
        }
        firstView.push_back(shown - start);
        driver.run(50);

        trace.skipToEnd();
        vp->moveToFraction(0.5, 0.5);
        if (options.steps)
        {
            // Wheel steps at the middle of the viewport, each to its complete view.
            const juce::Point<int> middle(vp->getWidth() / 2, vp->getHeight() / 2);
            for (int step = 0; v->nominalZoom() < 99.99 && step < 32; ++step)
            {
                trace.skipToEnd();
                const double stepStart = ViewTrace::nowMs();
                if (!vp->zoomStepAt(true, false, middle))
                    break;
                const double stepped = driver.waitForEvent("zoom-complete", completeTimeoutMs);
                if (stepped < 0)
                {
                    std::fprintf(stderr, "view_bench: a zoom step never completed\n");
                    return 1;
                }
                stepViews.push_back(stepped - stepStart);
                driver.run(20);
            }
            if (v->nominalZoom() < 99.99)
            {
                std::fprintf(stderr, "view_bench: the steps did not reach full resolution\n");
                return 1;
            }
        }
        else
        {
            const double zoomStart = ViewTrace::nowMs();
            vp->zoomTo(100.0, false);
            const double zoomed = driver.waitForEvent("zoom-complete", completeTimeoutMs);
            if (zoomed < 0 || v->nominalZoom() < 99.99)
            {
                std::fprintf(stderr, "view_bench: the zoom to full resolution never completed\n");
                return 1;
            }
            zoomView.push_back(zoomed - zoomStart);
        }
        if (i + 1 < runs)
            vp->setImageView(nullptr);
    }

    if (!options.pan)
    {
        std::printf("{\"slide\": %s, \"runs\": %d,\n", jsonString(slide).c_str(), runs);
        std::printf(" \"first_complete_view_ms\": %.1f, \"first_complete_view_worst_ms\": %.1f, "
                    "\"first_complete_view_runs_ms\": %s,\n",
                    median(firstView), *std::max_element(firstView.begin(), firstView.end()),
                    jsonList(firstView).c_str());
        if (options.steps)
            std::printf(" \"zoom_step_ms\": %.1f, \"zoom_step_worst_ms\": %.1f, "
                        "\"zoom_steps_ms\": %s}\n",
                        median(stepViews), *std::max_element(stepViews.begin(), stepViews.end()),
                        jsonList(stepViews).c_str());
        else
            std::printf(" \"zoom_full_res_complete_ms\": %.1f, \"zoom_full_res_runs_ms\": %s}\n",
                        median(zoomView), jsonList(zoomView).c_str());
        std::fflush(stdout);
        vp->setImageView(nullptr);
        return 0;
    }

    // Continuous horizontal pan along the middle row of the slide at full resolution.
    ImageView* v = vp->getImageView();
    const juce::Point<int> origin = v->imageOrigin();
    const ImageSize size = v->imageSize();
    const int viewW = vp->getViewWidth(), viewH = vp->getViewHeight();
    const int panY = origin.y + size.height / 2 - viewH / 2;
    vp->setViewPosition(origin.x, panY);
    driver.waitComplete(screenTimeoutMs);
    trace.skipToEnd();
    double longestPaint = 0.0, longestTick = 0.0;
    int panFrames = 0;
    for (int x = origin.x; x + viewW <= origin.x + size.width; x += panStep, ++panFrames)
    {
        vp->setViewPosition(x, panY);
        driver.run(panFrameMs);
    }
    for (const TraceLine& line : trace.readNew())
    {
        if (line.event == "paint")
            longestPaint = std::max(longestPaint, line.duration);
        else if (line.event == "tick")
            longestTick = std::max(longestTick, line.duration);
    }

    // Screen-by-screen sweep over all of level 0, each screen shown complete before the next.
    resetPeakResident();
    const long residentBefore = residentKib("VmRSS");
    int screens = 0, incomplete = 0;
    const double sweepStart = juce::Time::getMillisecondCounterHiRes();
    for (int y = origin.y; y < origin.y + size.height; y += viewH)
        for (int x = origin.x; x < origin.x + size.width; x += viewW)
        {
            vp->setViewPosition(x, y);
            vp->updateVisibleTiles();
            ++screens;
            if (!driver.waitComplete(screenTimeoutMs))
                ++incomplete;
        }
    const double sweepMs = juce::Time::getMillisecondCounterHiRes() - sweepStart;
    const long peak = residentKib("VmHWM");

    std::printf("{\"slide\": %s, \"window\": [%d, %d], \"viewport\": [%d, %d], \"runs\": %d, "
                "\"level0\": [%d, %d],\n",
                jsonString(slide).c_str(), windowWidth, windowHeight, viewW, viewH, runs,
                size.width, size.height);
    std::printf(" \"first_complete_view_ms\": %.1f, \"first_complete_view_runs_ms\": %s,\n",
                median(firstView), jsonList(firstView).c_str());
    std::printf(" \"zoom_full_res_complete_ms\": %.1f, \"zoom_full_res_runs_ms\": %s,\n",
                median(zoomView), jsonList(zoomView).c_str());
    std::printf(" \"pan_frames\": %d, \"pan_px_per_frame\": %d, \"pan_longest_paint_ms\": %.2f, "
                "\"pan_longest_tick_ms\": %.2f,\n",
                panFrames, panStep, longestPaint, longestTick);
    std::printf(" \"sweep_screens\": %d, \"sweep_incomplete_screens\": %d, \"sweep_s\": %.1f, "
                "\"sweep_rss_before_mib\": %.1f, \"sweep_peak_rss_mib\": %.1f}\n",
                screens, incomplete, sweepMs / 1000.0, residentBefore / 1024.0, peak / 1024.0);
    std::fflush(stdout);
    vp->setImageView(nullptr);
    return incomplete == 0 ? 0 : 1;
}

class ViewBenchApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "view_bench"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        juce::StringArray args;
        args.addTokens(commandLine, true);
        args.trim();
        args.removeEmptyStrings();
        juce::String slide;
        Options options;
        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i] == "--runs" && i + 1 < args.size())
                options.runs = std::max(1, args[++i].getIntValue());
            else if (args[i] == "--steps")
                options.steps = true;
            else if (args[i] == "--no-pan")
                options.pan = false;
            else
                slide = args[i].unquoted();
        }
        if (slide.isEmpty() || (options.steps && options.pan))
        {
            std::fprintf(stderr, "usage: view_bench SLIDE [--runs N] [--steps --no-pan]\n");
            std::_Exit(2);
        }

        // The trace sink reads the variable at its first use, which is below.
        std::string tracePath;
        if (const char* env = std::getenv("CORVANE_TRACE_VIEW"); env && *env)
            tracePath = env;
        else
        {
            char scratch[] = "/tmp/view_bench_trace_XXXXXX";
            const int fd = mkstemp(scratch);
            if (fd < 0)
            {
                std::perror("view_bench: mkstemp");
                std::_Exit(1);
            }
            close(fd);
            tracePath = scratch;
            setenv("CORVANE_TRACE_VIEW", scratch, 1);
            ownedTrace = tracePath;
        }
        juce::MessageManager::callAsync(
            [this, slide, options, tracePath]
            {
                TraceReader trace(tracePath);
                const int status = runBenchmark(slide, options, trace);
                if (!ownedTrace.empty())
                    std::remove(ownedTrace.c_str());
                std::fflush(nullptr);
                // Skips JUCE's teardown of the window and the decoder threads; nothing is left
                // to save.
                std::_Exit(status);
            });
    }
    void shutdown() override {}

private:
    std::string ownedTrace;
};
} // namespace

START_JUCE_APPLICATION(ViewBenchApp)
