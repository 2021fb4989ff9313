// The block cache of remote files on its own: one fetch per block whatever the number of
// readers, failures handed to the readers that waited, least-recently-used eviction, runs of
// neighbours, cancel.

#include "net/http_block_cache.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
// A shared, read-only block of size bytes, all equal to value. Ten bytes lets the capacity tests
// count blocks from bytes.
HttpBlockCache::Bytes blockOf(uint8_t value, size_t size = 10)
{
    return std::make_shared<const std::vector<uint8_t>>(size, value);
}
} // namespace

// The cache holds 1000 bytes with runs of at most 16 blocks. The first reader of missing block 0
// claims it. Eight more readers of that block must claim nothing. Whether they wait or arrive
// after fill, each must get the filled bytes.
TEST(HttpBlockCache, ManyReadersOfOneMissingBlockShareOneFetch)
{
    HttpBlockCache cache(1000, 16);
    const HttpBlockCache::Step mine = cache.next(0, 0);
    ASSERT_EQ(mine.claimFirst, 0);
    ASSERT_EQ(mine.claimCount, 1);

    std::atomic<int> claims {0}, served {0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i)
        readers.emplace_back(
            [&]
            {
                const HttpBlockCache::Step step = cache.next(0, 0);
                if (step.claimCount > 0)
                    ++claims;
                if (step.ready && step.ready->at(0) == 7)
                    ++served;
            });
    cache.fill(0, {blockOf(7)});
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(claims.load(), 0);
    EXPECT_EQ(served.load(), 8);
}

// Block 3 is claimed first, so the waiter's next call blocks. The loop spins until the cache
// counts it as waiting, so the failure reaches a waiter rather than a late reader.
TEST(HttpBlockCache, AFailedFetchReachesItsWaitersAndTheNextReaderTriesAgain)
{
    HttpBlockCache cache(1000, 16);
    ASSERT_EQ(cache.next(3, 3).claimCount, 1);
    std::string seen;
    std::thread waiter([&] { seen = cache.next(3, 3).failure; });
    // A reader arriving after the failure would try again itself: fail only once it waits.
    while (cache.waitingReaders() == 0)
        std::this_thread::yield();
    cache.fail(3, 1, "the server answered 500 Internal Server Error");
    waiter.join();
    EXPECT_EQ(seen, "the server answered 500 Internal Server Error");

    // After a failure the block is missing again, so the next reader claims it instead of getting
    // the old reason.
    const HttpBlockCache::Step again = cache.next(3, 3);
    EXPECT_EQ(again.claimFirst, 3);
    EXPECT_EQ(again.claimCount, 1);
}

// A claim starts at the read's first block and runs over missing blocks. It stops before a cached
// one, at maxRun blocks, or at the read's end. For example, a read of 2..40 with maxRun 4 claims
// blocks 2..5, and a read of 0..5 with block 3 cached claims 0..2.
TEST(HttpBlockCache, ClaimsRunOverMissingNeighboursUpToWhatIsCachedOrTheLongestRun)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> cached;
        int64_t first, last, maxRun;
        int64_t expectedCount;
    };
    const Case cases[] = {
        {"the whole read", {}, 0, 5, 16, 6},
        {"stops at a cached block", {3}, 0, 5, 16, 3},
        {"at most the longest run", {}, 2, 40, 4, 4},
        {"only what the read needs", {}, 7, 7, 16, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HttpBlockCache cache(1000, c.maxRun);
        for (const int64_t block : c.cached)
        {
            // A block becomes cached only through a claim followed by fill.
            ASSERT_EQ(cache.next(block, block).claimCount, 1);
            cache.fill(block, {blockOf(1)});
        }
        const HttpBlockCache::Step step = cache.next(c.first, c.last);
        EXPECT_EQ(step.claimFirst, c.first);
        EXPECT_EQ(step.claimCount, c.expectedCount);
    }
}

TEST(HttpBlockCache, KeepsTheRecentlyUsedBlocksWithinItsCapacity)
{
    // Blocks 0..2 fill the 30 bytes. Reading block 0 makes block 1 the oldest, so filling block 3
    // evicts block 1. That leaves blocks 0, 2 and 3, and block 1 must be claimed again.
    HttpBlockCache cache(30, 16); // three blocks of 10 bytes
    ASSERT_EQ(cache.next(0, 2).claimCount, 3);
    cache.fill(0, {blockOf(0), blockOf(1), blockOf(2)});
    ASSERT_TRUE(cache.next(0, 0).ready); // block 0 is now the most recent
    ASSERT_EQ(cache.next(3, 3).claimCount, 1);
    cache.fill(3, {blockOf(3)});

    EXPECT_EQ(cache.bytesHeld(), 30);
    EXPECT_EQ(cache.blocksHeld(), 3);
    EXPECT_TRUE(cache.next(0, 0).ready);
    EXPECT_TRUE(cache.next(3, 3).ready);
    EXPECT_EQ(cache.next(1, 1).claimCount, 1) << "block 1 was the least recently used";
}

TEST(HttpBlockCache, BytesHandedOutOutliveTheirEviction)
{
    // The cache has room for one 10-byte block. Filling block 1 evicts block 0, but the shared
    // pointer taken earlier still owns its bytes, so held->at(9) is 5.
    HttpBlockCache cache(10, 16);
    ASSERT_EQ(cache.next(0, 0).claimCount, 1);
    cache.fill(0, {blockOf(5)});
    const HttpBlockCache::Bytes held = cache.next(0, 0).ready;
    ASSERT_EQ(cache.next(1, 1).claimCount, 1);
    cache.fill(1, {blockOf(6)});
    ASSERT_TRUE(held);
    EXPECT_EQ(held->at(9), 5);
    EXPECT_EQ(cache.blocksHeld(), 1);
}

TEST(HttpBlockCache, CancelWakesEveryWaiterAndFailsLaterReads)
{
    HttpBlockCache cache(1000, 16);
    ASSERT_EQ(cache.next(0, 0).claimCount, 1);
    std::vector<std::string> seen(4);
    std::vector<std::thread> waiters;
    for (size_t i = 0; i < seen.size(); ++i)
        waiters.emplace_back([&, i] { seen[i] = cache.next(0, 0).failure; });
    while (cache.waitingReaders() < 2)
        std::this_thread::yield();
    cache.cancel("stopped");
    for (auto& waiter : waiters)
        waiter.join();
    for (const auto& reason : seen)
        EXPECT_EQ(reason, "stopped");
    EXPECT_EQ(cache.next(5, 5).failure, "stopped");
}
