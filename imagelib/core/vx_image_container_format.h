#pragma once

#include <cstdint>

// Pixel format codes of imageContainer. The numbers travel between loaders, decoders, tiles and
// views and are stored in view settings, so they never change.
enum PixelFormat : int32_t
{
    PF_NONE = -1,
    PF_MONO8 = 0,   // one 8-bit channel
    PF_BGR = 1,     // blue, green, red: the display toolkit's 24-bit byte order
    PF_ABGR = 2,    // alpha, then blue, green, red
    PF_YCBCR = 3,   // interleaved Y, Cb, Cr
    PF_RGB = 4,     // red, green, blue: what the tile decoders deliver
    PF_RGBA = 5,    // red, green, blue, alpha
    PF_GRAY = 6,    // 8-bit grayscale
    PF_Y = 7,       // luma plane
    PF_CB = 8,      // blue-difference chroma plane
    PF_CR = 9,      // red-difference chroma plane
    PF_GRAY16 = 11, // 16-bit grayscale
    PF_RGB48 = 12,  // 16-bit red, green, blue
    PF_MULTI8 = 13, // n interleaved 8-bit channels
    PF_MULTI16 = 14 // n interleaved 16-bit channels
};

// Visible or allocated size of a picture, in pixels.
struct ImageSize
{
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

constexpr bool isMultichannelFormat(int32_t format)
{
    return format == PF_MULTI8 || format == PF_MULTI16;
}

// Channels of a format; multichannel formats report the count they were made with.
constexpr int32_t formatChannels(int32_t format, int32_t multichannelCount = 0)
{
    switch (format)
    {
    case PF_MONO8:
    case PF_GRAY:
    case PF_Y:
    case PF_CB:
    case PF_CR:
    case PF_GRAY16:
        return 1;
    case PF_BGR:
    case PF_YCBCR:
    case PF_RGB:
    case PF_RGB48:
        return 3;
    case PF_ABGR:
    case PF_RGBA:
        return 4;
    case PF_MULTI8:
    case PF_MULTI16:
        return multichannelCount;
    default:
        return 0;
    }
}

constexpr int32_t formatBitsPerChannel(int32_t format)
{
    if ((format >= PF_MONO8 && format <= PF_CR) || format == PF_MULTI8)
        return 8;
    if (format == PF_GRAY16 || format == PF_RGB48 || format == PF_MULTI16)
        return 16;
    return 0;
}

// Bytes of one pixel, in 64 bits because multichannel counts come from files; 0 when the format
// allocates nothing.
constexpr int64_t formatBytesPerPixel(int32_t format, int32_t multichannelCount = 0)
{
    const int32_t channels = formatChannels(format, multichannelCount);
    if (channels <= 0)
        return 0;
    return int64_t {channels} * (formatBitsPerChannel(format) / 8);
}
