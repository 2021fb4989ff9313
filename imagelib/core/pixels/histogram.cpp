/*
 * Builds evenly spaced levels, counts one channel's samples into the bins between them, and maps
 * one 16-bit channel through a piecewise linear curve. The histogram first turns the levels into a
 * bin for every possible sample value, so counting a sample is one lookup. The curve is likewise
 * expanded by expandLinear16 into a 65536-entry table, which lookupLinear16 then applies sample by
 * sample.
 */
#include "histogram.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vx::px
{
void evenLevels(int levelCount, int lower, int upper, int* levels)
{
    if (!levels || levelCount < 2)
        return;
    // The span is taken in 64 bits so that upper - lower and k times it cannot overflow int, and
    // the division truncates. Example: 5 levels from 0 to 256 give 0, 64, 128, 192, 256.
    const int64_t span = static_cast<int64_t>(upper) - lower;
    for (int k = 0; k < levelCount; ++k)
        levels[k] = static_cast<int>(lower + k * span / (levelCount - 1));
}

namespace
{
template <class T>
void histogramEven(ImageRef<const T> src, int channels, int channel, int levelCount, int lower,
                   int upper, uint32_t* counts)
{
    if (!counts || levelCount < 2)
        return;
    // counts is zeroed before the argument checks, so a refused picture or an empty range still
    // leaves an all-zero histogram.
    std::fill_n(counts, levelCount - 1, 0u);
    if (!isUsable(src) || channels <= 0 || channels > 64 || channel < 0 || channel >= channels ||
        upper <= lower)
        return;
    std::vector<int> levels(static_cast<std::size_t>(levelCount));
    evenLevels(levelCount, lower, upper, levels.data());
    // Bin of every possible sample value, -1 outside [level 0, last level).
    constexpr int valueCount = 1 << (8 * sizeof(T));
    std::vector<int> binOf(valueCount, -1);
    for (int bin = 0; bin < levelCount - 1; ++bin)
    {
        // Levels below 0 or past the sample range are clamped to the table. Values that no bin
        // reaches stay -1 and go uncounted.
        const int from = std::max(levels[bin], 0);
        const int to = std::min(levels[bin + 1], valueCount);
        for (int v = from; v < to; ++v)
            binOf[v] = bin;
    }
    for (int y = 0; y < src.height; ++y)
    {
        const T* in = src.row(y) + channel;
        for (int x = 0; x < src.width; ++x)
        {
            const int bin = binOf[in[x * channels]];
            if (bin >= 0)
                ++counts[bin];
        }
    }
}
} // namespace

void histogramEven16(ConstImage16 src, int channels, int channel, int levelCount, int lower,
                     int upper, uint32_t* counts)
{
    histogramEven(src, channels, channel, levelCount, lower, upper, counts);
}

void histogramEven8(ConstImage8 src, int channels, int channel, int levelCount, int lower,
                    int upper, uint32_t* counts)
{
    histogramEven(src, channels, channel, levelCount, lower, upper, counts);
}

bool expandLinear16(const int* values, const int* levels, int n, uint16_t* table)
{
    if (!values || !levels || !table || n < 2)
        return false;
    for (int i = 0; i + 1 < n; ++i)
        if (levels[i + 1] < levels[i])
            return false;
    for (int v = 0; v < 65536; ++v)
        table[v] = static_cast<uint16_t>(v);
    for (int i = 0; i + 1 < n; ++i)
    {
        const int64_t l0 = levels[i], l1 = levels[i + 1];
        const int64_t v0 = values[i], dv = static_cast<int64_t>(values[i + 1]) - values[i];
        const int64_t span = l1 - l0;
        // Samples below levels[0] or past 65535 are skipped and keep the identity mapping set
        // above. The half-open intervals never overlap.
        const int64_t from = std::max<int64_t>(l0, 0);
        // The last interval is closed so that a sample on the last level maps too.
        const int64_t to = std::min<int64_t>(i + 2 == n ? l1 + 1 : l1, 65536);
        for (int64_t v = from; v < to; ++v)
        {
            int64_t out = v0;
            if (span > 0)
            {
                const int64_t num = (v - l0) * dv;
                // Integer rounding, half away from zero. With levels 0 and 3 and values 0 and 1, v
                // = 2 maps to (4 + 3) / 6 = 1. With values 1 and 0, num = -2 and the result is 1 -
                // 1 = 0.
                out += num >= 0 ? (2 * num + span) / (2 * span) : -((-2 * num + span) / (2 * span));
            }
            table[static_cast<std::size_t>(v)] =
                static_cast<uint16_t>(std::clamp<int64_t>(out, 0, 65535));
        }
    }
    return true;
}

void lookupLinear16(ConstImage16 src, Image16 dst, int channels, int channel, const int* values,
                    const int* levels, int n)
{
    if (!isUsable(src) || !isUsable(dst) || channels <= 0 || channels > 64 || channel < 0 ||
        channel >= channels)
        return;
    // The whole 16-bit range as one table: cheaper than a search per sample once a tile
    // holds more than a few thousand samples.
    std::vector<uint16_t> table(65536);
    if (!expandLinear16(values, levels, n, table.data()))
        return;
    const int width = std::min(src.width, dst.width);
    const int height = std::min(src.height, dst.height);
    for (int y = 0; y < height; ++y)
    {
        const uint16_t* in = src.row(y);
        uint16_t* out = dst.row(y);
        // In place, the copy is skipped. Otherwise the whole row is copied first so the other
        // channels carry over, and then the chosen channel is overwritten through the table.
        if (out != in)
            std::memcpy(out, in, static_cast<std::size_t>(width) * channels * sizeof(uint16_t));
        for (int x = 0; x < width; ++x)
            out[x * channels + channel] = table[in[x * channels + channel]];
    }
}
} // namespace vx::px
