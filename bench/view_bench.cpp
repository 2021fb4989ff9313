// How fast the viewer shows a slide: opens it in a 1920 x 1080 window with the real image view
// and viewport, and measures
//   - open to the first complete view (no provisional or missing visible tile), median of N;
//   - a zoom to full resolution at the centre to the complete view, median of N;
//   - a sweep of wheel steps about the centre from the fitted view to 100 %, each step waited
//     for until complete: the median and worst step, and the longest paint, tick and wake-up
//     (the view's collecting pass) on the message thread during the sweep;
//   - the longest paint, tick and wake-up while panning continuously across the slide at full
//     resolution;
//   - the peak resident memory while panning screen by screen across the whole of level 0;
//   - with --overlays, the same with the navigator and the magnifier shown (the magnifier
//     following the middle of the screen while panning), and the time from opening to the
//     navigator's complete overview, median and worst of N.
// --no-pan leaves out the pan and the screen-by-screen sweep (for slides over a network).
// Prints one JSON object on stdout; exits 1 when the slide does not open or a view never
// completes.
//
// Usage: view_bench SLIDE|URL [--runs N] [--no-pan] [--overlays]   (needs an X display;
// bench/view_bench.sh brings one)
//
// The times come from the view's own trace (CORVANE_TRACE_VIEW), written at the paint that first
// shows the complete view; without the variable a scratch trace file is used.
#include "ImagePreview.h"
#include "MagnifyZoom.h"
#include "MyViewport.h"
#include "ViewTrace.h"
#include "window_bench.h"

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
using windowbench::resetPeakResident;
using windowbench::residentKib;
using windowbench::TraceLine;
using windowbench::TraceReader;

constexpr int windowWidth = 1920;
constexpr int windowHeight = 1080;
constexpr double completeTimeoutMs = 30000.0;
constexpr double screenTimeoutMs = 5000.0;
// Continuous pan: pixels per frame and frame length (about 2000 screen pixels a second).
constexpr int panStep = 32;
constexpr double panFrameMs = 16.0;

// The longest of each kind of message-thread work, by wall clock and by CPU time.
struct Longest
{
    double paint = 0.0, tick = 0.0, wake = 0.0;
    double paintCpu = 0.0, tickCpu = 0.0, wakeCpu = 0.0;

    void add(const TraceLine& line)
    {
        if (line.event == "paint")
            take(paint, paintCpu, line);
        else if (line.event == "tick")
            take(tick, tickCpu, line);
        else if (line.event == "wake")
            take(wake, wakeCpu, line);
    }
    std::string json(const char* prefix) const
    {
        char text[400];
        std::snprintf(text, sizeof text,
                      "\"%s_longest_paint_ms\": %.2f, \"%s_longest_tick_ms\": %.2f, "
                      "\"%s_longest_wake_ms\": %.2f, \"%s_longest_cpu_ms\": %.2f",
                      prefix, paint, prefix, tick, prefix, wake, prefix,
                      std::max({paintCpu, tickCpu, wakeCpu}));
        return text;
    }

private:
    static void take(double& wall, double& cpu, const TraceLine& line)
    {
        wall = std::max(wall, line.duration);
        cpu = std::max(cpu, line.cpu);
    }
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
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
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

int runBenchmark(const juce::String& slide, int runs, bool pan, bool overlays, TraceReader& trace)
{
    juce::DocumentWindow window("view_bench", juce::Colours::white, 0);
    window.setTitleBarHeight(0);
    auto* vp = new MyViewport("bench", 1);
    window.setContentOwned(vp, false);
    window.setBounds(0, 0, windowWidth, windowHeight);
    window.setVisible(true);
    ImagePreview* navigator = nullptr;
    MagnifyZoom* magnifier = nullptr;
    if (overlays)
    {
        auto ownedNavigator = std::make_unique<ImagePreview>();
        navigator = ownedNavigator.get();
        vp->setThumbnail(std::move(ownedNavigator));
        auto ownedMagnifier = std::make_unique<MagnifyZoom>();
        magnifier = ownedMagnifier.get();
        vp->setMagnifier(std::move(ownedMagnifier));
        vp->setMagnifierShown(true);
    }
    Driver driver(*vp, trace);
    driver.run(300);

    std::vector<double> firstView, zoomView, zoomSteps, navigatorView;
    Longest zoomLongest;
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
        if (navigator)
        {
            const double end = juce::Time::getMillisecondCounterHiRes() + completeTimeoutMs;
            PreviewView* picture = navigator->getPreviewView();
            while (picture && !picture->isViewComplete() &&
                   juce::Time::getMillisecondCounterHiRes() < end)
                driver.run(2);
            if (!picture || !picture->isViewComplete())
            {
                std::fprintf(stderr, "view_bench: the navigator's overview never completed\n");
                return 1;
            }
            navigatorView.push_back(ViewTrace::nowMs() - start);
        }
        driver.run(50);

        // Wheel steps about the centre, from the fit to 100 %, each to its complete view.
        const juce::Point<int> centre(vp->getMaximumVisibleWidth() / 2,
                                      vp->getMaximumVisibleHeight() / 2);
        while (v->nominalZoom() < 99.99)
        {
            trace.skipToEnd();
            const double stepStart = ViewTrace::nowMs();
            if (!vp->zoomStepAt(true, true, centre))
                break;
            double done = -1.0;
            const double end = juce::Time::getMillisecondCounterHiRes() + completeTimeoutMs;
            while (done < 0 && juce::Time::getMillisecondCounterHiRes() < end)
            {
                driver.run(2);
                for (const TraceLine& line : trace.readNew())
                {
                    zoomLongest.add(line);
                    if (line.event == "zoom-complete")
                        done = line.time;
                }
            }
            if (done < 0)
            {
                std::fprintf(stderr, "view_bench: a zoom step never completed\n");
                return 1;
            }
            zoomSteps.push_back(done - stepStart);
        }
        vp->fitToWindow();
        if (driver.waitForEvent("zoom-complete", completeTimeoutMs) < 0)
        {
            std::fprintf(stderr, "view_bench: the fit after the sweep never completed\n");
            return 1;
        }

        trace.skipToEnd();
        const double zoomStart = ViewTrace::nowMs();
        vp->moveToFraction(0.5, 0.5);
        vp->zoomTo(100.0, false);
        const double zoomed = driver.waitForEvent("zoom-complete", completeTimeoutMs);
        if (zoomed < 0 || v->nominalZoom() < 99.99)
        {
            std::fprintf(stderr, "view_bench: the zoom to full resolution never completed\n");
            return 1;
        }
        zoomView.push_back(zoomed - zoomStart);
        if (i + 1 < runs)
            vp->setImageView(nullptr);
    }

    if (!pan)
    {
        std::printf("{\"slide\": %s, \"runs\": %d,\n", jsonString(slide).c_str(), runs);
        std::printf(" \"first_complete_view_ms\": %.1f, \"first_complete_view_worst_ms\": %.1f, "
                    "\"first_complete_view_runs_ms\": %s,\n",
                    median(firstView), *std::max_element(firstView.begin(), firstView.end()),
                    jsonList(firstView).c_str());
        std::printf(" \"zoom_full_res_complete_ms\": %.1f, \"zoom_steps\": %zu, "
                    "\"zoom_step_median_ms\": %.1f, \"zoom_step_worst_ms\": %.1f, %s}\n",
                    median(zoomView), zoomSteps.size(), median(zoomSteps),
                    zoomSteps.empty() ? 0.0 : *std::max_element(zoomSteps.begin(), zoomSteps.end()),
                    zoomLongest.json("zoom").c_str());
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
    Longest panLongest;
    int panFrames = 0;
    for (int x = origin.x; x + viewW <= origin.x + size.width; x += panStep, ++panFrames)
    {
        vp->setViewPosition(x, panY);
        if (magnifier)
            magnifier->pointerAt({x - origin.x + viewW / 2, panY - origin.y + viewH / 2});
        driver.run(panFrameMs);
    }
    for (const TraceLine& line : trace.readNew())
        panLongest.add(line);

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
    std::printf(
        " \"zoom_steps\": %zu, \"zoom_step_median_ms\": %.1f, \"zoom_step_worst_ms\": %.1f, "
        "%s,\n",
        zoomSteps.size(), median(zoomSteps),
        zoomSteps.empty() ? 0.0 : *std::max_element(zoomSteps.begin(), zoomSteps.end()),
        zoomLongest.json("zoom").c_str());
    std::printf(" \"pan_frames\": %d, \"pan_px_per_frame\": %d, %s,\n", panFrames, panStep,
                panLongest.json("pan").c_str());
    std::printf(" \"sweep_screens\": %d, \"sweep_incomplete_screens\": %d, \"sweep_s\": %.1f, "
                "\"sweep_rss_before_mib\": %.1f, \"sweep_peak_rss_mib\": %.1f}\n",
                screens, incomplete, sweepMs / 1000.0, residentBefore / 1024.0, peak / 1024.0);
    if (overlays)
        std::printf("{\"overlays\": true, \"navigator_overview_ms\": %.1f, "
                    "\"navigator_overview_worst_ms\": %.1f, \"navigator_overview_runs_ms\": %s}\n",
                    median(navigatorView),
                    *std::max_element(navigatorView.begin(), navigatorView.end()),
                    jsonList(navigatorView).c_str());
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
        const juce::StringArray args = windowbench::commandArguments(commandLine);
        juce::String slide;
        int runs = 10;
        bool pan = true;
        bool overlays = false;
        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i] == "--overlays")
                overlays = true;
            else if (args[i] == "--runs" && i + 1 < args.size())
                runs = std::max(1, args[++i].getIntValue());
            else if (args[i] == "--no-pan")
                pan = false;
            else
                slide = args[i].unquoted();
        }
        if (slide.isEmpty())
        {
            std::fprintf(stderr, "usage: view_bench SLIDE [--runs N] [--no-pan] [--overlays]\n");
            std::_Exit(2);
        }

        // The trace sink reads the variable at its first use, which is below.
        const std::string tracePath = windowbench::tracePath("view_bench", ownedTrace);
        juce::MessageManager::callAsync(
            [this, slide, runs, pan, overlays, tracePath]
            {
                TraceReader trace(tracePath);
                const int status = runBenchmark(slide, runs, pan, overlays, trace);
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
