/*
 * Turns one row of a decoded tile into per-channel graph samples. keysFor maps a display mode to
 * the channel keys it fills, and maximumFor gives each key's 8- or 16-bit ceiling. appendTileRow
 * finds each channel inside a pixel by tile format, then appends maximum minus value for every
 * column. Calling it once per tile, left to right, builds one array per key for the whole row.
 */
#include "GraphSamples.h"

#include <array>

namespace GraphSampling
{
std::vector<int> keysFor(int displayMode)
{
    switch (displayMode)
    {
    case 3:
        return {0, 1, 2};
    case 6:
        return {7, 8, 9};
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
        return {displayMode};
    default:
        return {};
    }
}

bool isSixteenBit(int key)
{
    return key >= 5;
}

int maximumFor(int key)
{
    return isSixteenBit(key) ? 65535 : 255;
}

bool appendTileRow(imageContainer* tile, int rowInTile, int columns, int displayMode,
                   GraphSamples& samples)
{
    const std::vector<int> keys = keysFor(displayMode);
    // Every refusal comes before anything is appended, so a false return leaves the samples as
    // they were.
    if (!tile || keys.empty() || rowInTile < 0 || rowInTile >= tile->getHeight() || columns < 0 ||
        columns > tile->getWidth())
        return false;
    const int format = tile->getType();
    const bool sixteen = formatBitsPerChannel(format) == 16;
    // The tile's depth must match the mode's: an 8-bit tile under mode 6 (key 7) or a 16-bit tile
    // under mode 3 (key 0) is refused.
    if (sixteen != isSixteenBit(keys.front()))
        return false;
    // Byte (or sample) offsets of red, green and blue in a pixel, and the pixel's size.
    std::array<int, 3> at {};
    int step = 0;
    switch (format)
    {
    case PF_RGB:
    case PF_RGB48:
        at = {0, 1, 2};
        step = 3;
        break;
    case PF_BGR:
        at = {2, 1, 0};
        step = 3;
        break;
    case PF_GRAY:
    case PF_MONO8:
    case PF_GRAY16:
        at = {0, 0, 0};
        step = 1;
        break;
    default:
        return false;
    }
    const ContainerLock lock(tile);
    if (!lock.data())
        return false;
    const uint8_t* row = lock.data() + static_cast<std::ptrdiff_t>(rowInTile) * lock.stride();
    const auto sampleAt = [&](int x, int channel) -> int
    {
        // The index counts samples, not bytes: in a blue-green-red tile, column 10's blue (channel
        // 2, at[2] = 0) is at 10 × 3 + 0 = 30, read as a 16-bit unit when the tile is 16-bit.
        const int index = x * step + at[static_cast<std::size_t>(channel)];
        return sixteen ? reinterpret_cast<const uint16_t*>(row)[index] : row[index];
    };
    for (const int key : keys)
    {
        // Keys 0..2 and 7..9 are colour channels; 4 and 5 the gray value.
        const int channel = key <= 2 ? key : key >= 7 ? key - 7 : 0;
        const int maximum = maximumFor(key);
        std::vector<int>& out = samples[key];
        out.reserve(out.size() + static_cast<std::size_t>(columns));
        for (int x = 0; x < columns; ++x)
            out.push_back(maximum - sampleAt(x, channel));
    }
    return true;
}
} // namespace GraphSampling
