/*
 * Applies TIFF horizontal differencing in place to one row of 8-bit or 16-bit samples, returning
 * false without touching the row when its length is not a whole number of pixels.
 */
#include "write/horizontal_predictor.h"

#include <cstring>

namespace
{
// Going backwards keeps every left neighbour unchanged until it is used.
template <typename T> void difference(uint8_t* row, size_t samples, size_t stride)
{
    // `i` runs from samples-1 down to stride. For 6 samples with stride 3, i is 5, 4, 3, so pixel
    // 0 is left as it is.
    for (size_t i = samples; i-- > stride;)
    {
        T value;
        T left;
        std::memcpy(&value, row + i * sizeof(T), sizeof(T));
        std::memcpy(&left, row + (i - stride) * sizeof(T), sizeof(T));
        value = static_cast<T>(value - left);
        std::memcpy(row + i * sizeof(T), &value, sizeof(T));
    }
}
} // namespace

bool applyHorizontalPredictor(uint8_t* row, size_t rowBytes, int samplesPerPixel, int bitsPerSample)
{
    if (!row || samplesPerPixel <= 0 || (bitsPerSample != 8 && bitsPerSample != 16))
        return false;
    const size_t sampleBytes = static_cast<size_t>(bitsPerSample / 8);
    const auto stride = static_cast<size_t>(samplesPerPixel);
    // For example, 16-bit RGB needs a multiple of 6 bytes: 12 passes, 13 fails.
    if (rowBytes % (sampleBytes * stride) != 0)
        return false;
    if (bitsPerSample == 8)
        difference<uint8_t>(row, rowBytes, stride);
    else
        difference<uint16_t>(row, rowBytes / 2, stride);
    return true;
}
