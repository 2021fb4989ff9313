#pragma once

#include "core/vx_image_container.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// Histograms of one resolution level for the levels dialog: "Value" (index 0; the largest of a
// colour pixel's samples) and red, green and blue (1..3). 8-bit images have 256 bins; 16-bit
// images 32768 bins two values wide, so that 65535 lands in the last one.
//
// A value type; count tiles, then finish, then read. Any one thread at a time.
class LevelHistograms
{
public:
    static constexpr int bins8 = 256;
    static constexpr int bins16 = 32768;

    explicit LevelHistograms(bool is16Bit = false);

    bool is16Bit() const { return sixteen; }
    int binCount() const { return sixteen ? bins16 : bins8; }
    // Adds a tile's visible pixels: formats 4 (red, green, blue), 1 (blue, green, red), 6 and 0
    // (gray into "Value"), 11 (16-bit gray into "Value") and 12 (16-bit colour). Other formats,
    // and 8-bit tiles in a 16-bit histogram or the reverse, are not counted (false).
    bool count(imageContainer* container);
    // Computes the largest bin and the total of every channel.
    void finish();

    const std::vector<uint32_t>& bins(int channel) const
    {
        return histograms[static_cast<std::size_t>(channel)];
    }
    uint32_t maxBin(int channel) const { return maxBins[static_cast<std::size_t>(channel)]; }
    uint64_t pixelCount(int channel) const
    {
        return pixelCounts[static_cast<std::size_t>(channel)];
    }

    // "Auto": black and white points that clip 0.2 % of the channel's pixels at each end, in
    // sample values (bins doubled for 16-bit). The white point stays within the slider's range
    // (255 or 65535) and above the black point when there is room.
    std::pair<int, int> autoLevels(int channel) const;

private:
    bool sixteen;
    std::array<std::vector<uint32_t>, 4> histograms;
    std::array<uint32_t, 4> maxBins {};
    std::array<uint64_t, 4> pixelCounts {};
};
