/*
 * Tests that QuitSignals routes SIGTERM and SIGINT to its callback, that a second object made
 * while the first is alive stays inactive, and that the SIGTERM disposition present beforehand is
 * restored when the object is destroyed.
 */
#include "QuitSignals.h"

#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>

TEST(QuitSignals, TermAndIntReachTheCallbackAndOldHandlersComeBack)
{
    struct sigaction before
    {
    };
    // The disposition is recorded here so that it can be compared after the object is destroyed.
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);

    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    {
        QuitSignals signals(
            [&]
            {
                std::lock_guard lock(mutex);
                ++calls;
                changed.notify_all();
            });
        ASSERT_TRUE(signals.isActive());
        QuitSignals second([] {});
        EXPECT_FALSE(second.isActive()) << "one handler per process";

        for (int signal : {SIGTERM, SIGINT})
        {
            // The callback need not have run when raise returns, so the test waits on the
            // condition variable for the count to rise by one, with a 60 s guard.
            const int expected = calls + 1;
            ASSERT_EQ(::raise(signal), 0);
            std::unique_lock lock(mutex);
            ASSERT_TRUE(
                changed.wait_for(lock, std::chrono::seconds(60), [&] { return calls == expected; }))
                << "signal " << signal;
        }
    }

    struct sigaction after
    {
    };
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}
