/*
 * Drives a tile thread against FakeTileLoader to pin down its rules: urgent and pending queues, a
 * results list, kind bits merged per tile position, failure parking, idle shutdown and restart,
 * and secondary workers. Most tests hold the worker inside one decode with the loader's gate, so
 * queued requests stay visible in snapshot(). They then open the gate and wait for results.
 * Fixture gives each test one level of 2560 × 2560 in 64 × 64 tiles. On destruction it reopens the
 * gate before stopping the thread.
 */
#include "core/vx_global.h"
#include "core/vx_tile_thread.h"
#include "tile_test_loader.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using corvane::test::FakeTileLoader;
using namespace std::chrono_literals;

namespace
{
// Waits far longer than any of these steps needs; the tests never depend on it passing.
constexpr auto patience = 30s;

struct Fixture
{
    vx_ptr<FakeTileLoader> loader = vx_make<FakeTileLoader>(std::vector<ImageSize> {{2560, 2560}},
                                                            ImageSize {64, 64}); // 40 x 40 tiles
    // The loader is shared with the thread, so tests read its counters and drive its gate while
    // the thread uses it.
    vx_ptr<vx_tile_thread> thread = vx_make<vx_tile_thread>(loader, 0, 0, PF_RGB);

    ~Fixture()
    {
        // The gate opens first, so a worker held in loadTile can return before the thread is
        // stopped.
        loader->openGate();
        thread->stop();
    }

    // Holds the thread in a decode of (39, 39) so that queued requests stay where they are.
    void block()
    {
        // Tile (39, 39) is the bottom-right corner of the 40 × 40 grid, and tests use it only
        // through this helper, so it keeps the worker busy without touching the positions under
        // test. waitInside makes sure the worker really is inside that decode before anything else
        // is queued.
        loader->closeGate();
        ASSERT_TRUE(thread->queueTile({39, 39, 0}, TILE_KIND_MAIN));
        ASSERT_TRUE(loader->waitInside(1));
    }

    void park(TilePosition position, int32_t kinds)
    {
        // Queues a tile and waits until its result is parked, where it stays until fetched or
        // trimmed.
        ASSERT_TRUE(thread->queueTile(position, kinds));
        ASSERT_TRUE(thread->waitForResult(position, kinds, patience));
    }
};

// Level 0 positions, column first.
TilePosition at(int32_t column, int32_t row)
{
    return {column, row, 0};
}

// Works on any of the snapshot's lists and returns the first entry at the position, or null. The
// pointer lives only as long as the list.
template <class List> const TileRequest* find(const List& list, TilePosition position)
{
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const TileRequest& entry)
                                 { return samePosition(entry.position, position); });
    return it == list.end() ? nullptr : &*it;
}

std::vector<std::string> threadNames()
{
    // Reads the comm name of each entry under the Linux per-thread directory; where that directory
    // does not open, the list stays empty.
    std::vector<std::string> names;
    if (DIR* dir = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(dir))
        {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name))
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}
} // namespace

TEST(TileThread, UrgentRequestsRunNewestFirstAndKeepThe128Newest)
{
    Fixture f;
    f.block();
    // Positions 1 to 130 run row by row over 40 columns: i = 130 is column 10, row 3, and i = 3 is
    // column 3, row 0.
    for (int32_t i = 1; i <= 130; ++i)
        ASSERT_TRUE(f.thread->queueTile(at(i % 40, i / 40), TILE_KIND_MAIN));
    const TileThreadSnapshot view = f.thread->snapshot();
    // The urgent queue keeps 128 entries, so the two oldest, i = 1 and 2, are dropped, leaving i =
    // 130 at the front and i = 3 at the back.
    ASSERT_EQ(view.urgent.size(), 128u);
    EXPECT_TRUE(samePosition(view.urgent.front().position, at(130 % 40, 130 / 40)));
    EXPECT_TRUE(samePosition(view.urgent.back().position, at(3, 0)));
    EXPECT_EQ(find(view.urgent, at(1, 0)), nullptr);
    EXPECT_EQ(find(view.urgent, at(2, 0)), nullptr);

    f.loader->openGate();
    ASSERT_TRUE(f.thread->waitForResult(at(3, 0), TILE_KIND_MAIN, patience));
    const auto order = f.loader->callOrder();
    // One held decode of (39, 39) plus 128 urgent decodes. The loop starts at k = 1 to skip that
    // first call and expects i = 130 down to 3, newest first.
    ASSERT_EQ(order.size(), 129u);
    for (int32_t i = 130, k = 1; i >= 3; --i, ++k)
        EXPECT_EQ(order[static_cast<size_t>(k)], std::make_tuple(0, i / 40, i % 40))
            << "call " << k;
    // A request dropped from the full queue is never decoded.
    EXPECT_EQ(f.loader->callsFor(1, 0, 0), 0);
}

TEST(TileThread, QueueRulesMergeKindsAndRefuseWhatIsInProgress)
{
    struct Case
    {
        const char* name;
        int32_t firstKinds;  // 0: nothing queued first
        int32_t secondKinds; // queued second
        bool expected;       // what the second queueTile returns
        int32_t urgentKinds; // kinds of the urgent entry afterwards, 0 for none
        int32_t pendingKinds;
    };
    // Kind 1 is main, 2 secondary and 4 magnifier. Kind 1 or 4 goes urgent and pulls a pending
    // entry at the same position along with its bits, while kind 2 alone waits in pending.
    const Case cases[] = {
        {"kind 1 over pending kind 2 moves to urgent with both", 2, 1, true, 3, 0},
        {"kind 2 over urgent kind 1 joins the urgent entry", 1, 2, true, 3, 0},
        {"kind 2 alone waits in pending", 0, 2, true, 0, 2},
        {"kind 2 twice stays one pending entry", 2, 2, true, 0, 2},
        {"kind 1 twice stays one urgent entry", 1, 1, true, 1, 0},
        {"kinds 0 are refused", 0, 0, false, 0, 0},
        {"magnifier kind 4 alone is urgent", 0, 4, true, 4, 0},
        {"kind 4 over pending kind 2 moves to urgent with both", 2, 4, true, 6, 0},
        {"kind 2 over urgent kind 4 joins the urgent entry", 4, 2, true, 6, 0},
        {"kind 4 over urgent kind 1 joins it", 1, 4, true, 5, 0},
        {"unknown kind bits alone are refused", 0, 8, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        // A fresh, blocked fixture per case, so the worker cannot take either request before the
        // snapshot is read.
        f.block();
        const TilePosition p = at(5, 6);
        if (c.firstKinds)
            ASSERT_TRUE(f.thread->queueTile(p, c.firstKinds)) << c.name;
        EXPECT_EQ(f.thread->queueTile(p, c.secondKinds), c.expected) << c.name;
        const TileThreadSnapshot view = f.thread->snapshot();
        const TileRequest* urgent = find(view.urgent, p);
        const TileRequest* pending = find(view.pending, p);
        EXPECT_EQ(urgent ? urgent->kinds : 0, c.urgentKinds) << c.name;
        EXPECT_EQ(pending ? pending->kinds : 0, c.pendingKinds) << c.name;
        // Merging must never leave two urgent entries for one position.
        EXPECT_EQ(std::count_if(view.urgent.begin(), view.urgent.end(),
                                [&](const TileRequest& e) { return samePosition(e.position, p); }),
                  c.urgentKinds ? 1 : 0)
            << c.name;
    }
}

TEST(TileThread, InProgressIsRefusedAndParkedResultsGainKinds)
{
    Fixture f;
    // (1, 1) is parked before blocking, so asking it for kind 2 adds that bit to the parked result
    // instead of queueing a second decode. (39, 39) is being decoded, so a request for it is
    // refused whatever its kind.
    f.park(at(1, 1), TILE_KIND_MAIN);
    f.block();
    EXPECT_FALSE(f.thread->queueTile({39, 39, 0}, TILE_KIND_MAIN));
    EXPECT_FALSE(f.thread->queueTile({39, 39, 0}, TILE_KIND_SECONDARY));
    EXPECT_TRUE(f.thread->queueTile(at(1, 1), TILE_KIND_SECONDARY));
    const TileThreadSnapshot view = f.thread->snapshot();
    ASSERT_NE(find(view.results, at(1, 1)), nullptr);
    EXPECT_EQ(find(view.results, at(1, 1))->kinds, TILE_KIND_BOTH);
    EXPECT_EQ(find(view.urgent, at(1, 1)), nullptr);
    EXPECT_EQ(f.loader->callsFor(1, 1, 0), 1);
}

TEST(TileThread, FetchTakesOneKindAtATime)
{
    Fixture f;
    f.loader->closeGate();
    // With the worker held on (0, 0), the kind 2 request for (2, 3) waits in pending, and the kind
    // 1 request then moves it to urgent with both bits. It is decoded once.
    ASSERT_TRUE(f.thread->queueTile(at(0, 0), TILE_KIND_MAIN)); // held at the gate
    ASSERT_TRUE(f.loader->waitInside(1));
    ASSERT_TRUE(f.thread->queueTile(at(2, 3), TILE_KIND_SECONDARY));
    ASSERT_TRUE(f.thread->queueTile(at(2, 3), TILE_KIND_MAIN));
    f.loader->openGate();
    ASSERT_TRUE(f.thread->waitForResult(at(2, 3), TILE_KIND_BOTH, patience));

    TileRequest out;
    // Fetching takes away only the asked-for bit; the entry stays in results until no bit is left.
    ASSERT_TRUE(f.thread->fetchResult(at(2, 3), TILE_KIND_MAIN, out));
    ASSERT_TRUE(out.container);
    EXPECT_EQ(out.container->getWidth(), 64);
    EXPECT_FALSE(f.thread->fetchResult(at(2, 3), TILE_KIND_MAIN, out));
    ASSERT_NE(find(f.thread->snapshot().results, at(2, 3)), nullptr);
    EXPECT_EQ(find(f.thread->snapshot().results, at(2, 3))->kinds, TILE_KIND_SECONDARY);
    EXPECT_TRUE(f.thread->fetchResult(at(2, 3), TILE_KIND_SECONDARY, out));
    EXPECT_EQ(find(f.thread->snapshot().results, at(2, 3)), nullptr);
}

TEST(TileThread, MagnifierRequestsAreDecodedAndCollectedByTheirOwnKind)
{
    // The magnifier shares the document's threads: its tiles must arrive while the main view's
    // and the navigator's stay parked for them.
    Fixture f;
    f.park(at(7, 8), TILE_KIND_MAGNIFIER);
    // The main request finds the magnifier's parked result and joins it, so the tile is decoded
    // only once.
    ASSERT_TRUE(f.thread->queueTile(at(7, 8), TILE_KIND_MAIN));
    TileRequest out;
    ASSERT_TRUE(f.thread->fetchResult(at(7, 8), TILE_KIND_MAGNIFIER, out));
    ASSERT_TRUE(out.container);
    EXPECT_EQ(out.container->getWidth(), 64);
    EXPECT_FALSE(f.thread->fetchResult(at(7, 8), TILE_KIND_MAGNIFIER, out));
    EXPECT_TRUE(f.thread->fetchResult(at(7, 8), TILE_KIND_MAIN, out));
    EXPECT_EQ(f.loader->callsFor(7, 8, 0), 1);
    // Cancelling the magnifier's requests leaves the main view's alone.
    f.block();
    ASSERT_TRUE(f.thread->queueTile(at(1, 2), TILE_KIND_MAGNIFIER));
    ASSERT_TRUE(f.thread->queueTile(at(2, 2), TILE_KIND_MAIN));
    f.thread->cancelRequests(TILE_KIND_MAGNIFIER);
    const TileThreadSnapshot view = f.thread->snapshot();
    EXPECT_EQ(find(view.urgent, at(1, 2)), nullptr);
    EXPECT_NE(find(view.urgent, at(2, 2)), nullptr);
}

TEST(TileThread, TrimmingKeepsTheLast15ResultsUnlessForced)
{
    Fixture f;
    for (int32_t i = 0; i < 20; ++i)
        f.park(at(i, 1), TILE_KIND_MAIN);
    f.thread->trimResults(TILE_KIND_MAIN, false);
    auto view = f.thread->snapshot();
    ASSERT_EQ(view.results.size(), 15u);
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_TRUE(samePosition(view.results[static_cast<size_t>(i)].position, at(i + 5, 1)));
    // Another kind's trim leaves kind 1 alone.
    f.thread->trimResults(TILE_KIND_SECONDARY, true);
    EXPECT_EQ(f.thread->snapshot().results.size(), 15u);
    // Every parked result has kind 1, so a forced trim of kind 1 empties the list.
    f.thread->trimResults(TILE_KIND_MAIN, true);
    EXPECT_TRUE(f.thread->snapshot().results.empty());
}

TEST(TileThread, CancellingDropsOnlyTheGivenKind)
{
    Fixture f;
    f.block();
    ASSERT_TRUE(f.thread->queueTile(at(1, 0), TILE_KIND_SECONDARY));
    ASSERT_TRUE(f.thread->queueTile(at(2, 0), TILE_KIND_MAIN));
    ASSERT_TRUE(f.thread->queueTile(at(3, 0), TILE_KIND_SECONDARY));
    ASSERT_TRUE(f.thread->queueTile(at(3, 0), TILE_KIND_MAIN)); // urgent, kinds 3
    // (3, 0) is urgent with kinds 3 and (1, 0) is pending with kind 2. Cancelling kind 1 drops (2,
    // 0) and strips bit 1 from (3, 0), which stays urgent with kind 2.
    f.thread->cancelRequests(TILE_KIND_MAIN);
    auto view = f.thread->snapshot();
    ASSERT_EQ(view.urgent.size(), 1u);
    EXPECT_TRUE(samePosition(view.urgent[0].position, at(3, 0)));
    EXPECT_EQ(view.urgent[0].kinds, TILE_KIND_SECONDARY);
    ASSERT_EQ(view.pending.size(), 1u);
    f.thread->cancelRequests(TILE_KIND_SECONDARY);
    view = f.thread->snapshot();
    EXPECT_TRUE(view.urgent.empty());
    EXPECT_TRUE(view.pending.empty());
}

TEST(TileThread, TileThatAlwaysFailsIsParkedAfterThreeAttemptsAndTheThreadGoesIdle)
{
    for (int32_t kinds : {int32_t {TILE_KIND_MAIN}, int32_t {TILE_KIND_SECONDARY}})
    {
        Fixture f;
        // A short idle timeout lets the worker end soon after its queue runs dry.
        f.thread->setIdleTimeout(20ms);
        // times defaults to -1, so (3, 3) fails on every attempt.
        f.loader->failTile(3, 3, 0);
        ASSERT_TRUE(f.thread->queueTile(at(3, 3), kinds));
        ASSERT_TRUE(f.thread->queueTile(at(4, 4), kinds));
        ASSERT_TRUE(f.thread->waitForResult(at(3, 3), kinds, patience));
        ASSERT_TRUE(f.thread->waitForResult(at(4, 4), kinds, patience));
        EXPECT_TRUE(f.thread->isFailed(at(3, 3))) << "kinds " << kinds;
        EXPECT_FALSE(f.thread->isFailed(at(4, 4)));
        // waitForResult returns even for the failed tile. Yet that tile gives nothing to fetch and
        // refuses new requests and direct decodes.
        EXPECT_EQ(f.loader->callsFor(3, 3, 0), vx_tile_thread::maxAttempts);
        EXPECT_FALSE(f.thread->queueTile(at(3, 3), kinds));
        TileRequest out;
        EXPECT_FALSE(f.thread->fetchResult(at(3, 3), kinds, out));
        EXPECT_FALSE(f.thread->decodeNow(at(3, 3), out));

        // With nothing left to do every worker leaves, so no more decodes can happen.
        ASSERT_TRUE(f.thread->waitUntilIdle(patience));
        EXPECT_FALSE(f.thread->isRunning());
        EXPECT_EQ(f.loader->callsFor(3, 3, 0), vx_tile_thread::maxAttempts);
        // maxAttempts calls for (3, 3) plus the one decode of (4, 4); nothing is decoded after the
        // worker has left.
        EXPECT_EQ(f.loader->totalCalls(), vx_tile_thread::maxAttempts + 1);
        // Bounds that take in (3, 3) report the failure; bounds starting at 4, 4 do not.
        EXPECT_TRUE(f.thread->hasFailedWithin(0, 2, 2, 4, 4));
        EXPECT_FALSE(f.thread->hasFailedWithin(0, 4, 4, 8, 8));
    }
}

TEST(TileThread, TransientFailureIsRetriedAtOnce)
{
    Fixture f;
    // Two failures and then a success. The thread retries without a new request, makes three calls
    // in all, and does not mark the tile failed.
    f.loader->failTile(2, 2, 0, 2);
    ASSERT_TRUE(f.thread->queueTile(at(2, 2), TILE_KIND_MAIN));
    ASSERT_TRUE(f.thread->waitForResult(at(2, 2), TILE_KIND_MAIN, patience));
    EXPECT_FALSE(f.thread->isFailed(at(2, 2)));
    EXPECT_EQ(f.loader->callsFor(2, 2, 0), 3);
    TileRequest out;
    EXPECT_TRUE(f.thread->fetchResult(at(2, 2), TILE_KIND_MAIN, out));
}

TEST(TileThread, IdleThreadEndsAndTheNextRequestStartsItAgain)
{
    for (TileThreadIdleWait mode : {TileThreadIdleWait::signal, TileThreadIdleWait::poll})
    {
        Fixture f;
        // Both idle wait modes run the same steps; the poll mode gets a longer timeout.
        f.thread->setIdleWait(mode);
        f.thread->setIdleTimeout(mode == TileThreadIdleWait::poll ? 100ms : 20ms);
        f.park(at(0, 0), TILE_KIND_MAIN);
        ASSERT_TRUE(f.thread->waitUntilIdle(patience));
        EXPECT_FALSE(f.thread->isRunning());
        // The first request starts the worker once. After the worker ends from idleness, the next
        // request starts it again, so both the thread's count and the loader's onThreadStart count
        // reach 2.
        EXPECT_EQ(f.thread->getStartCount(), 1);
        f.park(at(1, 0), TILE_KIND_MAIN);
        EXPECT_EQ(f.thread->getStartCount(), 2);
        EXPECT_EQ(f.loader->threadStarts.load(), 2);
    }
}

TEST(TileThread, StoppedThreadRestartsOnTheNextRequest)
{
    Fixture f;
    f.park(at(0, 0), TILE_KIND_MAIN);
    f.thread->stop();
    EXPECT_FALSE(f.thread->isRunning());
    // A stopped thread needs no explicit start: queueing alone brings the worker back.
    f.park(at(1, 0), TILE_KIND_MAIN);
    EXPECT_EQ(f.thread->getStartCount(), 2);
}

TEST(TileThread, DecodeNowPeeksAtResultsAndOtherwiseDecodesOnTheCaller)
{
    Fixture f;
    TileRequest out;
    // Decoding on the calling thread starts no worker and parks nothing.
    ASSERT_TRUE(f.thread->decodeNow(at(7, 7), out));
    ASSERT_TRUE(out.container);
    EXPECT_EQ(f.thread->getStartCount(), 0);
    EXPECT_TRUE(f.thread->snapshot().results.empty());

    f.park(at(8, 8), TILE_KIND_MAIN);
    // A parked result is read without a new decode and stays parked, since fetchResult still finds
    // it.
    ASSERT_TRUE(f.thread->decodeNow(at(8, 8), out));
    EXPECT_EQ(f.loader->callsFor(8, 8, 0), 1);
    EXPECT_TRUE(f.thread->fetchResult(at(8, 8), TILE_KIND_MAIN, out));

    f.loader->failTile(9, 9, 0);
    // Direct decodes count toward the same attempt limit. After maxAttempts failed calls the tile
    // is marked failed, and the two extra calls fail without reaching the loader.
    for (int32_t i = 0; i < vx_tile_thread::maxAttempts + 2; ++i)
        EXPECT_FALSE(f.thread->decodeNow(at(9, 9), out));
    EXPECT_TRUE(f.thread->isFailed(at(9, 9)));
    EXPECT_EQ(f.loader->callsFor(9, 9, 0), vx_tile_thread::maxAttempts);
}

TEST(TileThread, CurrentLevelIsPrefetchedAsBackgroundWorkOnStart)
{
    Fixture f;
    // Without any queueTile, the tiles the test then waits for (columns 0 to 2, rows 0 to 1)
    // arrive as kind 2 results after start.
    f.thread->setCurrentLevel(3, 2, 0);
    ASSERT_TRUE(f.thread->start());
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t column = 0; column < 3; ++column)
            ASSERT_TRUE(f.thread->waitForResult(at(column, row), TILE_KIND_SECONDARY, patience));
    const auto view = f.thread->snapshot();
    EXPECT_EQ(view.results.size(), 6u);
    for (const TileRequest& entry : view.results)
        EXPECT_EQ(entry.kinds, TILE_KIND_SECONDARY);
}

TEST(TileThread, SecondaryThreadsDecodeInParallelAndCarryTheirNames)
{
    vx_ptr<vx_global> global;
    vx_getGlobal(global);
    if (global->getProcessorCount() <= 1)
        GTEST_SKIP() << "one processor: no secondary threads";
    Fixture f;
    f.thread->startSecondaryThreads(true, true);
    f.loader->closeGate();
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(f.thread->queueTile(at(i, 5), TILE_KIND_MAIN));
    // Three decodes held at once means three threads are inside loadTile: the main worker and two
    // secondaries.
    ASSERT_TRUE(f.loader->waitInside(3));
    const auto names = threadNames();
    // The names are read while all three threads are held, so none has ended yet.
    EXPECT_EQ(std::count(names.begin(), names.end(), "TileThread"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "SecondaryThread"), 2);
    f.loader->openGate();
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(f.thread->waitForResult(at(i, 5), TILE_KIND_MAIN, patience));
    // Each of the three held decodes ran on its own thread.
    EXPECT_EQ(f.loader->threadCount(), 3u);

    f.thread->stopSecondaryThreads();
    // Once the secondaries stop, the main worker still starts and goes idle on its own.
    EXPECT_EQ(f.thread->snapshot().secondariesRunning, 0);
    f.thread->setIdleTimeout(20ms);
    f.thread->start();
    EXPECT_TRUE(f.thread->waitUntilIdle(patience));
}

TEST(TileThread, FinalReleaseWaitsForADecodeInFlight)
{
    auto loader = vx_make<FakeTileLoader>(std::vector<ImageSize> {{256, 256}}, ImageSize {64, 64});
    auto thread = vx_make<vx_tile_thread>(loader, 0, 0, PF_RGB);
    thread->startSecondaryThreads(false, true);
    loader->closeGate();
    ASSERT_TRUE(thread->queueTile(at(0, 0), TILE_KIND_MAIN));
    ASSERT_TRUE(thread->queueTile(at(1, 0), TILE_KIND_MAIN));
    ASSERT_TRUE(loader->waitInside(1));
    // The last reference is dropped on another thread while a decode is held, so the test can open
    // the gate in the meantime. join returns once that release has waited out the decode.
    std::thread releaser([&] { thread = nullptr; });
    loader->openGate();
    releaser.join();
    // Only the held decode is certain; the second request may or may not have run before the
    // release.
    EXPECT_GE(loader->totalCalls(), 1);
}
