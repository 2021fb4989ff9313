// A tile thread that runs out of memory while it files a request fails that request and goes
// on; it must never end the process. Allocation failures are made on purpose here, so this test
// has a program of its own: it replaces the global allocation functions.
#include "core/vx_tile_thread.h"
#include "tile_test_loader.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace
{
// The next this many allocations of the thread fail.
thread_local int failingAllocations = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (failingAllocations > 0)
    {
        --failingAllocations;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
using corvane::test::FakeTileLoader;

// Fails the chosen tile, and leaves its thread without memory for the next allocation: the
// failure is then counted with no memory to count it in.
class StarvingLoader : public FakeTileLoader
{
public:
    using FakeTileLoader::FakeTileLoader;

    bool loadTile(int32_t column, int32_t row, int32_t level, int32_t image,
                  imageContainer* container, int32_t format) override
    {
        const bool loaded = FakeTileLoader::loadTile(column, row, level, image, container, format);
        if (column == 0 && row == 0)
        {
            failingAllocations = 1;
            return false;
        }
        return loaded;
    }
};
} // namespace

TEST(TileThreadMemory, AnAllocationFailureFailsTheTileNotTheProcess)
{
    vx_ptr<StarvingLoader> loader(new StarvingLoader({{256, 256}}, {64, 64}));
    loader->openGate();
    vx_ptr<vx_tile_thread> thread(new vx_tile_thread(loader, 0, 0, PF_RGB));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(thread->queueTile({0, 0, 0}, TILE_KIND_MAIN));
    thread->waitForResult({0, 0, 0}, TILE_KIND_MAIN, std::chrono::milliseconds(500));

    // The thread goes on with the next tile.
    ASSERT_TRUE(thread->queueTile({1, 0, 0}, TILE_KIND_MAIN));
    ASSERT_TRUE(thread->waitForResult({1, 0, 0}, TILE_KIND_MAIN, std::chrono::seconds(10)));
    TileRequest result;
    EXPECT_TRUE(thread->fetchResult({1, 0, 0}, TILE_KIND_MAIN, result));
    thread->stop();
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Tile 0,0 of level 0: out of memory\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}
