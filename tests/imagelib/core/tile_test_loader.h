/*
 * Stands in for a tile decoder in the tile thread tests: every pixel comes from fakeSample, so any
 * tile's content follows from its level and position. Each loadTile call first records itself
 * under one mutex (a count per key, the call order, the calling thread, how many calls are inside
 * at once). It then blocks on the condition variable while the gate is closed. This lets a test
 * pin decodes in flight with closeGate, wait for them with waitInside and let them go with
 * openGate. Past the gate, keys registered by failTile return false before any pixels are made.
 */
#pragma once

// A loader for the tile thread and layer tests: synthetic pixels, call counting, a gate that
// holds decodes until the test opens it, and chosen tiles that always (or a few times) fail.

#include "core/vx_image_container.h"
#include "core/vx_tileloader_base.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace corvane::test
{
// The sample every fake tile holds at level pixel (x, y), channel c.
inline uint8_t fakeSample(int32_t level, int64_t x, int64_t y, int32_t channel)
{
    // Position, channel and level get different multipliers, so neighbouring pixels, channels and
    // levels differ. For example, level 1, pixel (2, 1), channel 0 gives (6 + 5 + 0 + 17) & 255 =
    // 28. The mask wraps the sum into one byte.
    return static_cast<uint8_t>((x * 3 + y * 5 + channel * 40 + level * 17) & 255);
}

// Answers only for image 0: every other image index gets empty sizes, grids and level lists.
class FakeTileLoader : public vx_tileloader_base
{
public:
    using Key = std::tuple<int32_t, int32_t, int32_t>; // level, row, column

    // The format given here is what getPixelFormat reports; loadTile still writes whatever format
    // its caller asks for.
    FakeTileLoader(std::vector<ImageSize> levels, ImageSize tile, int32_t format = PF_RGB)
        : levelSizes(std::move(levels)), tileSize(tile), pixelFormat(format)
    {
    }

    ImageSize getTileSize(int32_t image) override { return image == 0 ? tileSize : ImageSize {}; }
    std::vector<ImageSize> getLevelSizes(int32_t image) override
    {
        return image == 0 ? levelSizes : std::vector<ImageSize> {};
    }
    ImageSize getLevelSize(int32_t level, int32_t image) override
    {
        if (image != 0 || level < 0 || level >= static_cast<int32_t>(levelSizes.size()))
            return {};
        return levelSizes[static_cast<size_t>(level)];
    }
    ImageSize getTileGrid(int32_t level, int32_t image) override
    {
        const ImageSize size = getLevelSize(level, image);
        if (size.width == 0)
            return {};
        // Ceiling division keeps a partial last tile. A 2560-wide level with 64-wide tiles gives
        // 40 columns, and a 100-wide level would give 2.
        return {(size.width + tileSize.width - 1) / tileSize.width,
                (size.height + tileSize.height - 1) / tileSize.height};
    }
    int32_t getPixelFormat(int32_t, int32_t) override { return pixelFormat; }

    bool loadTile(int32_t column, int32_t row, int32_t level, int32_t image,
                  imageContainer* container, int32_t format) override
    {
        // Keys are ordered level, row, column, the reverse of the argument order, and failTile and
        // callsFor build them the same way.
        const Key key {level, row, column};
        {
            // The call is recorded before the gate, so a held decode is already counted and
            // visible to waitInside. notify_all wakes any waitInside, and the same condition
            // variable then parks this call until gateOpen.
            std::unique_lock guard(lock);
            ++calls[key];
            order.push_back(key);
            threads.insert(std::this_thread::get_id());
            ++inside;
            maxInside = std::max(maxInside, inside);
            changed.notify_all();
            changed.wait(guard, [this] { return gateOpen; });
            // inside counts only calls between entry and the end of the gate wait, so maxInside is
            // the most decodes that overlapped.
            --inside;
        }
        // Bumped only after the gate, so totalCalls leaves out calls still held, unlike calls and
        // order.
        total.fetch_add(1);
        {
            const std::lock_guard guard(lock);
            // A count of 0 lets the decode through. A positive count fails once per call and runs
            // down, so failTile(..., 2) fails twice and then lets the third call succeed. A
            // negative count is never changed, so that tile fails every time.
            if (auto it = failures.find(key); it != failures.end() && it->second != 0)
            {
                if (it->second > 0)
                    --it->second;
                return false;
            }
        }
        // Only RGB and gray are produced; other formats, missing tiles and a null container fail
        // after the call was already counted.
        if (!hasTile(column, row, level, image) || !container ||
            (format != PF_RGB && format != PF_GRAY))
            return false;
        const ImageSize size = getLevelSize(level, image);
        // The container is filled at full tile size first and cropped below to the part of the
        // level the tile covers.
        if (!container->create(format, tileSize.width, tileSize.height, false))
            return false;
        uint8_t* data = nullptr;
        int32_t stride = 0;
        container->lock(data, stride);
        const int32_t channels = format == PF_RGB ? 3 : 1;
        for (int32_t y = 0; y < tileSize.height; ++y)
            for (int32_t x = 0; x < tileSize.width; ++x)
                for (int32_t c = 0; c < channels; ++c)
                    data[int64_t {y} * stride + x * channels + c] =
                        fakeSample(level, int64_t {column} * tileSize.width + x,
                                   int64_t {row} * tileSize.height + y, c);
        container->unlock();
        // Edge tiles shrink: with a 100-wide level and 64-wide tiles, column 1 is cropped to 100 -
        // 64 = 36 pixels.
        const int32_t width = std::min(tileSize.width, size.width - column * tileSize.width);
        const int32_t height = std::min(tileSize.height, size.height - row * tileSize.height);
        return container->crop(width, height);
    }

    // Counts worker start-ups apart from decodes, so a test can compare it with the thread's own
    // start count.
    void onThreadStart() override { threadStarts.fetch_add(1); }

    // Tiles whose decode fails: `times` < 0 for always.
    void failTile(int32_t column, int32_t row, int32_t level, int32_t times = -1)
    {
        // Calling it again for the same tile replaces the remaining count.
        const std::lock_guard guard(lock);
        failures[{level, row, column}] = times;
    }
    void closeGate()
    {
        const std::lock_guard guard(lock);
        // Only later calls are held; calls already past the wait carry on.
        gateOpen = false;
    }
    void openGate()
    {
        {
            const std::lock_guard guard(lock);
            gateOpen = true;
        }
        // Notifying after the lock is released lets the held decodes wake without at once blocking
        // on the mutex.
        changed.notify_all();
    }
    // Waits until `count` decodes are held at the gate at once.
    bool waitInside(int32_t count, std::chrono::seconds timeout = std::chrono::seconds {20})
    {
        std::unique_lock guard(lock);
        // Returns false when the count is not reached in time, so a test fails instead of hanging.
        // Because calls leave inside as they pass the gate, the count must be reached at one
        // moment.
        return changed.wait_for(guard, timeout, [&] { return inside >= count; });
    }
    int32_t callsFor(int32_t column, int32_t row, int32_t level) const
    {
        const std::lock_guard guard(lock);
        const auto it = calls.find({level, row, column});
        return it == calls.end() ? 0 : it->second;
    }
    std::vector<Key> callOrder() const
    {
        const std::lock_guard guard(lock);
        // Returns a copy, so the caller can look through it while decodes go on.
        return order;
    }
    size_t threadCount() const
    {
        const std::lock_guard guard(lock);
        return threads.size();
    }
    int32_t maxConcurrent() const
    {
        const std::lock_guard guard(lock);
        return maxInside;
    }
    int64_t totalCalls() const { return total.load(); }

    std::atomic<int32_t> threadStarts {0};

private:
    const std::vector<ImageSize> levelSizes;
    const ImageSize tileSize;
    const int32_t pixelFormat;

    // mutable so const readers such as callsFor can lock it; it guards every field below except
    // the atomic total.
    mutable std::mutex lock;
    std::condition_variable changed;
    // Starts open, so decodes run straight through unless a test closes the gate.
    bool gateOpen = true;
    int32_t inside = 0;
    int32_t maxInside = 0;
    // Counts every call for a key, including calls that fail, which is how tests see the number of
    // attempts.
    std::map<Key, int32_t> calls;
    std::map<Key, int32_t> failures;
    std::vector<Key> order;
    std::set<std::thread::id> threads;
    std::atomic<int64_t> total {0};
};
} // namespace corvane::test
