/*
 * Holds the four channel settings and the lookup tables of the levels filter and applies the
 * tables to tiles. It serialises the settings as four 36-byte little-endian records. readState
 * rebuilds both settings and tables channel by channel. setChannelLevels only stores settings, so
 * callers change the tables separately through setChannel or setTables.
 */
#include "LUTFilter.h"

#include "ImageAdjustDialog.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Bytes are written lowest first, whatever the host order: 0x0102 in two bytes is written as 0x02,
// 0x01.
void putLittle(uint8_t* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t getLittle(const uint8_t* in, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t {in[i]} << (8 * i);
    return value;
}

// The double's 64-bit pattern is stored as it is, so a value round-trips exactly.
void putDouble(uint8_t* out, double value)
{
    putLittle(out, std::bit_cast<uint64_t>(value), 8);
}

double getDouble(const uint8_t* in)
{
    return std::bit_cast<double>(getLittle(in, 8));
}

// Reads exactly dst.size() bytes, in as many calls as the stream needs.
bool readAll(vx_stream& stream, std::span<uint8_t> dst)
{
    std::size_t done = 0;
    while (done < dst.size())
    {
        const int32_t got = stream.read(dst.subspan(done));
        // A read returning zero or less ends the loop, leaving the bytes already copied in dst.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}
} // namespace

LUTFilter::~LUTFilter()
{
    pixelFormat = -1;
}

// The format is stored before reset so that the neutral channels take the new image's depth.
bool LUTFilter::attach(ImageSize, ImageSize, int format)
{
    pixelFormat = format;
    reset();
    return true;
}

void LUTFilter::reset()
{
    channels.fill(ChannelLevels::neutral(is16BitImage()));
    tables.reset();
}

bool LUTFilter::apply(imageContainer* container, int, int)
{
    return tables.apply(container, displayMode);
}

bool LUTFilter::runDialog(ParamListenerHandler* owner)
{
    return ImageAdjustDialog::run(owner, vx_ptr<LUTFilter>(this), level);
}

const ChannelLevels& LUTFilter::getChannel(int index) const
{
    // Out-of-range indices are clamped: -1 reads channel 0 and 7 reads channel 3.
    return channels[static_cast<std::size_t>(std::clamp(index, 0, 3))];
}

void LUTFilter::setChannelLevels(int index, const ChannelLevels& channel)
{
    if (index >= 0 && index < 4)
        channels[static_cast<std::size_t>(index)] = channel;
}

void LUTFilter::setChannel(const ChannelLevels& channel, int index)
{
    tables.setChannel(channel, index);
}

bool LUTFilter::writeState(vx_stream* stream)
{
    if (!stream)
        return false;
    // Each channel sits at k × 36: mode at offset 0, black at 4, white at 12, mid at 20 and gamma
    // position at 28.
    uint8_t bytes[stateBytes];
    for (std::size_t k = 0; k < channels.size(); ++k)
    {
        uint8_t* out = bytes + k * channelStateBytes;
        const ChannelLevels& c = channels[k];
        putLittle(out, static_cast<uint32_t>(c.mode), 4);
        putDouble(out + 4, c.black);
        putDouble(out + 12, c.white);
        putDouble(out + 20, c.mid);
        putDouble(out + 28, c.gammaPosition);
    }
    return vx_writeAll(*stream, bytes);
}

bool LUTFilter::readState(vx_stream* stream)
{
    if (!stream)
        return false;
    for (int index = 0; index < 4; ++index)
    {
        uint8_t bytes[channelStateBytes];
        // A short read keeps the channels already read and reports success only if at least one
        // channel was complete.
        if (!readAll(*stream, bytes))
            return index > 0;
        int mode = static_cast<int32_t>(static_cast<uint32_t>(getLittle(bytes, 4)));
        // An unknown mode falls back to 6 for 16-bit images and to 3 otherwise.
        if (mode < 0 || mode > 9)
            mode = is16BitImage() ? 6 : 3;
        ChannelLevels c = ChannelLevels::neutral(mode >= 5);
        c.mode = mode;
        // A 16-bit image keeps 16-bit values in channels that were never edited (mode 3).
        const double top = std::max(c.maximum(), is16BitImage() ? 65535.0 : 255.0);
        // A value is applied only if finite, so a NaN or an infinity leaves the neutral value in
        // place.
        const auto take = [&](int offset, double low, double high, auto setter)
        {
            const double value = getDouble(bytes + offset);
            if (std::isfinite(value))
                (c.*setter)(std::clamp(value, low, high));
        };
        take(4, 0.0, top, &ChannelLevels::setBlack);
        take(12, 0.0, top, &ChannelLevels::setWhite);
        take(20, 0.0, top, &ChannelLevels::setMid);
        take(28, 0.0, 1.0, &ChannelLevels::setGammaPosition);
        channels[static_cast<std::size_t>(index)] = c;
        // Both the settings and the tables are updated here, unlike with setChannelLevels.
        setChannel(c, index);
    }
    return true;
}
