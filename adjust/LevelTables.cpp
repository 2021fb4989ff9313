/*
 * Holds level tables for the master (index 0) and the red, green and blue channels (1..3), and
 * applies them to image tiles in place. setChannel copies in a ChannelLevels curve: an 8-bit curve
 * goes straight into lut8, and a 16-bit curve goes into curves16 and, expanded by linear
 * interpolation, into a 65536-entry table. setChannel and reset clear composedValid, so the
 * master-after-channel tables of mode 6 are rebuilt at the next apply. apply checks that the
 * display mode's depth matches the tile and dispatches to apply8 or apply16, which skip the work
 * when no relevant table is active.
 */
#include "LevelTables.h"

#include "core/pixels/histogram.h"

namespace
{
constexpr std::size_t tableSize16 = 65536;

std::array<uint8_t, 256> identity8()
{
    std::array<uint8_t, 256> table {};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    return table;
}

// The table of channel `channel` (1 red, 2 green, 3 blue) in a display mode: the master after
// the channel's own table where both are usable and active.
std::array<uint8_t, 256> combined8(const LevelTables& tables, int channel, int displayMode)
{
    // Modes 0, 1, 2 show one channel and may use only its table.
    const bool usable = displayMode > 2 || displayMode == channel - 1;
    std::array<uint8_t, 256> table = identity8();
    if (usable && tables.isActive(channel))
        table = tables.table8(channel);
    if (tables.isActive(LevelTables::master))
        for (auto& v : table)
            v = tables.table8(LevelTables::master)[v];
    return table;
}

template <class T>
void applyPacked(uint8_t* data, int stride, int width, int height, int pixelBytes,
                 const T* const tables[], int count)
{
    using Sample = std::conditional_t<sizeof(T) == 1, uint8_t, uint16_t>;
    // pixelBytes counts bytes, so for 16-bit data 6 gives 3 samples per pixel.
    const int samplesPerPixel = pixelBytes / static_cast<int>(sizeof(Sample));
    for (int y = 0; y < height; ++y)
    {
        auto* p = reinterpret_cast<Sample*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        if (count == 3)
        {
            const T* t0 = tables[0];
            const T* t1 = tables[1];
            const T* t2 = tables[2];
            for (int x = 0; x < width; ++x, p += samplesPerPixel)
            {
                p[0] = t0[p[0]];
                p[1] = t1[p[1]];
                p[2] = t2[p[2]];
            }
        }
        else
        {
            const T* t = tables[0];
            for (int x = 0; x < width; ++x, p += samplesPerPixel)
                p[0] = t[p[0]];
        }
    }
}
} // namespace

LevelTables::LevelTables()
{
    reset();
}

void LevelTables::reset()
{
    lut8.fill(identity8());
    active.fill(false);
    for (std::size_t k = 0; k < curves16.size(); ++k)
    {
        // Only 16-bit curves that were set before return to the identity. Curves never set stay
        // empty, and clearing the expanded table makes map16 and apply pass samples through
        // unchanged.
        if (curves16[k].empty())
            continue;
        curves16[k] = identityValues16();
        expanded16[k].clear();
    }
    composedValid = false;
}

void LevelTables::setChannel(const ChannelLevels& channel, int index)
{
    if (index < 0 || index > 3)
        return;
    const auto k = static_cast<std::size_t>(index);
    // The flag follows channel.identity, which rebuild keeps current with the curve.
    active[k] = !channel.identity;
    composedValid = false;
    if (!channel.usesCurve16())
    {
        lut8[k] = channel.curve8;
        return;
    }
    curves16[k] = channel.curve16;
    expanded16[k].assign(tableSize16, 0);
    const auto& levels = inputLevels16();
    // If the curve lacks one value per input level, or the expansion fails, the table is dropped
    // and the channel is made inactive, so apply leaves its samples alone.
    if (curves16[k].size() != levels.size() ||
        !vx::px::expandLinear16(curves16[k].data(), levels.data(), static_cast<int>(levels.size()),
                                expanded16[k].data()))
    {
        expanded16[k].clear();
        active[k] = false;
    }
}

uint16_t LevelTables::map16(int index, uint16_t v) const
{
    const auto& table = expanded16[static_cast<std::size_t>(index)];
    return table.empty() ? v : table[v];
}

const std::array<std::vector<uint16_t>, 3>& LevelTables::composed16() const
{
    if (composedValid)
        return composed;
    // The master counts only when it is active and has an expanded table. A channel without its
    // own table passes samples straight to the master, or through unchanged.
    const bool masterOn = active[master] && !expanded16[master].empty();
    for (int c = 0; c < 3; ++c)
    {
        const auto channel = static_cast<std::size_t>(c + 1);
        const bool own = active[channel] && !expanded16[channel].empty();
        auto& table = composed[static_cast<std::size_t>(c)];
        table.resize(tableSize16);
        for (std::size_t v = 0; v < tableSize16; ++v)
        {
            uint16_t out = own ? expanded16[channel][v] : static_cast<uint16_t>(v);
            if (masterOn)
                out = expanded16[master][out];
            table[v] = out;
        }
    }
    composedValid = true;
    return composed;
}

bool LevelTables::apply(imageContainer* container, int displayMode) const
{
    if (!container)
        return false;
    const int format = container->getType();
    const bool eightBit = formatBitsPerChannel(format) == 8;
    // An out-of-range mode, or one whose depth does not match the format, leaves the tile
    // untouched and still returns true. Modes 0..4 take 8-bit tiles and 5..9 take 16-bit tiles.
    if (displayMode < 0 || displayMode > 9 || (displayMode <= 4) != eightBit)
        return true;
    const ContainerLock lock(container);
    if (!lock.data())
        return true;
    const int width = container->getWidth();
    const int height = container->getHeight();
    if (eightBit)
        apply8(lock.data(), lock.stride(), width, height, format, displayMode);
    else
        apply16(lock.data(), lock.stride(), width, height, format, displayMode);
    return true;
}

void LevelTables::apply8(uint8_t* data, int stride, int width, int height, int format,
                         int displayMode) const
{
    if (format == PF_GRAY || format == PF_MONO8)
    {
        // One byte per pixel: only the master curve means anything for gray.
        if (!active[master])
            return;
        const uint8_t* tables[] = {lut8[master].data()};
        applyPacked(data, stride, width, height, 1, tables, 1);
        return;
    }
    int order[3];
    int pixelBytes = 3;
    switch (format)
    {
    case PF_RGB:
        order[0] = 1, order[1] = 2, order[2] = 3;
        break;
    case PF_BGR:
        order[0] = 3, order[1] = 2, order[2] = 1;
        break;
    default:
        return;
    }
    // Nothing is written unless the master or some usable channel table is active, so an
    // all-identity setup costs only the table building.
    bool any = active[master];
    std::array<std::array<uint8_t, 256>, 3> tables;
    for (int i = 0; i < 3; ++i)
    {
        tables[static_cast<std::size_t>(i)] = combined8(*this, order[i], displayMode);
        const bool usable = displayMode > 2 || displayMode == order[i] - 1;
        any = any || (usable && active[static_cast<std::size_t>(order[i])]);
    }
    if (!any)
        return;
    // With equal tables the component order no longer matters, and every one of the row's width *
    // 3 bytes goes through one table.
    if (tables[0] == tables[1] && tables[1] == tables[2])
    {
        // One curve for every component (the master alone, the usual case): the row's bytes
        // in one run.
        const uint8_t* table = tables[0].data();
        for (int y = 0; y < height; ++y)
        {
            uint8_t* p = data + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width * pixelBytes; ++x)
                p[x] = table[p[x]];
        }
        return;
    }
    const uint8_t* pointers[] = {tables[0].data(), tables[1].data(), tables[2].data()};
    applyPacked(data, stride, width, height, pixelBytes, pointers, 3);
}

void LevelTables::apply16(uint8_t* data, int stride, int width, int height, int format,
                          int displayMode) const
{
    if (format == PF_GRAY16)
    {
        // 16-bit gray is filtered only in mode 5, and only through the master.
        if (displayMode != 5 || !active[master] || expanded16[master].empty())
            return;
        const uint16_t* tables[] = {expanded16[master].data()};
        applyPacked(data, stride, width, height, 2, tables, 1);
        return;
    }
    if (format != PF_RGB48)
        return;
    if (displayMode == 6)
    {
        // When no table is active at all, the mode 6 tables are not composed.
        if (!active[0] && !active[1] && !active[2] && !active[3])
            return;
        const auto& tables = composed16();
        const uint16_t* pointers[] = {tables[0].data(), tables[1].data(), tables[2].data()};
        applyPacked(data, stride, width, height, 6, pointers, 3);
        return;
    }
    if (displayMode < 7)
        return;
    // One colour channel on its own: only its curve, never the master.
    const int channel = displayMode - 6;
    const auto k = static_cast<std::size_t>(channel);
    if (!active[k] || expanded16[k].empty())
        return;
    const uint16_t* tables[] = {expanded16[k].data()};
    applyPacked(data + (channel - 1) * 2, stride, width, height, 6, tables, 1);
}
