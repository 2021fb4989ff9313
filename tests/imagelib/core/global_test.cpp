/*
 * Checks the process-wide vx_global in four ways. Concurrent first calls to vx_getGlobal must all
 * obtain one object. Only decoder kind 0 may be selected, and the J2K decoder must stay
 * VX_J2K_PLATFORM. The processor count must follow std::thread::hardware_concurrency. The shared
 * handler's reference counts must move as expected when it is set, read and replaced.
 */
#include "core/vx_global.h"
#include "core/vx_result.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(Global, FirstCallsFromManyThreadsShareOneInstance)
{
    constexpr int threads = 8;
    std::vector<vx_global*> seen(threads, nullptr);
    std::atomic<int> ready {0};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(
            [&, i]
            {
                // Each thread announces itself and spins until all eight have done so, so that
                // their vx_getGlobal calls race as closely as possible.
                ready.fetch_add(1);
                while (ready.load() < threads)
                    std::this_thread::yield();
                vx_ptr<vx_global> g;
                vx_getGlobal(g);
                seen[i] = g.get();
            });
    for (auto& t : pool)
        t.join();
    vx_ptr<vx_global> mine;
    vx_getGlobal(mine);
    ASSERT_TRUE(mine);
    for (auto* p : seen)
        EXPECT_EQ(p, mine.get());
    // At least two references: this test's own and the one the process holds.
    EXPECT_GE(mine->useCount(), 2) << "the process keeps its own reference";
}

TEST(Global, OnlyThePlatformDecoderCanBeSelected)
{
    struct Case
    {
        int32_t kind;
        int rc;
        const char* message;
    };
    const Case cases[] = {
        {1, VX_FAILED, "JASPER JPEG2000 decoder not available\n"},
        {2, VX_FAILED, "OpenJPEG JPEG2000 decoder not available\n"},
        {3, VX_FAILED, "Unsupported J2K decoder\n"},
        {-1, VX_FAILED, "Unsupported J2K decoder\n"},
        {0, VX_OK, ""},
    };
    vx_ptr<vx_global> g;
    vx_getGlobal(g);
    EXPECT_EQ(g->getJ2KDecoder(), VX_J2K_PLATFORM);
    for (const auto& c : cases)
    {
        // Stderr is captured per case, so each message is matched to its own kind.
        testing::internal::CaptureStderr();
        EXPECT_EQ(g->selectJ2KDecoder(c.kind), c.rc) << "kind " << c.kind;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << "kind " << c.kind;
        EXPECT_EQ(g->getJ2KDecoder(), VX_J2K_PLATFORM) << "kind " << c.kind;
    }
}

TEST(Global, ProcessorCountIsTheSystemsAndNeverZero)
{
    vx_ptr<vx_global> g;
    vx_getGlobal(g);
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0 when the count is unknown; the global then reports 1.
    EXPECT_EQ(g->getProcessorCount(), n == 0 ? 1 : static_cast<int32_t>(n));
}

TEST(Global, SharedHandlerIsCountedAndReplaced)
{
    vx_ptr<vx_global> g;
    vx_getGlobal(g);
    auto sentinel = vx_make<vx_refcount>();
    vx_ptr<vx_refcount> out = sentinel;
    // Relies on no handler being installed at this point; the test sets it back to null at its
    // end.
    g->getSharedHandler(out);
    EXPECT_EQ(out, sentinel) << "no handler installed: out is left alone";
    out = nullptr;

    auto first = vx_make<vx_refcount>();
    g->setSharedHandler(first);
    // Two references: the test's and the one the global now holds.
    EXPECT_EQ(first->useCount(), 2);
    g->getSharedHandler(out);
    EXPECT_EQ(out, first);
    EXPECT_EQ(first->useCount(), 3);
    out = nullptr;

    auto second = vx_make<vx_refcount>();
    g->setSharedHandler(second);
    EXPECT_EQ(first->useCount(), 1) << "the old handler is released";
    EXPECT_EQ(second->useCount(), 2);

    g->setSharedHandler(nullptr);
    EXPECT_EQ(second->useCount(), 1);
}
