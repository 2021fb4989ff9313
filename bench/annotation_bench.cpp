// How the viewer copes with a slide that carries a large annotation set (a cell detector's
// output): opens SLIDE in a 1920 x 1080 window with the real image view and viewport, with an
// annotation file of N regions beside it (generated in a scratch folder, four vertices each,
// spread over the whole slide, written as the viewer writes them), and measures
//   - the time from opening to the first complete view (the slide on screen), with and without
//     the annotation file;
//   - the time until every region is loaded;
//   - the peak resident memory from opening to loaded, and the memory the set keeps;
//   - the longest message-thread stall (one turn of the message loop) while the regions load,
//     while the fitted view is painted again and again (every region in view), and while
//     panning over them at 25 % and at 100 %, each also without the annotation file; each as
//     [wall-clock ms, message-thread processor ms]; and the same while a freehand outline is
//     drawn and while a region's handle is dragged at 100 %;
// and, in the same run as references, reading the same file with tinyxml2 and with the
// toolkit's XML parser (time and memory of the tree alone). Prints one JSON object.
//
// Usage: annotation_bench SLIDE [--regions N] [--compact]   (needs an X display; see
// bench/annotation_bench.sh). --compact writes regions with only Id, Type and Zoom.
#include "MyViewport.h"
#include "ViewTrace.h"
#include "window_bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <juce_gui_basics/juce_gui_basics.h>
#include <random>
#include <string>
#include <time.h>
#include <tinyxml2.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{
using windowbench::resetPeakResident;
using windowbench::residentKib;
constexpr int windowWidth = 1920;
constexpr int windowHeight = 1080;
constexpr double timeoutMs = 120000.0;
constexpr int panStep = 32;

double mib(long kib)
{
    return static_cast<double>(kib) / 1024.0;
}

// The file as the viewer writes one (or, compact, with the region attributes a minimal tool
// writes): cells of 8 to 24 pixels, uniformly over the image.
void writeAnnotationFile(const std::string& path, int regions, int width, int height, bool compact)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> x(0, width - 30), y(0, height - 30), size(8, 24);
    std::ofstream out(path, std::ios::binary);
    out << "<Annotations MicronsPerPixel=\"0.25\">\r\n"
           "  <Annotation LineColor=\"65280\" Id=\"1\" Name=\"cells\" Visible=\"1\" "
           "Selected=\"1\">\r\n"
           "    <Attributes>\r\n      <Attribute Name=\"Description\" Value=\"\"/>\r\n"
           "    </Attributes>\r\n    <Regions>\r\n      <RegionAttributeHeaders>\r\n"
           "        <AttributeHeader Id=\"9999\" Name=\"Region\" ColumnWidth=\"45\"/>\r\n"
           "      </RegionAttributeHeaders>\r\n";
    char buffer[512];
    for (int i = 0; i < regions; ++i)
    {
        const double x0 = x(random), y0 = y(random), w = size(random), h = size(random);
        if (compact)
            out << "      <Region Id=\"" << i + 1 << "\" Type=\"0\" Zoom=\"1\">\r\n";
        else
        {
            std::snprintf(buffer, sizeof buffer,
                          "      <Region Id=\"%d\" Type=\"0\" Selected=\"0\" Zoom=\"1\" "
                          "ImageLocation=\"\"\r\n              ImageFocus=\"0\" Length=\"%.9g\" "
                          "Area=\"0\" LengthMicrons=\"0\" AreaMicrons=\"0\"\r\n"
                          "              Text=\"\" NegativeROA=\"0\" Analyze=\"0\">\r\n",
                          i + 1, 2 * (w + h));
            out << buffer;
        }
        out << "        <Vertices>\r\n";
        const double points[4][2] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
        for (const auto& p : points)
        {
            std::snprintf(buffer, sizeof buffer, "          <Vertex X=\"%.9g\" Y=\"%.9g\"/>\r\n",
                          p[0], p[1]);
            out << buffer;
        }
        out << "        </Vertices>\r\n";
        if (!compact)
            out << "        <Attributes/>\r\n";
        out << "      </Region>\r\n";
    }
    out << "    </Regions>\r\n  </Annotation>\r\n</Annotations>\r\n";
}

// Runs the message loop and the viewport's timers like the main window, and keeps the longest
// turn of the loop: what a user would feel as a stall.
class Driver
{
public:
    explicit Driver(MyViewport& viewport) : vp(viewport) {}

    void run(double ms)
    {
        const double end = now() + ms;
        while (now() < end)
            turn();
    }

    template <class Done> bool runUntil(Done&& done, double timeout)
    {
        const double end = now() + timeout;
        while (now() < end)
        {
            turn();
            if (done())
                return true;
        }
        return false;
    }

    // The longest turn in wall-clock time and in the message thread's own processor time (on a
    // busy machine the first includes waiting for a processor).
    struct Longest
    {
        double wallMs = 0.0;
        double cpuMs = 0.0;
    };
    Longest takeLongestTurn()
    {
        const Longest longest = longestTurn;
        longestTurn = {};
        return longest;
    }

    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    static double threadCpuMs()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
    }

private:
    void turn()
    {
        const double start = now();
        const double startCpu = threadCpuMs();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        if (start - lastStep >= 20)
        {
            lastStep = start;
            vp.scrollStep();
        }
        if (start - lastTick >= 100)
        {
            lastTick = start;
            vp.tick();
        }
        // The loop itself waits up to 1 ms for messages; the rest is work.
        longestTurn.wallMs = std::max(longestTurn.wallMs, now() - start - 1.0);
        longestTurn.cpuMs = std::max(longestTurn.cpuMs, threadCpuMs() - startCpu);
    }

    MyViewport& vp;
    double lastStep = 0.0;
    double lastTick = 0.0;
    Longest longestTurn;
};

struct Opened
{
    double firstViewMs = -1.0;
    double loadedMs = -1.0;
    Driver::Longest loadStall;
    long peakKib = 0;
    long beforeKib = 0;
    size_t regions = 0;
};

Opened openAndWait(MyViewport& vp, Driver& driver, const juce::String& slide)
{
    Opened result;
    resetPeakResident();
    result.beforeKib = residentKib("VmRSS");
    driver.takeLongestTurn();
    const double start = Driver::now();
    auto view = std::make_unique<ImageView>();
    ImageView* v = view.get();
    if (!view->openFile(slide, 0, {vp.getWidth(), vp.getHeight()}))
        return result;
    vp.setImageView(std::move(view));
    vp.fitToWindow();
    v->startDecoding(true);
    if (driver.runUntil([&] { return v->isViewComplete(); }, timeoutMs))
        result.firstViewMs = Driver::now() - start;
    if (driver.runUntil([&] { return !v->getAnnotations().isLoading(); }, timeoutMs))
        result.loadedMs = Driver::now() - start;
    driver.run(200); // the repaint with every region
    result.loadStall = driver.takeLongestTurn();
    result.peakKib = residentKib("VmHWM");
    for (const auto& layer : v->getAnnotations().getLayers())
        result.regions += layer->getRegions().size();
    return result;
}

// Pans across the middle row of the slide at the current zoom; the longest turn of the loop.
Driver::Longest panAcross(MyViewport& vp, Driver& driver)
{
    ImageView* v = vp.getImageView();
    const auto origin = v->imageOrigin();
    const auto size = v->imageSize();
    const int viewW = vp.getViewWidth(), viewH = vp.getViewHeight();
    const int y = origin.y + std::max(0, size.height / 2 - viewH / 2);
    vp.setViewPosition(origin.x, y);
    driver.runUntil([&] { return v->isViewComplete(); }, 10000);
    driver.run(100);
    driver.takeLongestTurn();
    // At most 300 frames: the far side of a wide slide adds nothing.
    const int last = origin.x + std::max(0, size.width - viewW);
    const int step = std::max(panStep, (last - origin.x) / 300);
    for (int x = origin.x; x <= last; x += step)
    {
        vp.setViewPosition(x, y);
        driver.run(16);
    }
    return driver.takeLongestTurn();
}

// At the fitted zoom nothing moves: the whole view is painted again instead, every frame.
Driver::Longest repaintFitted(MyViewport& vp, Driver& driver)
{
    ImageView* v = vp.getImageView();
    driver.runUntil([&] { return v->isViewComplete(); }, 10000);
    driver.run(100);
    driver.takeLongestTurn();
    for (int frame = 0; frame < 60; ++frame)
    {
        v->repaint();
        driver.run(16);
    }
    return driver.takeLongestTurn();
}

juce::MouseEvent leftEvent(juce::Component& target, juce::Point<float> at, juce::Point<float> down)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &target, &target, now, down, now, 1, at != down);
}

// At 100 %: a freehand outline drawn over 60 frames, then the handle of a rectangle drawn
// there dragged over 60 frames; the longest turn of the loop while drawing and while dragging.
std::pair<Driver::Longest, Driver::Longest> drawAndDrag(MyViewport& vp, Driver& driver)
{
    ImageView* v = vp.getImageView();
    vp.zoomTo(100.0, false);
    driver.runUntil([&] { return v->isViewComplete(); }, 10000);
    driver.run(100);
    driver.takeLongestTurn();
    const juce::Point<float> start(vp.getViewWidth() / 3.0f, vp.getViewHeight() / 3.0f);
    vp.selectTool(AnnotationPath::freehand);
    vp.mouseDown(leftEvent(vp, start, start));
    for (int frame = 1; frame <= 60; ++frame)
    {
        const float angle = static_cast<float>(frame) * 0.1f;
        vp.mouseDrag(leftEvent(vp,
                               start + juce::Point<float>(std::cos(angle), std::sin(angle)) *
                                           (2.0f * static_cast<float>(frame)),
                               start));
        driver.run(16);
    }
    vp.mouseUp(leftEvent(vp, start, start));
    driver.run(16);
    const auto drawing = driver.takeLongestTurn();

    vp.selectTool(AnnotationPath::rectangle);
    const auto corner = start + juce::Point<float>(200, 150);
    vp.mouseDown(leftEvent(vp, start, start));
    vp.mouseDrag(leftEvent(vp, corner, start));
    vp.mouseUp(leftEvent(vp, corner, start));
    driver.run(100);
    driver.takeLongestTurn();
    Driver::Longest dragging;
    AnnotationPath* region = nullptr;
    for (const auto& layer : v->getAnnotations().getLayers())
        for (const auto& r : layer->getRegions())
            if (r->isSelected())
                region = r.get();
    if (region != nullptr && region->getParentComponent() != nullptr)
    {
        const auto handle = region->getPoint2().toFloat().transformedBy(region->imageToLocal());
        region->mouseDown(leftEvent(*region, handle, handle));
        for (int frame = 1; frame <= 60; ++frame)
        {
            region->mouseDrag(leftEvent(
                *region, handle + juce::Point<float>(2.0f, 1.0f) * static_cast<float>(frame),
                handle));
            driver.run(16);
        }
        region->mouseUp(leftEvent(*region, handle + juce::Point<float>(120, 60), handle));
        driver.run(16);
        dragging = driver.takeLongestTurn();
    }
    return {drawing, dragging};
}

struct Stalls
{
    Driver::Longest fit, quarter, full, drawing, dragging;

    std::string json() const
    {
        char text[512];
        std::snprintf(text, sizeof text,
                      "{\"fit_repaint\": [%.1f, %.1f], \"pan_25%%\": [%.1f, %.1f], "
                      "\"pan_100%%\": [%.1f, %.1f], \"draw_100%%\": [%.1f, %.1f], "
                      "\"drag_handle_100%%\": [%.1f, %.1f]}",
                      fit.wallMs, fit.cpuMs, quarter.wallMs, quarter.cpuMs, full.wallMs, full.cpuMs,
                      drawing.wallMs, drawing.cpuMs, dragging.wallMs, dragging.cpuMs);
        return text;
    }
};

// The longest turns of the loop: the fitted view painted again and again, then panning across
// at 25 % and at full resolution.
Stalls measureStalls(MyViewport& vp, Driver& driver)
{
    Stalls stalls;
    stalls.fit = repaintFitted(vp, driver);
    vp.zoomTo(25.0, false);
    driver.run(300);
    stalls.quarter = panAcross(vp, driver);
    vp.zoomTo(100.0, false);
    driver.run(300);
    stalls.full = panAcross(vp, driver);
    std::tie(stalls.drawing, stalls.dragging) = drawAndDrag(vp, driver);
    return stalls;
}

struct Reference
{
    double ms = 0.0;
    double treeMib = 0.0;
};

Reference timeTinyxml(const std::string& path)
{
    resetPeakResident();
    const long before = residentKib("VmRSS");
    const double start = Driver::now();
    Reference r;
    {
        tinyxml2::XMLDocument document;
        document.LoadFile(path.c_str());
        r.ms = Driver::now() - start;
        r.treeMib = mib(residentKib("VmHWM") - before);
    }
    return r;
}

Reference timeToolkitParser(const std::string& path)
{
    resetPeakResident();
    const long before = residentKib("VmRSS");
    const double start = Driver::now();
    Reference r;
    {
        const auto tree = juce::parseXML(juce::File(path));
        r.ms = Driver::now() - start;
        r.treeMib = mib(residentKib("VmHWM") - before);
    }
    return r;
}

int runBenchmark(const juce::String& slide, int regions, bool compact)
{
    const auto scratch =
        std::filesystem::path(juce::File::createTempFile("").getFullPathName().toStdString());
    std::filesystem::create_directories(scratch);
    // The annotation file sits beside the slide: both live in the scratch folder.
    const auto linked = scratch / ("slide" + juce::File(slide).getFileExtension().toStdString());
    std::filesystem::create_symlink(std::filesystem::absolute(slide.toStdString()), linked);
    const auto plain = scratch / ("plain" + juce::File(slide).getFileExtension().toStdString());
    std::filesystem::create_symlink(std::filesystem::absolute(slide.toStdString()), plain);

    juce::DocumentWindow window("annotation_bench", juce::Colours::white, 0);
    window.setTitleBarHeight(0);
    auto* vp = new MyViewport("bench", 1);
    window.setContentOwned(vp, false);
    window.setBounds(0, 0, windowWidth, windowHeight);
    window.setVisible(true);
    Driver driver(*vp);
    driver.run(300);

    // Without annotations first: the same slide's own time to the first view and stalls.
    const Opened without = openAndWait(*vp, driver, juce::String(plain.string()));
    if (without.firstViewMs < 0)
    {
        std::fprintf(stderr, "annotation_bench: %s does not open\n", slide.toRawUTF8());
        return 1;
    }
    const auto size = vp->getImageView()->imageSize();
    const Stalls plainStalls = measureStalls(*vp, driver);
    vp->setImageView(nullptr);
    driver.run(200);

    const auto annotations = scratch / "slide.xml";
    writeAnnotationFile(annotations.string(), regions, size.width, size.height, compact);
    const auto fileBytes = std::filesystem::file_size(annotations);

    const Opened with = openAndWait(*vp, driver, juce::String(linked.string()));
    if (with.firstViewMs < 0 || with.loadedMs < 0 || with.regions != static_cast<size_t>(regions))
    {
        std::fprintf(stderr, "annotation_bench: the view or the regions never came (%zu)\n",
                     with.regions);
        return 1;
    }
    const long keptKib = residentKib("VmRSS") - with.beforeKib;

    // Over the regions: fitted (every region a dot), 25 % and full resolution.
    const Stalls stalls = measureStalls(*vp, driver);
    vp->setImageView(nullptr);
    driver.run(200);

    const Reference tiny = timeTinyxml(annotations.string());
    const Reference toolkit = timeToolkitParser(annotations.string());

    std::printf("{\"slide\": \"%s\", \"regions\": %d, \"form\": \"%s\", \"file_mib\": %.1f,\n",
                slide.toRawUTF8(), regions, compact ? "compact" : "as written by the viewer",
                static_cast<double>(fileBytes) / (1 << 20));
    std::printf(" \"first_view_ms\": %.0f, \"first_view_without_annotations_ms\": %.0f,\n",
                with.firstViewMs, without.firstViewMs);
    std::printf(" \"all_regions_loaded_ms\": %.0f, \"longest_stall_while_loading_ms\": [%.1f, "
                "%.1f],\n",
                with.loadedMs, with.loadStall.wallMs, with.loadStall.cpuMs);
    std::printf(" \"peak_rss_mib\": %.0f, \"peak_rss_above_before_open_mib\": %.0f, "
                "\"kept_rss_mib\": %.0f, \"peak_without_annotations_mib\": %.0f,\n",
                mib(with.peakKib), mib(with.peakKib - with.beforeKib), mib(keptKib),
                mib(without.peakKib - without.beforeKib));
    std::printf(" \"longest_stall_ms\": %s,\n", stalls.json().c_str());
    std::printf(" \"longest_stall_without_annotations_ms\": %s,\n", plainStalls.json().c_str());
    std::printf(" \"reference_tinyxml2\": {\"parse_ms\": %.0f, \"tree_mib\": %.0f},\n", tiny.ms,
                tiny.treeMib);
    std::printf(" \"reference_toolkit_parser\": {\"parse_ms\": %.0f, \"tree_mib\": %.0f}}\n",
                toolkit.ms, toolkit.treeMib);
    std::fflush(stdout);
    std::filesystem::remove_all(scratch);
    return 0;
}

class AnnotationBenchApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "annotation_bench"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        const juce::StringArray args = windowbench::commandArguments(commandLine);
        juce::String slide;
        int regions = 200000;
        bool compact = false;
        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i] == "--regions" && i + 1 < args.size())
                regions = std::max(1, args[++i].getIntValue());
            else if (args[i] == "--compact")
                compact = true;
            else
                slide = args[i].unquoted();
        }
        if (slide.isEmpty())
        {
            std::fprintf(stderr, "usage: annotation_bench SLIDE [--regions N] [--compact]\n");
            std::_Exit(2);
        }
        juce::MessageManager::callAsync(
            [slide, regions, compact]
            {
                const int status = runBenchmark(slide, regions, compact);
                std::fflush(nullptr);
                // Skips the toolkit's teardown; nothing is left to save.
                std::_Exit(status);
            });
    }
    void shutdown() override {}
};
} // namespace

START_JUCE_APPLICATION(AnnotationBenchApp)
