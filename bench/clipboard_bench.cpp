// How fast another program takes a copied view from our clipboard owner. xclip reads a
// 1920 x 1080 picture as image/bmp (6 MB: the incremental protocol) and as image/png from our
// owner; the reference is xclip itself owning the same bytes (xclip -i), read by the same
// xclip -o. Also the time to encode each format once, PNG by our writer and by the toolkit's.
// Needs an X display and xclip.
//
// Usage: clipboard_bench [RUNS [CHUNK_KB]] (CHUNK_KB: the owner's INCR chunk, default its
// own). Prints JSON: medians and worst cases in milliseconds, and the
// ratios ours / xclip (below 1: faster than xclip's own owner).
#include "BmpEncoding.h"
#include "ClipboardOwner.h"
#include "PngEncoding.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <juce_gui_basics/juce_gui_basics.h>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Reads the clipboard as `type` with xclip while the message loop serves it; milliseconds.
double timedRead(const std::string& type, bool serve)
{
    const auto start = Clock::now();
    auto done = std::async(std::launch::async,
                           [type] { return run("xclip -selection clipboard -t " + type + " -o"); });
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        if (serve)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done.get() != 0)
    {
        std::fprintf(stderr, "clipboard_bench: xclip could not read %s\n", type.c_str());
        std::exit(1);
    }
    return msSince(start);
}

struct Figures
{
    double median = 0, worst = 0;
};

Figures figures(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// A textured picture, so that PNG has work to do as with a slide.
std::vector<uint8_t> picture(int w, int h)
{
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &bgr[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(180 + ((x * 7 + y * 3) & 31) + (noise >> 28));
            p[1] = static_cast<uint8_t>(120 + ((x ^ y) & 63) + (noise >> 29));
            p[2] = static_cast<uint8_t>(200 + ((x + y) & 15) + (noise >> 30));
        }
    return bgr;
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const size_t chunkBytes = argc > 2 ? size_t {1024} * std::max(1, std::atoi(argv[2]))
                                       : ClipboardOwner::defaultChunkBytes;
    if (std::getenv("DISPLAY") == nullptr || run("command -v xclip") != 0)
    {
        std::fprintf(stderr, "clipboard_bench: needs an X display and xclip\n");
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr int width = 1920, height = 1080;
    const auto bgr = picture(width, height);

    auto start = Clock::now();
    const auto bmp = BmpEncoding::encode(bgr.data(), width, height, width * 3);
    const double bmpEncode = msSince(start);
    juce::Image image(juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels.getLinePointer(y), &bgr[static_cast<size_t>(y) * width * 3],
                        static_cast<size_t>(width) * 3);
    }
    start = Clock::now();
    juce::MemoryOutputStream pngStream;
    juce::PNGImageFormat().writeImageToStream(image, pngStream);
    const double toolkitPngEncode = msSince(start);
    start = Clock::now();
    const auto ourPng = PngEncoding::encode(bgr.data(), width, height, width * 3);
    const double pngEncode = msSince(start);
    const juce::MemoryBlock png(ourPng.data(), ourPng.size());
    const juce::MemoryBlock bmpBlock(bmp.data(), bmp.size());

    const auto folder = juce::File::createTempFile("clipboard-bench");
    folder.createDirectory();
    const auto bmpFile = folder.getChildFile("view.bmp");
    const auto pngFile = folder.getChildFile("view.png");
    bmpFile.replaceWithData(bmpBlock.getData(), bmpBlock.getSize());
    pngFile.replaceWithData(png.getData(), png.getSize());

    struct Result
    {
        const char* type;
        juce::File file;
        Figures ours, xclip;
    } results[] = {{"image/bmp", bmpFile, {}, {}}, {"image/png", pngFile, {}, {}}};

    for (auto& result : results)
    {
        ClipboardOwner owner;
        owner.setChunkBytes(chunkBytes);
        juce::String error;
        if (!owner.offer(
                {{"image/bmp", [&] { return bmpBlock; }}, {"image/png", [&] { return png; }}},
                error))
        {
            std::fprintf(stderr, "clipboard_bench: %s\n", error.toRawUTF8());
            return 1;
        }
        std::vector<double> ours, theirs;
        timedRead(result.type, true); // the first read makes the bytes
        for (int i = 0; i < runs; ++i)
            ours.push_back(timedRead(result.type, true));
        // xclip owning the same bytes for exactly `runs` + 1 reads, then gone.
        run("xclip -selection clipboard -t " + std::string(result.type) + " -loops " +
            std::to_string(runs + 1) + " -i " + result.file.getFullPathName().toStdString());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        timedRead(result.type, false);
        for (int i = 0; i < runs; ++i)
            theirs.push_back(timedRead(result.type, false));
        result.ours = figures(ours);
        result.xclip = figures(theirs);
    }
    folder.deleteRecursively();

    std::printf("{\n  \"picture\": \"%d x %d\", \"runs\": %d, \"chunk_bytes\": %zu,\n", width,
                height, runs, chunkBytes);
    std::printf("  \"encode_ms\": {\"bmp\": %.2f, \"png\": %.2f, \"png_toolkit\": %.2f}, "
                "\"bytes\": {\"bmp\": %zu, \"png\": %zu, \"png_toolkit\": %zu},\n",
                bmpEncode, pngEncode, toolkitPngEncode, bmp.size(), png.getSize(),
                pngStream.getDataSize());
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& r = results[i];
        std::printf("  \"%s\": {\"ours_median_ms\": %.2f, \"ours_worst_ms\": %.2f, "
                    "\"xclip_median_ms\": %.2f, \"xclip_worst_ms\": %.2f, \"ratio\": %.3f}%s\n",
                    r.type, r.ours.median, r.ours.worst, r.xclip.median, r.xclip.worst,
                    r.ours.median / r.xclip.median, i == 0 ? "," : "");
    }
    std::printf("}\n");
    return 0;
}
