/*
 * Undoes TIFF horizontal differencing in place. undoHorizontalPredictor checks the row, then
 * accumulate picks a loop by sample type and stride that turns each sample into a running sum per
 * channel. swapBytes16 reorders 16-bit samples beforehand when the file's byte order differs from
 * the host's.
 */
#include "predictor.h"

#include <cstddef>
#include <cstring>

namespace
{
// Samples are read and written through memcpy: the row is a byte buffer of any alignment, and
// the compiler turns these into plain loads and stores.
template <typename T> T load(const uint8_t* p, size_t i)
{
    T v;
    std::memcpy(&v, p + i * sizeof(T), sizeof(T));
    return v;
}

template <typename T> void store(uint8_t* p, size_t i, T v)
{
    std::memcpy(p + i * sizeof(T), &v, sizeof(T));
}

// A fixed stride keeps one running sum per channel in registers.
template <typename T, int Stride> void accumulateFixed(uint8_t* row, size_t count)
{
    if (count < size_t(Stride))
        return;
    T sum[Stride];
    for (int c = 0; c < Stride; ++c)
        sum[c] = load<T>(row, size_t(c));
    for (size_t i = Stride; i < count; i += Stride)
    {
        for (int c = 0; c < Stride; ++c)
        {
            // With stride 1, the bytes 10, 5, 3 become 10, 15, 18; the cast to T wraps, so 250
            // plus 10 stores 4.
            sum[c] = T(sum[c] + load<T>(row, i + size_t(c)));
            store<T>(row, i + size_t(c), sum[c]);
        }
    }
}

template <typename T> void accumulate(uint8_t* row, size_t count, int stride)
{
    switch (stride)
    {
    case 1:
        accumulateFixed<T, 1>(row, count);
        return;
    case 2:
        accumulateFixed<T, 2>(row, count);
        return;
    case 3:
        accumulateFixed<T, 3>(row, count);
        return;
    case 4:
        accumulateFixed<T, 4>(row, count);
        return;
    default:
        // Each sample adds its left neighbour, which is already a sum, so the result matches the
        // fixed-stride loops.
        for (size_t i = size_t(stride); i < count; ++i)
            store<T>(row, i, T(load<T>(row, i) + load<T>(row, i - size_t(stride))));
    }
}
} // namespace

bool undoHorizontalPredictor(std::span<uint8_t> row, int stride, int bitsPerSample)
{
    if (stride <= 0 || (bitsPerSample != 8 && bitsPerSample != 16))
        return false;
    const size_t sampleBytes = size_t(bitsPerSample / 8);
    const size_t pixelBytes = sampleBytes * size_t(stride);
    if (row.size() % pixelBytes != 0)
        return false;
    if (bitsPerSample == 8)
        accumulate<uint8_t>(row.data(), row.size(), stride);
    else
        accumulate<uint16_t>(row.data(), row.size() / 2, stride);
    return true;
}

void swapBytes16(std::span<uint8_t> data)
{
    for (size_t i = 0; i + 1 < data.size(); i += 2)
    {
        const uint8_t t = data[i];
        data[i] = data[i + 1];
        data[i + 1] = t;
    }
}
