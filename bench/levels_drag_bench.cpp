// Does dragging a levels slider keep the viewer responsive? Opens a slide in a 1920 x 1080
// window with the real view and viewport, adds the levels filter, opens the levels dialog's
// content (its histogram counting included) and drags the black-point handle across its range,
// one step per 16 ms frame, as the toolkit reports a mouse drag. Twice: with the slide fitted to
// the window and at 100 % of the full-resolution level. Measures on the message thread
//   - the longest stall: the largest gap between the callbacks of a 1 ms timer, less 1 ms, in
//     wall time and in the message thread's own processor time (which leaves out the time the
//     system gave the processor to others: the machines are shared), and the same while the
//     viewer merely idles for as long, the noise floor;
//   - the longest paint and tick (the view's trace);
//   - the time the slider's own handler takes per step.
// Prints one JSON object; exits 1 when the slide does not open or a view never completes.
//
// Usage: levels_drag_bench SLIDE [--steps N]   (needs an X display; bench/levels_drag_bench.sh)
#include "ImageAdjustDialog.h"
#include "MyViewport.h"
#include "ViewTrace.h"
#include "window_bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <juce_gui_basics/juce_gui_basics.h>
#include <string>
#include <vector>

namespace
{
constexpr int windowWidth = 1920;
constexpr int windowHeight = 1080;
constexpr double frameMs = 16.0;
constexpr double completeTimeoutMs = 30000.0;

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

struct Stall
{
    double wallMs = 0.0;
    double cpuMs = 0.0;
};

// The longest gap between callbacks of a 1 ms timer: how long the message thread was busy.
class StallMeter : private juce::Timer
{
public:
    void begin()
    {
        longest = {};
        last = juce::Time::getMillisecondCounterHiRes();
        lastCpu = threadCpuMs();
        startTimer(1);
    }
    Stall end()
    {
        stopTimer();
        return {std::max(0.0, longest.wallMs - 1.0), longest.cpuMs};
    }

private:
    void timerCallback() override
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        const double cpu = threadCpuMs();
        longest.wallMs = std::max(longest.wallMs, now - last);
        longest.cpuMs = std::max(longest.cpuMs, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    }
    Stall longest;
    double last = 0.0;
    double lastCpu = 0.0;
};

struct TraceMaxima
{
    double paint = 0.0;
    double tick = 0.0;
};

// The longest paint and tick the views traced since the last call.
TraceMaxima readTrace(windowbench::TraceReader& trace)
{
    TraceMaxima maxima;
    for (const windowbench::TraceLine& line : trace.readNew())
    {
        if (line.event == "paint")
            maxima.paint = std::max(maxima.paint, line.duration);
        else if (line.event == "tick")
            maxima.tick = std::max(maxima.tick, line.duration);
    }
    return maxima;
}

// Runs the message loop for `ms`, ticking the viewport like the main window does.
void runFor(MyViewport& vp, double ms)
{
    static double lastTick = 0.0;
    const double end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now - lastTick >= 100)
        {
            lastTick = now;
            vp.tick();
        }
    }
}

bool waitComplete(MyViewport& vp, double timeoutMs)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        runFor(vp, 5);
        if (vp.getImageView()->isViewComplete())
            return true;
    }
    return false;
}

struct DragResult
{
    Stall stall;
    Stall idle;
    double paintMs = 0.0;
    double tickMs = 0.0;
    double handlerMedianMs = 0.0;
    double handlerMaxMs = 0.0;
    int steps = 0;
};

DragResult drag(MyViewport& vp, int steps, windowbench::TraceReader& trace)
{
    ImageView& view = *vp.getImageView();
    vx_ptr<LUTFilter> filter = vx_make<LUTFilter>();
    view.prepareFilter(filter.get());
    view.addFilter(filter.get());
    runFor(vp, 200);
    waitComplete(vp, completeTimeoutMs);
    ImageAdjustDlg dialog(&view, filter, histogramSourceFor(chooseHistogramLevel(view.getLayer())),
                          ImageAdjustDialog::sizeFor(false));
    runFor(vp, 300);
    readTrace(trace);

    StallMeter meter;
    std::vector<double> handler;
    DragResult result;
    meter.begin();
    runFor(vp, frameMs * (steps + 1) + 200);
    result.idle = meter.end();
    readTrace(trace);
    meter.begin();
    for (int i = 0; i <= steps; ++i)
    {
        const double value = 200.0 * i / steps;
        const double start = juce::Time::getMillisecondCounterHiRes();
        dialog.getSlider().setMinValue(value, juce::sendNotificationSync);
        handler.push_back(juce::Time::getMillisecondCounterHiRes() - start);
        runFor(vp, frameMs);
    }
    runFor(vp, 200);
    result.stall = meter.end();
    const TraceMaxima maxima = readTrace(trace);
    result.paintMs = maxima.paint;
    result.tickMs = maxima.tick;
    std::sort(handler.begin(), handler.end());
    result.handlerMedianMs = handler[handler.size() / 2];
    result.handlerMaxMs = handler.back();
    result.steps = steps + 1;
    dialog.cancel();
    view.removeFilter(filter.get());
    return result;
}

void printResult(const char* name, const DragResult& r, bool last)
{
    std::printf(" \"%s\": {\"steps\": %d, \"longest_stall_ms\": %.2f, "
                "\"longest_stall_cpu_ms\": %.2f, \"idle_longest_stall_ms\": %.2f, "
                "\"idle_longest_stall_cpu_ms\": %.2f, \"longest_paint_ms\": %.2f, "
                "\"longest_tick_ms\": %.2f, \"slider_handler_median_ms\": %.3f, "
                "\"slider_handler_max_ms\": %.3f}%s\n",
                name, r.steps, r.stall.wallMs, r.stall.cpuMs, r.idle.wallMs, r.idle.cpuMs,
                r.paintMs, r.tickMs, r.handlerMedianMs, r.handlerMaxMs, last ? "" : ",");
}

int runBenchmark(const juce::String& slide, int steps, windowbench::TraceReader& trace)
{
    juce::DocumentWindow window("levels_drag_bench", juce::Colours::white, 0);
    window.setTitleBarHeight(0);
    auto* vp = new MyViewport("bench", 1);
    window.setContentOwned(vp, false);
    window.setBounds(0, 0, windowWidth, windowHeight);
    window.setVisible(true);
    runFor(*vp, 300);
    auto view = std::make_unique<ImageView>();
    if (!view->openFile(slide, 0, {vp->getWidth(), vp->getHeight()}))
    {
        std::fprintf(stderr, "levels_drag_bench: cannot open %s\n", slide.toRawUTF8());
        return 1;
    }
    ImageView* v = view.get();
    vp->setImageView(std::move(view));
    vp->fitToWindow();
    v->startDecoding(true);
    if (!waitComplete(*vp, completeTimeoutMs))
    {
        std::fprintf(stderr, "levels_drag_bench: the fitted view never completed\n");
        return 1;
    }
    const double fittedZoom = v->nominalZoom();
    const DragResult fitted = drag(*vp, steps, trace);

    vp->moveToFraction(0.5, 0.5);
    vp->zoomTo(100.0, false);
    if (!waitComplete(*vp, completeTimeoutMs) || v->nominalZoom() < 99.99)
    {
        std::fprintf(stderr, "levels_drag_bench: the full-resolution view never completed\n");
        return 1;
    }
    const DragResult full = drag(*vp, steps, trace);

    std::printf("{\"slide\": \"%s\", \"window\": [%d, %d], \"viewport\": [%d, %d], "
                "\"fitted_zoom\": %.1f,\n",
                slide.toRawUTF8(), windowWidth, windowHeight, vp->getViewWidth(),
                vp->getViewHeight(), fittedZoom);
    printResult("fitted", fitted, false);
    printResult("full_resolution", full, true);
    std::printf("}\n");
    std::fflush(stdout);
    vp->setImageView(nullptr);
    return 0;
}

class LevelsDragBenchApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "levels_drag_bench"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        const juce::StringArray args = windowbench::commandArguments(commandLine);
        juce::String slide;
        int steps = 100;
        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i] == "--steps" && i + 1 < args.size())
                steps = std::max(2, args[++i].getIntValue());
            else
                slide = args[i].unquoted();
        }
        if (slide.isEmpty())
        {
            std::fprintf(stderr, "usage: levels_drag_bench SLIDE [--steps N]\n");
            std::_Exit(2);
        }
        const std::string tracePath = windowbench::tracePath("levels_drag_bench", ownedTrace);
        juce::MessageManager::callAsync(
            [this, slide, steps, tracePath]
            {
                windowbench::TraceReader trace(tracePath);
                const int status = runBenchmark(slide, steps, trace);
                if (!ownedTrace.empty())
                    std::remove(ownedTrace.c_str());
                std::fflush(nullptr);
                // Nothing is left to save; the toolkit's teardown of the threads is skipped.
                std::_Exit(status);
            });
    }
    void shutdown() override {}

private:
    std::string ownedTrace;
};
} // namespace

START_JUCE_APPLICATION(LevelsDragBenchApp)
