// The LZW coder and the predictor of the writing side, against the decoder of the reading side
// and against hand-checked bit patterns.
#include "tiff/lzw_decode.h"
#include "tiff/predictor.h"
#include "write/horizontal_predictor.h"
#include "write/lzw_encode.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace
{
std::vector<uint8_t> encode(const std::vector<uint8_t>& input)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(vx_lzw_encode(input, out));
    return out;
}

std::vector<uint8_t> decode(const std::vector<uint8_t>& coded, size_t size)
{
    std::vector<uint8_t> out(size);
    EXPECT_EQ(decodeLzw(coded, out), LzwStatus::ok);
    return out;
}

// Reads codes most significant bit first at the widths a TIFF reader uses (one code early).
std::vector<int> codesOf(const std::vector<uint8_t>& coded)
{
    std::vector<int> codes;
    size_t bit = 0;
    int width = 9;
    int next = 258;
    bool first = true;
    while (bit + size_t(width) <= coded.size() * 8)
    {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code = (code << 1) | ((coded[bit / 8] >> (7 - bit % 8)) & 1);
        codes.push_back(code);
        if (code == 257)
            break;
        if (code == 256)
        {
            width = 9;
            next = 258;
            first = true;
            continue;
        }
        if (!first && ++next == (1 << width) - 1 && width < 12)
            ++width;
        first = false;
    }
    return codes;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, int range = 256)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng() % static_cast<uint32_t>(range));
    return bytes;
}
} // namespace

TEST(LzwEncode, EmptyInputIsClearThenEnd)
{
    const auto coded = encode({});
    EXPECT_EQ(codesOf(coded), (std::vector<int> {256, 257}));
    // 18 bits rounded up to whole bytes, padded with zeros.
    EXPECT_EQ(coded, (std::vector<uint8_t> {0x80, 0x40, 0x40}));
}

TEST(LzwEncode, RepeatsBecomeDictionaryCodes)
{
    const std::vector<uint8_t> input {'a', 'b', 'a', 'b', 'a', 'b', 'a'};
    // ab -> 258, ba -> 259, aba -> 260 (the KwKwK case for the reader).
    EXPECT_EQ(codesOf(encode(input)), (std::vector<int> {256, 'a', 'b', 258, 260, 257}));
}

// Round trips through the reader's decoder, across dictionary restarts and width changes, with
// output never above the stated bound (the bound also holds for tiny inputs, where the end code
// and padding dominate).
TEST(LzwEncode, RoundTripsAndStaysWithinItsBound)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> input;
    };
    std::vector<Case> cases;
    for (size_t n : {1, 2, 3, 5, 255, 256, 511, 4096})
        cases.push_back({"random small", randomBytes(n, static_cast<uint32_t>(n))});
    cases.push_back({"random large", randomBytes(3'000'000, 7)});
    cases.push_back({"few values", randomBytes(2'000'000, 8, 4)});
    cases.push_back({"constant", std::vector<uint8_t>(1'000'000, 42)});
    std::vector<uint8_t> ramp(1'500'000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    cases.push_back({"ramp", ramp});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.input.size()));
        const auto coded = encode(c.input);
        EXPECT_LE(coded.size(), vx_lzw_encodeBound(c.input.size()));
        EXPECT_EQ(decode(coded, c.input.size()), c.input);
    }
    for (size_t n = 0; n < 64; ++n)
        EXPECT_LE(encode(randomBytes(n, 99)).size(), vx_lzw_encodeBound(n)) << n;
}

TEST(HorizontalPredictor, DifferencesRowsAndIsUndoneByTheReader)
{
    std::vector<uint8_t> rgb {10, 20, 30, 12, 22, 33};
    ASSERT_TRUE(applyHorizontalPredictor(rgb.data(), rgb.size(), 3, 8));
    EXPECT_EQ(rgb, (std::vector<uint8_t> {10, 20, 30, 2, 2, 3}));

    const uint16_t gray[] = {1000, 1010, 990};
    std::vector<uint8_t> bytes(sizeof gray);
    std::memcpy(bytes.data(), gray, sizeof gray);
    ASSERT_TRUE(applyHorizontalPredictor(bytes.data(), bytes.size(), 1, 16));
    uint16_t got[3];
    std::memcpy(got, bytes.data(), sizeof got);
    EXPECT_EQ(got[0], 1000);
    EXPECT_EQ(got[1], 10);
    EXPECT_EQ(got[2], 65516);

    for (const auto& [channels, bits] : {std::pair {1, 8}, {3, 8}, {1, 16}, {3, 16}})
    {
        auto row = randomBytes(size_t(channels * bits / 8) * 777, 5);
        const auto original = row;
        ASSERT_TRUE(applyHorizontalPredictor(row.data(), row.size(), channels, bits));
        ASSERT_TRUE(undoHorizontalPredictor(row, channels, bits));
        EXPECT_EQ(row, original) << channels << " x " << bits;
    }
    std::vector<uint8_t> ragged(7);
    EXPECT_FALSE(applyHorizontalPredictor(ragged.data(), ragged.size(), 3, 8));
    EXPECT_FALSE(applyHorizontalPredictor(ragged.data(), 6, 3, 12));
}
