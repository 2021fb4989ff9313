// corvane-slide bench: tiles per second of one level through the loader's loadTile, against bare
// libjpeg-turbo decoding the same assembled tile bytes from memory on one thread, and the time
// to open the file.
//
// The machine may be shared, so every figure is the median of several rounds, the phases of a
// round (loader on N threads, loader on one thread, two kinds of bare libjpeg) run in an order that
// rotates from round to round, and CPU time per tile is reported beside the wall-clock rates: it
// does not depend on how many cores other processes leave free.

#include "cli_support.h"
#include "core/vx_image_container.h"
#include "core/vx_raw_tile.h"
#include "json_writer.h"
#include "loaders/slide_open.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <jpeglib.h>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t jpegCompression = 7;
constexpr int rounds = 5;
constexpr int openRounds = 21;

struct BareJpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void bareErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<BareJpegError*>(info->err)->jump, 1);
}

void bareQuiet(j_common_ptr, int) {}

// Decodes one complete JPEG stream into `pixels` the way a plain libjpeg program would, rows
// `stride` bytes apart (0: packed). Only plain C objects live in this frame, so the error exit's
// longjmp skips no destructor.
bool decodeBare(const uint8_t* data, size_t size, uint8_t* pixels, size_t capacity, size_t stride)
{
    jpeg_decompress_struct info;
    BareJpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = bareErrorExit;
    error.manager.emit_message = bareQuiet;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    const size_t rowBytes = stride ? stride : size_t(info.output_width) * info.output_components;
    if (rowBytes * info.output_height > capacity)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW rows[16];
        for (int k = 0; k < 16; ++k)
            rows[k] = pixels +
                      rowBytes * std::min<size_t>(info.output_scanline + k, info.output_height - 1);
        jpeg_read_scanlines(&info, rows, 16);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct Position
{
    int32_t column, row;
};

// Wall-clock and CPU seconds of one phase (CPU summed over its threads).
struct PhaseTime
{
    double wall = 0.0;
    double cpu = 0.0;
};

double threadCpuSeconds()
{
    timespec now {};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0.0;
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double rate(int64_t count, double seconds)
{
    return seconds > 0 ? double(count) / seconds : 0.0;
}

// Every position once through loadTile, shared by `threads` workers that each keep one
// container (as the tile threads do). False when any tile failed.
bool timeLoader(vx_tileloader_base& loader, const std::vector<Position>& positions, int32_t level,
                int32_t format, int64_t threads, PhaseTime& out)
{
    std::atomic<int64_t> next {0};
    std::atomic<int64_t> failures {0};
    std::vector<double> cpu(static_cast<size_t>(threads), 0.0);
    const auto count = static_cast<int64_t>(positions.size());
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int64_t t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                const double cpuStart = threadCpuSeconds();
                const auto container = vx_createImageContainer();
                for (int64_t k = next++; k < count; k = next++)
                    if (!container || !loader.loadTile(positions[k].column, positions[k].row, level,
                                                       0, container.get(), format))
                        ++failures;
                cpu[static_cast<size_t>(t)] = threadCpuSeconds() - cpuStart;
            });
    for (auto& worker : workers)
        worker.join();
    out.wall = secondsSince(start);
    out.cpu = 0.0;
    for (double seconds : cpu)
        out.cpu += seconds;
    return failures == 0;
}

// pixels: where row 0 goes, with room for the tile at `stride`.
bool timeBare(const std::vector<std::vector<uint8_t>>& streams, int64_t tiles, uint8_t* pixels,
              size_t capacity, size_t stride, PhaseTime& out)
{
    const auto count = static_cast<int64_t>(streams.size());
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int64_t k = 0; k < tiles; ++k)
    {
        const auto& stream = streams[static_cast<size_t>(k % count)];
        if (!decodeBare(stream.data(), stream.size(), pixels, capacity, stride))
            return false;
    }
    out.wall = secondsSince(start);
    out.cpu = threadCpuSeconds() - cpuStart;
    return true;
}

// Median seconds of opening the file as the viewer does (file, header, first directory).
double timeOpen(const std::string& path)
{
    std::vector<double> seconds;
    for (int k = 0; k < openRounds; ++k)
    {
        const auto start = std::chrono::steady_clock::now();
        const SlideOpenResult opened = openSlideFile(path);
        seconds.push_back(secondsSince(start));
        if (!opened.loader)
            return 0.0;
    }
    return median(seconds);
}

// Medians over the rounds of one phase.
struct PhaseSummary
{
    std::vector<double> perSecond, cpuPerTile, parallelism;

    void add(const PhaseTime& time, int64_t tiles)
    {
        perSecond.push_back(rate(tiles, time.wall));
        cpuPerTile.push_back(tiles > 0 ? time.cpu / double(tiles) : 0.0);
        parallelism.push_back(time.wall > 0 ? time.cpu / time.wall : 0.0);
    }
    double tilesPerSecond() const { return median(perSecond); }
    double cpuMicrosecondsPerTile() const { return median(cpuPerTile) * 1e6; }
    // CPU seconds per wall-clock second: how many cores the phase actually got.
    double coresObtained() const { return median(parallelism); }
};
} // namespace

int runBench(const CommandLine& line, Diagnostics& diagnostics)
{
    const char* usage = commandNamed("bench").usage;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    int64_t level = 0, threads = processors, tiles = 100;
    if (line.positional.size() != 1 || !integerOption(line, "--level", 0, INT32_MAX, level) ||
        !integerOption(line, "--threads", 1, 256, threads) ||
        !integerOption(line, "--tiles", 1, 1000000, tiles))
        return diagnostics.usage(usage);
    const std::string& path = line.positional[0];
    const SlideOpenResult opened = openSlideFile(path);
    diagnostics.watch(opened.stream);
    if (!opened.loader)
        return diagnostics.fail(path, opened.reason);
    vx_tileloader_base& loader = *opened.loader;
    const auto l = static_cast<int32_t>(level);
    const ImageSize grid = loader.getTileGrid(l, 0);
    if (grid.width <= 0 || grid.height <= 0)
        return diagnostics.fail(path, "no level " + std::to_string(level));
    if (loader.getCompression(0) != jpegCompression)
        return diagnostics.fail(path, "bench compares with bare libjpeg and needs JPEG tiles "
                                      "(compression " +
                                          std::to_string(loader.getCompression(0)) + ")");
    const int32_t format = nativeTileFormat(loader, l, 0);
    if (format == PF_NONE)
        return diagnostics.fail(path, "tiles of this image cannot be decoded");

    // The same tiles for both, in raster order, round the level again when it has fewer.
    std::vector<Position> positions;
    std::vector<std::vector<uint8_t>> streams;
    const int64_t count = int64_t {grid.width} * grid.height;
    for (int64_t k = 0; k < tiles; ++k)
    {
        const int64_t index = k % count;
        const Position p {static_cast<int32_t>(index % grid.width),
                          static_cast<int32_t>(index / grid.width)};
        positions.push_back(p);
        if (k >= count)
            continue;
        vx_ptr<vx_raw_tile> raw;
        if (!loader.readTile(p.column, p.row, l, 0, raw) || !raw || raw->getSize() <= 0)
            return diagnostics.fail(path, "cannot read the stored bytes of tile " +
                                              std::to_string(p.column) + "," +
                                              std::to_string(p.row));
        streams.emplace_back(raw->getData(), raw->getData() + raw->getSize());
    }
    // Bare decoding into one packed buffer, as a plain program does; and, as the strictest
    // reference, into rows that start 8 bytes past a 32-byte boundary, where libjpeg-turbo never
    // takes its non-temporal store path (the loader's own decoder avoids it the same way).
    const ImageSize tileSize = loader.getTileSize(0);
    const size_t packedBytes = size_t(tileSize.width) * tileSize.height * 3;
    std::vector<uint8_t> pixels(packedBytes);
    const size_t offsetStride = (size_t(tileSize.width) * 3 + 31) / 32 * 32;
    const size_t offsetBytes = offsetStride * size_t(tileSize.height);
    std::vector<uint8_t> offsetPixels(offsetBytes + 64);
    uint8_t* offsetFirst =
        offsetPixels.data() + (32 - reinterpret_cast<std::uintptr_t>(offsetPixels.data()) % 32) + 8;

    enum Phase
    {
        loaderThreads,
        loaderSingle,
        bare,
        bareOffset
    };
    std::vector<Phase> phases {loaderThreads, bare, bareOffset};
    if (threads > 1)
        phases.insert(phases.begin() + 1, loaderSingle);
    PhaseSummary summary[4];
    for (int round = 0; round < rounds; ++round)
    {
        for (size_t k = 0; k < phases.size(); ++k)
        {
            const Phase phase = phases[(k + static_cast<size_t>(round)) % phases.size()];
            PhaseTime time;
            if (phase == bare || phase == bareOffset)
            {
                const bool ok =
                    phase == bare
                        ? timeBare(streams, tiles, pixels.data(), packedBytes, 0, time)
                        : timeBare(streams, tiles, offsetFirst, offsetBytes, offsetStride, time);
                if (!ok)
                    return diagnostics.fail(path, "bare libjpeg cannot decode the tiles");
            }
            else if (!timeLoader(loader, positions, l, format, phase == loaderThreads ? threads : 1,
                                 time))
            {
                return diagnostics.fail(path, "tiles failed to load");
            }
            summary[phase].add(time, tiles);
        }
    }
    const double openSeconds = timeOpen(path);
    if (openSeconds <= 0)
        return diagnostics.fail(path, "the file did not open again");

    const double perSecond = summary[loaderThreads].tilesPerSecond();
    const double barePerSecond = summary[bare].tilesPerSecond();
    const double cpuPerTile = summary[loaderThreads].cpuMicrosecondsPerTile();
    const double bareCpuPerTile = summary[bare].cpuMicrosecondsPerTile();
    JsonWriter json;
    json.beginObject()
        .key("file")
        .value(path)
        .key("level")
        .value(level)
        .key("tiles")
        .value(tiles)
        .key("threads")
        .value(threads)
        .key("rounds")
        .value(int64_t {rounds})
        .key("tiles_per_second")
        .value(perSecond)
        .key("bare_tiles_per_second")
        .value(barePerSecond)
        .key("ratio_to_bare");
    if (barePerSecond > 0)
        json.value(perSecond / barePerSecond);
    else
        json.null();
    const double offsetPerSecond = summary[bareOffset].tilesPerSecond();
    json.key("cpu_us_per_tile")
        .value(cpuPerTile)
        .key("bare_cpu_us_per_tile")
        .value(bareCpuPerTile)
        .key("bare_offset_rows_tiles_per_second")
        .value(offsetPerSecond)
        .key("bare_offset_rows_cpu_us_per_tile")
        .value(summary[bareOffset].cpuMicrosecondsPerTile())
        .key("ratio_to_bare_offset_rows")
        .value(offsetPerSecond > 0 ? perSecond / offsetPerSecond : 0.0);
    if (threads > 1)
    {
        const double single = summary[loaderSingle].tilesPerSecond();
        const double singleCpu = summary[loaderSingle].cpuMicrosecondsPerTile();
        json.key("single_thread_tiles_per_second")
            .value(single)
            .key("single_thread_cpu_us_per_tile")
            .value(singleCpu)
            .key("thread_speedup")
            .value(single > 0 ? perSecond / single : 0.0)
            .key("cpu_per_tile_ratio")
            .value(cpuPerTile > 0 ? singleCpu / cpuPerTile : 0.0)
            .key("cores_obtained")
            .value(summary[loaderThreads].coresObtained());
    }
    json.key("open_ms").value(openSeconds * 1e3).endObject();
    const std::string& text = json.text();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return diagnostics.fail(path, "cannot write to standard output");
    return 0;
}
