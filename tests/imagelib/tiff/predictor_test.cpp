/*
 * Tests undoHorizontalPredictor and swapBytes16. undoHorizontalPredictor replaces each sample with
 * itself plus the already-restored sample one stride earlier, wrapped to 8 or 16 bits. It is
 * checked on small rows worked by hand, on random rows against a direct loop, and on inputs it
 * must refuse while leaving the row as it was. swapBytes16 is checked on a row with an odd
 * trailing byte.
 */
#include "tiff/predictor.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace
{
// Copies the samples in host byte order, so the 16-bit rows the predictor sees are host-order, as
// undoHorizontalPredictor expects.
std::vector<uint8_t> bytesOf16(const std::vector<uint16_t>& samples)
{
    std::vector<uint8_t> b(samples.size() * 2);
    std::memcpy(b.data(), samples.data(), b.size());
    return b;
}

std::vector<uint16_t> samplesOf16(const uint8_t* bytes, size_t count)
{
    std::vector<uint16_t> s(count);
    std::memcpy(s.data(), bytes, count * 2);
    return s;
}
} // namespace

TEST(Predictor, SmallRowsWithWrapAround)
{
    // Stride 3, so only the second pixel changes: 1+10=11, 1+20=21, 1+30=31.
    std::vector<uint8_t> rgb {10, 20, 30, 1, 1, 1};
    ASSERT_TRUE(undoHorizontalPredictor(rgb, 3, 8));
    EXPECT_EQ(rgb, (std::vector<uint8_t> {10, 20, 30, 11, 21, 31}));

    // Stride 1 sums run on from the restored value and wrap: 10+250=260 becomes 4, then 255+4=259
    // becomes 3.
    std::vector<uint8_t> gray {250, 10, 255};
    ASSERT_TRUE(undoHorizontalPredictor(gray, 1, 8));
    EXPECT_EQ(gray, (std::vector<uint8_t> {250, 4, 3}));

    // Two 16-bit channels: 10+65530 wraps to 4, 3+7=10, 65535+4 wraps to 3, and 0+10=10.
    auto wide = bytesOf16({65530, 7, 10, 3, 65535, 0});
    ASSERT_TRUE(undoHorizontalPredictor(wide, 2, 16));
    EXPECT_EQ(samplesOf16(wide.data(), 6), (std::vector<uint16_t> {65530, 7, 4, 10, 3, 10}));
}

// Against the definition, sample by sample, for every stride the loaders use and one more;
// 16-bit rows also at an odd address, as a row inside a decoded byte buffer can be.
TEST(Predictor, MatchesReferenceForStridesAndWidths)
{
    std::mt19937 rng(5);
    for (int bits : {8, 16})
    {
        for (int stride : {1, 2, 3, 4, 6})
        {
            for (size_t misalign : {size_t(0), size_t(1)})
            {
                SCOPED_TRACE(testing::Message()
                             << bits << "-bit stride " << stride << " offset " << misalign);
                const size_t pixels = 37;
                const size_t samples = pixels * size_t(stride);
                std::vector<uint32_t> values(samples);
                for (auto& v : values)
                    v = rng() & (bits == 8 ? 0xFFu : 0xFFFFu);
                std::vector<uint32_t> expected = values;
                const uint32_t mask = bits == 8 ? 0xFFu : 0xFFFFu;
                // The reference adds the already-updated value stride samples back, so the sums
                // accumulate along the row, as in the predictor.
                for (size_t i = size_t(stride); i < samples; ++i)
                    expected[i] = (expected[i] + expected[i - size_t(stride)]) & mask;

                // The leading misalign byte makes the 16-bit row start at an odd address, so every
                // sample is written and read through memcpy.
                std::vector<uint8_t> buffer(misalign + samples * size_t(bits / 8));
                uint8_t* row = buffer.data() + misalign;
                for (size_t i = 0; i < samples; ++i)
                {
                    if (bits == 8)
                        row[i] = uint8_t(values[i]);
                    else
                    {
                        const uint16_t v = uint16_t(values[i]);
                        std::memcpy(row + 2 * i, &v, 2);
                    }
                }
                ASSERT_TRUE(undoHorizontalPredictor({row, buffer.size() - misalign}, stride, bits));
                for (size_t i = 0; i < samples; ++i)
                {
                    uint32_t got = row[i];
                    if (bits == 16)
                    {
                        uint16_t v;
                        std::memcpy(&v, row + 2 * i, 2);
                        got = v;
                    }
                    ASSERT_EQ(got, expected[i]) << "sample " << i;
                }
            }
        }
    }
}

TEST(Predictor, RefusesWhatItCannotUndo)
{
    struct Case
    {
        const char* name;
        size_t bytes;
        int stride, bits;
    };
    // Each case is refused: a stride below 1, a depth other than 8 or 16, or a byte count that is
    // not whole pixels (7 bytes at stride 3, 5 bytes of 16-bit samples, or 8 bytes against 6-byte
    // 16-bit pixels).
    const Case cases[] = {
        {"zero_stride", 6, 0, 8},         {"negative_stride", 6, -3, 8},
        {"twelve_bit_samples", 6, 1, 12}, {"partial_pixel", 7, 3, 8},
        {"odd_bytes_16_bit", 5, 1, 16},   {"partial_16_bit_pixel", 8, 3, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> row(c.bytes, 9);
        EXPECT_FALSE(undoHorizontalPredictor(row, c.stride, c.bits));
        EXPECT_EQ(row, std::vector<uint8_t>(c.bytes, 9)) << "row changed although refused";
    }
    // An empty row has no pixels to restore and is accepted.
    std::vector<uint8_t> empty;
    EXPECT_TRUE(undoHorizontalPredictor(empty, 3, 8));
}

TEST(Predictor, SwapBytes16ReversesEachSample)
{
    // Pairs are swapped in place, and the unpaired last byte 5 stays where it is.
    std::vector<uint8_t> data {1, 2, 3, 4, 5};
    swapBytes16(data);
    EXPECT_EQ(data, (std::vector<uint8_t> {2, 1, 4, 3, 5}));
}
