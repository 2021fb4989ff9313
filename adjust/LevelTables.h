#pragma once

#include "LevelCurve.h"
#include "core/vx_image_container.h"

#include <array>
#include <cstdint>
#include <vector>

// The lookup tables a levels filter applies: an 8-bit table and a 16-bit curve for the master
// curve (index 0) and the red, green and blue channels (1..3), each with a flag saying it
// differs from the identity and is applied.
//
// 16-bit curves are kept as 8192 values at the shared input levels (what the settings file and
// the dialog work with) and, once per change, expanded into a table of every 16-bit sample
// with the rounding of linear interpolation between the levels; the tables a display mode
// combines (master after channel) are composed once, at the first apply after a change, so
// apply is one lookup per sample.
//
// A value type. Message thread only (apply fills a cache).
class LevelTables
{
public:
    static constexpr int master = 0;

    LevelTables();

    // Identity 8-bit tables, nothing active; 16-bit curves that exist return to the identity.
    void reset();
    // Copies the channel's curve into table `index` (its 16-bit curve when the channel works
    // in a 16-bit mode, else its 8-bit curve); active when the curve is not the identity.
    void setChannel(const ChannelLevels& channel, int index);

    bool isActive(int index) const { return active[static_cast<std::size_t>(index)]; }
    const std::array<uint8_t, 256>& table8(int index) const
    {
        return lut8[static_cast<std::size_t>(index)];
    }
    // Empty until a 16-bit curve was set.
    const std::vector<int>& values16(int index) const
    {
        return curves16[static_cast<std::size_t>(index)];
    }
    // What sample v maps to through 16-bit curve `index` (v itself for a curve never set).
    uint16_t map16(int index, uint16_t v) const;

    // Filters the container's visible pixels in place for a display mode (0..4: 8-bit pixels
    // of formats 1, 4, 6; 5..9: 16-bit pixels of formats 11, 12). Formats a mode does not
    // fit are left alone. False only for a null container.
    bool apply(imageContainer* container, int displayMode) const;

private:
    void apply8(uint8_t* data, int stride, int width, int height, int format,
                int displayMode) const;
    void apply16(uint8_t* data, int stride, int width, int height, int format,
                 int displayMode) const;
    // The per-channel tables of mode 6 (master after channel), built on demand.
    const std::array<std::vector<uint16_t>, 3>& composed16() const;

    std::array<std::array<uint8_t, 256>, 4> lut8;
    std::array<bool, 4> active {};
    std::array<std::vector<int>, 4> curves16;
    std::array<std::vector<uint16_t>, 4> expanded16; // 65536 entries each once set
    mutable std::array<std::vector<uint16_t>, 3> composed;
    mutable bool composedValid = false;
};
