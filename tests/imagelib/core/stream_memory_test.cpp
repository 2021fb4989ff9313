/*
 * Tests the two memory streams. The read-only stream over a byte span clamps every seek into the
 * content, reads what is left, writes nothing and copies all its bytes whatever the position. The
 * write stream grows its content with zeros when a seek or write goes past the end, refuses seeks
 * whose target cannot be reached, reserves a grow step beyond what is needed, and on close empties
 * its content but keeps its capacity.
 */
#include "core/vx_memory_stream.h"
#include "core/vx_memory_write_stream.h"

#include <array>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
// The extremes of int64_t probe seeks whose target sum would overflow.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A seek case: move to start from the beginning, then seek by offset from origin and expect
// position expected.
struct SeekCase
{
    const char* name;
    int64_t start;
    int64_t offset;
    int origin;
    int64_t expected;
};

// Bytes counting up from 1, so byte i holds i + 1 for the sizes used here.
std::vector<uint8_t> counting(size_t n)
{
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), uint8_t {1});
    return bytes;
}
} // namespace

TEST(MemoryStream, SeeksClampToTheContent)
{
    // On 10 bytes every seek succeeds and lands in 0 to 10: from 4, current -6 gives -2 and stops
    // at 0, end -3 gives 7, and an unknown origin leaves the position at 4.
    const SeekCase cases[] = {
        {"start beyond the end", 4, 15, 0, 10},
        {"start negative", 4, -5, 0, 0},
        {"start inside", 0, 4, 0, 4},
        {"start far", 4, kMax, 0, 10},
        {"current forward", 4, 3, 1, 7},
        {"current past the end", 4, 20, 1, 10},
        {"current back", 4, -2, 1, 2},
        {"current before the start", 4, -6, 1, 0},
        {"current zero", 4, 0, 1, 4},
        {"current most negative", 4, kMin, 1, 0},
        {"end back three", 4, -3, 2, 7},
        {"end back past the start", 4, -20, 2, 0},
        {"end back exactly the size", 4, -10, 2, 0},
        {"end most negative", 4, kMin, 2, 0},
        {"end forward", 4, 5, 2, 10},
        {"end zero", 4, 0, 2, 10},
        {"unknown origin", 4, 3, 7, 4},
    };
    const auto bytes = counting(10);
    for (const auto& c : cases)
    {
        vx_ptr<vx_stream> s;
        // A fresh stream per case so no position carries over.
        ASSERT_EQ(vx_createMemoryStream(bytes, s), VX_OK);
        ASSERT_EQ(s->seek(c.start, 0), 0);
        EXPECT_EQ(s->seek(c.offset, c.origin), 0) << c.name;
        EXPECT_EQ(s->tell(), c.expected) << c.name;
    }
}

TEST(MemoryStream, ReadsWhatIsLeftAndRefusesWrites)
{
    const auto bytes = counting(10);
    vx_ptr<vx_stream> s;
    ASSERT_EQ(vx_createMemoryStream(bytes, s), VX_OK);
    EXPECT_EQ(s->useCount(), 1);
    ASSERT_EQ(s->seek(7, 0), 0);
    std::array<uint8_t, 8> buf {};
    // From 7 of 10 bytes, three remain, holding values 8 to 10.
    EXPECT_EQ(s->read(buf), 3);
    EXPECT_EQ(buf[0], 8);
    EXPECT_EQ(buf[2], 10);
    EXPECT_TRUE(s->atEnd());
    EXPECT_EQ(s->read(buf), 0);
    // Writes are refused by returning 0, not -1.
    EXPECT_EQ(s->write(buf), 0);
    EXPECT_EQ(s->size(), 10);
    EXPECT_EQ(s->tell(), 10) << "size() must keep the position";

    EXPECT_EQ(s->close(), VX_OK);
    // After close the stream reads as empty at position 0.
    EXPECT_EQ(s->tell(), 0);
    EXPECT_EQ(s->read(buf), 0);
}

TEST(MemoryStream, FactoryRefusesNullBytes)
{
    vx_ptr<vx_stream> s;
    // A default span has a null data pointer and is refused, leaving the pointer null.
    EXPECT_EQ(vx_createMemoryStream({}, s), VX_FAILED);
    EXPECT_FALSE(s);
}

TEST(MemoryStream, CopyToWritesTheWholeContentWhateverThePosition)
{
    const auto bytes = counting(10);
    vx_ptr<vx_stream> s;
    ASSERT_EQ(vx_createMemoryStream(bytes, s), VX_OK);
    // From position 6 the copy still holds all 10 bytes, and the position is restored.
    ASSERT_EQ(s->seek(6, 0), 0);
    vx_ptr<vx_memoryWriteStream> target;
    ASSERT_EQ(vx_createMemoryWriteStream(64, target), VX_OK);
    EXPECT_EQ(s->copyTo(target.get()), VX_OK);
    EXPECT_EQ(std::vector<uint8_t>(target->content().begin(), target->content().end()), bytes);
    EXPECT_EQ(s->tell(), 6);

    EXPECT_EQ(s->copyTo(nullptr), VX_FAILED);
    EXPECT_EQ(s->copyTo(s.get()), VX_FAILED);
    vx_ptr<vx_stream> readOnly;
    ASSERT_EQ(vx_createMemoryStream(bytes, readOnly), VX_OK);
    EXPECT_EQ(s->copyTo(readOnly.get()), VX_FAILED) << "nothing arrived: not a success";
}

TEST(MemoryWriteStream, SeeksGrowTheContentWithZeros)
{
    // Expected return code, position and content size after one seek. Targets past the end grow
    // the content: end plus 10 gives 60 bytes, current 10 plus 45 gives 55. Negative targets clamp
    // to 0, while 2^32 from the start, or kMax from the current position or end, fails with -1 and
    // changes nothing.
    struct Case
    {
        const char* name;
        int64_t offset;
        int origin;
        int rc;
        int64_t position;
        size_t size;
    };
    // Every row starts from 50 bytes of content at position 10.
    const Case cases[] = {
        {"start beyond the end", 100, 0, 0, 100, 100},
        {"start negative", -1, 0, 0, 0, 50},
        {"end", 0, 2, 0, 50, 50},
        {"end forward", 10, 2, 0, 60, 60},
        {"end back", -20, 2, 0, 30, 50},
        {"end back past the start", -60, 2, 0, 0, 50},
        {"end most negative", kMin, 2, 0, 0, 50},
        {"current forward", 5, 1, 0, 15, 50},
        {"current past the end", 45, 1, 0, 55, 55},
        {"current back past the start", -20, 1, 0, 0, 50},
        {"current zero", 0, 1, 0, 10, 50},
        {"unknown origin", 5, 9, 0, 10, 50},
        {"start beyond 32 bits", int64_t {1} << 32, 0, -1, 10, 50},
        {"current far", kMax, 1, -1, 10, 50},
        {"end far", kMax, 2, -1, 10, 50},
    };
    const auto fill = counting(50);
    for (const auto& c : cases)
    {
        vx_ptr<vx_memoryWriteStream> s;
        ASSERT_EQ(vx_createMemoryWriteStream(64, s), VX_OK);
        ASSERT_EQ(s->write(fill), 50);
        ASSERT_EQ(s->seek(10, 0), 0);
        EXPECT_EQ(s->seek(c.offset, c.origin), c.rc) << c.name;
        EXPECT_EQ(s->tell(), c.position) << c.name;
        ASSERT_EQ(s->content().size(), c.size) << c.name;
        // Original bytes must survive and every added byte must be zero.
        for (size_t i = 0; i < c.size; ++i)
            ASSERT_EQ(s->content()[i], i < 50 ? fill[i] : 0) << c.name << " byte " << i;
    }
}

TEST(MemoryWriteStream, EdgeCasesOfTheGrowthRule)
{
    vx_ptr<vx_memoryWriteStream> s;
    ASSERT_EQ(vx_createMemoryWriteStream(64, s), VX_OK);
    // A new stream is empty, yet reserves at least 4096 bytes even with a step of 64.
    EXPECT_EQ(s->content().size(), 0u);
    EXPECT_GE(s->capacity(), 4096u);

    // A seek to 100 on empty content fills 100 zero bytes and reserves at least the step beyond
    // them.
    ASSERT_EQ(s->seek(100, 0), 0);
    EXPECT_EQ(s->content().size(), 100u);
    EXPECT_GE(s->capacity(), 100u + 64u);
    const uint8_t four[4] = {1, 2, 3, 4};
    EXPECT_EQ(s->write(four), 4);
    EXPECT_EQ(s->content().size(), 104u);
    EXPECT_EQ(s->tell(), 104);
    EXPECT_EQ(s->content()[103], 4);
    EXPECT_EQ(s->write(std::span<const uint8_t>()), 0);

    // Growing past the capacity reserves the missing amount plus the step, so the next appends
    // within the step do not move the buffer.
    const std::vector<uint8_t> big(5000, 7);
    ASSERT_EQ(s->write(big), 5000);
    EXPECT_GE(s->capacity(), 5104u + 64u);
    const uint8_t* before = s->content().data();
    // Sixteen appends of four bytes fill exactly the 64-byte step.
    for (int i = 0; i < 64 / 4; ++i)
        ASSERT_EQ(s->write(four), 4);
    EXPECT_EQ(s->content().data(), before) << "appends within growStep must not reallocate";
}

TEST(MemoryWriteStream, ReadsBackCopiesAndCloses)
{
    vx_ptr<vx_memoryWriteStream> s;
    ASSERT_EQ(vx_createMemoryWriteStream(4096, s), VX_OK);
    vx_ptr<vx_memoryWriteStream> target;
    ASSERT_EQ(vx_createMemoryWriteStream(4096, target), VX_OK);
    EXPECT_EQ(s->copyTo(target.get()), VX_FAILED) << "empty source";

    const auto bytes = counting(50);
    ASSERT_EQ(s->write(bytes), 50);
    ASSERT_EQ(s->seek(10, 0), 0);
    // Seeking to the end positions at 50, the content size.
    EXPECT_EQ(s->seek(0, 2), 0);
    EXPECT_TRUE(s->atEnd());
    ASSERT_EQ(s->seek(40, 0), 0);
    std::array<uint8_t, 20> buf {};
    // From 40 only 10 of the 50 bytes remain, starting with value 41.
    EXPECT_EQ(s->read(buf), 10);
    EXPECT_EQ(buf[0], 41);
    EXPECT_EQ(s->read(buf), 0);

    EXPECT_EQ(s->copyTo(nullptr), VX_FAILED);
    EXPECT_EQ(s->copyTo(s.get()), VX_FAILED) << "copying into itself would read freed bytes";
    // The copy holds the whole content even though the position is at 50.
    EXPECT_EQ(s->copyTo(target.get()), VX_OK);
    EXPECT_EQ(std::vector<uint8_t>(target->content().begin(), target->content().end()), bytes);

    // close empties content and resets the position but keeps the reserved buffer.
    const size_t capacity = s->capacity();
    EXPECT_EQ(s->close(), VX_OK);
    EXPECT_EQ(s->content().size(), 0u);
    EXPECT_EQ(s->tell(), 0);
    EXPECT_EQ(s->capacity(), capacity);
}

TEST(MemoryWriteStream, NegativeGrowStepCountsAsZero)
{
    vx_ptr<vx_memoryWriteStream> s;
    // A negative step is stored as 0, and a write larger than the initial reserve still grows the
    // content.
    ASSERT_EQ(vx_createMemoryWriteStream(-1000000, s), VX_OK);
    EXPECT_EQ(s->getGrowStep(), 0);
    const std::vector<uint8_t> big(6000, 1);
    EXPECT_EQ(s->write(big), 6000);
    EXPECT_EQ(s->content().size(), 6000u);
}
