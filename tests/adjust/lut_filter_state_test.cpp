// The levels filter's stored settings: 144 little-endian bytes (per channel a 32-bit mode and
// four doubles), read back into the same tables; and what reading does with a file the user
// edited: values that are not finite are refused, others clamped, a short file keeps the
// channels it held completely.
#include "LUTFilter.h"
#include "core/vx_memory_stream.h"
#include "core/vx_memory_write_stream.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
// One channel's record as the tests lay it out: a 32-bit mode, then black, white, mid and gamma
// position as doubles, 36 bytes in all, so four channels make the 144 bytes checked below.
struct Stored
{
    int32_t mode;
    double black, white, mid, position;
};

// Serialises records little-endian: put writes the low byte first, shifting right 8 bits per byte,
// so mode 3 becomes 03 00 00 00.
std::vector<uint8_t> bytesOf(const std::vector<Stored>& channels)
{
    std::vector<uint8_t> out;
    const auto put = [&out](uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (const Stored& s : channels)
    {
        put(static_cast<uint32_t>(s.mode), 4);
        // std::bit_cast passes each double's exact bit pattern, so NaN and the infinities used in
        // the hand-edited test reach the stream as they are.
        for (const double d : {s.black, s.white, s.mid, s.position})
            put(std::bit_cast<uint64_t>(d), 8);
    }
    return out;
}

// Attaches a fresh filter for the given pixel format and feeds it the bytes through readState. The
// result of readState is not checked, so each test judges only the state the filter ends in.
vx_ptr<LUTFilter> filterFrom(const std::vector<uint8_t>& bytes, int pixelFormat)
{
    vx_ptr<LUTFilter> filter = vx_make<LUTFilter>();
    filter->attach({1000, 800}, {256, 256}, pixelFormat);
    vx_ptr<vx_stream> stream;
    if (bytes.empty())
    {
        // An empty file: a stream with nothing in it.
        vx_ptr<vx_memoryWriteStream> empty;
        EXPECT_EQ(vx_createMemoryWriteStream(64, empty), 0);
        stream = empty;
    }
    else
        EXPECT_EQ(vx_createMemoryStream(bytes, stream), 0);
    filter->readState(stream.get());
    return filter;
}

// Runs writeState into a memory stream and copies out its content, so it can be compared byte for
// byte with what bytesOf produced.
std::vector<uint8_t> written(LUTFilter& filter)
{
    vx_ptr<vx_memoryWriteStream> stream;
    EXPECT_EQ(vx_createMemoryWriteStream(64, stream), 0);
    EXPECT_TRUE(filter.writeState(stream.get()));
    return {stream->content().begin(), stream->content().end()};
}

// Compares all four curves: whether each is active, the whole 8-bit table, and every seventh
// 16-bit input (0, 7, …, 65534, 9363 samples). A step of 7 is shorter than the 8- or 9-value spans
// between the 8192 computed levels, so every span gets at least one sample.
void expectSameTables(const LUTFilter& a, const LUTFilter& b)
{
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(a.getTables().isActive(k), b.getTables().isActive(k)) << k;
        EXPECT_EQ(a.getTables().table8(k), b.getTables().table8(k)) << k;
        for (int v = 0; v < 65536; v += 7)
            ASSERT_EQ(a.getTables().map16(k, static_cast<uint16_t>(v)),
                      b.getTables().map16(k, static_cast<uint16_t>(v)))
                << "curve " << k << " value " << v;
    }
}
} // namespace

TEST(LUTFilterState, WritesThe144ByteLayoutAndReadsItBack)
{
    // Each mid is the midpoint of black and white, e.g. (12 + 230) / 2 = 121, so the stored mids
    // agree with the points they sit between.
    const std::vector<Stored> eightBit = {{3, 12.0, 230.0, 121.0, 0.42},
                                          {3, 0.0, 200.0, 100.0, 0.5},
                                          {3, 30.0, 255.0, 142.5, 0.5},
                                          {3, 0.0, 255.0, 127.5, 0.9}};
    // Curve 0 is neutral (0, 65535, 0.5) and curve 3 has meeting points (40000, 40000); the other
    // two are edited.
    const std::vector<Stored> sixteenBit = {{6, 0.0, 65535.0, 32767.5, 0.5},
                                            {6, 1200.0, 50000.0, 25600.0, 0.5},
                                            {6, 0.0, 65535.0, 32767.5, 0.2},
                                            {6, 40000.0, 40000.0, 40000.0, 0.5}};
    for (const auto& [stored, format] :
         {std::pair(eightBit, PF_RGB), std::pair(sixteenBit, PF_RGB48)})
    {
        const std::vector<uint8_t> bytes = bytesOf(stored);
        // 4 channels × (4 + 4 × 8) bytes = 144.
        ASSERT_EQ(bytes.size(), 144u);
        const vx_ptr<LUTFilter> filter = filterFrom(bytes, format);
        for (int k = 0; k < 4; ++k)
        {
            // In-range values must come back exactly, with no clamping or rounding.
            EXPECT_EQ(filter->getChannel(k).mode, stored[k].mode);
            EXPECT_EQ(filter->getChannel(k).black, stored[k].black);
            EXPECT_EQ(filter->getChannel(k).white, stored[k].white);
            EXPECT_EQ(filter->getChannel(k).mid, stored[k].mid);
            EXPECT_EQ(filter->getChannel(k).gammaPosition, stored[k].position);
        }
        // Byte for byte what was read, and the same tables when read once more.
        EXPECT_EQ(written(*filter), bytes);
        // Reading the written bytes once more must rebuild identical tables, so writing and
        // reading agree on valid input.
        expectSameTables(*filter, *filterFrom(written(*filter), format));
    }
    // Neutral channels are inactive, edited ones active.
    const vx_ptr<LUTFilter> filter = filterFrom(bytesOf(sixteenBit), PF_RGB48);
    EXPECT_FALSE(filter->getTables().isActive(0));
    EXPECT_TRUE(filter->getTables().isActive(1));
    EXPECT_TRUE(filter->getTables().isActive(2));
}

TEST(LUTFilterState, HandEditedValuesAreRefusedOrClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One channel per case: every value non-finite; finite but out of range; an unknown mode with
    // a negative position; and a 16-bit mode in an 8-bit image with crossed points.
    const std::vector<Stored> stored = {{3, nan, inf, -inf, nan},
                                        {3, -40.0, 1.0e12, 300.0, 7.0},
                                        {42, 10.0, 20.0, 15.0, -3.0},
                                        {6, 70000.0, -1.0, 1.0e300, 0.5}};
    const vx_ptr<LUTFilter> filter = filterFrom(bytesOf(stored), PF_RGB);
    const ChannelLevels& refused = filter->getChannel(0);
    // With every value non-finite, the channel reads as neutral 0, 255, 0.5, and its curve is the
    // identity.
    EXPECT_EQ(refused.black, 0.0);
    EXPECT_EQ(refused.white, 255.0);
    EXPECT_EQ(refused.gammaPosition, 0.5);
    EXPECT_TRUE(refused.identity);
    const ChannelLevels& clamped = filter->getChannel(1);
    // Clamping of channel 1 traced: black −40 → 0, white 1e12 → 255, mid 300 → 255, gamma position
    // 7 → 1.
    EXPECT_EQ(clamped.black, 0.0);
    EXPECT_EQ(clamped.white, 255.0);
    EXPECT_EQ(clamped.mid, 255.0);
    EXPECT_EQ(clamped.gammaPosition, 1.0);
    // A mode outside 0..9 becomes the image's own; gamma positions stay within 0..1.
    EXPECT_EQ(filter->getChannel(2).mode, 3);
    // −3 clamps to the lower end of the gamma position range.
    EXPECT_EQ(filter->getChannel(2).gammaPosition, 0.0);
    // A 16-bit mode keeps 16-bit values, clamped to 0..65535.
    EXPECT_EQ(filter->getChannel(3).black, 65535.0);
    EXPECT_EQ(filter->getChannel(3).white, 0.0);
    EXPECT_EQ(filter->getChannel(3).mid, 65535.0);
    // Whatever the clamped inputs, no 8-bit table entry exceeds 255.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            ASSERT_LE(filter->getTables().table8(k)[i], 255);
}

TEST(LUTFilterState, ShortStreamKeepsTheChannelsReadCompletely)
{
    const std::vector<Stored> stored = {{3, 10.0, 200.0, 105.0, 0.5},
                                        {3, 20.0, 210.0, 115.0, 0.5},
                                        {3, 30.0, 220.0, 125.0, 0.5},
                                        {3, 40.0, 230.0, 135.0, 0.5}};
    std::vector<uint8_t> bytes = bytesOf(stored);
    // Two whole channels plus 20 bytes of the third; those 20 bytes hold the third channel's mode
    // and its black and white.
    bytes.resize(2 * LUTFilter::channelStateBytes + 20);
    const vx_ptr<LUTFilter> filter = filterFrom(bytes, PF_RGB);
    EXPECT_EQ(filter->getChannel(0).black, 10.0);
    EXPECT_EQ(filter->getChannel(1).black, 20.0);
    // Channel 2's black of 30 lay inside the 20 bytes, yet it reads 0: a partial channel is
    // dropped as a whole, not half applied.
    EXPECT_EQ(filter->getChannel(2).black, 0.0);
    EXPECT_EQ(filter->getChannel(3).black, 0.0);
    EXPECT_FALSE(filter->getTables().isActive(2));
    // Nothing at all leaves the filter neutral.
    const vx_ptr<LUTFilter> empty = filterFrom({}, PF_RGB);
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(empty->getTables().isActive(k));
}

// A neutral filter leaves every pixel as it was; a null container is refused.
TEST(LUTFilterState, NeutralFilterChangesNothing)
{
    vx_ptr<LUTFilter> filter = vx_make<LUTFilter>();
    ASSERT_TRUE(filter->attach({100, 100}, {100, 100}, PF_RGB));
    EXPECT_EQ(filter->getName(), "Levels");
    EXPECT_EQ(filter->getId(), "AAF8278D-3551-40AA-BDE1-4D6BCB346BE6");
    EXPECT_EQ(filter->getPriority(), 0);
    vx_ptr<imageContainer> c = vx_createImageContainer();
    // 256 RGB pixels make the 768 bytes below; i * 7 wraps modulo 256 in the cast.
    ASSERT_TRUE(c->create(PF_RGB, 256, 1, true));
    {
        const ContainerLock lock(c.get());
        for (int i = 0; i < 768; ++i)
            lock.data()[i] = static_cast<uint8_t>(i * 7);
    }
    // A filter that never read any state still applies successfully and leaves every byte as it
    // was.
    EXPECT_TRUE(filter->apply(c.get(), 0, 0));
    const ContainerLock lock(c.get());
    for (int i = 0; i < 768; ++i)
        ASSERT_EQ(lock.data()[i], static_cast<uint8_t>(i * 7));
    EXPECT_FALSE(filter->apply(nullptr, 0, 0));
}
