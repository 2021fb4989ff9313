/*
 * Decides the output pixel format of an export from the tile format and display settings, then
 * converts tile rows into it. planExportPixels must run first: convertExportPixels relies on the
 * plan's formats and channel. A colour tile may keep one channel, either as gray or as RGB with
 * the other channels zeroed. 16-bit samples stay 16-bit unless eight-bit output is requested;
 * 8-bit samples are never widened.
 */
#include "write/export_pixels.h"

#include "core/display_modes.h"
#include "core/vx_image_container_format.h"

#include <cstring>

namespace
{
// v * 255 / 65535 rounded to nearest, as the view shows 16-bit samples.
uint8_t to8(uint16_t v)
{
    // Adding 32895 before the shift rounds without a division: 65535 gives 255, 0 gives 0, and the
    // largest sum fits easily in 32 bits.
    return static_cast<uint8_t>((uint32_t {v} * 255u + 32895u) >> 16);
}

template <class In, class Out, class Map>
void convertRow(const In* in, Out* out, int32_t width, int32_t inChannels, int32_t outChannels,
                const int (&order)[3], int32_t kept, Map map)
{
    // order maps output channel c to its input channel, so BGR tiles are read back to front; kept
    // is the isolated channel, or negative for none.
    for (int32_t x = 0; x < width; ++x, in += inChannels, out += outChannels)
    {
        if (outChannels == 1)
        {
            // Gray output takes the isolated channel's sample, or the first sample when none is
            // isolated.
            out[0] = map(in[kept < 0 ? 0 : order[kept]]);
            continue;
        }
        for (int32_t c = 0; c < 3; ++c)
            out[c] = kept < 0 || kept == c ? map(in[order[c]]) : Out {0};
    }
}
} // namespace

bool planExportPixels(int32_t tileFormat, int32_t displayMode, bool channelAsGray, bool eightBit,
                      ExportPixelPlan& plan, std::string& reason)
{
    ExportPixelPlan made;
    made.tileFormat = tileFormat;
    const bool colour = tileFormat == PF_RGB || tileFormat == PF_BGR || tileFormat == PF_RGB48;
    const bool wide = tileFormat == PF_GRAY16 || tileFormat == PF_RGB48;
    const bool gray = tileFormat == PF_GRAY || tileFormat == PF_MONO8 || tileFormat == PF_GRAY16;
    if (!colour && !gray)
    {
        reason = "images of pixel format " + std::to_string(tileFormat) + " cannot be exported";
        return false;
    }
    const bool keep16 = wide && !eightBit;
    // Only colour tiles can isolate a channel; a negative value means none.
    made.channel = colour ? isolatedChannelOf(displayMode) : -1;
    // With channelAsGray the isolated channel becomes a one-channel image; otherwise it stays RGB
    // with the other channels zeroed.
    const bool oneChannel = gray || (made.channel >= 0 && channelAsGray);
    if (oneChannel)
        made.outputFormat = keep16 ? PF_GRAY16 : PF_GRAY;
    else
        made.outputFormat = keep16 ? PF_RGB48 : PF_RGB;
    plan = made;
    return true;
}

void convertExportPixels(const ExportPixelPlan& plan, const uint8_t* src, ptrdiff_t srcStride,
                         uint8_t* dst, ptrdiff_t dstStride, int32_t width, int32_t height)
{
    const int32_t in = plan.tileFormat;
    const int32_t out = plan.outputFormat;
    // Bytes per row are taken from the output format, since that is what dst holds.
    const size_t rowBytes = static_cast<size_t>(width * formatBytesPerPixel(out));
    // The usual case: the tile as it is.
    if (plan.channel < 0 && (in == out || (in == PF_MONO8 && out == PF_GRAY)))
    {
        // A straight row copy; MONO8 into GRAY is copied as it stands too.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(dst + y * dstStride, src + y * srcStride, rowBytes);
        return;
    }
    static constexpr int rgb[3] = {0, 1, 2};
    static constexpr int bgr[3] = {2, 1, 0};
    // BGR tiles swap the first and last channels; every other format is read in RGB order.
    const int(&order)[3] = in == PF_BGR ? bgr : rgb;
    const int32_t inChannels = formatChannels(in);
    const int32_t outChannels = formatChannels(out);
    const bool from16 = formatBitsPerChannel(in) == 16;
    const bool to16 = formatBitsPerChannel(out) == 16;
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* s = src + y * srcStride;
        uint8_t* d = dst + y * dstStride;
        // Three paths: 8-bit input stays 8-bit, 16-bit stays 16-bit, or 16-bit is narrowed through
        // to8.
        if (!from16)
            convertRow(s, d, width, inChannels, outChannels, order, plan.channel,
                       [](uint8_t v) { return v; });
        else if (to16)
            convertRow(reinterpret_cast<const uint16_t*>(s), reinterpret_cast<uint16_t*>(d), width,
                       inChannels, outChannels, order, plan.channel, [](uint16_t v) { return v; });
        else
            convertRow(reinterpret_cast<const uint16_t*>(s), d, width, inChannels, outChannels,
                       order, plan.channel, to8);
    }
}
